// GetPrinterDriver of the simulated spooler: the level-3 record of a printer's driver, read from
// the driver keys that spooler_store keeps in the registry.
//
// File values stored as bare names (as Windows stores them) come back as full paths in the
// driver folder of the environment and version ("<system dir>\spool\drivers\W32X86\3\x.dll");
// values stored with a folder come back as stored. An empty dependent-file list, help file,
// monitor or data type comes back as a null pointer.
#include "spooler.h"

using namespace sim;
using namespace sim::spooler;

namespace {

// The environment of the calling program when the caller names none.
u16 callerEnvironment() {
  const OsInfo& os = m().os;
  return os.process32 || os.systemArchitecture == PROCESSOR_ARCHITECTURE_INTEL ? kEnvX86 : kEnvX64;
}

u16 inDriverFolder(const u16& file, const u16& environment, DWORD version) {
  if (file.empty() || file.find(u'\\') != u16::npos) return file;
  u16 folder = equalNoCase(environment, kEnvX86) ? u"W32X86" : u"x64";
  return joinPath(joinPath(joinPath(joinPath(m().systemDir, u"spool\\drivers"), folder),
                           widen(std::to_string(version))),
                  file);
}

struct DriverRecord {
  Driver driver;
  u16 dependents;  // every full path followed by a NUL; the packer adds the list's final NUL
};

template <class Info, class Ch>
BOOL getPrinterDriver(HANDLE handle, const Ch* environment, DWORD level, LPBYTE buffer, DWORD size, LPDWORD needed,
                      const char* fn) {
  if (faulted(fn) || spoolerDown()) return FALSE;
  auto printer = printerOf(handle);
  if (!printer) return FALSE;
  if (!needed) {
    setError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (level != 3) {
    setError(ERROR_INVALID_LEVEL);
    return FALSE;
  }
  u16 env = environment ? textOf(environment) : callerEnvironment();
  if (!equalNoCase(env, kEnvX86) && !equalNoCase(env, kEnvX64)) {
    setError(ERROR_INVALID_ENVIRONMENT);
    return FALSE;
  }
  env = equalNoCase(env, kEnvX86) ? kEnvX86 : kEnvX64;
  std::optional<Driver> found;
  for (const Driver& d : drivers(m(), env))
    if (equalNoCase(d.name, printer->driverName) && (!found || d.version > found->version)) found = d;
  if (!found) {
    setError(ERROR_UNKNOWN_PRINTER_DRIVER);
    return FALSE;
  }
  DriverRecord r{*found, u16()};
  for (u16* file : {&r.driver.driverPath, &r.driver.dataFile, &r.driver.configFile, &r.driver.helpFile})
    *file = inDriverFolder(*file, env, found->version);
  for (const u16& file : found->dependentFiles) {
    if (file.empty()) continue;
    r.dependents += inDriverFolder(file, env, found->version);
    r.dependents.push_back(0);
  }
  auto strings = [&](const DriverRecord& x) {
    std::vector<u16> out;
    for (const u16* s : std::initializer_list<const u16*>{&x.driver.name, &env, &x.driver.driverPath,
                                                          &x.driver.dataFile, &x.driver.configFile,
                                                          &x.driver.helpFile, &x.dependents,
                                                          &x.driver.monitorName, &x.driver.defaultDataType})
      if (!s->empty()) out.push_back(*s);
    return out;
  };
  auto fill = [&](Info& info, const DriverRecord& x, Packer<Ch>& k) {
    info.cVersion = x.driver.version;
    info.pName = k.putOrNull(x.driver.name);
    info.pEnvironment = k.putOrNull(env);
    info.pDriverPath = k.putOrNull(x.driver.driverPath);
    info.pDataFile = k.putOrNull(x.driver.dataFile);
    info.pConfigFile = k.putOrNull(x.driver.configFile);
    info.pHelpFile = k.putOrNull(x.driver.helpFile);
    info.pDependentFiles = k.putOrNull(x.dependents);
    info.pMonitorName = k.putOrNull(x.driver.monitorName);
    info.pDefaultDataType = k.putOrNull(x.driver.defaultDataType);
  };
  DWORD returned = 0;
  return packRecords<Info, Ch>(std::vector<DriverRecord>{r}, buffer, size, needed, &returned, strings, fill);
}

}  // namespace

BOOL WINAPI GetPrinterDriverA(HANDLE printer, LPSTR environment, DWORD level, LPBYTE buffer, DWORD size,
                              LPDWORD needed) {
  return getPrinterDriver<DRIVER_INFO_3A, CHAR>(printer, environment, level, buffer, size, needed,
                                                "GetPrinterDriverA");
}

BOOL WINAPI GetPrinterDriverW(HANDLE printer, LPWSTR environment, DWORD level, LPBYTE buffer, DWORD size,
                              LPDWORD needed) {
  return getPrinterDriver<DRIVER_INFO_3W, WCHAR>(printer, environment, level, buffer, size, needed,
                                                 "GetPrinterDriverW");
}
