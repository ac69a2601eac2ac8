// The checks every printer operation runs first: the caller's rights, the platform, and a
// running spooler.
#pragma once

#include "include/dravo.h"

namespace dravo {

// PVX_OK when the calling process's token lists the Administrators group (or Power Users, on
// any version but 5.1); PVX_ACCESS_DENIED otherwise or when the token cannot be read.
DWORD CheckRights();

// Rights, then platform (GetTargetEnvironment), then the spooler with full service-manager
// access. Returns the first code that is not PVX_OK.
DWORD RunEntryChecks();

}  // namespace dravo
