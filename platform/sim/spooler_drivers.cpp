// Printer-driver folders of the simulated spooler: "<system dir>\spool\drivers\<W32X86|x64>".
#include "spooler.h"

using namespace sim;
using namespace sim::spooler;

namespace {

// The folder name of an environment; empty for an environment the spooler does not serve.
u16 environmentFolder(const u16& environment) {
  // When no environment is named, the machine's architecture decides: 9 (AMD64) gives x64, any
  // other value the 32-bit folder.
  u16 env = environment;
  if (env.empty()) env = m().os.systemArchitecture == 9 ? kEnvX64 : kEnvX86;
  if (equalNoCase(env, kEnvX86)) return u"W32X86";
  if (equalNoCase(env, kEnvX64)) return u"x64";
  return u16();
}

// A null server arrives as empty text and counts as local. For a computer named PC1, both \\PC1
// and pc1 match: the leading backslashes are cut and case is ignored.
bool localServerName(const u16& name) {
  if (name.empty()) return true;
  u16 n = name.rfind(u"\\\\", 0) == 0 ? name.substr(2) : name;
  return equalNoCase(n, m().computerName);
}

template <class Ch>
BOOL driverDirectory(const Ch* server, const Ch* environment, DWORD level, LPBYTE buffer, DWORD size,
                     LPDWORD needed, const char* fn) {
  if (faulted(fn) || spoolerDown()) return FALSE;
  if (!needed) {
    setError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (level != 1) {
    setError(ERROR_INVALID_LEVEL);
    return FALSE;
  }
  if (!localServerName(textOf(server))) {
    setError(ERROR_INVALID_NAME);
    return FALSE;
  }
  u16 folder = environmentFolder(textOf(environment));
  if (folder.empty()) {
    setError(ERROR_INVALID_ENVIRONMENT);
    return FALSE;
  }
  u16 path = joinPath(joinPath(m().systemDir, u"spool\\drivers"), folder);
  *needed = static_cast<DWORD>(textBytes<Ch>(path));
  // The size is stored before this test, so a caller can pass a null buffer, read the size and
  // call again. It counts bytes including the NUL: C:\Windows\System32\spool\drivers\x64 needs 38
  // in ANSI and 76 in UTF-16.
  if (!buffer || size < *needed) {
    setError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  // Packer writes backwards from the end it is given, so passing the needed size rather than the
  // buffer's puts the path at the first byte.
  Packer<Ch>(buffer, *needed).put(path);
  return TRUE;
}

}  // namespace

BOOL WINAPI GetPrinterDriverDirectoryA(LPSTR server, LPSTR environment, DWORD level, LPBYTE buffer, DWORD size,
                                       LPDWORD needed) {
  return driverDirectory(server, environment, level, buffer, size, needed, "GetPrinterDriverDirectoryA");
}
BOOL WINAPI GetPrinterDriverDirectoryW(LPWSTR server, LPWSTR environment, DWORD level, LPBYTE buffer, DWORD size,
                                       LPDWORD needed) {
  return driverDirectory(server, environment, level, buffer, size, needed, "GetPrinterDriverDirectoryW");
}
