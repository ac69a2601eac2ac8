#include "tools/x64_driver.h"

#include <algorithm>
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

bool EqualNoCase(const WideText& a, const WideText& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Upper(a[i]) != Upper(b[i])) return false;
  return true;
}

const char kX64EnvironmentA[] = "Windows x64";
constexpr DWORD kReaderOk = 0;
constexpr DWORD kBufferTooSmall = 122;  // ERROR_INSUFFICIENT_BUFFER
constexpr DWORD kTextRoom = 260;        // an install section, a source folder
constexpr DWORD kListRoomLimit = 1u << 20;

WideText Wide(const std::string& ansi) {
  if (ansi.empty()) return WideText();
  int n = MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), nullptr, 0);
  WideText out(static_cast<size_t>(n > 0 ? n : 0), 0);
  if (n > 0) MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), out.data(), n);
  return out;
}

// The lines of a line-feed list, empty ones left out.
std::vector<std::string> Lines(const char* text) {
  std::vector<std::string> out;
  std::string line;
  for (const char* p = text;; ++p) {
    if (*p == '\n' || *p == 0) {
      if (!line.empty()) out.push_back(line);
      line.clear();
      if (*p == 0) break;
    } else {
      line.push_back(*p);
    }
  }
  return out;
}

std::string WindowsError(DWORD error) { return "Windows error " + std::to_string(error); }

// The kit's x64 model list, read into a buffer that grows until the names fit.
bool ModelNames(const X64DriverApi& api, const std::string& folder, std::vector<std::string>& names,
                std::string& error) {
  for (DWORD room = 4096;; room *= 2) {
    std::vector<char> buffer(room, 0);
    DWORD r = api.modelNames(buffer.data(), kX64EnvironmentA, room, folder.c_str());
    if (r == kReaderOk) {
      for (const std::string& name : Lines(buffer.data()))
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
      return true;
    }
    if (r != kBufferTooSmall || room >= kListRoomLimit) {
      error = "the package has no x64 models (R_GetModelName for Windows x64: " + WindowsError(r) + ")";
      return false;
    }
  }
}

