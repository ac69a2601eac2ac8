/*
 * Registers a package's INF in the system store, lists the published INFs whose family matches a
 * mask, and removes a published one. The exports at the end take ANSI text; the work is done on
 * wide text, and names and versions are converted back into the caller's buffers. A name handed
 * out by the installation or the listing is what the removal expects, in either letter case.
 * Nothing is remembered between calls: the INF folder is read afresh each time.
 */
#include "dravo/packages/package_store.h"

#include <new>
#include <string>

#include "common/export_guard.h"
#include "common/handles.h"
#include "common/inf_reader.h"
#include "dravo/packages/ansi_text.h"

namespace dravo {

constexpr size_t kPublishedNameBytes = 260;  // the caller's buffer for a published name

// The shared Windows directory with a trailing backslash; false when it cannot be read.
static bool WindowsDirectory(WideText* out) {
  // The first call only asks for the size, which counts the terminator; the second returns the
  // length without it. A result that reaches the buffer's room therefore means the text did not
  // fit.
  UINT need = GetSystemWindowsDirectoryW(nullptr, 0);
  if (need == 0) return false;
  kit::HeapText<WCHAR> dir;
  if (!dir.allocate(need + 1)) return false;
  UINT n = GetSystemWindowsDirectoryW(dir.get(), static_cast<UINT>(dir.room()));
  if (n == 0 || n >= dir.room()) return false;
  out->assign(dir.c_str());
  // A Windows directory that is a drive root already ends in a backslash, so one is added only
  // where it is lacking. Callers append "INF\" or "SYSTEM32\" directly.
  if (out->empty() || out->back() != static_cast<WCHAR>('\\')) out->push_back(static_cast<WCHAR>('\\'));
  return true;
}

// Changes only A to Z, so other letters in a path stay as they are; "OEM7.INF" becomes "oem7.inf".
static void LowerAscii(WideText* text) {
  for (WCHAR& c : *text)
    if (c >= 'A' && c <= 'Z') c = static_cast<WCHAR>(c + ('a' - 'A'));
}

static bool Missing(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

bool IsPublishedInfName(const WideText& name) {
  // Eight characters is the shortest form with a digit, as in "oem1.inf". The check also keeps the
  // compares below within the text.
  if (name.size() < 8) return false;
  WideText upper = name;
  kit::UpperAsciiInPlace(&upper[0]);
  if (upper.compare(0, 3, W("OEM")) != 0 || upper.compare(upper.size() - 4, 4, W(".INF")) != 0) return false;
  // Checks what lies between the three-letter prefix and the four-letter suffix: for "OEM12.INF"
  // (9 characters) these are indexes 3 and 4. A backslash or dot there fails, which rules out
  // folders.
  for (size_t i = 3; i + 4 < upper.size(); ++i)
    if (upper[i] < '0' || upper[i] > '9') return false;
  return true;
}

DWORD FindInstalledPackages(DWORD familyMask, std::vector<WideText>* names, std::vector<WideText>* versions) {
  if (!names || !versions) return PVX_SYSTEM_ERROR;
  names->clear();
  versions->clear();
  try {
    WideText infFolder;
    if (!WindowsDirectory(&infFolder)) return PVX_SYSTEM_ERROR;
    infFolder += W("INF\\");
    WIN32_FIND_DATAW data{};
    kit::ScopedFind find(FindFirstFileW((infFolder + W("oem*.inf")).c_str(), &data));
    // A folder without published INF files holds none of the kit's; one that cannot be listed
    // says nothing.
    if (!find) return GetLastError() == ERROR_FILE_NOT_FOUND ? PVX_OK : PVX_SYSTEM_ERROR;
    do {
      // Folders and empty files are passed over unread. A continue in this loop still runs
      // FindNextFileW in the loop condition, so the search moves on.
      if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || (data.nFileSizeLow == 0 && data.nFileSizeHigh == 0))
        continue;
      kit::PackageIdentity identity{};
      DWORD r = kit::ReadPackageIdentity((infFolder + data.cFileName).c_str(), &identity);
      if (r == PVX_SYSTEM_ERROR) {  // memory ran out: the list would miss the package
        names->clear();
        versions->clear();
        return r;
      }
      if (r != PVX_OK) continue;  // not a package of the kit
      // One shared bit is enough: mask 6 takes family 4 but not family 1, and mask 0 takes
      // nothing.
      if (!(identity.Family & familyMask)) continue;
      // Both lists grow together, so the same index in each belongs to the same package.
      names->emplace_back(data.cFileName);
      versions->emplace_back(identity.DriverVersion);
    } while (FindNextFileW(find.get(), &data));
    // The loop also ends when the search breaks off. Only ERROR_NO_MORE_FILES proves the list
    // complete; otherwise the partial lists are emptied.
    if (GetLastError() != ERROR_NO_MORE_FILES) {
      names->clear();
      versions->clear();
      return PVX_SYSTEM_ERROR;
    }
    return PVX_OK;
  } catch (const std::bad_alloc&) {
    names->clear();
    versions->clear();
    return PVX_SYSTEM_ERROR;
  }
}

}  // namespace dravo

