// Platform probes that several Selvin exports share. None is exported; each asks the platform
// afresh on every call.
#pragma once

#include "platform/win32.h"

namespace selvin {

// 1 when the calling process sees a 32-bit system, 0 when it sees a 64-bit one. The test is the
// registry view of the process alone: a 64-bit system shows "SOFTWARE\\Wow6432Node" under
// HKEY_LOCAL_MACHINE, a 32-bit one does not (any failure to open the key counts as 32-bit).
int Is32BitSystem();

// Releases the release classifier tells apart.
enum Release : int {
  kReleaseUnknown = 0,  // unreadable version, or any release not listed
  kRelease2000 = 5,     // 5.0
  kReleaseXp = 6,       // 5.1
  kRelease2003 = 7,     // 5.2: Server 2003, XP x64
  kReleaseVista = 8,    // 6.0: Vista, Server 2008
};
int ClassifyRelease();

// True on the Windows 9x family (the basic version record reports VER_PLATFORM_WIN32_WINDOWS).
bool IsWindows9x();

// True when GetVersion reports 5.1 (Windows XP); the rights check uses this test.
bool IsXpByGetVersion();

}  // namespace selvin
