// Module resources of the simulated machine: string tables, dialogs, bitmaps.
#pragma once

#include "base.h"
