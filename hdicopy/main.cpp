// The console program: everything it does is in ryngdicp_core.
#include "hdicopy/ryngdicp.h"

int main() { return ryngdicp::run(); }