// The files of one install section, each with its folder in the package.
bool CollectFiles(const X64DriverApi& api, const std::string& folder, const std::string& installSection,
                  X64Driver& driver, std::string& error) {
  std::vector<char> list(kListRoomLimit / 16, 0);
  DWORD size = static_cast<DWORD>(list.size());
  DWORD r = api.copyFiles(nullptr, installSection.c_str(), list.data(), &size, folder.c_str());
  // 1: read whole; 0: single files only, or a list that stopped early (the names read stay).
  if (r != 0 && r != 1) {
    error = "cannot read the x64 files of " + installSection + " (R_GetCopyFiles: " + WindowsError(r) + ")";
    return false;
  }
  for (const std::string& name : Lines(list.data())) {
    WideText wide = Wide(name);
    bool known = false;
    for (const auto& f : driver.files) known = known || EqualNoCase(f.name, wide);
    if (known) continue;
    char source[kTextRoom] = "";
    r = api.sourceFolder64(source, name.c_str(), folder.c_str());
    if (r != kReaderOk) {
      error = "no package folder for the x64 file \"" + name + "\" (R_GetFileSrcDir64: " + WindowsError(r) + ")";
      return false;
    }
    driver.files.push_back({wide, Wide(source) + wide});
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

bool ReadX64Driver(const X64DriverApi& api, const WideText& folder, const WideText& model, X64Driver& driver,
                   std::string& error) {
  driver = X64Driver{};
  if (!api.modelNames || !api.installSection || !api.copyFiles || !api.sourceFolder64) {
    error = "the host has no INF readers of the kit for Windows x64 (Selvin.dll)";
    return false;
  }
  const std::string folderA = Narrow(folder, CP_ACP);
  std::vector<std::string> names;
  if (!ModelNames(api, folderA, names, error)) return false;
  const std::string modelA = Narrow(model, CP_ACP);
  std::vector<std::string> installSections;
  for (const std::string& name : names) {
    if (!model.empty() && name != modelA) continue;
    char section[kTextRoom] = "";
    DWORD r = api.installSection(nullptr, kX64EnvironmentA, name.c_str(), section, kTextRoom, folderA.c_str());
    if (r != kReaderOk) {
      error = "no x64 install section for \"" + name + "\" (R_GetInstallSectionName: " + WindowsError(r) + ")";
      return false;
    }
    driver.models.push_back(Wide(name));
    installSections.push_back(section);
  }
  if (driver.models.empty()) {
    error = model.empty() ? "the package has no x64 models" : "the package has no x64 driver for \"" + Narrow(model) + "\"";
    return false;
  }
  for (const std::string& install : installSections)
    if (!CollectFiles(api, folderA, install, driver, error)) return false;
  return true;
}

// Files set aside still count as installed, so that code does not fail the step.
bool X64DriverInstalled(DWORD code) { return code == PVX_OK || code == PVX_DRIVER_FILES_SET_ASIDE; }

X64DriverStep InstallX64DriverWhenNeeded(const X64DriverApi& api, const WideText& folder, const WideText& model,
                                         const std::function<std::string(DWORD)>& describe) {
  X64DriverStep step;
  DWORD version = 0;
  if (!On64BitWindows(api, describe, step, version)) return step;
  auto fail = [&](const std::string& why) {
    step.entries.push_back({"x64 driver: " + why});
    step.ok = false;
    return step;
  };

  X64Driver driver;
  std::string error;
  if (!ReadX64Driver(api, folder, model, driver, error)) return fail(error);
  WideText target;
  if (!X64DriverFolder(target))
    return fail("the spooler names no x64 driver folder (" + WindowsError(GetLastError()) + ")");

  // Stage every file; the spooler copies them into its own version folder.
  std::vector<WideText> staged;
  auto unstage = [&] {
    for (const WideText& path : staged) DeleteFileW(path.c_str());
  };
  for (const X64DriverFile& file : driver.files) {
    WideText copy = target + W("\\") + file.name;
    if (!CopyFileW(file.source.c_str(), copy.c_str(), FALSE)) {
      DWORD why = GetLastError();
      unstage();
      return fail("cannot stage " + Narrow(file.source) + " in " + Narrow(target) + " (" + WindowsError(why) + ")");
    }
    staged.push_back(copy);
    SetFileAttributesW(copy.c_str(), FILE_ATTRIBUTE_ARCHIVE);
  }
  step.entries.push_back({"x64 driver: " + std::to_string(staged.size()) + " file(s) staged in " + Narrow(target)});

  std::string folderA = Narrow(folder, CP_ACP);
  DWORD major = version >> 16;
  for (const WideText& name : driver.models) {
    DWORD result = api.upgradeDriver(kArchitecture64, major, Narrow(name, CP_ACP).c_str(), folderA.c_str());
    step.entries.push_back(
        {"R_UpgradePrinterDriverA(64, \"" + Narrow(name) + "\"): " + describe(result), "R_UpgradePrinterDriverA", result, true});
    if (!X64DriverInstalled(result)) step.ok = false;
  }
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
  if (!ReadX64Driver(api, folder, WideText(), driver, error)) {
    step.entries.push_back({"x64 driver: " + error});
    step.ok = false;
    return step;
  }
  WideText environment = kX64Environment;
  for (WideText& name : driver.models) {
    BOOL removed = DeletePrinterDriverExW(nullptr, environment.data(), name.data(), DPD_DELETE_UNUSED_FILES, 0);
    DWORD why = removed ? ERROR_SUCCESS : GetLastError();
    std::string result = removed ? "removed" : why == ERROR_UNKNOWN_PRINTER_DRIVER ? "not installed" : WindowsError(why);
    step.entries.push_back({"DeletePrinterDriverExW(Windows x64, \"" + Narrow(name) + "\"): " + result,
                            "DeletePrinterDriverExW", why, false});
    if (!removed && why != ERROR_UNKNOWN_PRINTER_DRIVER) step.ok = false;
  }
  return step;
}

}  // namespace kittools
