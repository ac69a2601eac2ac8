/*
 * Checks, stages and registers a package's printer driver with the Windows spooler. An upgrade
 * first compares the package with the installed drivers, then copies its files into the spooler's
 * driver directory, and last builds a driver record from the INF and adds it. The record holds
 * both the strings and the spooler structure that points into them, so the strings have to be
 * complete before the structure is bound. Files that staging newly added are tracked so that a
 * failed upgrade can take them back.
 */
#include "dravo/packages/drivers.h"

#include <new>

#include "common/handles.h"
#include "common/inf_reader.h"
#include "common/versions.h"

namespace dravo {

namespace {

constexpr size_t kSectionChars = 260;
constexpr size_t kMaxPackageFolderChars = 248;  // 260 less "oemsetup.inf"

// Copies `text` into `out`; false when it holds a character that makes it no plain file name.
bool PlainName(const WCHAR* text, WideText* out) {
  size_t n = kit::TextLength(text);
  if (!kit::IsPlainFileName(text, n)) return false;
  out->assign(text, n);
  return true;
}

WideText Joined(const WideText& folder, const WCHAR* name) {
  WideText path = folder;
  path.push_back(static_cast<WCHAR>('\\'));
  path += name;
  return path;
}

bool IsFolderEntry(const WIN32_FIND_DATAW& data) { return (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }

// A folder listing includes these two entries; counting them as subfolders would list the folder
// itself and its parent.
bool IsDotEntry(const WCHAR* name) {
  return kit::TextEqual(name, W(".")) || kit::TextEqual(name, W(".."));
}

// Missing is kept apart from Unreadable because an absent version folder is a normal state, while
// a failed listing makes a count meaningless.
enum class Listing { Ok, Missing, Unreadable };

// Calls `visit(data)` for every entry matching `pattern`.
template <class Visit>
Listing ListEntries(const WideText& pattern, Visit visit) {
  WIN32_FIND_DATAW data{};
  kit::ScopedFind find(FindFirstFileW(pattern.c_str(), &data));
  if (!find) {
    DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? Listing::Missing : Listing::Unreadable;
  }
  do {
    visit(data);
  } while (FindNextFileW(find.get(), &data));
  // FindNextFileW returns FALSE both at the end and on an error; only the last error tells a
  // complete listing from one cut short.
  return GetLastError() == ERROR_NO_MORE_FILES ? Listing::Ok : Listing::Unreadable;
}

// A regular file: no wildcard characters in the path, not a folder.
bool SourceFileExists(const WideText& path) {
  if (path.find_first_of(W("*?")) != WideText::npos) return false;
  DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The model's install section for `architecture`, non-empty.
DWORD InstallSectionOf(HINF inf, DWORD architecture, const WCHAR* model, const WCHAR* folder, WideText* out) {
  // Any architecture other than kArchX64 is looked up as X86, so callers must rule out unknown
  // values first if that matters.
  WCHAR section[kSectionChars] = {};
  kit::Architecture arch = architecture == kArchX64 ? kit::Architecture::X64 : kit::Architecture::X86;
  DWORD r = kit::GetModelInstallSection(inf, arch, model, section, kSectionChars, folder);
  if (r != PVX_OK) return r;
  if (!section[0]) return PVX_INF_INVALID;
  out->assign(section);
  return PVX_OK;
}

}  // namespace

// An unknown architecture gives null. The installing functions refuse that, but the spooler's
// directory and enumeration calls accept a null environment as the current one.
const WCHAR* EnvironmentOf(DWORD architecture) {
  if (architecture == kArchX86) return W("Windows NT x86");
  if (architecture == kArchX64) return W("Windows x64");
  return nullptr;
}

DWORD ReadDriverDirectory(DWORD architecture, WideText* out) {
  WCHAR* environment = const_cast<WCHAR*>(EnvironmentOf(architecture));
  DWORD needed = 0;
  if (!GetPrinterDriverDirectoryW(nullptr, environment, 1, nullptr, 0, &needed) &&
      GetLastError() != ERROR_INSUFFICIENT_BUFFER)
    return PVX_SYSTEM_ERROR;
  kit::HeapText<WCHAR> directory;
  // `needed` counts bytes while the buffer is allocated in characters: 80 bytes ask for 41
  // characters, one of them spare. The second call gets the room converted back to bytes.
  if (needed == 0 || !directory.allocate(needed / sizeof(WCHAR) + 1) ||
      !GetPrinterDriverDirectoryW(nullptr, environment, 1, reinterpret_cast<BYTE*>(directory.get()),
                                  static_cast<DWORD>(directory.room() * sizeof(WCHAR)), &needed))
    return PVX_SYSTEM_ERROR;
  try {
    out->assign(directory.c_str());
  } catch (const std::bad_alloc&) {
    return PVX_SYSTEM_ERROR;
  }
  return PVX_OK;
}

DWORD EnumInstalledDrivers(DWORD architecture, InstalledDrivers* out) {
  if (!out) return PVX_INVALID_ARGUMENT;
  WCHAR* environment = const_cast<WCHAR*>(EnvironmentOf(architecture));
  return kit::EnumerateTwoCall(
      [&](BYTE* buffer, DWORD size, DWORD* needed, DWORD* returned) {
        return EnumPrinterDriversW(nullptr, environment, 2, buffer, size, needed, returned);
      },
      out->list);
}

// Settles which model is meant and how its installed driver compares with the package. `model` is
// both input and output and must have room for kModelNameChars characters. Flags are only added to
// `state`, so the caller has to set it to 0 first.
DWORD CheckPackageDriver(WCHAR* model, DWORD* state, const WCHAR* packageFolder, bool installMode) {
  if (!model || !state) return PVX_INVALID_ARGUMENT;
  try {
    std::vector<WideText> models;
    DWORD count = 0;
    DWORD r = kit::EnumPackageModels<WCHAR>(&models, &count, packageFolder);
    if (r != PVX_OK) return r;
    if (!model[0]) {
      // An empty model name is filled in only when the package leaves no choice; with two models
      // the caller must name one.
      if (count != 1) return PVX_MODEL_NOT_IN_PACKAGE;
      if (!kit::CopyText(model, kModelNameChars, models[0].c_str())) {
        model[0] = 0;
        return PVX_INF_INVALID;
      }
    } else {
      bool listed = false;
      for (const WideText& m : models) listed = listed || kit::TextEqual(m.c_str(), static_cast<const WCHAR*>(model));
      if (!listed) return PVX_MODEL_NOT_IN_PACKAGE;
    }
    InstalledDrivers drivers;
    if (EnumInstalledDrivers(kArchX86, &drivers) != PVX_OK) return PVX_SYSTEM_ERROR;
    bool installed = false;
    for (DWORD i = 0; i < drivers.count(); ++i) {
      const DRIVER_INFO_2W& d = drivers.records()[i];
      // Only version 3 entries count, so a driver of the same name under another version does not
      // make the model installed.
      installed = installed || (d.cVersion == 3 && kit::TextEqual(static_cast<const WCHAR*>(d.pName),
                                                                   static_cast<const WCHAR*>(model)));
    }
    // Outside install mode the question ends here: `state` is not touched and the packages are not
    // compared.
    if (!installMode) return installed ? PVX_OK : PVX_DRIVER_NOT_INSTALLED;
    if (!installed) {
      *state |= PVX_DRIVER_ABSENT;
      return PVX_OK;
    }
    // The comparison matters only for an installed driver. An older package is refused, a newer
    // one sets the outdated flag, and any other result leaves `state` without a new flag, which
    // UpgradePackageDriver takes as up to date.
    DWORD compared = kit::ComparePackageIdentity(packageFolder, PVX_FAMILY_MOX, false);
    if (compared == PVX_PACKAGE_OLDER) return PVX_PACKAGE_OLDER;
    if (compared == PVX_PACKAGE_NEWER) *state |= PVX_DRIVER_OUTDATED;
    return PVX_OK;
  } catch (const std::bad_alloc&) {
    return PVX_SYSTEM_ERROR;
  }
}

void StagedFiles::remove() {
  // Deletion failures are ignored, and the cleared list makes a second call do nothing.
  for (const WideText& path : added) DeleteFileW(path.c_str());
  added.clear();
}

// Copies the files of the model's install section into the x86 driver directory. On success
// `staged` receives the paths that were new, and the caller must call remove() on it if a later
// step fails. With a null `staged` that record is lost. Files that existed before are overwritten
// and are not restored on failure.
DWORD CopyDriverFiles(const WCHAR* model, const WCHAR* packageFolder, StagedFiles* staged) {
  if (kit::IsEmpty(model)) return PVX_MODEL_NOT_IN_PACKAGE;
  if (kit::IsEmpty(packageFolder)) return PVX_INF_NOT_FOUND;
  StagedFiles added;
  // A failed staging takes back the files it added.
  auto fail = [&](DWORD code) {
    added.remove();
    return code;
  };
  try {
    WideText directory;
    if (ReadDriverDirectory(kArchX86, &directory) != PVX_OK) return PVX_SYSTEM_ERROR;
    WideText section;
    DWORD r = InstallSectionOf(nullptr, kArchX86, model, packageFolder, &section);
    if (r != PVX_OK) return r;
    std::vector<WideText> files, folders;
    DWORD count = 0;
    r = kit::CollectCopyFiles<WCHAR>(nullptr, section.c_str(), &files, &folders, &count, packageFolder);
    if (r != PVX_OK) return r;
    added.added.reserve(count);
    for (DWORD i = 0; i < count; ++i) {
      // The two parts are joined without a separator, so each collected folder has to end with
      // one.
      WideText source = folders[i] + files[i];
      if (!SourceFileExists(source)) return fail(PVX_SOURCE_FILE_MISSING);
      WideText target = Joined(directory, files[i].c_str());
      // This has to be asked before the copy, after which every target exists. Without it, undoing
      // would delete driver files that were there before.
      const bool existed = GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES;
      if (!CopyFileW(source.c_str(), target.c_str(), FALSE)) return fail(PVX_FILE_WRITE_FAILED);
      // Recorded before the attributes are set, so a failure in that step also removes the new
      // file.
      if (!existed) added.added.push_back(target);
      // CopyFileW carries over the source's attributes. A read-only flag from the package would
      // make a later overwrite or deletion fail.
      if (!SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_ARCHIVE)) return fail(PVX_FILE_WRITE_FAILED);
    }
    if (staged) *staged = std::move(added);
    return PVX_OK;
  } catch (const std::bad_alloc&) {
    return fail(PVX_SYSTEM_ERROR);
  }
}

// Points the spooler structure at the record's own strings. It must run after the last string is
// set, because changing a string afterwards may move its text and leave a pointer dangling.
// Optional files that are absent become null pointers rather than empty names.
void DriverRecord::bind() {
  auto text = [](WideText& s, bool present) { return present ? &s[0] : nullptr; };
  info.cVersion = 3;
  info.pName = &name[0];
  info.pEnvironment = &environment[0];
  info.pDriverPath = &driverFile[0];
  info.pDataFile = text(dataFile, hasDataFile);
  info.pConfigFile = &configFile[0];
  info.pHelpFile = text(helpFile, hasHelpFile);
  info.pDependentFiles = &dependentFiles[0];
  info.pMonitorName = nullptr;
  info.pDefaultDataType = nullptr;
  info.pszzPreviousNames = nullptr;
  info.ftDriverDate = FILETIME{};
  info.dwlDriverVersion = 0;
  info.pszMfgName = &manufacturer[0];
  info.pszOEMUrl = text(oemUrl, hasOemUrl);
  info.pszHardwareID = nullptr;
  info.pszProvider = nullptr;
}

// Fills everything in the record except the driver name, which the caller sets beforehand. After a
// failure the record may be partly filled and is not bound, so it must not be handed to the
// spooler.
DWORD FillDriverInfo(HINF inf, const WCHAR* installSection, DriverRecord* record, DWORD architecture) {
  if (!record || !installSection) return PVX_SYSTEM_ERROR;
  const WCHAR* environment = EnvironmentOf(architecture);
  if (!environment) return PVX_SYSTEM_ERROR;
  try {
    DriverRecord& r = *record;
    r.environment = environment;
    // One buffer serves all keys: the lookup in the argument list fills it before `read` runs, and
    // `read` copies the text out before the next lookup.
    kit::HeapText<WCHAR> value;
    // Reads one key; Absent leaves `present` false. Every name must be a plain file name. A line
    // that cannot be read is no absent key: the driver would be registered without its file.
    auto read = [&](kit::ValueResult found, WideText* out, bool* present) -> DWORD {
      if (found == kit::ValueResult::NoMemory) return PVX_SYSTEM_ERROR;
      if (found == kit::ValueResult::Unreadable) return PVX_INF_INVALID;
      if (present) *present = found == kit::ValueResult::Found;
      if (found != kit::ValueResult::Found) return PVX_OK;
      return PlainName(value.c_str(), out) ? PVX_OK : PVX_INF_INVALID;
    };
    bool hasDriver = false, hasConfig = false;
    DWORD result = read(kit::GetDriverKeyValue(inf, installSection, W("DriverFile"), value), &r.driverFile, &hasDriver);
    if (result != PVX_OK) return result;
    if (!hasDriver) return PVX_INF_INVALID;
    result = read(kit::GetDriverKeyValue(inf, installSection, W("ConfigFile"), value), &r.configFile, &hasConfig);
    if (result != PVX_OK) return result;
    // ConfigFile may be absent, in which case the driver file serves for both roles. DriverFile
    // has no such substitute and is required.
    if (!hasConfig) r.configFile = r.driverFile;
    result = read(kit::GetDriverKeyValue(inf, installSection, W("HelpFile"), value), &r.helpFile, &r.hasHelpFile);
    if (result != PVX_OK) return result;
    result = read(kit::GetSectionValue(inf, installSection, W("DataFile"), value), &r.dataFile, &r.hasDataFile);
    if (result != PVX_OK) return result;

    // Dependent files: every gathered file but the driver, configuration, data and help file.
    std::vector<WideText> files;
    DWORD count = 0;
    result = kit::CollectCopyFiles<WCHAR>(inf, installSection, &files, nullptr, &count, nullptr);
    if (result != PVX_OK) return result;
    // Clearing first keeps a reused record from gathering entries twice.
    r.dependentFiles.clear();
    for (const WideText& f : files) {
      if (f == r.driverFile || f == r.configFile || (r.hasDataFile && f == r.dataFile) ||
          (r.hasHelpFile && f == r.helpFile))
        continue;
      // Each name is followed by a NUL and the list by one more: a.dll and b.dll become a.dll,
      // NUL, b.dll, NUL, NUL. Without the last one a reader would run past the end.
      r.dependentFiles += f;
      r.dependentFiles.push_back(0);
    }
    r.dependentFiles.push_back(0);

    r.manufacturer = W("Rynhold Imaging");
    kit::ValueResult url = kit::ReadOemUrl(inf, value);
    if (url == kit::ValueResult::NoMemory) return PVX_SYSTEM_ERROR;
    if (url == kit::ValueResult::Unreadable) return PVX_INF_INVALID;
    r.hasOemUrl = url == kit::ValueResult::Found;
    if (r.hasOemUrl) r.oemUrl = value.c_str();
    r.bind();
    return PVX_OK;
  } catch (const std::bad_alloc&) {
    return PVX_SYSTEM_ERROR;
  }
}

// Deletes the driver directory copies of every file the record names, read through the bound
// pointers, so bind() must have run. When one file serves as both driver and configuration file,
// the second deletion simply fails and is ignored.
void RemoveStagedDriverFiles(const DriverRecord& record, const WideText& directory) {
  try {
    auto remove = [&](const WCHAR* name) {
      if (!kit::IsEmpty(name)) DeleteFileW(Joined(directory, name).c_str());
    };
    const DRIVER_INFO_6W& i = record.info;
    remove(i.pDriverPath);
    remove(i.pConfigFile);
    remove(i.pDataFile);
    remove(i.pHelpFile);
    // Steps over each name and its NUL; the empty name at the end stops the loop.
    for (const WCHAR* p = i.pDependentFiles; p && *p; p += kit::TextLength(p) + 1) remove(p);
  } catch (const std::bad_alloc&) {
  }
}

// Counts the subfolders of the version 3 driver folder and the files directly inside them. The
// outputs are set to 0 at once and get their totals only at the end, so an early return never
// shows a partial count.
DWORD CountSetAsideFiles(DWORD architecture, DWORD* folders, DWORD* files) {
  if (!folders || !files) return PVX_SYSTEM_ERROR;
  *folders = 0;
  *files = 0;
  try {
    WideText directory;
    if (ReadDriverDirectory(architecture, &directory) != PVX_OK) return PVX_SYSTEM_ERROR;
    WideText version3 = Joined(directory, W("3"));
    std::vector<WideText> subfolders;
    Listing l = ListEntries(version3 + W("\\*.*"), [&](const WIN32_FIND_DATAW& data) {
      if (IsFolderEntry(data) && !IsDotEntry(data.cFileName)) subfolders.emplace_back(data.cFileName);
    });
    if (l == Listing::Missing) return PVX_OK;  // no version folder yet: nothing set aside
    if (l != Listing::Ok) return PVX_DRIVER_DIR_UNREADABLE;
    DWORD counted = 0;
    for (const WideText& sub : subfolders) {
      l = ListEntries(Joined(version3, sub.c_str()) + W("\\*.*"), [&](const WIN32_FIND_DATAW& data) {
        if (!IsFolderEntry(data)) ++counted;
      });
      // Here a missing folder is an error too, because it was listed a moment ago and the total
      // would be wrong without it.
      if (l != Listing::Ok) return PVX_DRIVER_DIR_UNREADABLE;
    }
    *folders = static_cast<DWORD>(subfolders.size());
    *files = counted;
    return PVX_OK;
  } catch (const std::bad_alloc&) {
    return PVX_SYSTEM_ERROR;
  }
}

// Publishes the package's INF, builds the driver record and adds the driver. The file counts are
// taken before and after the add so that newly set aside files can be reported. The result may be
// a PVX code or a plain Windows error from publishing the INF.
DWORD InstallPackageDriver(DWORD architecture, DWORD majorVersion, const WCHAR* model, const WCHAR* packageFolder) {
  if (!EnvironmentOf(architecture)) return PVX_SYSTEM_ERROR;
  if (kit::IsEmpty(packageFolder)) return PVX_INF_NOT_FOUND;
  if (kit::IsEmpty(model)) return PVX_MODEL_NOT_IN_PACKAGE;
  try {
    DriverRecord record;
    if (kit::TextLength(packageFolder) > kMaxPackageFolderChars) return PVX_SYSTEM_ERROR;
    // The file name is appended directly, so `packageFolder` must end with a backslash.
    WideText infPath = WideText(packageFolder) + W("oemsetup.inf");
    // The record's name field holds 259 characters; a longer name is not the package's. It is
    // refused before the INF is published, so that a refusal leaves the store as it was.
    if (kit::TextLength(model) >= kRecordTextChars) return PVX_INF_INVALID;

    if (!SetupCopyOEMInfW(infPath.c_str(), nullptr, SPOST_NONE, SP_COPY_NOOVERWRITE, nullptr, 0, nullptr, nullptr)) {
      DWORD error = GetLastError();
      // SP_COPY_NOOVERWRITE reports an INF that is already in the store as ERROR_FILE_EXISTS; this
      // counts as published, so a repeated installation can go on.
      if (error != ERROR_FILE_EXISTS) return error ? error : PVX_SYSTEM_ERROR;
    }
    kit::ScopedInf inf(SetupOpenInfFileW(infPath.c_str(), nullptr, INF_STYLE_WIN4, nullptr));
    if (!inf) return PVX_INF_NOT_FOUND;

    // Set before FillDriverInfo, whose closing bind() takes the address of this text.
    record.name = model;
    WideText section;
    DWORD r = InstallSectionOf(inf.get(), architecture, model, packageFolder, &section);
    if (r != PVX_OK) return r;

    DWORD foldersBefore = 0, filesBefore = 0;
    r = CountSetAsideFiles(architecture, &foldersBefore, &filesBefore);
    if (r != PVX_OK) return r;

    r = FillDriverInfo(inf.get(), section.c_str(), &record, architecture);
    if (r != PVX_OK) return r;
    // Read before the driver is added: the staged copies are removed from it afterwards.
    WideText directory;
    if (ReadDriverDirectory(architecture, &directory) != PVX_OK) return PVX_SYSTEM_ERROR;
    // One record serves both calls because DRIVER_INFO_6 begins with the same fields as
    // DRIVER_INFO_3. The second form copies only files newer than the installed ones.
    BOOL added = majorVersion < 4
                     ? AddPrinterDriverW(nullptr, 3, reinterpret_cast<BYTE*>(&record.info))
                     : AddPrinterDriverExW(nullptr, 6, reinterpret_cast<BYTE*>(&record.info), APD_COPY_NEW_FILES);
    if (!added) return PVX_ADD_DRIVER_FAILED;
    if (majorVersion >= 4) RemoveStagedDriverFiles(record, directory);

    DWORD foldersAfter = 0, filesAfter = 0;
    r = CountSetAsideFiles(architecture, &foldersAfter, &filesAfter);
    if (r != PVX_OK) return r;
    // Only a growth in files matters: 2 before and 3 after report files set aside, although the
    // driver has been added in either case.
    return filesAfter > filesBefore ? PVX_DRIVER_FILES_SET_ASIDE : PVX_OK;
  } catch (const std::bad_alloc&) {
    return PVX_SYSTEM_ERROR;
  }
}

// Runs the whole upgrade for a package with a single model. The empty name makes
// CheckPackageDriver fill in that model; a package with several ends there with
// PVX_MODEL_NOT_IN_PACKAGE.
DWORD UpgradePackageDriver(const WCHAR* packageFolder) {
  WCHAR model[kModelNameChars] = {};
  DWORD state = 0;
  DWORD r = CheckPackageDriver(model, &state, packageFolder, true);
  if (r != PVX_OK) return r;
  if (!(state & (PVX_DRIVER_ABSENT | PVX_DRIVER_OUTDATED))) return PVX_DRIVER_UP_TO_DATE;
  StagedFiles staged;
  r = CopyDriverFiles(model, packageFolder, &staged);
  if (r != PVX_OK) return r;
  r = InstallPackageDriver(kArchX86, 5, model, packageFolder);
  // Files set aside still mean an installed driver, so only real failures take the staged files
  // back.
  if (r != PVX_OK && r != PVX_DRIVER_FILES_SET_ASIDE) staged.remove();
  return r;
}

}  // namespace dravo
