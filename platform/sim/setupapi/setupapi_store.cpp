// The INF store calls of the simulated setup API: publishing a package's INF and removing it.
// What they do and their errors are described in win/setupapi.h; the store is inf_store.
#include "platform/win32.h"
#include "inf_store.h"

using namespace sim;

namespace {

template <class Ch>
BOOL copyOemInf(const Ch* source, DWORD copyStyle, Ch* destination, DWORD size, PDWORD required, Ch** component,
                const char* fn) {
  if (faulted(fn)) return FALSE;
  if (!source || !*source) {
    setError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  u16 published;
  DWORD error = infstore::publish(m(), textOf(source), (copyStyle & SP_COPY_NOOVERWRITE) != 0, &published);
  if (error != 0 && error != ERROR_FILE_EXISTS) {
    setError(error);
    return FALSE;
  }
  // The published name goes back on success and when the INF is already there.
  DWORD need = static_cast<DWORD>(published.size() + 1);
  if (required) *required = need;
  if (destination) {
    if (size < need) {
      setError(ERROR_INSUFFICIENT_BUFFER);
      return FALSE;
    }
    for (size_t i = 0; i < published.size(); ++i) destination[i] = static_cast<Ch>(published[i]);
    destination[published.size()] = 0;
    if (component) *component = destination + (published.find_last_of(u'\\') + 1);
  }
  if (error) {
    setError(error);
    return FALSE;
  }
  setError(0);
  return TRUE;
}

template <class Ch>
BOOL uninstallOemInf(const Ch* name, const char* fn) {
  if (faulted(fn)) return FALSE;
  u16 n = textOf(name);
  if (n.empty() || n.find_first_of(u"\\/:") != u16::npos) {
    setError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (DWORD error = infstore::uninstall(m(), n)) {
    setError(error);
    return FALSE;
  }
  return TRUE;
}

}  // namespace

BOOL WINAPI SetupCopyOEMInfA(PCSTR source, PCSTR, DWORD, DWORD copyStyle, PSTR destination, DWORD size,
                             PDWORD required, PSTR* component) {
  return copyOemInf(source, copyStyle, destination, size, required, component, "SetupCopyOEMInfA");
}
BOOL WINAPI SetupCopyOEMInfW(PCWSTR source, PCWSTR, DWORD, DWORD copyStyle, PWSTR destination, DWORD size,
                             PDWORD required, PWSTR* component) {
  return copyOemInf(source, copyStyle, destination, size, required, component, "SetupCopyOEMInfW");
}
BOOL WINAPI SetupUninstallOEMInfA(PCSTR name, DWORD, PVOID) { return uninstallOemInf(name, "SetupUninstallOEMInfA"); }
BOOL WINAPI SetupUninstallOEMInfW(PCWSTR name, DWORD, PVOID) { return uninstallOemInf(name, "SetupUninstallOEMInfW"); }
