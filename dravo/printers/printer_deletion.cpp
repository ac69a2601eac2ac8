// Deleting printers of the package's driver: one printer (with its port on request), or every
// printer of the package and then the driver. Before a printer goes, the default printer is moved
// elsewhere when it was this one; once the spooler accepted the deletion, the user's data that
// the printer's data names is removed; the spooler's registrations are counted around the
// deletion to tell a finished deletion from a pending one.
#include "dravo/printers/printer_deletion.h"

#include <new>
#include <string>
#include <vector>

#include "common/default_printer.h"
#include "common/handles.h"
#include "common/spooler_service.h"
#include "common/text.h"
#include "common/two_call.h"
#include "dravo/frontend/entry_checks.h"
#include "dravo/packages/drivers.h"
#include "dravo/printers/lookups.h"
#include "dravo/printers/ports.h"

namespace dravo {

namespace {

// ---- the user's data of a printer ----

// Printer-data values whose texts name subkeys of the user's key, in the order they are removed.
const WCHAR* const kUserDataValues[] = {W("B27D4"), W("E6A09"), W("A51F7"), W("Pavlix")};
constexpr size_t kUserDataChars = 48;  // longest subkey name such a value holds
const WCHAR kUserKey[] = W("Printers\\Information\\vQuill");
const WCHAR kFileValue[] = W("C532");
const WCHAR kPrinterRegistrations[] = W("SYSTEM\\CurrentControlSet\\Control\\Print\\Printers");
const WCHAR kDriverEnvironment[] = W("Windows NT x86");
constexpr int kSpoolerStartRetries = 2;  // after the restart's own start
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr DWORD kFinalPathChars = MAX_PATH + 8;  // the "\\?\" prefix and a path of at most MAX_PATH characters

struct UserDataNames {
  WCHAR text[4][kUserDataChars + 1] = {};
  int count = 0;
};

// The texts of the four values that name the printer's subkeys of the user's key. A value
// counts when it is REG_SZ text of 1 to 48 characters naming one subkey (no "\\").
void ReadUserDataNames(HANDLE printer, UserDataNames& out) {
  for (const WCHAR* value : kUserDataValues) {
    DWORD type = 0, needed = 0;
    if (GetPrinterDataW(printer, const_cast<LPWSTR>(value), &type, nullptr, 0, &needed) != ERROR_MORE_DATA ||
        type != REG_SZ)
      continue;
    if (needed > (kUserDataChars + 1) * sizeof(WCHAR)) continue;  // longer than 48 characters: skipped
    WCHAR text[kUserDataChars + 2] = {};
    if (GetPrinterDataW(printer, const_cast<LPWSTR>(value), &type, reinterpret_cast<LPBYTE>(text),
                        (kUserDataChars + 1) * sizeof(WCHAR), &needed) != ERROR_SUCCESS ||
        type != REG_SZ)
      continue;
    size_t length = kit::TextLength(text);
    if (length == 0 || length > kUserDataChars || kit::FindChar(text, static_cast<WCHAR>('\\'))) continue;
    kit::CopyText(out.text[out.count++], kUserDataChars + 1, text);
  }
}

bool IsSeparator(WCHAR c) { return c == '\\' || c == '/'; }

// A path component the system would read as the folder itself or its parent: dots and blanks
// only (the system drops trailing dots and blanks).
bool DotsOnly(const WCHAR* begin, const WCHAR* end) {
  for (const WCHAR* p = begin; p < end; ++p)
    if (*p != '.' && *p != ' ') return false;
  return true;
}

// A path the user's data may name for deletion, by its text: a fully qualified local path
// ("X:\\...") below the user's profile folder, every component a plain name (no empty, "." or
// ".." part, no ":" stream). The kit runs as an administrator while the user can write these
// values; anything else is left alone.
bool PlainPathBelow(const WCHAR* path, const WCHAR* profile) {
  size_t length = kit::TextLength(path);
  if (length < 4 || !((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) || path[1] != ':' ||
      path[2] != '\\')
    return false;
  for (size_t i = 2; i < length; ++i)
    if (path[i] == ':' || path[i] == '*' || path[i] == '?') return false;
  const WCHAR* component = path + 3;
  for (const WCHAR* p = component;; ++p) {
    if (*p == 0 || IsSeparator(*p)) {
      if (p == component || DotsOnly(component, p)) return false;
      if (*p == 0) break;
      component = p + 1;
    }
  }
  size_t profileLength = kit::TextLength(profile);
  while (profileLength > 3 && IsSeparator(profile[profileLength - 1])) --profileLength;
  if (profileLength < 3 || length <= profileLength + 1) return false;
  for (size_t i = 0; i < profileLength; ++i) {
    if (IsSeparator(profile[i]) && IsSeparator(path[i])) continue;
    if (kit::UpperAscii(profile[i]) != kit::UpperAscii(path[i])) return false;
  }
  return IsSeparator(path[profileLength]);
}

// Whether any component of the path below its drive is a reparse point (a junction or a link the
// user made could lead out of the profile), or the path names no regular file.
bool CrossesReparsePoint(const WCHAR* path) {
  WCHAR prefix[MAX_PATH] = {};
  size_t length = kit::TextLength(path);
  if (length >= MAX_PATH) return true;
  for (size_t end = 3; end <= length; ++end) {
    if (end < length && !IsSeparator(path[end])) continue;
    kit::CopyTextN(prefix, MAX_PATH, path, end);
    DWORD attributes = GetFileAttributesW(prefix);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return true;
    bool last = end == length;
    if (!last && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return true;
    if (last && (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE))) return true;
  }
  return false;
}

// The path the system opened for a handle, every junction and link followed.
bool FinalPathOf(HANDLE handle, WCHAR (&out)[kFinalPathChars]) {
  DWORD n = GetFinalPathNameByHandleW(handle, out, kFinalPathChars, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  return n > 0 && n < kFinalPathChars;
}

// The final path of the user's profile folder.
bool ProfileFinalPath(const WCHAR* profile, WCHAR (&out)[kFinalPathChars]) {
  kit::ScopedFile folder(CreateFileW(profile, FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                                     FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  return folder && FinalPathOf(folder.get(), out);
}

// Whether `path` (a final path) lies inside the folder `folder` (a final path), without regard to
// the case of ASCII letters.
bool FinalPathInside(const WCHAR* path, const WCHAR* folder) {
  size_t folderLength = kit::TextLength(folder);
  while (folderLength > 0 && IsSeparator(folder[folderLength - 1])) --folderLength;
  if (kit::TextLength(path) <= folderLength + 1) return false;
  for (size_t i = 0; i < folderLength; ++i)
    if (kit::UpperAscii(folder[i]) != kit::UpperAscii(path[i])) return false;
  return IsSeparator(path[folderLength]);
}

// Deletes a file the user's data names, when it may: a plain path below the profile folder with
// no reparse point along it, a regular file, opened without following a reparse point and found
// by its final path inside the profile's final path. The deletion goes through that handle, so a
// folder swapped for a junction after the checks changes nothing.
void DeleteUserFile(const WCHAR* path) {
  WCHAR profile[MAX_PATH] = {};
  if (SHGetFolderPathW(nullptr, CSIDL_PROFILE, nullptr, SHGFP_TYPE_CURRENT, profile) != S_OK) return;
  if (!PlainPathBelow(path, profile) || CrossesReparsePoint(path)) return;
  kit::ScopedFile file(CreateFileW(path, DELETE | FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!file) return;
  WCHAR opened[kFinalPathChars] = {}, profileFinal[kFinalPathChars] = {};
  if (!FinalPathOf(file.get(), opened) || !ProfileFinalPath(profile, profileFinal)) return;
  if (!FinalPathInside(opened, profileFinal)) return;
  FILE_DISPOSITION_INFO disposition = {};
  disposition.DeleteFile = TRUE;
  SetFileInformationByHandle(file.get(), FileDispositionInfo, &disposition, sizeof(disposition));
}

// Deletes the file a subkey's "C532" value names, when it may.
void DeleteNamedFile(HKEY subkey) {
  DWORD type = 0, size = 0;
  if (RegQueryValueExW(subkey, kFileValue, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || size == 0) return;
  if (type != REG_SZ && type != REG_EXPAND_SZ) return;
  kit::HeapBlock text(static_cast<size_t>(size) + 2 * sizeof(WCHAR));  // a terminator even if the value has none
  if (!text.valid()) return;
  if (RegQueryValueExW(subkey, kFileValue, nullptr, &type, text.as(), &size) != ERROR_SUCCESS) return;
  DeleteUserFile(text.as<WCHAR>());
}

// Removes one subkey of the user's key: its own subkeys (those without subkeys of their own), the
// file it names, then the subkey.
void RemoveUserSubkey(HKEY user, const WCHAR* name) {
  {
    kit::ScopedKey subkey;
    if (RegOpenKeyExW(user, name, 0, KEY_ALL_ACCESS, subkey.put()) != ERROR_SUCCESS) return;
    DWORD subkeys = 0, longest = 0;
    if (RegQueryInfoKeyW(subkey.get(), nullptr, nullptr, nullptr, &subkeys, &longest, nullptr, nullptr, nullptr,
                         nullptr, nullptr, nullptr) == ERROR_SUCCESS &&
        subkeys > 0) {
      kit::HeapBlock buffer((static_cast<size_t>(longest) + 1) * sizeof(WCHAR));
      for (DWORD i = subkeys; buffer.valid() && i-- > 0;) {
        DWORD chars = longest + 1;
        if (RegEnumKeyExW(subkey.get(), i, buffer.as<WCHAR>(), &chars, nullptr, nullptr, nullptr, nullptr) ==
            ERROR_SUCCESS)
          RegDeleteKeyW(subkey.get(), buffer.as<WCHAR>());
      }
    }
    DeleteNamedFile(subkey.get());
  }
  RegDeleteKeyW(user, name);
}

void RemoveUserData(const UserDataNames& names) {
  if (names.count == 0) return;
  kit::ScopedKey user;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kUserKey, 0, KEY_ALL_ACCESS, user.put()) != ERROR_SUCCESS) return;
  for (int i = 0; i < names.count; ++i) RemoveUserSubkey(user.get(), names.text[i]);
}

// ---- the deletion ----

// The number of printer registrations; 0 when the key cannot be read.
DWORD CountRegistrations() {
  kit::ScopedKey key;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kPrinterRegistrations, 0, KEY_READ, key.put()) != ERROR_SUCCESS) return 0;
  DWORD subkeys = 0;
  if (RegQueryInfoKeyW(key.get(), nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr, nullptr, nullptr,
                       nullptr, nullptr) != ERROR_SUCCESS)
    return 0;
  return subkeys;
}

// Whether the printer holds a job: PVX_OK (none), PVX_PRINTER_HAS_JOBS, PVX_SYSTEM_ERROR, or the
// spooler's error.
DWORD TestJobs(HANDLE printer) {
  DWORD needed = 0, returned = 0;
  if (EnumJobsW(printer, 0, 1, 1, nullptr, 0, &needed, &returned)) return returned ? PVX_PRINTER_HAS_JOBS : PVX_OK;
  DWORD error = GetLastError();
  if (error != ERROR_INSUFFICIENT_BUFFER) return error;
  kit::HeapBlock jobs(needed);
  if (!jobs.valid()) return PVX_SYSTEM_ERROR;
  if (!EnumJobsW(printer, 0, 1, 1, jobs.as(), needed, &needed, &returned)) return GetLastError();
  return returned ? PVX_PRINTER_HAS_JOBS : PVX_OK;
}

// Whether `name` is the user's default printer. With no default set, it is not.
DWORD TestDefault(LPCWSTR name, bool& isDefault) {
  isDefault = false;
  DWORD chars = 0;
  if (GetDefaultPrinterW(nullptr, &chars)) return PVX_OK;
  DWORD error = GetLastError();
  if (error == ERROR_FILE_NOT_FOUND) return PVX_OK;
  if (error != ERROR_INSUFFICIENT_BUFFER) return PVX_DELETE_PRINTER_FAILED;
  kit::HeapBlock buffer(2 * static_cast<size_t>(chars) + 2);
  if (!buffer.valid()) return PVX_SYSTEM_ERROR;
  if (!GetDefaultPrinterW(buffer.as<WCHAR>(), &chars))
    return GetLastError() == ERROR_FILE_NOT_FOUND ? PVX_OK : PVX_DELETE_PRINTER_FAILED;
  isDefault = kit::TextEqual<WCHAR>(buffer.as<WCHAR>(), name);
  return PVX_OK;
}

// Makes the first printer (local or connection) other than `deleted` the default printer.
void PassTheDefaultOn(LPCWSTR deleted) {
  kit::PassDefaultOn<kit::Wide>([deleted](const WCHAR* name) { return kit::TextEqual<WCHAR>(name, deleted); });
}

// The core every deletion export uses: PVX_OK, PVX_DELETE_PENDING, PVX_PRINTER_HAS_JOBS,
// PVX_DELETE_PRINTER_FAILED, PVX_SYSTEM_ERROR, or a Windows error.
DWORD DeleteOnePrinter(LPCWSTR name) {
  PRINTER_DEFAULTSW defaults = {nullptr, nullptr, PRINTER_ALL_ACCESS};
  kit::ScopedPrinter printer;
  if (!OpenPrinterW(const_cast<LPWSTR>(name), printer.put(), &defaults)) return GetLastError();
  DWORD r = TestJobs(printer.get());
  if (r != PVX_OK) return r;
  bool wasDefault = false;
  r = TestDefault(name, wasDefault);
  if (r != PVX_OK) return r;

  UserDataNames userData;
  ReadUserDataNames(printer.get(), userData);
  DWORD before = CountRegistrations();
  BOOL deleted = DeletePrinter(printer.get());
  DWORD error = deleted ? ERROR_SUCCESS : GetLastError();
  printer.reset();
  DWORD after = CountRegistrations();
  if (!deleted) return error;

  // Only a deletion the spooler accepted takes the user's data along.
  RemoveUserData(userData);
  if (wasDefault) PassTheDefaultOn(name);
  return before == after ? PVX_DELETE_PENDING : PVX_OK;
}

DWORD MapCoreResult(DWORD r) {
  return r == PVX_OK || r == PVX_PRINTER_HAS_JOBS || r == PVX_DELETE_PENDING ? r : PVX_DELETE_PRINTER_FAILED;
}

// The printer's port name, read from its information.
DWORD ReadPortName(LPCWSTR name, WideText& port) {
  kit::HeapBlock info = ReadPrinterInfo(name);
  if (!info.valid()) return PVX_SYSTEM_ERROR;
  const WCHAR* text = info.as<PRINTER_INFO_2W>()->pPortName;
  port.assign(text ? text : W(""));
  return PVX_OK;
}

// Stops the spooler with its dependents and starts them again, through one service manager
// handle opened for both: when it cannot be opened nothing is stopped. Every dependent that was
// running is started again, also when the stop failed part-way and the spooler never stopped.
void RestartSpooler() {
  using Flavour = kit::DravoSpoolerFlavour;
  kit::ScopedService manager(OpenSCManagerW(nullptr, nullptr, Flavour::kManagerAccess));
  if (!manager) return;
  kit::ServiceNameArray<kit::Wide> stopped;
  DWORD stop = kit::StopSpoolerServiceWith<kit::Wide, Flavour>(manager.get(), stopped);
  DWORD start = kit::StartSpoolerServiceWith<kit::Wide, Flavour>(manager.get(), stopped);
  if (start == PVX_OK && (stop == PVX_OK || stopped.count() == 0)) return;
  // A spooler that did not start is started again, twice at most: the machine is never left
  // without it because one call or another of a start failed. (A spooler that the stop left
  // running counts as started.)
  for (int retry = 0; start != PVX_OK && retry < kSpoolerStartRetries; ++retry)
    start = kit::service_detail::StartDependent<kit::Wide, Flavour>(manager.get(), W("Spooler"));
  for (DWORD i = 0; i < stopped.count(); ++i)
    kit::service_detail::StartDependent<kit::Wide, Flavour>(manager.get(), stopped.name(i));
}

DWORD DeleteTheDriver(const WCHAR* model) {
  DWORD folders = 0, before = 0, after = 0;
  DWORD r = CountSetAsideFiles(kArchX86, &folders, &before);
  if (r != PVX_OK) return r;
  if (!DeletePrinterDriverExW(nullptr, const_cast<LPWSTR>(kDriverEnvironment), const_cast<LPWSTR>(model),
                              DPD_DELETE_UNUSED_FILES, 0))
    return GetLastError() == ERROR_PRINTER_DRIVER_IN_USE ? PVX_DRIVER_IN_USE : PVX_DELETE_DRIVER_FAILED;
  r = CountSetAsideFiles(kArchX86, &folders, &after);
  if (r != PVX_OK) return r;
  return after > before ? PVX_DRIVER_FILES_SET_ASIDE : PVX_OK;
}

struct Collected {
  WideText name, port;
  bool pending = false;  // the spooler is deleting it already
};

DWORD CollectPackagePrinters(const WCHAR* model, std::vector<Collected>& out) {
  kit::Enumeration printers;
  if (EnumerateLocalPrinters(2, printers) != PVX_OK) return PVX_SYSTEM_ERROR;
  const auto* records = printers.records<PRINTER_INFO_2W>();
  for (DWORD i = 0; i < printers.count; ++i) {
    const PRINTER_INFO_2W& p = records[i];
    if (!p.pPrinterName || !p.pDriverName || !kit::TextEqual<WCHAR>(p.pDriverName, model)) continue;
    out.push_back({p.pPrinterName, p.pPortName ? p.pPortName : W(""), (p.Status & PRINTER_STATUS_PENDING_DELETION) != 0});
  }
  return PVX_OK;
}

DWORD DeleteAll(LPCWSTR folder, bool withPorts) {
  DWORD r = RunEntryChecks();
  if (r != PVX_OK) return r;
  WCHAR model[kModelNameChars] = {};
  DWORD state = 0;
  r = CheckPackageDriver(model, &state, folder, false);
  if (r != PVX_OK) return r;

  std::vector<Collected> printers;
  r = CollectPackagePrinters(model, printers);
  if (r != PVX_OK) return r;
  if (!printers.empty()) {
    RestartSpooler();
    // The ports and their printers are read once; each deleted printer then lets go of its ports.
    PortRemoval ports;
    if (withPorts) {
      r = ports.Read();
      if (r != PVX_OK) return r;
    }
    bool hasJobs = false, pending = false;
    for (const Collected& p : printers) {
      // A printer whose deletion is pending takes no new handle; it goes once it is let go.
      r = p.pending ? PVX_DELETE_PENDING : DeleteOnePrinter(p.name.c_str());
      if (r == PVX_PRINTER_HAS_JOBS) {
        hasJobs = true;
      } else if (r == PVX_DELETE_PENDING) {
        pending = true;
      } else if (r != PVX_OK) {
        return PVX_DELETE_PRINTER_FAILED;
      } else if (withPorts) {
        ports.Release(p.port.c_str());
        r = ports.DeleteEach(p.port.c_str());
        if (r != PVX_OK && r != PVX_PORT_IN_USE) return r;
      }
    }
    if (hasJobs) return PVX_PRINTER_HAS_JOBS;
    if (pending) return PVX_DELETE_PENDING;
  }
  return DeleteTheDriver(model);
}

}  // namespace

DWORD DeletePackagePrinter(LPCWSTR name, LPCWSTR folder) {
  DWORD r = RunEntryChecks();
  if (r != PVX_OK) return r;
  r = TestPrinterName(name, NameTest::Exists);
  if (r != PVX_OK) return r;
  kit::HeapBlock info = ReadPrinterInfo(name);
  if (!info.valid()) return PVX_SYSTEM_ERROR;
  WCHAR model[kModelNameChars] = {};
  DWORD state = 0;
  r = CheckPackageDriver(model, &state, folder, false);
  if (r != PVX_OK) return r;
  const WCHAR* driver = info.as<PRINTER_INFO_2W>()->pDriverName;
  if (!driver || !kit::TextEqual<WCHAR>(driver, model)) return PVX_DRIVER_MISMATCH;
  if (kit::IsEmpty(folder)) return PVX_INF_NOT_FOUND;
  r = TestPrinterName(name, NameTest::Exists);
  if (r != PVX_OK) return r;
  return MapCoreResult(DeleteOnePrinter(name));
}

DWORD DeletePackagePrinterAndPort(LPCWSTR name, LPCWSTR folder) {
  DWORD r = RunEntryChecks();
  if (r != PVX_OK) return r;
  r = TestPrinterName(name, NameTest::Exists);
  if (r != PVX_OK) return r;
  try {
    WideText port;
    r = ReadPortName(name, port);
    if (r != PVX_OK) return r;
    r = DeletePackagePrinter(name, folder);
    if (r != PVX_OK) return r;
    PortRemoval ports;
    r = ports.Read();
    return r == PVX_OK ? ports.DeleteEach(port.c_str()) : r;
  } catch (const std::bad_alloc&) {
    return PVX_SYSTEM_ERROR;
  }
}

DWORD DeleteAllPackagePrinters(LPCWSTR folder, bool withPorts) {
  try {
    return DeleteAll(folder, withPorts);
  } catch (const std::bad_alloc&) {
    return PVX_SYSTEM_ERROR;
  }
}

}  // namespace dravo
