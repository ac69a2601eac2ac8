// Version resources of files the kit does not load: one string value ("FileVersion"), the first
// translation, four-part version numbers, and the comparison of a package's identity file with
// the one the spooler holds.
//
// Written once for both character widths (Ch is CHAR or WCHAR).
#pragma once

#include <cstdint>

#include "common/heap_text.h"
#include "common/text.h"
#include "include/pvx_results.h"
#include "platform/win32.h"

namespace kit {

namespace version {
inline DWORD InfoSize(const CHAR* path) {
  DWORD handle = 0;
  return GetFileVersionInfoSizeA(path, &handle);
}
inline DWORD InfoSize(const WCHAR* path) {
  DWORD handle = 0;
  return GetFileVersionInfoSizeW(path, &handle);
}
inline BOOL Info(const CHAR* path, DWORD size, void* data) { return GetFileVersionInfoA(path, 0, size, data); }
inline BOOL Info(const WCHAR* path, DWORD size, void* data) { return GetFileVersionInfoW(path, 0, size, data); }
inline BOOL Query(const void* block, const CHAR* sub, void** out, UINT* length) {
  return VerQueryValueA(const_cast<void*>(block), sub, out, length);
}
inline BOOL Query(const void* block, const WCHAR* sub, void** out, UINT* length) {
  return VerQueryValueW(const_cast<void*>(block), sub, out, length);
}
inline BOOL DriverDirectory(const WCHAR* environment, BYTE* buffer, DWORD size, DWORD* needed) {
  return GetPrinterDriverDirectoryW(nullptr, const_cast<WCHAR*>(environment), 1, buffer, size, needed);
}
}  // namespace version

constexpr size_t kVersionTextChars = 20;   // a "FileVersion" text, terminator included
constexpr size_t kSubBlockChars = 260;     // a whole sub-block path, terminator excluded

// The version resource of a file, read whole into a block of the process heap.
template <class Ch>
class VersionBlock {
 public:
  // False when the file has no version resource or memory runs out.
  bool read(const Ch* path) {
    if (!path) return false;
    DWORD size = version::InfoSize(path);
    if (size == 0) return false;
    block_ = HeapBlock(size);
    return block_.valid() && version::Info(path, size, block_.as<void>());
  }
  // The first entry of "\VarFileInfo\Translation": language in the low word, code page in the
  // high word. False when there is no translation table.
  bool firstTranslation(DWORD* out) const {
    void* p = nullptr;
    UINT length = 0;
    if (!version::Query(block_.as<void>(), KIT_TEXT(Ch, "\\VarFileInfo\\Translation"), &p, &length) || !p ||
        length < 4)
      return false;
    const WORD* pair = static_cast<const WORD*>(p);
    *out = static_cast<DWORD>(pair[0]) | (static_cast<DWORD>(pair[1]) << 16);
    return true;
  }
  // The string `name` of the first translation's table, or null.
  const Ch* string(const Ch* name, size_t* length) const {
    DWORD translation = 0;
    if (!name || !firstTranslation(&translation)) return nullptr;
    // "\StringFileInfo\" + language and code page as eight lower-case hex digits + "\" + name.
    Ch sub[kSubBlockChars + 1];
    if (!CopyText(sub, sizeof(sub) / sizeof(Ch), KIT_TEXT(Ch, "\\StringFileInfo\\"))) return nullptr;
    size_t at = TextLength(sub);
    static const char digits[] = "0123456789abcdef";
    const DWORD hex = (translation & 0xFFFF) << 16 | translation >> 16;
    for (int shift = 28; shift >= 0; shift -= 4) sub[at++] = static_cast<Ch>(digits[(hex >> shift) & 15]);
    sub[at++] = static_cast<Ch>('\\');
    sub[at] = 0;
    if (at + TextLength(name) > kSubBlockChars || !AppendText(sub, sizeof(sub) / sizeof(Ch), name)) return nullptr;
    void* p = nullptr;
    UINT chars = 0;
    if (!version::Query(block_.as<void>(), sub, &p, &chars) || !p) return nullptr;
    const Ch* value = static_cast<const Ch*>(p);
    size_t n = 0;
    while (n < chars && value[n]) ++n;
    *length = n;
    return value;
  }

