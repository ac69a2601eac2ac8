// The queue listing document of the package's printers (ListPavlixQueues).
#pragma once

#include "include/dravo.h"

namespace dravo {

// ListPavlixQueues: see include/dravo.h.
DWORD ListQueues(LPCWSTR packageFolder, LPCWSTR path);

}  // namespace dravo
