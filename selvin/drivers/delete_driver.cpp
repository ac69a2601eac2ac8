// R_DeleteDriver and R_DeleteDriverFiles: removing a driver and the files that no other driver
// uses, deferring what is in use to the next start of the machine.
#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/export_guard.h"
#include "include/selvin.h"
#include "selvin/drivers/installed_drivers.h"
#include "selvin/frame/ansi_names.h"
#include "selvin/frame/conventions.h"
#include "selvin/utilities/helper_launch.h"

namespace {

using selvin::AfterLastBackslash;
using selvin::AnsiCharBytes;
using selvin::FirstBackslash;
using selvin::UpperAsciiByte;

constexpr size_t kListBytes = 16640;         // the file list R_DeleteDriver gathers
constexpr DWORD kDeleteUnusedFiles = 1;      // DPD_DELETE_UNUSED_FILES
constexpr DWORD kUnknownVersion = 2;         // the version of a driver that is not found
constexpr int kExtendedCallLevel = 4;
constexpr DWORD kHoldingNumbers = 32768;     // holding folders are numbered 0 to 32767
constexpr int kHoldingAttempts = 64;

using DeleteDriverEx = BOOL(WINAPI*)(LPSTR, LPSTR, LPSTR, DWORD, DWORD);

// Paths compare as Windows compares them: without regard to case, "/" read as "\". A double-byte
// character is kept as it stands (its trail byte may be a letter's or a slash's).
std::string Key(const std::string& path) {
  std::string k = path;
  for (size_t i = 0; i < k.size(); i += AnsiCharBytes(k.c_str() + i)) {
    char& c = k[i];
    if (AnsiCharBytes(k.c_str() + i) == 2) continue;
    if (c == '/') c = '\\';
    c = UpperAsciiByte(c);
  }
  return k;
}

// Whether the file name ends in `ext` (upper case) after at least one character of its own.
bool HasExtension(const std::string& path, const char* ext) {
  std::string name = Key(AfterLastBackslash(path.c_str()));
  size_t n = kit::TextLength(ext);
  if (name.size() <= n) return false;
  // The extension starts at a character, not at the trail byte of the one before.
  size_t at = 0;
  while (at < name.size() - n) at += AnsiCharBytes(name.c_str() + at);
  return at == name.size() - n && name.compare(at, n, ext) == 0;
}

// The path with its extension (the last four characters, ".HLP" or ".PPD") replaced.
std::string WithExtension(const std::string& path, const char* ext) { return path.substr(0, path.size() - 4) + ext; }

// A cleanup entry must name one file by its full path: no ".." part, no folder.
bool IsFileEntry(const std::string& path) {
  std::string k = "\\" + Key(path) + "\\";
  if (k.find("\\..\\") != std::string::npos || k.find("\\.\\") != std::string::npos) return false;
  if (path.size() < 3 || path[1] != ':' || (path[2] != '\\' && path[2] != '/')) return false;
  DWORD a = GetFileAttributesA(path.c_str());
  return a == INVALID_FILE_ATTRIBUTES || !(a & FILE_ATTRIBUTE_DIRECTORY);
}

// The shell restart that lets the shell and browsers release driver files before a cleanup: the
// helper program's "/ul" run, waited for to its end.
void RestartShellForCleanup() { selvin::UnlockAllBrute(); }

// One cleanup run: files that cannot be deleted are moved into a holding folder beside them
// (one new folder per source folder per run) and scheduled for deletion at the next start.
class Cleanup {
 public:
  // True when the file was deferred to the next start. A companion (".GID", ".ABD") passes the
  // same files-only test as an entry: a folder of that name, and what is inside it, is not the
  // driver's.
  bool deleteOrDefer(const std::string& path) {
    if (!IsFileEntry(path)) return false;
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (DeleteFileA(path.c_str())) return false;
    DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return false;
    size_t slash = path.find_last_of("\\/");
    std::string folder = path.substr(0, slash);
    std::string holding = holdingFolder(folder);
    std::string moved = holding.empty() ? std::string() : holding + "\\" + path.substr(slash + 1);
    if (!moved.empty() && moved.size() < MAX_PATH && MoveFileExA(path.c_str(), moved.c_str(), MOVEFILE_WRITE_THROUGH)) {
      MoveFileExA(moved.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
    } else {
      MoveFileExA(path.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
    }
    return true;
  }

  // The holding folders go at the start after the files in them.
  ~Cleanup() {
    for (const auto& entry : holding_)
      if (!entry.second.empty()) MoveFileExA(entry.second.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
  }

 private:
  // The run's holding folder for `folder`, made now: a folder that did not exist, numbered from
  // the machine's clock. Empty when none can be made.
  std::string holdingFolder(const std::string& folder) {
    std::string key = Key(folder);
    auto found = holding_.find(key);
    if (found != holding_.end()) return found->second;
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    unsigned long long seconds = ((static_cast<unsigned long long>(now.dwHighDateTime) << 32) | now.dwLowDateTime) /
                                 10000000ull;
    std::string made;
    for (int i = 0; i < kHoldingAttempts; ++i) {
      std::string candidate = folder + "\\" + std::to_string((seconds + i) % kHoldingNumbers);
      if (candidate.size() + 2 >= MAX_PATH) break;
      if (CreateDirectoryA(candidate.c_str(), nullptr)) {
        made = candidate;
        break;
      }
      if (GetLastError() != ERROR_ALREADY_EXISTS) break;
    }
    holding_[key] = made;
    return made;
  }

  std::map<std::string, std::string> holding_;
};

// The line-feed list as entries, empty ones dropped.
std::vector<std::string> Entries(const char* list) {
  std::vector<std::string> out;
  std::string item;
  for (const char* p = list; *p; ++p) {
    if (*p == '\n') {
      if (!item.empty()) out.push_back(item);
      item.clear();
    } else {
      item.push_back(*p);
    }
  }
  return out;
}

void AddPath(std::set<std::string>& set, const char* path) {
  if (path && *path) set.insert(Key(path));
}

// The files that drivers other than `driver` use, read from the level-3 records of one
// enumeration: all of them, and their help files alone.
struct OtherDriversFiles {
  std::set<std::string> all;
  std::set<std::string> help;
};

void CollectOtherDriversFiles(const DRIVER_INFO_3A* records, DWORD count, LPCSTR driver, OtherDriversFiles& out) {
  for (DWORD i = 0; i < count; ++i) {
    const DRIVER_INFO_3A& d = records[i];
    if (!d.pName || (driver && kit::TextEqual<char>(d.pName, driver))) continue;
    AddPath(out.help, d.pHelpFile);
    for (const char* p : {d.pHelpFile, d.pConfigFile, d.pDataFile, d.pDriverPath}) AddPath(out.all, p);
    for (const char* p = d.pDependentFiles; p && *p; p += kit::TextLength(p) + 1) AddPath(out.all, p);
  }
}

// Removes from `list` the entries another driver uses, then deletes (or defers) the rest with
// their companions. True when something waits for the next start.
bool CleanUp(LPSTR list, const std::set<std::string>& others, DWORD restartShell) {
  std::vector<std::string> keep;
  std::string rest;
  for (const std::string& e : Entries(list)) {
    if (others.count(Key(e))) continue;
    keep.push_back(e);
    rest += e + "\n";
  }
  kit::CopyText(list, rest.size() + 1, rest.c_str());
  if (restartShell) RestartShellForCleanup();

  bool deferred = false;
  Cleanup run;
  for (const std::string& e : keep) {
    if (!IsFileEntry(e)) continue;
    if (HasExtension(e, ".HLP")) deferred |= run.deleteOrDefer(WithExtension(e, ".GID"));
    if (HasExtension(e, ".PPD")) deferred |= run.deleteOrDefer(WithExtension(e, ".ABD"));
    deferred |= run.deleteOrDefer(e);
  }
  return deferred;
}

DWORD DeleteFiles(LPSTR list, LPCSTR driver, LPCSTR environment, DWORD restartShell) {
  if (!list) return selvin::kFlagFalse;
  kit::HeapBlock block;
  DWORD count = 0;
  if (selvin::EnumerateDrivers(environment, 3, block, count) != selvin::kErrorNone) return selvin::kFlagFalse;
  OtherDriversFiles others;
  CollectOtherDriversFiles(block.as<DRIVER_INFO_3A>(), count, driver, others);
  return selvin::Flag(CleanUp(list, others.all, restartShell));
}

// The number of "*.tmp" files in "<driver folder>\<version>\temp"; false when it cannot be told.
bool CountSetAside(LPCSTR environment, DWORD version, DWORD& count) {
  count = 0;
  char folder[MAX_PATH] = {};
  DWORD needed = 0;
  if (!GetPrinterDriverDirectoryA(nullptr, const_cast<LPSTR>(environment), 1, reinterpret_cast<LPBYTE>(folder),
                                  sizeof(folder), &needed))
    return false;
  std::string temp = std::string(folder) + "\\" + std::to_string(version) + "\\temp";
  if (temp.size() + 6 > MAX_PATH - 1) return false;
  // Only the attributes are read: a folder that someone holds open still counts as there.
  DWORD a = GetFileAttributesA(temp.c_str());
  if (a == INVALID_FILE_ATTRIBUTES) {
    DWORD e = GetLastError();
    return e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND;
  }
  WIN32_FIND_DATAA found{};
  HANDLE find = FindFirstFileA((temp + "\\*.tmp").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND;
  do {
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) ++count;
  } while (FindNextFileA(find, &found));
  FindClose(find);
  return true;
}

// The installed driver's files, from its level-3 record, in the order config, data, driver,
// help, dependents; each path once, as long as the list fits its 16640 bytes. A path without a
// folder is taken from the driver folder.
void GatherFiles(const DRIVER_INFO_3A& d, LPCSTR environment, std::vector<std::string>& files) {
  std::string prefix;
  bool prefixRead = false;
  std::set<std::string> seen;
  size_t length = 0;
  auto add = [&](const char* path) {
    if (!path || !*path) return true;
    std::string full = path;
    if (!FirstBackslash(full.c_str())) {
      if (!prefixRead) {
        char folder[MAX_PATH] = {};
        DWORD needed = 0;
        if (GetPrinterDriverDirectoryA(nullptr, const_cast<LPSTR>(environment), 1, reinterpret_cast<LPBYTE>(folder),
                                       sizeof(folder), &needed))
          prefix = std::string(folder) + "\\";
        prefixRead = true;
      }
      full = prefix + full;
    }
    if (seen.count(Key(full))) return true;
    if (length + full.size() + 2 > kListBytes) return false;  // the list is full
    seen.insert(Key(full));
    files.push_back(full);
    length += full.size() + 1;
    return true;
  };
  for (const char* p : {d.pConfigFile, d.pDataFile, d.pDriverPath, d.pHelpFile})
    if (!add(p)) return;
  for (const char* p = d.pDependentFiles; p && *p; p += kit::TextLength(p) + 1)
    if (!add(p)) return;
}

// What the deletion needs to know before the spooler forgets the driver: its files, and the
// files of the other drivers of the environment, from one level-3 enumeration. Its error when
// the drivers cannot be listed; a driver that is not installed has no files.
DWORD ReadDriverFiles(LPCSTR driver, LPCSTR environment, std::vector<std::string>& files, OtherDriversFiles& others) {
  kit::HeapBlock block;
  DWORD count = 0;
  if (DWORD e = selvin::EnumerateDrivers(environment, 3, block, count)) return e;
  const DRIVER_INFO_3A* records = block.as<DRIVER_INFO_3A>();
  for (DWORD i = 0; i < count; ++i) {
    if (records[i].pName && kit::TextEqual<char>(records[i].pName, driver)) {
      GatherFiles(records[i], environment, files);
      break;
    }
  }
  CollectOtherDriversFiles(records, count, driver, others);
  return selvin::kErrorNone;
}

DWORD DeleteDriver(LPCSTR driver, LPCSTR environment, int level, DWORD restartShell) {
  if (!driver || !environment) return ERROR_INVALID_PARAMETER;
  kit::HeapBlock listBlock(kListBytes);
  if (!listBlock.valid()) return selvin::kErrorNoMemory;
  if (restartShell) RestartShellForCleanup();
  // Read before the deletion: a failure then leaves the driver installed, never gone with its
  // files left behind and nothing scheduled.
  std::vector<std::string> files;
  OtherDriversFiles others;
  if (DWORD e = ReadDriverFiles(driver, environment, files, others)) return e;
  DWORD version = kUnknownVersion;
  selvin::FindDriverVersion(environment, driver, version);

  bool plain = kit::TextEqual<char>(environment, selvin::kEnvironmentX64) && level < kExtendedCallLevel;
  if (plain) {
    if (!DeletePrinterDriverA(nullptr, const_cast<LPSTR>(environment), const_cast<LPSTR>(driver)))
      return selvin::LastErrorOf();
    char* list = listBlock.as<char>();
    size_t at = 0;
    for (const std::string& f : files) {
      kit::CopyText(list + at, kListBytes - at, f.c_str());
      at += f.size();
      list[at++] = '\n';
      list[at] = 0;
    }
    return CleanUp(list, others.all, restartShell) ? selvin::kErrorRebootRequired : selvin::kErrorNone;
  }

  kit::ScopedModule spooler(LoadLibraryA("winspool.drv"));
  if (!spooler) return selvin::LastErrorOf();
  auto remove = reinterpret_cast<DeleteDriverEx>(
      reinterpret_cast<void (*)()>(GetProcAddress(spooler.get(), "DeletePrinterDriverExA")));
  if (!remove) return selvin::LastErrorOf();
  DWORD before = 0;
  bool counted = CountSetAside(environment, version, before);
  if (!remove(nullptr, const_cast<LPSTR>(environment), const_cast<LPSTR>(driver), kDeleteUnusedFiles, 0))
    return selvin::LastErrorOf();
  spooler.reset();

  // The spooler deletes the driver's own files; the help indexes are this library's work.
  bool deferred = false;
  {
    Cleanup run;
    for (const std::string& f : files) {
      if (others.help.count(Key(f)) || !IsFileEntry(f) || !HasExtension(f, ".HLP")) continue;
      deferred |= run.deleteOrDefer(WithExtension(f, ".GID"));
    }
  }
  if (deferred) return selvin::kErrorRebootRequired;
  DWORD after = 0;
  if (counted && CountSetAside(environment, version, after) && after > before) return selvin::kErrorRebootRequired;
  return selvin::kErrorNone;
}

}  // namespace

extern "C" DWORD WINAPI R_DeleteDriverFiles(LPSTR list, LPCSTR driver, LPCSTR environment, int /*version*/,
                                            DWORD restartShell) {
  return kit::Guarded<DWORD>(selvin::kFlagFalse, [&] { return DeleteFiles(list, driver, environment, restartShell); });
}

extern "C" DWORD WINAPI R_DeleteDriver(LPCSTR driver, LPCSTR environment, int level, DWORD restartShell) {
  return kit::Guarded<DWORD>(selvin::kErrorNoMemory, [&] { return DeleteDriver(driver, environment, level, restartShell); });
}
