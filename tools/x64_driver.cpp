/*
 * Installs and removes the x64 printer drivers of a package on 64-bit Windows, and does nothing
 * more than note the system elsewhere. The package's oemsetup.inf is read through the Setup API
 * into a list of models and files. Installing copies those files into the spooler's x64 folder,
 * has the kit upgrade the driver of each model, then deletes the copies. Removing reads the same
 * INF for the model names. Both return a step whose entries tell what was done.
 */
#include "tools/x64_driver.h"

#include <cstdio>

#include "include/dravo.h"
#include "tools/host_text.h"

namespace kittools {

namespace {

constexpr DWORD kBitness64 = 64;
constexpr DWORD kArchitecture64 = 64;
const WCHAR kX64Environment[] = W("Windows x64");

// Messages use the UTF-8 default; names and folders passed to the kit's ANSI calls use CP_ACP.
std::string Narrow(const WideText& text, UINT codePage = CP_UTF8) { return ToNarrow(text.c_str(), codePage); }

// Only a to z are folded, so other letters must match exactly in the comparisons below.
WCHAR Upper(WCHAR c) { return c >= 'a' && c <= 'z' ? static_cast<WCHAR>(c - 'a' + 'A') : c; }

bool StartsWithNoCase(const WideText& text, const char* prefix) {
  size_t n = std::char_traits<char>::length(prefix);
  if (text.size() < n) return false;
  for (size_t i = 0; i < n; ++i)
    if (Upper(text[i]) != Upper(static_cast<WCHAR>(prefix[i]))) return false;
  return true;
}

bool EqualNoCase(const WideText& a, const WideText& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Upper(a[i]) != Upper(b[i])) return false;
  return true;
}

// An open INF, closed when it goes.
class Inf {
 public:
  explicit Inf(const WideText& path) : inf_(SetupOpenInfFileW(path.c_str(), nullptr, INF_STYLE_WIN4, nullptr)) {}
  ~Inf() {
    if (ok()) SetupCloseInfFile(inf_);
  }
  // A copy would hold the same handle and close it a second time.
  Inf(const Inf&) = delete;
  Inf& operator=(const Inf&) = delete;
  bool ok() const { return inf_ != INVALID_HANDLE_VALUE && inf_ != nullptr; }
  HINF get() const { return inf_; }

