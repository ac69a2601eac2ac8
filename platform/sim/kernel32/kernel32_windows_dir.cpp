// The shared Windows directory of the simulated machine: the Windows directory itself.
#include "platform/win32.h"
#include "../core/machine.h"

using namespace sim;

namespace {
template <class Ch>
UINT copyWindowsDir(Ch* buffer, UINT size, const char* fn) {
  if (faulted(fn)) return 0;
  const u16& dir = m().windowsDir;
  if (!buffer || size <= dir.size()) return static_cast<UINT>(dir.size() + 1);
  for (size_t i = 0; i < dir.size(); ++i) buffer[i] = static_cast<Ch>(dir[i]);
  buffer[dir.size()] = 0;
  return static_cast<UINT>(dir.size());
}
}  // namespace

UINT WINAPI GetSystemWindowsDirectoryA(LPSTR buffer, UINT size) {
  return copyWindowsDir(buffer, size, "GetSystemWindowsDirectoryA");
}
UINT WINAPI GetSystemWindowsDirectoryW(LPWSTR buffer, UINT size) {
  return copyWindowsDir(buffer, size, "GetSystemWindowsDirectoryW");
}
