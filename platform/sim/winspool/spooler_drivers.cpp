// Printer drivers of the simulated spooler: the driver folders, enumerating, adding, reading and
// deleting drivers. Driver keys live in the registry (spooler_store), their files in the driver
// folder's version folder "3" (driver_store).
#include "driver_store.h"
#include "../kernel32/files_pending.h"
#include "spooler.h"

using namespace sim;
using namespace sim::spooler;

namespace {

// Works out the path first and stores its size in *needed before looking at the buffer. A caller
// can therefore call once with no buffer, read the size, and call again with enough room. fn is
// the exported name that is handed to faulted().
template <class Ch>
BOOL driverDirectory(const Ch* server, const Ch* environment, DWORD level, LPBYTE buffer, DWORD size,
                     LPDWORD needed, const char* fn) {
  if (faulted(fn)) return FALSE;
  if (!needed) {
    setError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (level != 1) {
    setError(ERROR_INVALID_LEVEL);
    return FALSE;
  }
  // Windows 95/98/Me drivers have a folder of their own, named without regard to case too.
  const bool win40 = environment && equalNoCase(textOf(environment), u"Windows 4.0");
  // The Windows 4.0 route bypasses environmentFor(), so the spooler and server checks it would
  // otherwise rely on are made by hand just below. The literal is never empty, so the next test
  // concerns the other environments.
  u16 env = win40 ? u16(u"Windows 4.0") : environmentFor(server, environment);
  if (env.empty()) return FALSE;
  if (win40 && (spoolerDown() || !localServerName(textOf(server)))) {
    // ERROR_INVALID_NAME is set only for a bad server name. With the spooler down, the last error
    // stays as spoolerDown() left it.
    if (!spoolerDown()) setError(ERROR_INVALID_NAME);
    return FALSE;
  }
  u16 path = win40 ? joinPath(m().systemDir, u"spool\\drivers\\WIN40") : driverFolder(env);
  *needed = static_cast<DWORD>(textBytes<Ch>(path));
  // A null buffer counts as too small whatever size says. A size equal to *needed is enough.
  if (!buffer || size < *needed) {
    setError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  Packer<Ch>(buffer, *needed).put(path);
  return TRUE;
}

// ---------------------------------------------------------------- records

// A driver as the records report it: files as full paths, lists as NUL-separated texts.
struct DriverView {
  // The driver as stored, with bare file names. The texts below hold the same files as full paths,
  // so the records must take files from them and not from d.
  Driver d;
  u16 driverPath, dataFile, configFile, helpFile, dependentFiles, previousNames;
};

// Ends each item with its own NUL: {"a.dll", "b.dll"} becomes "a.dll", NUL, "b.dll", NUL, 12
// characters in all. The extra NUL that closes such a list is not added here. An empty list gives
// an empty text, which the records report as null.
u16 multiText(const std::vector<u16>& items) {
  u16 out;
  for (const u16& s : items) out += s + u16(1, u'\0');
  return out;
}

DriverView viewOf(const Driver& d) {
  DriverView v;
  v.d = d;
  v.driverPath = installedPath(d.environment, d.driverPath);
  v.dataFile = installedPath(d.environment, d.dataFile);
  v.configFile = installedPath(d.environment, d.configFile);
  v.helpFile = installedPath(d.environment, d.helpFile);
  // Each dependent file gets its full path before the join, because installedPath() takes one file
  // name and could not work on the joined text.
  std::vector<u16> deps;
  for (const u16& f : d.dependentFiles) deps.push_back(installedPath(d.environment, f));
  v.dependentFiles = multiText(deps);
  if (!d.previousNames.empty()) v.previousNames = multiText(d.previousNames);
  return v;
}

// The texts a record of `level` holds (empty ones are reported as null and take no room).
std::vector<u16> stringsOf(const DriverView& v, DWORD level) {
  // This list and the fill functions below describe the same record twice: the texts collected for
  // a level must be the ones its fill function puts into the buffer. A field added to one side has
  // to be added to the other as well, or the measured room and the written texts no longer agree.
  std::vector<u16> all;
  auto add = [&](const u16& s) {
    if (!s.empty()) all.push_back(s);
  };
  add(v.d.name);
  if (level == 1) return all;
  add(v.d.environment);
  add(v.driverPath);
  add(v.dataFile);
  add(v.configFile);
  // Level 5 leaves here, out of numeric order, because its record has the same texts as level 2
  // and adds nothing but numbers. Further down it would pick up the help file and other texts its
  // record has no field for.
  if (level == 2 || level == 5) return all;
  add(v.helpFile);
  add(v.dependentFiles);
  add(v.d.monitorName);
  add(v.d.defaultDataType);
  if (level == 3) return all;
  add(v.previousNames);
  // Past this point comes level 6 alone, whose record extends level 4 with the maker's texts.
  if (level == 4) return all;
  add(v.d.manufacturer);
  add(v.d.oemUrl);
  add(v.d.hardwareId);
  add(v.d.provider);
  return all;
}

// Fills the fields shared by the records of levels 2 to 6. It is a template because each level, in
// its A and W form, is a separate struct whose members merely have the same names.
template <class Info, class Ch>
void fillCommon(Info& r, const DriverView& v, Packer<Ch>& k) {
  r.cVersion = v.d.version;
  r.pName = k.putOrNull(v.d.name);
  r.pEnvironment = k.putOrNull(v.d.environment);
  r.pDriverPath = k.putOrNull(v.driverPath);
  r.pDataFile = k.putOrNull(v.dataFile);
  r.pConfigFile = k.putOrNull(v.configFile);
}

// Adds the level-3 fields to the common ones. Levels 3, 4 and 6 build on it, while levels 2 and 5
// stop at fillCommon().
template <class Info, class Ch>
void fillThree(Info& r, const DriverView& v, Packer<Ch>& k) {
  fillCommon(r, v, k);
  r.pHelpFile = k.putOrNull(v.helpFile);
  r.pDependentFiles = k.putOrNull(v.dependentFiles);
  r.pMonitorName = k.putOrNull(v.d.monitorName);
  r.pDefaultDataType = k.putOrNull(v.d.defaultDataType);
}

// Chooses the record type and fill function for a level, and gives packRecords() the matching text
// list from stringsOf(). I1 to I6 are the six record structs in the character width of Ch. An
// unknown level ends in the default case, which getDriver() relies on because it does not check
// the level itself.
template <class Ch, class I1, class I2, class I3, class I4, class I5, class I6>
BOOL packDrivers(const std::vector<DriverView>& list, DWORD level, LPBYTE buffer, DWORD size, LPDWORD needed,
                 LPDWORD returned) {
  auto strings = [level](const DriverView& v) { return stringsOf(v, level); };
  switch (level) {
    case 1:
      return packRecords<I1, Ch>(list, buffer, size, needed, returned, strings,
                                 [](I1& r, const DriverView& v, Packer<Ch>& k) { r.pName = k.putOrNull(v.d.name); });
    case 2:
      return packRecords<I2, Ch>(list, buffer, size, needed, returned, strings, fillCommon<I2, Ch>);
    case 3:
      return packRecords<I3, Ch>(list, buffer, size, needed, returned, strings, fillThree<I3, Ch>);
    case 4:
      return packRecords<I4, Ch>(list, buffer, size, needed, returned, strings,
                                 [](I4& r, const DriverView& v, Packer<Ch>& k) {
                                   fillThree(r, v, k);
                                   r.pszzPreviousNames = k.putOrNull(v.previousNames);
                                 });
    case 5:
      return packRecords<I5, Ch>(list, buffer, size, needed, returned, strings,
                                 [](I5& r, const DriverView& v, Packer<Ch>& k) {
                                   fillCommon(r, v, k);
                                   // The three numbers are reported as zero for each driver,
                                   // whatever it holds. They need no text, which is why
                                   // stringsOf() can treat level 5 like level 2.
                                   r.dwDriverAttributes = 0;
                                   r.dwConfigVersion = 0;
                                   r.dwDriverVersion = 0;
                                 });
    case 6:
      return packRecords<I6, Ch>(list, buffer, size, needed, returned, strings,
                                 [](I6& r, const DriverView& v, Packer<Ch>& k) {
                                   fillThree(r, v, k);
                                   r.pszzPreviousNames = k.putOrNull(v.previousNames);
                                   // The 64-bit date is split into the two halves of a FILETIME.
                                   // For example, 0x01D0000012345678 gives low 0x12345678 and high
                                   // 0x01D00000. addDriver() joins them again in the same order.
                                   r.ftDriverDate.dwLowDateTime = static_cast<DWORD>(v.d.driverDate);
                                   r.ftDriverDate.dwHighDateTime = static_cast<DWORD>(v.d.driverDate >> 32);
                                   r.dwlDriverVersion = v.d.driverVersion;
                                   r.pszMfgName = k.putOrNull(v.d.manufacturer);
                                   r.pszOEMUrl = k.putOrNull(v.d.oemUrl);
                                   r.pszHardwareID = k.putOrNull(v.d.hardwareId);
                                   r.pszProvider = k.putOrNull(v.d.provider);
                                 });
    default:
      setError(ERROR_INVALID_LEVEL);
      return FALSE;
  }
}

template <class Ch>
BOOL packDriversOf(const std::vector<DriverView>& list, DWORD level, LPBYTE buffer, DWORD size, LPDWORD needed,
                   LPDWORD returned) {
  // The character size picks the A or W set of structs at compile time: one byte means CHAR,
  // anything else WCHAR. Only the chosen branch is instantiated, so packDrivers() is never built
  // with structs of the wrong width.
  if constexpr (sizeof(Ch) == 1)
    return packDrivers<CHAR, DRIVER_INFO_1A, DRIVER_INFO_2A, DRIVER_INFO_3A, DRIVER_INFO_4A, DRIVER_INFO_5A,
                       DRIVER_INFO_6A>(list, level, buffer, size, needed, returned);
  else
    return packDrivers<WCHAR, DRIVER_INFO_1W, DRIVER_INFO_2W, DRIVER_INFO_3W, DRIVER_INFO_4W, DRIVER_INFO_5W,
                       DRIVER_INFO_6W>(list, level, buffer, size, needed, returned);
}

template <class Ch>
BOOL enumDrivers(const Ch* server, const Ch* environment, DWORD level, LPBYTE buffer, DWORD size, LPDWORD needed,
                 LPDWORD returned, const char* fn) {
  if (faulted(fn)) return FALSE;
  if (!needed || !returned) {
    setError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::vector<u16> envs;
  // "all" is no environment name of its own, so it is caught before environmentFor() sees it. That
  // route therefore asks spoolerDown() itself.
  if (equalNoCase(textOf(environment), u"all")) {
    if (spoolerDown()) return FALSE;
    envs = {kEnvX86, kEnvX64};
  } else {
    u16 env = environmentFor(server, environment);
    // An empty name means the server or environment was refused. The last error is left as
    // environmentFor() set it.
    if (env.empty()) return FALSE;
    envs = {env};
  }
  // Tested before any driver is read. packDrivers() would refuse the same levels, but only after
  // the whole list had been built.
  if (level < 1 || level > 6) {
    setError(ERROR_INVALID_LEVEL);
    return FALSE;
  }
  // Drivers are gathered one environment after the other, so with "all" the x86 drivers come
  // before the x64 ones in the result.
  std::vector<DriverView> list;
  for (const u16& env : envs)
    for (const Driver& d : drivers(m(), env)) list.push_back(viewOf(d));
  return packDriversOf<Ch>(list, level, buffer, size, needed, returned);
}

// ---------------------------------------------------------------- adding

template <class Ch>
size_t TextLengthOf(const Ch* s) {
  // Counts characters, not bytes, up to the NUL and without it. The text must not be null; the
  // loops that use this test the pointer first.
  size_t n = 0;
  while (s[n]) ++n;
  return n;
}

// Copies the caller's record into a Driver, with file paths still as the caller gave them.
// addDriver() passes a level-3 struct even for a level-2 record, so level decides how far the
// record may be read.
template <class Info3>
Driver driverOf(const Info3& r, DWORD level) {
  Driver d;
  d.version = r.cVersion;
  d.name = textOf(r.pName);
  d.environment = textOf(r.pEnvironment);
  d.driverPath = textOf(r.pDriverPath);
  d.dataFile = textOf(r.pDataFile);
  d.configFile = textOf(r.pConfigFile);
  // A level-2 record ends before these fields. Reading them there would run past the caller's
  // memory.
  if (level >= 3) {
    d.helpFile = textOf(r.pHelpFile);
    // Walks a list of NUL-ended texts that closes with an empty one. For "a.dll", NUL, "b.dll",
    // NUL, NUL the pointer moves from 0 to 6 to 12, finds the closing NUL and stops. A null
    // pointer gives no items.
    for (auto p = r.pDependentFiles; p && *p; p += TextLengthOf(p) + 1) d.dependentFiles.push_back(textOf(p));
    d.monitorName = textOf(r.pMonitorName);
    d.defaultDataType = textOf(r.pDefaultDataType);
  }
  return d;
}

// Keeps what follows the last backslash: "C:\drv\a.dll" gives "a.dll". A name without a backslash
// comes back whole, and a path ending in one gives an empty name. A forward slash does not count
// as a separator.
u16 fileNameOf(const u16& path) {
  size_t slash = path.find_last_of(u'\\');
  return slash == u16::npos ? path : path.substr(slash + 1);
}

// Checks the call, reads the record, installs the files, and writes the registry key last. Each
// refusal up to the file installation leaves both the registry and the driver folder as they were.
template <class Ch, class I2, class I3, class I6>
BOOL addDriver(const Ch* server, DWORD level, LPBYTE info, DWORD copyFlags, const char* fn) {
  if (faulted(fn) || spoolerDown()) return FALSE;
  // The server is checked here directly, since the environment comes from the record and
  // environmentFor() is not called.
  if (!localServerName(textOf(server))) {
    setError(ERROR_INVALID_NAME);
    return FALSE;
  }
  if (level != 2 && level != 3 && level != 4 && level != 6) {
    setError(ERROR_INVALID_LEVEL);
    return FALSE;
  }
  if (!info) {
    setError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!isAdministrator()) {
    setError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  Driver d;
  if (level == 2) {
    d = driverOf(*reinterpret_cast<const I3*>(info), 2);  // the level-2 fields lead every record
  } else {
    // The records of levels 3, 4 and 6 all begin with the level-3 fields, so one cast reads that
    // part of each.
    d = driverOf(*reinterpret_cast<const I3*>(info), 3);
    if (level == 6) {
      const I6& r6 = *reinterpret_cast<const I6*>(info);
      d.manufacturer = textOf(r6.pszMfgName);
      d.oemUrl = textOf(r6.pszOEMUrl);
      d.hardwareId = textOf(r6.pszHardwareID);
      d.provider = textOf(r6.pszProvider);
      // The high half is widened to 64 bits before the shift, because shifting a 32-bit value by
      // 32 is undefined.
      d.driverDate = (uint64_t(r6.ftDriverDate.dwHighDateTime) << 32) | r6.ftDriverDate.dwLowDateTime;
      d.driverVersion = r6.dwlDriverVersion;
      for (auto p = r6.pszzPreviousNames; p && *p; p += TextLengthOf(p) + 1) d.previousNames.push_back(textOf(p));
    }
  }
  // Name, driver, data and config file are required. The help file and the dependent files may be
  // empty.
  if (d.name.empty() || d.driverPath.empty() || d.dataFile.empty() || d.configFile.empty()) {
    setError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The environment takes its canonical spelling before it is used for the file folder and the
  // registry key, so both are found again under the same name.
  d.environment = canonicalEnvironment(d.environment);
  if (d.environment.empty()) {
    setError(ERROR_INVALID_ENVIRONMENT);
    return FALSE;
  }
  // These must still be the caller's full paths, as the files are copied from there. The names are
  // cut down to bare ones only after the installation.
  std::vector<u16> sources = {d.driverPath, d.dataFile, d.configFile, d.helpFile};
  sources.insert(sources.end(), d.dependentFiles.begin(), d.dependentFiles.end());
  // A nonzero result is the error code. Returning here keeps the registry from naming a driver
  // whose files did not get installed.
  if (DWORD error = installDriverFiles(m(), d.environment, sources)) {
    setError(error);
    return FALSE;
  }
  // The driver's key names its files; they lie in the version folder.
  for (u16* f : {&d.driverPath, &d.dataFile, &d.configFile, &d.helpFile}) *f = fileNameOf(*f);
  for (u16& f : d.dependentFiles) f = fileNameOf(f);
  // Adding a driver again replaces it: the old key goes first, so values the new driver lacks do
  // not linger. The key path includes environment and version, so the same name under another
  // version is untouched.
  m().registry.erase(joinPath(driversKey(d.environment, d.version), d.name));
  // The qualifier selects the store's addDriver(), which writes the key, and not the template of
  // the same name we are in.
  spooler::addDriver(m(), d);
  return TRUE;
}

// ---------------------------------------------------------------- deleting and reading

// A loaded file of a deleted driver: the spooler moves it into "<version>\\temp" under a new
// ".tmp" name, where it stays loaded, and has it deleted at the next start.
void setAsideForRestart(const u16& env, DWORD version, const u16& path) {
  u16 temp = joinPath(joinPath(driverFolder(env), widen(std::to_string(version))), u"temp");
  std::error_code ec;
  std::filesystem::create_directories(m().hostPath(temp), ec);
  u16 target;
  // Takes the lowest free number: with 1.tmp and 2.tmp present, the file becomes 3.tmp. This keeps
  // files set aside earlier from being overwritten.
  for (int n = 1;; ++n) {
    target = joinPath(temp, widen(std::to_string(n)) + u".tmp");
    if (!std::filesystem::exists(m().hostPath(target), ec)) break;
  }
  std::filesystem::rename(m().hostPath(path), m().hostPath(target), ec);
  // If the move fails, the file is still at its old path, so filesInUse must keep that path and
  // nothing is scheduled.
  if (ec) return;
  // filesInUse goes by path, so the entry moves along with the file. The new path is the one that
  // is scheduled for deletion.
  m().filesInUse.erase(path);
  m().filesInUse.insert(target);
  pending::schedule(m(), target);
}

// Serves the plain and the Ex functions. With ex false the flags and the version are ignored, so
// every version of the driver is removed from the registry and its files stay.
template <class Ch>
BOOL deleteDriver(const Ch* server, const Ch* environment, const Ch* name, DWORD deleteFlags, DWORD versionFlag,
                  bool ex, const char* fn) {
  if (faulted(fn)) return FALSE;
  u16 env = environmentFor(server, environment);
  if (env.empty()) return FALSE;
  u16 driver = textOf(name);
  if (driver.empty()) {
    setError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!isAdministrator()) {
    setError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  // Without DPD_DELETE_SPECIFIC_VERSION each version of the name matches. With versions 2 and 3
  // installed, the flag and versionFlag 3 pick just the second. The matches are kept as copies
  // because their file names are still needed once the keys are gone.
  std::vector<Driver> matching;
  for (const Driver& d : drivers(m(), env))
    if (equalNoCase(d.name, driver) && (!ex || !(deleteFlags & DPD_DELETE_SPECIFIC_VERSION) || d.version == versionFlag))
      matching.push_back(d);
  if (matching.empty()) {
    setError(ERROR_UNKNOWN_PRINTER_DRIVER);
    return FALSE;
  }
  // Asked by name and before the first key is erased, so a driver in use is refused with nothing
  // changed.
  if (driverUsedByPrinter(m(), driver)) {
    setError(ERROR_PRINTER_DRIVER_IN_USE);
    return FALSE;
  }
  // The keys must go before the remaining drivers are read below. Otherwise the deleted drivers
  // would still count as users of their own files and no file would be removed. The stored name is
  // used, as the caller's may differ in case.
  for (const Driver& d : matching) m().registry.erase(joinPath(driversKey(env, d.version), d.name));
  if (ex && (deleteFlags & (DPD_DELETE_UNUSED_FILES | DPD_DELETE_ALL_FILES))) {
    // Files that no remaining driver of the environment names go; a file in use stays.
    std::vector<Driver> rest = drivers(m(), env);
    // Compares bare file names without regard to case. Drivers of one environment share a folder,
    // so the same name means the same file.
    auto used = [&](const u16& file) {
      for (const Driver& d : rest) {
        std::vector<u16> theirs = {d.driverPath, d.dataFile, d.configFile, d.helpFile};
        theirs.insert(theirs.end(), d.dependentFiles.begin(), d.dependentFiles.end());
        for (const u16& f : theirs)
          if (equalNoCase(f, file)) return true;
      }
      return false;
    };
    for (const Driver& d : matching) {
      std::vector<u16> files = {d.driverPath, d.dataFile, d.configFile, d.helpFile};
      files.insert(files.end(), d.dependentFiles.begin(), d.dependentFiles.end());
      for (const u16& f : files) {
        // A driver without a help file has an empty name here, which must not be turned into a
        // path and removed.
        if (f.empty() || used(f)) continue;
        u16 path = installedPath(env, f);
        if (m().filesInUse.count(path)) {
          setAsideForRestart(env, d.version, path);
          continue;
        }
        // The error code form does not throw, and the result is ignored. Two deleted versions may
        // name the same file, and the second removal then simply finds nothing.
        std::error_code ec;
        std::filesystem::remove(m().hostPath(path), ec);
      }
    }
  }
  return TRUE;
}

// Reports the driver of an open printer for one environment. The printer handle takes the place of
// a server name, so the environment is only brought to its canonical form.
template <class Ch>
BOOL getDriver(HANDLE printer, const Ch* environment, DWORD level, LPBYTE buffer, DWORD size, LPDWORD needed,
               const char* fn) {
  if (faulted(fn) || spoolerDown()) return FALSE;
  auto p = printerOf(printer);
  if (!p) return FALSE;
  if (!needed) {
    setError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  u16 env = canonicalEnvironment(textOf(environment));
  if (env.empty()) {
    setError(ERROR_INVALID_ENVIRONMENT);
    return FALSE;
  }
  // Holds at most one entry, the highest version found so far. With versions 2 and 3, the 3
  // replaces the 2, and if 3 comes first the 2 is passed over.
  std::vector<DriverView> list;
  for (const Driver& d : drivers(m(), env))
    if (equalNoCase(d.name, p->driverName) && (list.empty() || d.version > list[0].d.version)) list = {viewOf(d)};
  if (list.empty()) {
    setError(ERROR_UNKNOWN_PRINTER_DRIVER);
    return FALSE;
  }
  // packRecords() reports a record count, but this function has no parameter for it, so the count
  // is dropped.
  DWORD count = 0;
  return packDriversOf<Ch>(list, level, buffer, size, needed, &count);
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

BOOL WINAPI EnumPrinterDriversA(LPSTR server, LPSTR environment, DWORD level, LPBYTE buffer, DWORD size,
                                LPDWORD needed, LPDWORD returned) {
  return enumDrivers(server, environment, level, buffer, size, needed, returned, "EnumPrinterDriversA");
}
BOOL WINAPI EnumPrinterDriversW(LPWSTR server, LPWSTR environment, DWORD level, LPBYTE buffer, DWORD size,
                                LPDWORD needed, LPDWORD returned) {
  return enumDrivers(server, environment, level, buffer, size, needed, returned, "EnumPrinterDriversW");
}

// The struct types must be spelled out, as info is a plain byte pointer from which they cannot be
// deduced.
BOOL WINAPI AddPrinterDriverA(LPSTR server, DWORD level, LPBYTE info) {
  return addDriver<CHAR, DRIVER_INFO_2A, DRIVER_INFO_3A, DRIVER_INFO_6A>(server, level, info, 0, "AddPrinterDriverA");
}
BOOL WINAPI AddPrinterDriverW(LPWSTR server, DWORD level, LPBYTE info) {
  return addDriver<WCHAR, DRIVER_INFO_2W, DRIVER_INFO_3W, DRIVER_INFO_6W>(server, level, info, 0, "AddPrinterDriverW");
}
BOOL WINAPI AddPrinterDriverExA(LPSTR server, DWORD level, LPBYTE info, DWORD copyFlags) {
  return addDriver<CHAR, DRIVER_INFO_2A, DRIVER_INFO_3A, DRIVER_INFO_6A>(server, level, info, copyFlags,
                                                                         "AddPrinterDriverExA");
}
BOOL WINAPI AddPrinterDriverExW(LPWSTR server, DWORD level, LPBYTE info, DWORD copyFlags) {
  return addDriver<WCHAR, DRIVER_INFO_2W, DRIVER_INFO_3W, DRIVER_INFO_6W>(server, level, info, copyFlags,
                                                                          "AddPrinterDriverExW");
}

BOOL WINAPI DeletePrinterDriverA(LPSTR server, LPSTR environment, LPSTR name) {
  return deleteDriver(server, environment, name, 0, 0, false, "DeletePrinterDriverA");
}
BOOL WINAPI DeletePrinterDriverW(LPWSTR server, LPWSTR environment, LPWSTR name) {
  return deleteDriver(server, environment, name, 0, 0, false, "DeletePrinterDriverW");
}
BOOL WINAPI DeletePrinterDriverExA(LPSTR server, LPSTR environment, LPSTR name, DWORD flags, DWORD version) {
  return deleteDriver(server, environment, name, flags, version, true, "DeletePrinterDriverExA");
}
BOOL WINAPI DeletePrinterDriverExW(LPWSTR server, LPWSTR environment, LPWSTR name, DWORD flags, DWORD version) {
  return deleteDriver(server, environment, name, flags, version, true, "DeletePrinterDriverExW");
}

BOOL WINAPI GetPrinterDriverA(HANDLE printer, LPSTR environment, DWORD level, LPBYTE buffer, DWORD size,
                              LPDWORD needed) {
  return getDriver(printer, environment, level, buffer, size, needed, "GetPrinterDriverA");
}
BOOL WINAPI GetPrinterDriverW(HANDLE printer, LPWSTR environment, DWORD level, LPBYTE buffer, DWORD size,
                              LPDWORD needed) {
  return getDriver(printer, environment, level, buffer, size, needed, "GetPrinterDriverW");
}

// Builds the module entry for winspool.drv, so that the Ex functions can be found by name in the
// simulated machine. The cast through void* gives their different signatures the one type FARPROC.
void sim::spooler::registerSpoolerLibrary(Machine& machine) {
  Module spool;
  spool.name = u"winspool.drv";
  spool.exports["AddPrinterDriverExA"] = reinterpret_cast<FARPROC>(reinterpret_cast<void*>(&AddPrinterDriverExA));
  spool.exports["AddPrinterDriverExW"] = reinterpret_cast<FARPROC>(reinterpret_cast<void*>(&AddPrinterDriverExW));
  spool.exports["DeletePrinterDriverExA"] = reinterpret_cast<FARPROC>(reinterpret_cast<void*>(&DeletePrinterDriverExA));
  spool.exports["DeletePrinterDriverExW"] = reinterpret_cast<FARPROC>(reinterpret_cast<void*>(&DeletePrinterDriverExW));
  // The module is copied in, so this comes after the exports are filled. Exports added to spool
  // later would not reach the machine.
  machine.modules[spool.name] = spool;
}