 private:
  HINF inf_;
};

// Field `index` of the line (0 is the key); false when the line has no such field.
bool Field(INFCONTEXT& line, DWORD index, WideText& out) {
  // The first call only asks for the size, which counts the terminating zero. For "abc" it is 4:
  // the string is filled at length 4 and then cut to 3.
  DWORD needed = 0;
  if (!SetupGetStringFieldW(&line, index, nullptr, 0, &needed) || needed == 0) return false;
  out.assign(needed, 0);
  if (!SetupGetStringFieldW(&line, index, out.data(), needed, &needed)) return false;
  out.resize(needed ? needed - 1 : 0);
  return true;
}

// Every line of a section, in file order; false when the section is missing or empty.
template <class Visit>
bool ForEachLine(HINF inf, const WideText& section, Visit visit) {
  INFCONTEXT line = {};
  if (!SetupFindFirstLineW(inf, section.c_str(), nullptr, &line)) return false;
  do {
    // A visitor that returns false ends the walk early, and the result is still true because the
    // section had a line.
    if (!visit(line)) break;
  } while (SetupFindNextLine(&line, &line));
  return true;
}

// The x64 models section: the manufacturer's models section with its NTamd64 decoration.
bool X64ModelsSection(HINF inf, WideText& section) {
  // Only the first line of [Manufacturer] is read. Its field 1 is the base name and the later
  // fields are decorations: with "Ryntam,NTx86,NTamd64.6.0" the section is "Ryntam.NTamd64.6.0".
  // The first decoration that starts with NTamd64 wins.
  INFCONTEXT line = {};
  WideText models;
  if (!SetupFindFirstLineW(inf, W("Manufacturer"), nullptr, &line) || !Field(line, 1, models)) return false;
  DWORD fields = SetupGetFieldCount(&line);
  for (DWORD i = 2; i <= fields; ++i) {
    WideText decoration;
    if (Field(line, i, decoration) && StartsWithNoCase(decoration, "NTamd64")) {
      section = models + W(".") + decoration;
      return true;
    }
  }
  return false;
}

// A file name as the driver folder takes it: no folder part, nothing that climbs.
bool PlainFileName(const WideText& name) {
  // The name is appended to the driver folder when the file is staged, so a separator, a colon or
  // ".." could lead the copy out of that folder.
  if (name.empty() || name == W(".") || name == W("..")) return false;
  for (WCHAR c : name)
    if (c == '\\' || c == '/' || c == ':') return false;
  return true;
}

// The folder of the package in which an x64 file lies.
WideText SourceOf(HINF inf, const WideText& folder, const WideText& file) {
  // The amd64 section is asked first, and the first section that lists the file settles the place,
  // even when it gives no subfolder. Field 2 is the subfolder: "1,x64\" for a.dll gives folder +
  // "x64\a.dll". A file listed in neither section is taken from the package folder itself.
  for (const WCHAR* section : {W("SourceDisksFiles.amd64"), W("SourceDisksFiles")}) {
    INFCONTEXT line = {};
    if (!SetupFindFirstLineW(inf, section, file.c_str(), &line)) continue;
    WideText subfolder;
    if (Field(line, 2, subfolder) && !subfolder.empty()) {
      while (!subfolder.empty() && (subfolder.back() == '\\' || subfolder.back() == '/')) subfolder.pop_back();
      return folder + subfolder + W("\\") + file;
    }
    return folder + file;
  }
  return folder + file;
}

void AddFile(HINF inf, const WideText& folder, const WideText& name, X64Driver& driver) {
  // Models often share files. Each name is kept once, whatever its case, so it is staged and
  // deleted once.
  for (const auto& f : driver.files)
    if (EqualNoCase(f.name, name)) return;
  driver.files.push_back({name, SourceOf(inf, folder, name)});
}

// The files of one install section's "CopyFiles": file-list sections and "@file" entries.
bool CollectFiles(HINF inf, const WideText& folder, const WideText& installSection, X64Driver& driver,
                  std::string& error) {
  INFCONTEXT line = {};
  // An install section without CopyFiles is no error; it adds no files.
  if (!SetupFindFirstLineW(inf, installSection.c_str(), W("CopyFiles"), &line)) return true;
  DWORD entries = SetupGetFieldCount(&line);
  for (DWORD i = 1; i <= entries; ++i) {
    WideText entry;
    if (!Field(line, i, entry) || entry.empty()) continue;
    std::vector<WideText> names;
    if (entry[0] == '@') {
      names.push_back(entry.substr(1));
    } else {
      ForEachLine(inf, entry, [&](INFCONTEXT& fileLine) {
        WideText name;
        // Field 1 is the file name; a line that has no field 1 gives its key instead.
        if (Field(fileLine, 1, name) || Field(fileLine, 0, name)) names.push_back(name);
        return true;
      });
    }
    for (const WideText& name : names) {
      // One such name refuses the whole package, and this happens before anything is copied.
      if (!PlainFileName(name)) {
        error = "the package's INF names an x64 file with a folder part: \"" + Narrow(name) + "\"";
        return false;
      }
      AddFile(inf, folder, name, driver);
    }
  }
  return true;
}

// The spooler's driver folder of the x64 environment.
bool X64DriverFolder(WideText& folder) {
  WideText env = kX64Environment;
  DWORD needed = 0;
  // This call is expected to fail and only fills in the size in bytes. The buffer gets one zeroed
  // WCHAR more, so the text read from it is terminated.
  GetPrinterDriverDirectoryW(nullptr, env.data(), 1, nullptr, 0, &needed);
  if (needed == 0) return false;
  std::vector<BYTE> buffer(needed + sizeof(WCHAR), 0);
  if (!GetPrinterDriverDirectoryW(nullptr, env.data(), 1, buffer.data(), needed, &needed)) return false;
  folder = reinterpret_cast<const WCHAR*>(buffer.data());
  return !folder.empty();
}

std::string WindowsError(DWORD error) { return "Windows error " + std::to_string(error); }

// Asks the kit which system this is and notes the answer in the step; true on 64-bit Windows.
// An unsupported system is the kit's to refuse, in the operation that follows.
bool On64BitWindows(const X64DriverApi& api, const std::function<std::string(DWORD)>& describe,
                    X64DriverStep& step, DWORD& version) {
  DWORD bitness = 0, productClass = 0;
  DWORD code = api.targetEnvironment(&version, &bitness, &productClass);
  char text[160];
  // The version holds the major number in its high word and the minor in its low word: 0x00060001
  // is shown as 6.1.
  std::snprintf(text, sizeof(text), "R_GetTargetEnvironmentA: %s, Windows %lu.%lu, bitness %lu",
                describe(code).c_str(), static_cast<unsigned long>(version >> 16),
                static_cast<unsigned long>(version & 0xFFFF), static_cast<unsigned long>(bitness));
  step.entries.push_back({text, "R_GetTargetEnvironmentA", code, true});
  // A failed query counts as "not 64-bit": the step does not run, and its ok flag is left alone.
  step.ran = code == PVX_OK && bitness == kBitness64;
  return step.ran;
}

}  // namespace

// An empty model selects every x64 model. On false, `error` holds a sentence for the user, and
// `driver` may be partly filled.
bool ReadX64Driver(const WideText& folder, const WideText& model, X64Driver& driver, std::string& error) {
  driver = X64Driver{};
  Inf inf(folder + W("oemsetup.inf"));
  if (!inf.ok()) {
    error = "cannot read " + Narrow(folder) + "oemsetup.inf (" + WindowsError(GetLastError()) + ")";
    return false;
  }
  WideText section;
  if (!X64ModelsSection(inf.get(), section)) {
    error = "the package has no x64 models (no NTamd64 models section in its oemsetup.inf)";
    return false;
  }
  std::vector<WideText> installSections;
  bool present = ForEachLine(inf.get(), section, [&](INFCONTEXT& line) {
    WideText name, install;
    // A line without a name or an install section is skipped, not treated as an error.
    if (!Field(line, 0, name) || !Field(line, 1, install)) return true;
    if (!model.empty() && name != model) return true;
    // A model listed twice keeps its first install section.
    for (const WideText& known : driver.models)
      if (known == name) return true;
    driver.models.push_back(name);
    installSections.push_back(install);
    return true;
  });
  if (!present || driver.models.empty()) {
    error = model.empty() ? "the package has no x64 models (its section " + Narrow(section) + " lists none)"
                          : "the package has no x64 driver for \"" + Narrow(model) + "\"";
    return false;
  }
  for (const WideText& install : installSections)
    if (!CollectFiles(inf.get(), folder, install, driver, error)) return false;
  return true;
}

