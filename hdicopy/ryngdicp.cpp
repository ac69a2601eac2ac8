#include "hdicopy/ryngdicp.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <vector>

#include "common/handles.h"
#include "platform/win32.h"

namespace ryngdicp {

namespace {

constexpr const char* kHardcopyKey = "Software\\Autodesk\\Hardcopy";
constexpr DWORD kOuterNameChars = 128;   // value names below the Hardcopy key
constexpr size_t kMaxLibraryName = 74;   // an "hcreg*" file name longer than this does not fit

// One AutoCAD product found through the registry.
struct Host {
  std::string product;
  std::string folder;     // the installation folder
  std::string driverDir;  // its "drv" folder
};

bool fits(const std::string& text) { return text.size() <= kMaxText; }

char digit(uint16_t n) { return static_cast<char>('0' + n); }

std::string join(const std::string& folder, const std::string& name) { return folder + "\\" + name; }

// Whether `folder` holds `name`; no other folder is searched.
bool inFolder(const std::string& folder, const std::string& name) {
  char found[MAX_PATH];
  return SearchPathA(folder.c_str(), name.c_str(), nullptr, MAX_PATH, found, nullptr) != 0;
}

enum class Presence { Present, Absent, Unknown };

// Whether `name` is in `folder`; Unknown when the search itself failed (not "file not found").
Presence presenceIn(const std::string& folder, const std::string& name) {
  char found[MAX_PATH];
  if (SearchPathA(folder.c_str(), name.c_str(), nullptr, MAX_PATH, found, nullptr) != 0) return Presence::Present;
  DWORD error = GetLastError();
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? Presence::Absent : Presence::Unknown;
}

class ScopedFind {
 public:
  ScopedFind(const std::string& pattern, WIN32_FIND_DATAA* data) : h_(FindFirstFileA(pattern.c_str(), data)) {}
  ~ScopedFind() {
    if (valid()) FindClose(h_);
  }
  ScopedFind(const ScopedFind&) = delete;
  ScopedFind& operator=(const ScopedFind&) = delete;
  bool valid() const { return h_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return h_; }

