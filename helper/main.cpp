// The console program: everything it does is in rtgpm_core.
#include "helper/rtgpm.h"

int main() { return rtgpm::Run(); }
