// Files, folders, the current directory, command lines and processes of the simulated machine.
#pragma once

#include "base.h"
