/*
 * Answers platform questions from one registry key and the system's version calls, with a fixed
 * answer when a query fails.
 */
#include "selvin/frame/probes.h"

#include "common/handles.h"

namespace selvin {

int Is32BitSystem() {
  kit::ScopedKey key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Wow6432Node", 0, KEY_READ, key.put()) != ERROR_SUCCESS)
    return 1;
  return 0;
}

int ClassifyRelease() {
  OSVERSIONINFOEXA info{};
  // GetVersionExA fails unless this size names one of its two record layouts.
  info.dwOSVersionInfoSize = sizeof(info);
  if (!GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&info))) return kReleaseUnknown;
  if (info.dwMajorVersion == 5) {
    switch (info.dwMinorVersion) {
      case 0: return kRelease2000;
      case 1: return kReleaseXp;
      case 2: return kRelease2003;
      default: return kReleaseUnknown;
    }
  }
  if (info.dwMajorVersion == 6 && info.dwMinorVersion == 0) return kReleaseVista;
  return kReleaseUnknown;
}

bool IsWindows9x() {
  OSVERSIONINFOA info{};
  info.dwOSVersionInfoSize = sizeof(info);
  return GetVersionExA(&info) && info.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS;
}

bool IsXpByGetVersion() {
  DWORD v = GetVersion();
  // The lowest byte holds the major version and the next the minor, so a low word of 0x0105 is
  // 5.1.
  return (v & 0xFF) == 5 && ((v >> 8) & 0xFF) == 1;
}

}  // namespace selvin
