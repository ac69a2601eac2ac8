// The kit's packages in the system INF store: registering a package's INF, finding the kit's
// registered packages with their driver versions, and removing one.
#pragma once

#include <vector>

#include "dravo/packages/drivers.h"

namespace dravo {

// The published INF files of the store whose family (by their catalog file) has a bit in common
// with `familyMask`, in the order the file system lists them, with the driver version of each.
// PVX_OK (also when there are none), or PVX_SYSTEM_ERROR when the store cannot be listed or
// memory runs out (the lists are then empty).
DWORD FindInstalledPackages(DWORD familyMask, std::vector<WideText>* names, std::vector<WideText>* versions);

// True for a published name: "oem", decimal digits, ".inf" (any case), no folder.
bool IsPublishedInfName(const WideText& name);

}  // namespace dravo