 private:
  HANDLE h_;
};

// Whether the error of a failed version call says that the file has no version information (no
// resource, not an image, the value absent), rather than that reading it failed.
bool meansNoVersion(DWORD error) {
  constexpr DWORD kErrorBadExeFormat = 193;  // ERROR_BAD_EXE_FORMAT
  switch (error) {
    case ERROR_SUCCESS:
    case ERROR_BAD_FORMAT:
    case kErrorBadExeFormat:
    case ERROR_INVALID_DATA:
    case ERROR_RESOURCE_DATA_NOT_FOUND:
    case ERROR_RESOURCE_TYPE_NOT_FOUND:
    case ERROR_RESOURCE_NAME_NOT_FOUND:
      return true;
    default:
      return false;
  }
}

// The version resource of a file; empty when it has none or it cannot be read.
std::vector<BYTE> versionInfo(const std::string& path) {
  DWORD size = GetFileVersionInfoSizeA(path.c_str(), nullptr);
  if (!size) return {};
  std::vector<BYTE> data(size);
  if (!GetFileVersionInfoA(path.c_str(), 0, size, data.data())) return {};
  return data;
}

// The HDI version of one library: the high 32 bits of its fixed file version; 0.0 when unread.
HdiVersion libraryVersion(const std::string& path) {
  HdiVersion v;
  std::vector<BYTE> data = versionInfo(path);
  LPVOID fixed = nullptr;
  UINT len = 0;
  if (data.empty() || !VerQueryValueA(data.data(), "\\", &fixed, &len) || len < sizeof(VS_FIXEDFILEINFO)) return v;
  VS_FIXEDFILEINFO info;
  std::memcpy(&info, fixed, sizeof(info));
  v.major = HIWORD(info.dwFileVersionMS);
  v.minor = LOWORD(info.dwFileVersionMS);
  return v;
}

bool higher(HdiVersion a, HdiVersion b) { return a.major != b.major ? a.major > b.major : a.minor > b.minor; }

// The highest HDI version among the "hcreg*" files of `folder`; false when there is none.
bool hostVersion(const std::string& folder, HdiVersion* best) {
  WIN32_FIND_DATAA data;
  ScopedFind find(join(folder, "hcreg*"), &data);
  if (!find.valid()) return false;
  *best = HdiVersion{};
  do {
    std::string name = data.cFileName;
    std::string path = join(folder, name);
    // A name that does not fit counts as version 0.0: it is never cut and read under another name.
    if (name.size() > kMaxLibraryName || !fits(path)) continue;
    HdiVersion v = libraryVersion(path);
    if (higher(v, *best)) *best = v;
  } while (FindNextFileA(find.get(), &data));
  return true;
}

// The SpecialBuild number of a driver file: (0, 0) without one, nullopt when a version call
// failed for another reason than the file having no such information.
std::optional<BuildNumber> buildNumberOf(const std::string& path) {
  SetLastError(ERROR_SUCCESS);
  std::vector<BYTE> data = versionInfo(path);
  if (data.empty()) {
    if (!meansNoVersion(GetLastError())) return std::nullopt;
    return BuildNumber{};
  }
  LPVOID p = nullptr;
  UINT len = 0;
  SetLastError(ERROR_SUCCESS);
  if (!VerQueryValueA(data.data(), "\\VarFileInfo\\Translation", &p, &len)) {
    if (!meansNoVersion(GetLastError())) return std::nullopt;
    return BuildNumber{};
  }
  std::vector<WORD> pairs(len / sizeof(WORD));
  if (!pairs.empty()) std::memcpy(pairs.data(), p, pairs.size() * sizeof(WORD));
  for (size_t i = 0; i + 1 < pairs.size(); i += 2) {
    char query[64];
    std::snprintf(query, sizeof(query), "\\StringFileInfo\\%04x%04x\\SpecialBuild", pairs[i], pairs[i + 1]);
    LPVOID text = nullptr;
    UINT chars = 0;
    SetLastError(ERROR_SUCCESS);
    if (VerQueryValueA(data.data(), query, &text, &chars) && text)
      return parseBuildNumber(std::string(static_cast<const char*>(text), strnlen(static_cast<const char*>(text), chars)));
    if (!meansNoVersion(GetLastError())) return std::nullopt;
  }
  return BuildNumber{};
}

enum class Comparison { KitNewer, InstalledCurrent, Unreadable };

Comparison compareBuilds(const std::string& installed, const std::string& kit) {
  // An installed copy whose number cannot be read is replaced, as one without a number.
  BuildNumber a = buildNumberOf(installed).value_or(BuildNumber{});
  if (a.first == 0 && a.second == 0) return Comparison::KitNewer;
  // The kit's number must be known: read as (0, 0) after a failed call, it would pass an old
  // installed copy as current.
  std::optional<BuildNumber> b = buildNumberOf(kit);
  if (!b) return Comparison::Unreadable;
  return b->first > a.first || (b->first == a.first && b->second > a.second) ? Comparison::KitNewer
                                                                             : Comparison::InstalledCurrent;
}

// Copies the kit's file over the installed name; a failed copy sets `failureFlag` and fails the
// placement. Failing it is a decision of this program: a product whose driver could not be
// copied or replaced is not served, so the registry form never reports success (16) for a
// folder that still holds no driver or an older one; the failure flag alone would leave that
// unseen.
bool copyDriver(const std::string& source, const std::string& kitName, const std::string& driverDir,
                const std::string& installedName, uint32_t failureFlag, uint32_t* flags) {
  WIN32_FIND_DATAA data;
  std::string kitPath = join(source, kitName);
  {
    ScopedFind find(kitPath, &data);
    if (!find.valid()) return false;
  }
  std::string target = join(driverDir, installedName);
  if (!fits(kitPath) || !fits(target)) {
    *flags |= failureFlag;
    return false;
  }
  // A read-only installed copy is replaced too.
  SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_NORMAL);
  if (!CopyFileA(join(source, data.cFileName).c_str(), target.c_str(), FALSE)) {
    *flags |= failureFlag;
    return false;
  }
  *flags |= kFlagInPlace;
  SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_NORMAL);
  return true;
}