 private:
  HeapBlock block_;
};

// Copies the string `name` of the file's version resource (first translation) into `out`.
// `capacity` is in characters: too small for the value and its terminator, it becomes the value's
// length plus 2 and false is returned; any other failure sets it to 0.
template <class Ch>
bool GetFileVersionString(const Ch* path, const Ch* name, Ch* out, DWORD* capacity) {
  if (!capacity) return false;
  VersionBlock<Ch> block;
  size_t length = 0;
  const Ch* value = block.read(path) ? block.string(name, &length) : nullptr;
  if (!value) {
    *capacity = 0;
    return false;
  }
  if (!out || *capacity < length + 1) {
    *capacity = static_cast<DWORD>(length + 2);
    return false;
  }
  CopyTextN(out, *capacity, value, length);
  return true;
}

// The first translation of the file's version resource; 0 and false when it has none.
template <class Ch>
bool GetFileLanguage(const Ch* path, DWORD* out) {
  if (!out) return false;
  *out = 0;
  VersionBlock<Ch> block;
  return block.read(path) && block.firstTranslation(out);
}

// Splits "a.b.c.d" into four numbers: each component's leading decimal digits (none gives 0),
// further components ignored. A version only when all four numbers are non-zero; a component
// whose value does not fit a signed 32-bit number is no version either.
template <class Ch>
bool ParseFourPartVersion(const Ch* text, int32_t numbers[4]) {
  if (!numbers) return false;
  for (int i = 0; i < 4; ++i) numbers[i] = 0;
  if (IsEmpty(text)) return false;
  const Ch* p = text;
  for (int i = 0; i < 4 && p; ++i) {
    int64_t value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
      value = value * 10 + (*p - '0');
      if (value > INT32_MAX) return false;
    }
    numbers[i] = static_cast<int32_t>(value);
    p = FindChar(p, static_cast<Ch>('.'));
    if (p) ++p;
  }
  for (int i = 0; i < 4; ++i)
    if (numbers[i] == 0) return false;
  return true;
}

// Identity files by family: in the package, installed in "<driver directory>\3\", and the
// installed file's older name tried next (Tam only).
template <class Ch>
struct IdentityFiles {
  const Ch* package;
  const Ch* installed;
  const Ch* installedOlder;
};

template <class Ch>
bool IdentityFilesOf(DWORD family, IdentityFiles<Ch>* out) {
  if (family == PVX_FAMILY_MOX) {
    *out = {KIT_TEXT(Ch, "RYMOXID.DLL"), KIT_TEXT(Ch, "RYMOXID.DLL"), nullptr};
    return true;
  }
  if (family == PVX_FAMILY_TAM) {
    *out = {KIT_TEXT(Ch, "RYNTAMID.DLL"), KIT_TEXT(Ch, "RYNTAMID.DLL"), KIT_TEXT(Ch, "RYTAMID.DLL")};
    return true;
  }
  return false;
}

// Compares the "FileVersion" of the family's identity file in the package folder with the one in
// the spooler's version-3 driver folder of "Windows x64" (x64) or "Windows NT x86".
//   PVX_PACKAGE_NEWER, PVX_PACKAGE_OLDER, 0 when equal, PVX_SYSTEM_ERROR (driver folder
//   unreadable, out of memory, a version missing or not four non-zero numbers, an unknown family).
inline DWORD ComparePackageIdentity(const WCHAR* packageFolder, DWORD family, bool x64) {
  IdentityFiles<WCHAR> files{};
  if (!packageFolder || !IdentityFilesOf(family, &files)) return PVX_SYSTEM_ERROR;
  const WCHAR* environment = x64 ? W("Windows x64") : W("Windows NT x86");
  DWORD needed = 0;
  if (!version::DriverDirectory(environment, nullptr, 0, &needed) && GetLastError() != ERROR_INSUFFICIENT_BUFFER)
    return PVX_SYSTEM_ERROR;
  HeapText<WCHAR> directory;
  if (needed == 0 || !directory.allocate(needed / sizeof(WCHAR) + 1) ||
      !version::DriverDirectory(environment, reinterpret_cast<BYTE*>(directory.get()),
                                static_cast<DWORD>(directory.room() * sizeof(WCHAR)), &needed))
    return PVX_SYSTEM_ERROR;

  auto readVersion = [](const WCHAR* path, WCHAR (&text)[kVersionTextChars]) {
    DWORD capacity = kVersionTextChars;
    return GetFileVersionString(path, W("FileVersion"), text, &capacity);
  };
  HeapText<WCHAR> packagePath, installedPath;
  if (!packagePath.join({packageFolder, files.package}) ||
      !installedPath.join({directory.c_str(), W("\\3\\"), files.installed}))
    return PVX_SYSTEM_ERROR;
  WCHAR packageText[kVersionTextChars] = {}, installedText[kVersionTextChars] = {};
  if (!readVersion(packagePath.c_str(), packageText)) return PVX_SYSTEM_ERROR;
  if (!readVersion(installedPath.c_str(), installedText)) {
    if (!files.installedOlder || !installedPath.join({directory.c_str(), W("\\3\\"), files.installedOlder}) ||
        !readVersion(installedPath.c_str(), installedText))
      return PVX_SYSTEM_ERROR;
  }
  int32_t package[4], installed[4];
  if (!ParseFourPartVersion(packageText, package) || !ParseFourPartVersion(installedText, installed))
    return PVX_SYSTEM_ERROR;
  for (int i = 0; i < 4; ++i) {
    if (package[i] > installed[i]) return PVX_PACKAGE_NEWER;
    if (package[i] < installed[i]) return PVX_PACKAGE_OLDER;
  }
  return 0;
}

}  // namespace kit
