// setupapi surface of the simulated machine. Grows with what the kit calls.
#pragma once

#include "base.h"