bool placeDriver(const std::string& source, const std::string& driverDir, HdiVersion v, uint32_t* flags) {
  std::string kitName, installedName;
  bool haveKitName = kitFileName(v, &kitName);
  bool haveInstalledName = installedFileName(v, &installedName);
  Presence installedFile = haveInstalledName ? presenceIn(driverDir, installedName) : Presence::Absent;
  Presence kitFile = haveKitName ? presenceIn(source, kitName) : Presence::Absent;
  // A search that failed tells neither way: the product is not served rather than passed as
  // current with a copy that may be old.
  if (installedFile == Presence::Unknown || kitFile == Presence::Unknown) return false;
  bool installed = installedFile == Presence::Present;
  if (kitFile == Presence::Absent) {
    // The kit has no file for this version: an installed driver is left as it is.
    if (!installed) return false;
    *flags |= kFlagInPlace;
    return true;
  }
  if (!installed) return copyDriver(source, kitName, driverDir, installedName, kFlagCopyFailed, flags);
  switch (compareBuilds(join(driverDir, installedName), join(source, kitName))) {
    case Comparison::KitNewer:
      return copyDriver(source, kitName, driverDir, installedName, kFlagReplaceFailed, flags);
    case Comparison::Unreadable:
      return false;  // neither replaced nor known to be current
    case Comparison::InstalledCurrent:
      break;
  }
  *flags |= kFlagInPlace;
  return true;
}

bool installInto(const std::string& folder, const std::string& driverDir, uint32_t* flags) {
  // Without a folder, "\\hcreg*" would name the root of the current drive.
  if (folder.empty() || !fits(folder) || !fits(driverDir)) return false;
  HdiVersion v;
  if (!hostVersion(folder, &v)) return false;
  if (v.major > 8 || (v.major == 8 && v.minor >= 2)) *flags |= kFlagHdi82;
  char source[MAX_PATH];
  DWORD n = GetCurrentDirectoryA(MAX_PATH, source);
  if (n == 0 || n >= MAX_PATH) return false;
  return placeDriver(source, driverDir, v, flags);
}

// A string value's text: up to its first zero, never past what was read.
std::string textOf(const std::vector<BYTE>& data, DWORD bytes) {
  const char* p = reinterpret_cast<const char*>(data.data());
  return std::string(p, strnlen(p, std::min<size_t>(bytes, data.size())));
}

bool equalNoCase(const std::string& a, const char* b) {
  size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

// Reads one product's key; false when any of its reads fails. A failed entry is left empty.
bool readHost(const std::string& productKey, Host* host) {
  std::string path = std::string("Software\\") + productKey;
  kit::ScopedKey key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, key.put()) != ERROR_SUCCESS) return false;
  DWORD values = 0, maxName = 0, maxData = 0;
  if (RegQueryInfoKeyA(key.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, &maxName, &maxData,
                       nullptr, nullptr) != ERROR_SUCCESS)
    return false;
  Host read;
  std::vector<char> name(static_cast<size_t>(maxName) + 1);
  std::vector<BYTE> data(static_cast<size_t>(maxData) + 1);
  for (DWORD i = 0; i < values; ++i) {
    DWORD nameChars = static_cast<DWORD>(name.size()), bytes = maxData;
    std::memset(data.data(), 0, data.size());
    if (RegEnumValueA(key.get(), i, name.data(), &nameChars, nullptr, nullptr, data.data(), &bytes) != ERROR_SUCCESS)
      return false;
    std::string valueName(name.data(), std::min<size_t>(nameChars, name.size() - 1));
    bool isProduct = equalNoCase(valueName, "ProductName");
    bool isFolder = equalNoCase(valueName, "ACADLocation") || equalNoCase(valueName, "Location");
    if (!isProduct && !isFolder) continue;
    std::string text = textOf(data, bytes);
    if (!fits(text)) return false;
    if (isProduct) {
      read.product = text;
    } else {
      read.folder = text;
      read.driverDir = text + "\\drv";
      if (!fits(read.driverDir)) return false;
    }
  }
  *host = read;
  return true;
}