// Files set aside still count as installed, so that code does not fail the step.
bool X64DriverInstalled(DWORD code) { return code == PVX_OK || code == PVX_DRIVER_FILES_SET_ASIDE; }

X64DriverStep InstallX64DriverWhenNeeded(const X64DriverApi& api, const WideText& folder, const WideText& model,
                                         const std::function<std::string(DWORD)>& describe) {
  X64DriverStep step;
  DWORD version = 0;
  // On a 32-bit system, or when the query fails, the step goes back with the query as its only
  // entry.
  if (!On64BitWindows(api, describe, step, version)) return step;
  auto fail = [&](const std::string& why) {
    step.entries.push_back({"x64 driver: " + why});
    step.ok = false;
    return step;
  };

  X64Driver driver;
  std::string error;
  if (!ReadX64Driver(folder, model, driver, error)) return fail(error);
  WideText target;
  if (!X64DriverFolder(target))
    return fail("the spooler names no x64 driver folder (" + WindowsError(GetLastError()) + ")");

  // Stage every file; the spooler copies them into its own version folder.
  std::vector<WideText> staged;
  // Has to run on each way out once a file is staged: after a failed copy, and after the last
  // upgrade.
  auto unstage = [&] {
    for (const WideText& path : staged) DeleteFileW(path.c_str());
  };
  for (const X64DriverFile& file : driver.files) {
    WideText copy = target + W("\\") + file.name;
    if (!CopyFileW(file.source.c_str(), copy.c_str(), FALSE)) {
      // Saved first, because the deletions in unstage can change the last error.
      DWORD why = GetLastError();
      unstage();
      return fail("cannot stage " + Narrow(file.source) + " in " + Narrow(target) + " (" + WindowsError(why) + ")");
    }
    staged.push_back(copy);
    // CopyFileW carries the attributes over, and DeleteFileW refuses a read-only file, so without
    // this a copy from read-only media would stay behind.
    SetFileAttributesW(copy.c_str(), FILE_ATTRIBUTE_ARCHIVE);
  }
  step.entries.push_back({"x64 driver: " + std::to_string(staged.size()) + " file(s) staged in " + Narrow(target)});

  std::string folderA = Narrow(folder, CP_ACP);
  DWORD major = version >> 16;
  for (const WideText& name : driver.models) {
    DWORD result = api.upgradeDriver(kArchitecture64, major, Narrow(name, CP_ACP).c_str(), folderA.c_str());
    step.entries.push_back(
        {"R_UpgradePrinterDriverA(64, \"" + Narrow(name) + "\"): " + describe(result), "R_UpgradePrinterDriverA", result, true});
    // A model that fails marks the step as failed, but the remaining models are still tried.
    if (!X64DriverInstalled(result)) step.ok = false;
  }
  // Only now, since every upgrade in the loop may need the staged files.
  unstage();
  return step;
}

X64DriverStep RemoveX64DriverWhenNeeded(const X64DriverApi& api, const WideText& folder,
                                        const std::function<std::string(DWORD)>& describe) {
  X64DriverStep step;
  DWORD version = 0;
  if (!On64BitWindows(api, describe, step, version)) return step;
  X64Driver driver;
  std::string error;
  // The empty model asks for all x64 models of the package, so removal is not limited to the one
  // that was installed.
  if (!ReadX64Driver(folder, WideText(), driver, error)) {
    step.entries.push_back({"x64 driver: " + error});
    step.ok = false;
    return step;
  }
  WideText environment = kX64Environment;
  for (WideText& name : driver.models) {
    BOOL removed = DeletePrinterDriverExW(nullptr, environment.data(), name.data(), DPD_DELETE_UNUSED_FILES, 0);
    DWORD why = removed ? ERROR_SUCCESS : GetLastError();
    // A driver that is not there is already in the wanted state: it is noted as "not installed"
    // and does not fail the step, so removal can be repeated.
    std::string result = removed ? "removed" : why == ERROR_UNKNOWN_PRINTER_DRIVER ? "not installed" : WindowsError(why);
    step.entries.push_back({"DeletePrinterDriverExW(Windows x64, \"" + Narrow(name) + "\"): " + result,
                            "DeletePrinterDriverExW", why, false});
    if (!removed && why != ERROR_UNKNOWN_PRINTER_DRIVER) step.ok = false;
  }
  return step;
}

}  // namespace kittools