using dravo::WideText;

extern "C" {

// The caller's buffer comes without a size, so it must hold kPublishedNameBytes bytes.
static DWORD InstallPackage(LPCSTR infPath, LPSTR publishedName) {
  if (!publishedName) return PVX_SYSTEM_ERROR;
  try {
    WideText path;
    if (!dravo::AnsiToWide(infPath, &path)) return PVX_SYSTEM_ERROR;
    WCHAR destination[MAX_PATH] = {};
    DWORD result = PVX_OK;
    if (!SetupCopyOEMInfW(path.c_str(), nullptr, SPOST_NONE, SP_COPY_NOOVERWRITE, destination, MAX_PATH, nullptr,
                          nullptr)) {
      // With SP_COPY_NOOVERWRITE, an INF already in the store makes the call fail with
      // ERROR_FILE_EXISTS, yet the destination still receives the existing file's path. The name
      // is thus returned in this case too.
      if (GetLastError() != ERROR_FILE_EXISTS) return PVX_PACKAGE_INSTALL_FAILED;
      result = PVX_PACKAGE_ALREADY_PRESENT;
    }
    destination[MAX_PATH - 1] = 0;
    WideText upper(destination);
    if (!upper.empty()) kit::UpperAsciiInPlace(&upper[0]);
    // The search is for upper-case text, hence the conversion above. In "C:\WINDOWS\INF\OEM12.INF"
    // the match is at 10, and skipping its five characters leaves "OEM12.INF".
    size_t at = upper.find(W("\\INF\\"));
    WideText name = at == WideText::npos ? WideText() : upper.substr(at + 5);
    std::string ansi;
    if (!dravo::WideToAnsi(name, &ansi) || !dravo::CopyAnsiOut(ansi, publishedName, dravo::kPublishedNameBytes))
      return PVX_SYSTEM_ERROR;
    return result;
  } catch (const std::bad_alloc&) {
    return PVX_SYSTEM_ERROR;
  }
}

static DWORD UninstallPackage(DWORD systemVersion, LPCSTR publishedName) {
  try {
    WideText name;
    if (!dravo::AnsiToWide(publishedName, &name)) return PVX_SYSTEM_ERROR;
    // Only a published name of the store is removed, never a path the caller makes up.
    if (!dravo::IsPublishedInfName(name)) return PVX_PACKAGE_UNINSTALL_FAILED;
    WideText windows;
    if (!dravo::WindowsDirectory(&windows)) return PVX_PACKAGE_PATH_FAILED;
    // Below this version the INF is deleted directly; from it on, SetupAPI does the removal. The
    // caller supplies the version, and it is not checked against the running system.
    if (systemVersion < 0x50001) {
      WideText inf = windows + W("INF\\") + name;
      dravo::LowerAscii(&inf);
      // The name check guarantees a four-character ending, so "oem7.inf" gives "oem7.pnf". This
      // precompiled companion may not exist, and its absence is no failure.
      WideText pnf = inf.substr(0, inf.size() - 4) + W(".pnf");
      if (!DeleteFileW(inf.c_str())) return PVX_PACKAGE_UNINSTALL_FAILED;
      if (!DeleteFileW(pnf.c_str()) && !dravo::Missing(GetLastError())) return PVX_PACKAGE_UNINSTALL_FAILED;
      return PVX_OK;
    }
    WideText library = windows + W("SYSTEM32\\setupapi.dll");
    dravo::LowerAscii(&library);
    kit::ScopedModule setup(LoadLibraryW(library.c_str()));
    if (!setup) return PVX_PACKAGE_UNINSTALL_FAILED;
    using UninstallFn = BOOL(WINAPI*)(PCWSTR, DWORD, PVOID);
    // Looked up at run time, so a setupapi.dll without this function leads to an error code here
    // instead of stopping the library from loading.
    auto uninstall =
        reinterpret_cast<UninstallFn>(reinterpret_cast<void*>(GetProcAddress(setup.get(), "SetupUninstallOEMInfW")));
    if (!uninstall || !uninstall(name.c_str(), SUOI_FORCEDELETE, nullptr)) return PVX_PACKAGE_UNINSTALL_FAILED;
    return PVX_OK;
  } catch (const std::bad_alloc&) {
    return PVX_PACKAGE_PATH_FAILED;
  }
}

static DWORD CheckingForPackageOnSystem(DWORD familyMask, LPSTR names, DWORD namesCapacity, LPSTR versions,
                                        DWORD versionsCapacity, DWORD* count) {
  if (!names || !versions || !count) return PVX_INVALID_ARGUMENT;
  try {
    std::vector<WideText> nameList, versionList;
    DWORD r = dravo::FindInstalledPackages(familyMask, &nameList, &versionList);
    if (r != PVX_OK) return r;
    DWORD found = static_cast<DWORD>(nameList.size());
    // With no match only the count is written; both text buffers keep their former content.
    if (found == 0) {
      *count = 0;
      return PVX_OK;
    }
    // Entries are separated by "!" with none at the end, and both texts keep the list order, so
    // the second name goes with the second version.
    auto join = [](const std::vector<WideText>& list) {
      WideText out;
      for (size_t i = 0; i < list.size(); ++i) {
        if (i) out.push_back(static_cast<WCHAR>('!'));
        out += list[i];
      }
      return out;
    };
    WideText joinedNames = join(nameList), joinedVersions = join(versionList);
    // Two names such as "oem3.inf!oem7.inf" take 17 characters and need a capacity of 18. Both
    // texts are measured before either is copied, so a short buffer leaves both untouched.
    if (joinedVersions.size() + 1 > versionsCapacity || joinedNames.size() + 1 > namesCapacity)
      return PVX_SYSTEM_ERROR;
    std::string ansiNames, ansiVersions;
    if (!dravo::WideToAnsi(joinedNames, &ansiNames) || !dravo::WideToAnsi(joinedVersions, &ansiVersions))
      return PVX_TEXT_CONVERSION_FAILED;
    // Measured again in bytes: a double-byte code page can make the ANSI text longer.
    if (ansiNames.size() + 1 > namesCapacity || ansiVersions.size() + 1 > versionsCapacity) return PVX_SYSTEM_ERROR;
    dravo::CopyAnsiOut(ansiNames, names, namesCapacity);
    dravo::CopyAnsiOut(ansiVersions, versions, versionsCapacity);
    *count = found;
    return PVX_OK;
  } catch (const std::bad_alloc&) {
    return PVX_SYSTEM_ERROR;
  }
}

// The exports: each runs its work through the guard that keeps exceptions inside the library.

DWORD WINAPI R_InstallPackageA(LPCSTR infPath, LPSTR publishedName) {
  return kit::Guarded<DWORD>(PVX_SYSTEM_ERROR, [&] { return InstallPackage(infPath, publishedName); });
}

DWORD WINAPI R_UninstallPackageA(DWORD systemVersion, LPCSTR publishedName) {
  return kit::Guarded<DWORD>(PVX_PACKAGE_PATH_FAILED, [&] { return UninstallPackage(systemVersion, publishedName); });
}

DWORD WINAPI R_CheckingForPackageOnSystemA(DWORD familyMask, LPSTR names, DWORD namesCapacity, LPSTR versions,
                                           DWORD versionsCapacity, DWORD* count) {
  return kit::Guarded<DWORD>(PVX_SYSTEM_ERROR, [&] {
    return CheckingForPackageOnSystem(familyMask, names, namesCapacity, versions, versionsCapacity, count);
  });
}

}  // extern "C"
