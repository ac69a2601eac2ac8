// The profile (win.ini) of the simulated machine. As on Windows NT, whose win.ini sections are
// mapped to the registry, each section is a key under the user's
// "Software\Microsoft\Windows NT\CurrentVersion" and each line a string value: the "device" line of
// section "windows" is the value the default printer is kept in.
#include <type_traits>

#include "../core/machine.h"

#include "platform/win32.h"

using namespace sim;

namespace {
const char16_t kProfileRoot[] = u"HKCU\\Software\\Microsoft\\Windows NT\\CurrentVersion";

// Copies `items` as a double-NUL-terminated list, or `one` string, into `buffer` of `size`
// characters; returns the characters copied without the final terminator, as Windows does
// (size - 1, or size - 2 for a list, when cut).
template <class Ch>
DWORD copyOut(Ch* buffer, DWORD size, const std::vector<u16>& items, bool list) {
  if (!buffer || size == 0) return 0;
  size_t at = 0;
  size_t room = list ? (size >= 2 ? size - 2 : 0) : size - 1;
  bool cut = false;
  for (const u16& item : items) {
    for (char16_t c : item) {
      if (at >= room) {
        cut = true;
        break;
      }
      buffer[at++] = static_cast<Ch>(c);
    }
    if (cut) break;
    if (list) {
      if (at >= room) {
        cut = true;
        break;
      }
      buffer[at++] = 0;
    }
  }
  buffer[at] = 0;
  if (list && size >= 2) buffer[at + 1] = 0;
  if (list && cut) return size - 2;
  return static_cast<DWORD>(at);
}

template <class Ch>
DWORD getProfileString(const Ch* section, const Ch* key, const Ch* fallback, Ch* buffer, DWORD size,
                       const char* fn) {
  if (faulted(fn)) return 0;
  Registry& r = m().registry;
  if (!section) return copyOut(buffer, size, r.subkeyNames(kProfileRoot), true);
  u16 path = joinPath(kProfileRoot, textOf(section));
  if (!key) {
    std::vector<u16> names;
    if (RegKey* k = r.find(path))
      for (const auto& [name, value] : k->values) names.push_back(name);
    return copyOut(buffer, size, names, true);
  }
  auto value = r.getString(path, textOf(key));
  if (!value) {
    u16 f = textOf(fallback);
    while (!f.empty() && f.back() == u' ') f.pop_back();
    setError(ERROR_FILE_NOT_FOUND);
    return copyOut(buffer, size, {f}, false);
  }
  return copyOut(buffer, size, {*value}, false);
}

template <class Ch>
BOOL writeProfileString(const Ch* section, const Ch* key, const Ch* value, const char* fn) {
  if (faulted(fn)) return FALSE;
  if (!section || !*section) {
    setError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Registry& r = m().registry;
  u16 path = joinPath(kProfileRoot, textOf(section));
  if (!key) {
    r.erase(path);
    return TRUE;
  }
  if (!value) {
    r.removeValue(path, textOf(key));
    return TRUE;
  }
  r.setString(path, textOf(key), textOf(value));
  return TRUE;
}
}  // namespace

DWORD WINAPI GetProfileStringA(LPCSTR section, LPCSTR key, LPCSTR fallback, LPSTR buffer, DWORD size) {
  return getProfileString(section, key, fallback, buffer, size, "GetProfileStringA");
}
DWORD WINAPI GetProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR fallback, LPWSTR buffer, DWORD size) {
  return getProfileString(section, key, fallback, buffer, size, "GetProfileStringW");
}
BOOL WINAPI WriteProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value) {
  return writeProfileString(section, key, value, "WriteProfileStringA");
}
BOOL WINAPI WriteProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR value) {
  return writeProfileString(section, key, value, "WriteProfileStringW");
}
