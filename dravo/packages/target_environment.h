// The platform the kit runs on: version, bitness and product class.
#pragma once

#include "include/dravo.h"

namespace dravo {

// PVX_OK, PVX_UNSUPPORTED_OS (version unreadable, not NT, or major version below 5) or
// PVX_UNSUPPORTED_PROCESSOR (neither x86 nor x64). The system version is stored as soon as it
// is read; null outputs are skipped.
DWORD GetTargetEnvironment(DWORD* systemVersion, DWORD* bitness, DWORD* productClass);

}  // namespace dravo