int registryForm() {
  kit::ScopedKey key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kHardcopyKey, 0, KEY_READ, key.put()) != ERROR_SUCCESS) return 0;
  DWORD values = 0;
  if (RegQueryInfoKeyA(key.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr,
                       nullptr, nullptr) != ERROR_SUCCESS)
    return 0;
  std::vector<Host> hosts(values);
  DWORD failed = 0;
  for (DWORD i = 0; i < values; ++i) {
    // Only the value's name is used: it names the product's key below "Software".
    char name[kOuterNameChars];
    DWORD nameChars = kOuterNameChars;
    if (RegEnumValueA(key.get(), i, name, &nameChars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) return 0;
    if (!readHost(std::string(name, std::min<size_t>(nameChars, kOuterNameChars - 1)), &hosts[i])) ++failed;
  }
  key.reset();
  if (values <= failed) return 0;

  // A product whose key could not be read wholly stays empty and is not served, so no more
  // than the entries that were read are served.
  uint32_t flags = 0;
  bool allServed = true;
  for (const Host& host : hosts) {
    if (host.product.empty()) continue;
    if (!installInto(host.folder, host.driverDir, &flags)) allServed = false;
  }
  return allServed ? kExitAllHosts : 0;
}

int folderForm(const std::string& folder) {
  if (folder.empty() || !fits(folder)) return 0;
  if (inFolder(folder, "hcreg6.dll") && !inFolder(folder, "hcreg7.dll")) return kExitOldHdiOnly;
  uint32_t flags = 0;
  installInto(folder, folder + "\\drv", &flags);
  return static_cast<int>(flags);
}

}  // namespace

bool folderArgument(const std::string& commandLine, std::string* folder) {
  folder->clear();
  size_t at = commandLine.find("/p");
  if (at == std::string::npos) return false;
  int piece = 0;
  size_t pos = at;
  while (pos < commandLine.size()) {
    size_t quote = commandLine.find('"', pos);
    size_t end = quote == std::string::npos ? commandLine.size() : quote;
    if (end > pos && ++piece == 2) {
      *folder = commandLine.substr(pos, end - pos);
      break;
    }
    pos = end + 1;
  }
  return true;
}

BuildNumber parseBuildNumber(const std::string& text) {
  uint32_t numbers[4] = {0, 0, 0, 0};
  size_t count = 0;
  size_t pos = 0;
  while (count < 4) {
    size_t dot = text.find('.', pos);
    size_t end = dot == std::string::npos ? text.size() : dot;
    uint32_t value = 0;
    for (size_t i = pos; i < end && text[i] >= '0' && text[i] <= '9'; ++i)
      value = value * 10u + static_cast<uint32_t>(text[i] - '0');
    numbers[count++] = value;
    if (dot == std::string::npos) break;
    pos = dot + 1;
  }
  BuildNumber b;
  if (count >= 2) b.first = numbers[0] * 65536u + numbers[1];
  if (count >= 4) b.second = numbers[2] * 65536u + numbers[3];
  return b;
}

bool kitFileName(HdiVersion v, std::string* name) {
  if (v.major > 9 || v.minor > 9) return false;
  *name = std::string("ryngdi") + digit(v.major) + digit(v.minor) + ".hdi";
  return true;
}

bool installedFileName(HdiVersion v, std::string* name) {
  if (v.major > 9) return false;
  *name = std::string("ryngdi") + digit(v.major) + ".hdi";
  return true;
}

int run() {
  try {
    const char* line = GetCommandLineA();
    std::string folder;
    if (folderArgument(line ? line : "", &folder)) return folderForm(folder);
    return registryForm();
  } catch (const std::bad_alloc&) {
    return 0;  // out of memory: nothing reported as done
  }
}

}  // namespace ryngdicp
