// Reading a driver package's "oemsetup.inf": its models, their install sections, the files a
// model copies and where they lie in the package, driver keys, the maker's web address and the
// identity of an installed package.
//
// Written once for both character widths (Ch is CHAR or WCHAR). The operations here return the
// kit's result codes (include/pvx_results.h) and, where said, Windows error numbers; Selvin's
// ANSI exports build on the helpers and keep their own result rules.
//
// Every INF that an operation opens is closed before it returns; an INF handle passed in by the
// caller is never closed here.
#pragma once

#include <new>
#include <set>
#include <string>
#include <vector>

#include "common/heap_text.h"
#include "common/text.h"
#include "include/pvx_results.h"
#include "platform/win32.h"

namespace kit {

// ---------------------------------------------------------------- setup calls by width

namespace setup {
inline HINF Open(const CHAR* path) { return SetupOpenInfFileA(path, nullptr, INF_STYLE_WIN4, nullptr); }
inline HINF Open(const WCHAR* path) { return SetupOpenInfFileW(path, nullptr, INF_STYLE_WIN4, nullptr); }
inline BOOL FindFirstLine(HINF inf, const CHAR* section, const CHAR* key, INFCONTEXT* context) {
  return SetupFindFirstLineA(inf, section, key, context);
}
inline BOOL FindFirstLine(HINF inf, const WCHAR* section, const WCHAR* key, INFCONTEXT* context) {
  return SetupFindFirstLineW(inf, section, key, context);
}
inline BOOL LineText(INFCONTEXT* context, HINF inf, const CHAR* section, const CHAR* key, CHAR* buffer,
                     DWORD size, DWORD* required) {
  return SetupGetLineTextA(context, inf, section, key, buffer, size, required);
}
inline BOOL LineText(INFCONTEXT* context, HINF inf, const WCHAR* section, const WCHAR* key, WCHAR* buffer,
                     DWORD size, DWORD* required) {
  return SetupGetLineTextW(context, inf, section, key, buffer, size, required);
}
inline BOOL StringField(INFCONTEXT* context, DWORD field, CHAR* buffer, DWORD size, DWORD* required) {
  return SetupGetStringFieldA(context, field, buffer, size, required);
}
inline BOOL StringField(INFCONTEXT* context, DWORD field, WCHAR* buffer, DWORD size, DWORD* required) {
  return SetupGetStringFieldW(context, field, buffer, size, required);
}
}  // namespace setup

struct InfTraits {
  static HINF invalid() { return INVALID_HANDLE_VALUE; }
  static void close(HINF h) { SetupCloseInfFile(h); }
};
using ScopedInf = Scoped<HINF, InfTraits>;

inline bool IsOpenInf(HINF inf) { return inf && inf != INVALID_HANDLE_VALUE; }

// ---------------------------------------------------------------- constants

constexpr size_t kMaxModels = 32;        // room every caller gives the model list
constexpr size_t kInfLineChars = 260;    // first buffer for a value; file-list lines are read into it
constexpr size_t kMaxCopyEntries = 10;   // "CopyFiles" entries used
constexpr size_t kIdentityTextChars = 20;  // PackageIdentity text fields, terminator included

constexpr DWORD kWinNotEnoughMemory = 8;   // ERROR_NOT_ENOUGH_MEMORY
constexpr DWORD kWinInvalidData = 13;      // ERROR_INVALID_DATA
constexpr DWORD kWinHandleEof = 38;        // ERROR_HANDLE_EOF
constexpr DWORD kWinInvalidParameter = ERROR_INVALID_PARAMETER;

enum class Architecture { X86 = 86, X64 = 64 };

template <class Ch>
using Text = std::basic_string<Ch>;

// ---------------------------------------------------------------- reading values whole

enum class ReadResult { Ok, SizeUnknown, NoMemory, Unreadable };

// Reads field `field` (0: the key) of a line whole into `out`.
template <class Ch>
ReadResult ReadField(INFCONTEXT& context, DWORD field, HeapText<Ch>& out) {
  DWORD need = 0;
  if (!setup::StringField(&context, field, static_cast<Ch*>(nullptr), 0, &need) || need == 0)
    return ReadResult::SizeUnknown;
  if (!out.allocate(need)) return ReadResult::NoMemory;
  if (!setup::StringField(&context, field, out.get(), need, nullptr)) return ReadResult::Unreadable;
  return ReadResult::Ok;
}

// Reads a line's text (its fields joined by commas) whole into `out`.
template <class Ch>
ReadResult ReadLineText(INFCONTEXT& context, HeapText<Ch>& out) {
  DWORD need = 0;
  if (!setup::LineText(&context, nullptr, static_cast<const Ch*>(nullptr), static_cast<const Ch*>(nullptr),
                       static_cast<Ch*>(nullptr), 0, &need) ||
      need == 0)
    return ReadResult::SizeUnknown;
  if (!out.allocate(need)) return ReadResult::NoMemory;
  if (!setup::LineText(&context, nullptr, static_cast<const Ch*>(nullptr), static_cast<const Ch*>(nullptr),
                       out.get(), need, nullptr))
    return ReadResult::Unreadable;
  return ReadResult::Ok;
}

// Unreadable: the setup services failed for another reason than a missing section or line.
enum class ValueResult { Found, Absent, NoMemory, Unreadable };

// Absent for the setup services' "no such section or line", Unreadable for any other failure.
inline ValueResult MissingOrUnreadable(DWORD error) {
  return error == static_cast<DWORD>(ERROR_LINE_NOT_FOUND) || error == static_cast<DWORD>(ERROR_SECTION_NOT_FOUND)
             ? ValueResult::Absent
             : ValueResult::Unreadable;
}

// The text of the line with `key` in `section`, read whole whatever its length: a first buffer
// of 260 characters grows to the size the setup services report. Absent only when the section
// or the key is missing; Unreadable when the line cannot be read.
template <class Ch>
ValueResult GetSectionValue(HINF inf, const Ch* section, const Ch* key, HeapText<Ch>& out) {
  if (!out.allocate(kInfLineChars)) return ValueResult::NoMemory;
  DWORD need = 0;
  if (setup::LineText(nullptr, inf, section, key, out.get(), static_cast<DWORD>(out.room()), &need))
    return ValueResult::Found;
  const DWORD error = GetLastError();
  if (error != ERROR_INSUFFICIENT_BUFFER) return MissingOrUnreadable(error);
  if (need <= out.room()) return ValueResult::Unreadable;
  if (!out.allocate(need)) return ValueResult::NoMemory;
  if (!setup::LineText(nullptr, inf, section, key, out.get(), need, nullptr)) return ValueResult::Unreadable;
  return ValueResult::Found;
}

// "DriverFile", "ConfigFile" or "HelpFile" of an install section: looked up first in the section
// its "DataSection" key names, then in the install section itself.
template <class Ch>
ValueResult GetDriverKeyValue(HINF inf, const Ch* installSection, const Ch* key, HeapText<Ch>& out) {
  HeapText<Ch> dataSection;
  ValueResult r = GetSectionValue(inf, installSection, KIT_TEXT(Ch, "DataSection"), dataSection);
  if (r == ValueResult::NoMemory || r == ValueResult::Unreadable) return r;
  if (r == ValueResult::Found) {
    r = GetSectionValue(inf, dataSection.c_str(), key, out);
    if (r != ValueResult::Absent) return r;
  }
  return GetSectionValue(inf, installSection, key, out);
}

// The text of the first line of "OEM URLS".
template <class Ch>
ValueResult ReadOemUrl(HINF inf, HeapText<Ch>& out) {
  INFCONTEXT context{};
  if (!setup::FindFirstLine(inf, KIT_TEXT(Ch, "OEM URLS"), static_cast<const Ch*>(nullptr), &context))
    return MissingOrUnreadable(GetLastError());
  switch (ReadLineText(context, out)) {
    case ReadResult::Ok:
      return ValueResult::Found;
    case ReadResult::NoMemory:
      return ValueResult::NoMemory;
    default:
      return ValueResult::Unreadable;
  }
}

// ---------------------------------------------------------------- models

// NoModelsSection: the line lists decorations, and none of them fits a 64-bit system.
enum class ManufacturerResult { Ok, SectionMissing, Unreadable, NoMemory, NoModelsSection };

// The system a models section is chosen for: its architecture and the running Windows' version.
struct TargetSystem {
  Architecture arch = Architecture::X86;
  DWORD major = 0, minor = 0, build = 0;
  DWORD productType = 0, suiteMask = 0;
};

// The running Windows' version as GetVersionEx tells it; a failed call leaves version 0, which
// only decorations without a version fit.
inline TargetSystem RunningSystemFor(Architecture arch) {
  TargetSystem system;
  system.arch = arch;
  OSVERSIONINFOEXW version = {};
  version.dwOSVersionInfoSize = sizeof(version);
  if (GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&version))) {
    system.major = version.dwMajorVersion;
    system.minor = version.dwMinorVersion;
    system.build = version.dwBuildNumber;
    system.productType = version.wProductType;
    system.suiteMask = version.wSuiteMask;
  }
  return system;
}

namespace decoration_detail {

template <class Ch>
Ch LowerAscii(Ch c) {
  return c >= 'A' && c <= 'Z' ? static_cast<Ch>(c - 'A' + 'a') : c;
}

// True when [p, end) is `word` without regard to case.
template <class Ch>
bool IsWord(const Ch* p, const Ch* end, const char* word) {
  for (; p < end && *word; ++p, ++word)
    if (LowerAscii(*p) != static_cast<Ch>(*word)) return false;
  return p == end && !*word;
}

// One number of a decoration, [p, end): decimal, or hexadecimal after "0x". Empty: not given.
// False for anything else, or a value over 32 bits.
template <class Ch>
bool ParseNumber(const Ch* p, const Ch* end, bool* given, DWORD* value) {
  *given = p < end;
  *value = 0;
  if (!*given) return true;
  unsigned base = 10;
  if (end - p > 2 && p[0] == '0' && LowerAscii(p[1]) == 'x') {
    base = 16;
    p += 2;
  }
  unsigned long long v = 0;
  for (; p < end; ++p) {
    Ch c = LowerAscii(*p);
    unsigned digit;
    if (c >= '0' && c <= '9') digit = static_cast<unsigned>(c - '0');
    else if (base == 16 && c >= 'a' && c <= 'f') digit = static_cast<unsigned>(c - 'a' + 10);
    else return false;
    v = v * base + digit;
    if (v > 0xFFFFFFFFull) return false;
  }
  *value = static_cast<DWORD>(v);
  return true;
}

// How well a decoration fits: compared field by field, larger is better; `fits` false when it
// does not fit at all.
struct Fit {
  bool fits = false;
  DWORD rank[6] = {};  // architecture named, major, minor, build, product type named, suite mask named
  bool betterThan(const Fit& other) const {
    if (!other.fits) return fits;
    for (int i = 0; i < 6; ++i)
      if (rank[i] != other.rank[i]) return rank[i] > other.rank[i];
    return false;  // equal: the one listed first stays
  }
};

// A decoration NT[arch][.major[.minor[.producttype[.suitemask[.build]]]]], [p, end), against the
// system: the architecture, when named, is the system's; the version is at most the system's;
// a product type is the system's; every bit of a suite mask is among the system's; a build is at
// most the system's.
template <class Ch>
Fit FitOf(const Ch* p, const Ch* end, const TargetSystem& system) {
  Fit fit;
  if (end - p < 2 || LowerAscii(p[0]) != 'n' || LowerAscii(p[1]) != 't') return fit;
  p += 2;
  const Ch* dot = p;
  while (dot < end && *dot != '.') ++dot;
  bool archNamed = dot > p;
  if (archNamed && !IsWord(p, dot, system.arch == Architecture::X64 ? "amd64" : "x86")) return fit;
  bool given[5] = {};
  DWORD value[5] = {};  // major, minor, product type, suite mask, build
  p = dot;
  for (int field = 0; p < end; ++field) {
    ++p;  // the period
    const Ch* stop = p;
    while (stop < end && *stop != '.') ++stop;
    if (field == 5 || !ParseNumber(p, stop, &given[field], &value[field])) return fit;
    p = stop;
  }
  DWORD major = value[0], minor = value[1];
  if (major > system.major || (major == system.major && minor > system.minor)) return fit;
  if (given[2] && value[2] != system.productType) return fit;
  if (given[3] && (system.suiteMask & value[3]) != value[3]) return fit;
  if (given[4] && value[4] > system.build) return fit;
  fit.fits = true;
  DWORD rank[6] = {archNamed ? 1u : 0u, major, minor, value[4], given[2] ? 1u : 0u, given[3] ? 1u : 0u};
  for (int i = 0; i < 6; ++i) fit.rank[i] = rank[i];
  return fit;
}

}  // namespace decoration_detail

// The models section named by the first line of "MANUFACTURER", for a system of `arch`. The
// line's text is the section's name, then its decorations, comma-separated.
//   - No decoration, or one: for x86 the text before the first comma, for x64 the whole text
//     with every comma made a period ("Ryn,NTamd64" -> "Ryn" and "Ryn.NTamd64").
//   - Two or more ("Ryn,NTx86,NTamd64,NTamd64.6.0"): the name, a period and the decoration that
//     best fits the running Windows of that architecture, as the setup services choose: the
//     architecture named before one for any architecture, then the highest version, build,
//     product type and suite mask that fit. Where none fits, the name alone for x86 and
//     NoModelsSection for x64 (a 64-bit Windows reads only decorated sections).
template <class Ch>
ManufacturerResult ModelsSectionName(HINF inf, Architecture arch, HeapText<Ch>& out) {
  INFCONTEXT context{};
  if (!setup::FindFirstLine(inf, KIT_TEXT(Ch, "MANUFACTURER"), static_cast<const Ch*>(nullptr), &context))
    return ManufacturerResult::SectionMissing;
  switch (ReadLineText(context, out)) {
    case ReadResult::Ok:
      break;
    case ReadResult::NoMemory:
      return ManufacturerResult::NoMemory;
    default:
      return ManufacturerResult::Unreadable;
  }
  Ch* text = out.get();
  Ch* firstComma = nullptr;
  size_t commas = 0;
  for (Ch* p = text; *p; ++p) {
    if (*p != static_cast<Ch>(',')) continue;
    if (!firstComma) firstComma = p;
    ++commas;
  }
  if (commas <= 1) {
    if (firstComma) *firstComma = static_cast<Ch>(arch == Architecture::X64 ? '.' : 0);
    return ManufacturerResult::Ok;
  }
  const TargetSystem system = RunningSystemFor(arch);
  decoration_detail::Fit best;
  const Ch* bestBegin = nullptr;
  const Ch* bestEnd = nullptr;
  for (const Ch* p = firstComma + 1;;) {
    const Ch* stop = p;
    while (*stop && *stop != static_cast<Ch>(',')) ++stop;
    decoration_detail::Fit fit = decoration_detail::FitOf(p, stop, system);
    if (fit.fits && fit.betterThan(best)) {
      best = fit;
      bestBegin = p;
      bestEnd = stop;
    }
    if (!*stop) break;
    p = stop + 1;
  }
  if (!bestBegin) {
    if (arch == Architecture::X64) return ManufacturerResult::NoModelsSection;
    *firstComma = 0;
    return ManufacturerResult::Ok;
  }
  // name "." decoration, written in place: the decoration lies after the name's comma.
  size_t length = static_cast<size_t>(bestEnd - bestBegin);
  *firstComma = static_cast<Ch>('.');
  for (size_t i = 0; i < length; ++i) firstComma[1 + i] = bestBegin[i];
  firstComma[1 + length] = 0;
  return ManufacturerResult::Ok;
}

// True when the running Windows is 64-bit as a 32-bit process sees it: IsWow64Process, looked up
// by name in kernel32, says the current process runs under WOW64.
inline bool RunningUnderWow64() {
  using IsWow64Fn = BOOL(WINAPI*)(HANDLE, PBOOL);
  HMODULE kernel = GetModuleHandleW(W("kernel32"));
  if (!kernel) return false;
  auto fn = reinterpret_cast<IsWow64Fn>(reinterpret_cast<void*>(GetProcAddress(kernel, "IsWow64Process")));
  BOOL wow64 = FALSE;
  return fn && fn(GetCurrentProcess(), &wow64) && wow64;
}

// True when the running Windows is 64-bit, by the rule of the target environment: a 64-bit build
// is told the system's own processor architecture, a 32-bit one is told x86 and asks WOW64.
inline bool RunningOn64BitWindows() {
  SYSTEM_INFO system = {};
  GetSystemInfo(&system);
  return system.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64 || RunningUnderWow64();
}

// Folder + "oemsetup.inf", appended as it stands.
template <class Ch>
bool InfPathOf(const Ch* packageFolder, HeapText<Ch>& out) {
  return out.join({packageFolder, KIT_TEXT(Ch, "oemsetup.inf")});
}

// The distinct model names of the package, in file order (a name equal to any earlier one is
// dropped). The models section is chosen for x64 when the running Windows is 64-bit.
//   PVX_OK, PVX_INF_NOT_FOUND (no folder, or the INF cannot be opened), PVX_INF_INVALID (no
//   manufacturer or models section, a key that cannot be read, more than kMaxModels distinct
//   names), 8 (no list or count given, out of memory).
template <class Ch>
DWORD EnumPackageModels(std::vector<Text<Ch>>* list, DWORD* count, const Ch* packageFolder) {
  if (count) *count = 0;
  if (!list || !count) return kWinNotEnoughMemory;
  list->clear();
  if (IsEmpty(packageFolder)) return PVX_INF_NOT_FOUND;
  try {
    HeapText<Ch> path;
    if (!InfPathOf(packageFolder, path)) return kWinNotEnoughMemory;
    ScopedInf inf(setup::Open(path.get()));
    if (!inf) return PVX_INF_NOT_FOUND;
    HeapText<Ch> section;
    switch (ModelsSectionName(inf.get(), RunningOn64BitWindows() ? Architecture::X64 : Architecture::X86, section)) {
      case ManufacturerResult::Ok:
        break;
      case ManufacturerResult::NoMemory:
        return kWinNotEnoughMemory;
      default:
        return PVX_INF_INVALID;
    }
    INFCONTEXT context{};
    if (!setup::FindFirstLine(inf.get(), section.get(), static_cast<const Ch*>(nullptr), &context))
      return PVX_INF_INVALID;
    std::vector<Text<Ch>> names;
    do {
      HeapText<Ch> key;
      ReadResult r = ReadField(context, 0, key);
      if (r == ReadResult::NoMemory) return kWinNotEnoughMemory;
      if (r != ReadResult::Ok) return PVX_INF_INVALID;
      bool seen = false;
      for (const auto& n : names) seen = seen || TextEqual(n.c_str(), key.c_str());
      if (seen) continue;
      if (names.size() == kMaxModels) return PVX_INF_INVALID;
      names.emplace_back(key.c_str());
    } while (SetupFindNextLine(&context, &context));
    *list = std::move(names);
    *count = static_cast<DWORD>(list->size());
    return PVX_OK;
  } catch (const std::bad_alloc&) {
    list->clear();
    *count = 0;
    return kWinNotEnoughMemory;
  }
}

// The install section of `model`: its line's text up to the first comma, in the models section
// chosen for `arch`. With no open INF the package's INF is opened (and closed).
//   PVX_OK, 13 (neither INF nor folder), PVX_INF_NOT_FOUND (also for an empty folder),
//   PVX_INF_INVALID (no manufacturer
//   section), 38 (manufacturer text unreadable, no models section, a key that cannot be read,
//   the model not listed), 8 (the model's line cannot be read, or its section name does not fit
//   `room` characters), PVX_SYSTEM_ERROR (out of memory, the line's size cannot be asked).
template <class Ch>
DWORD GetModelInstallSection(HINF openInf, Architecture arch, const Ch* model, Ch* out, size_t room,
                             const Ch* packageFolder) {
  if (out && room) out[0] = 0;
  if (!IsOpenInf(openInf) && !packageFolder) return kWinInvalidData;
  if (!model || !out || room == 0) return kWinInvalidParameter;
  ScopedInf opened;
  HINF inf = openInf;
  if (!IsOpenInf(inf)) {
    // An empty folder would open whatever "oemsetup.inf" the system folders hold.
    if (IsEmpty(packageFolder)) return PVX_INF_NOT_FOUND;
    HeapText<Ch> path;
    if (!InfPathOf(packageFolder, path)) return PVX_SYSTEM_ERROR;
    opened.reset(setup::Open(path.get()));
    if (!opened) return PVX_INF_NOT_FOUND;
    inf = opened.get();
  }
  HeapText<Ch> section;
  switch (ModelsSectionName(inf, arch, section)) {
    case ManufacturerResult::Ok:
      break;
    case ManufacturerResult::SectionMissing:
      return PVX_INF_INVALID;
    case ManufacturerResult::NoMemory:
      return PVX_SYSTEM_ERROR;
    default:
      return kWinHandleEof;
  }
  INFCONTEXT context{};
  if (!setup::FindFirstLine(inf, section.get(), static_cast<const Ch*>(nullptr), &context)) return kWinHandleEof;
  do {
    HeapText<Ch> key;
    ReadResult r = ReadField(context, 0, key);
    if (r == ReadResult::NoMemory) return PVX_SYSTEM_ERROR;
    if (r != ReadResult::Ok) return kWinHandleEof;
    if (!TextEqual(key.c_str(), model)) continue;
    HeapText<Ch> text;
    r = ReadLineText(context, text);
    if (r == ReadResult::NoMemory || r == ReadResult::SizeUnknown) return PVX_SYSTEM_ERROR;
    if (r != ReadResult::Ok) return kWinNotEnoughMemory;
    const Ch* comma = FindChar(text.c_str(), static_cast<Ch>(','));
    size_t n = comma ? static_cast<size_t>(comma - text.c_str()) : text.length();
    if (!CopyTextN(out, room, text.c_str(), n)) {
      out[0] = 0;
      return kWinNotEnoughMemory;
    }
    return PVX_OK;
  } while (SetupFindNextLine(&context, &context));
  return kWinHandleEof;
}

// ---------------------------------------------------------------- files

// How many units the character at `p` takes, with `left` units left. ANSI text is walked by the
// characters of the system's code page: the trail byte of a double-byte character (in Shift-JIS
// it may be 0x5C, the backslash) is never read as a character of its own.
inline size_t CharUnits(const CHAR* p, size_t left) {
  return left > 1 && IsDBCSLeadByte(static_cast<BYTE>(*p)) ? 2 : 1;
}
inline size_t CharUnits(const WCHAR*, size_t) { return 1; }

// A name that the kit may join to the spooler's driver folder: not empty, not "." or "..", and
// without "\", "/" or ":", so that it cannot name anything outside that folder.
template <class Ch>
bool IsPlainFileName(const Ch* name, size_t length) {
  if (length == 0) return false;
  if (name[0] == '.' && (length == 1 || (length == 2 && name[1] == '.'))) return false;
  for (size_t i = 0; i < length; i += CharUnits(name + i, length - i))
    if (name[i] == '\\' || name[i] == '/' || name[i] == ':') return false;
  return true;
}

// Calls `visit(entry, length)` for the "CopyFiles" entries of a value, in order: at most
// kMaxCopyEntries, ending at the first empty one. Stops when `visit` returns false.
template <class Ch, class Visit>
void ForEachCopyEntry(const Ch* value, Visit visit) {
  const Ch* p = value;
  for (size_t used = 0; p && used < kMaxCopyEntries; ++used) {
    const Ch* comma = FindChar(p, static_cast<Ch>(','));
    size_t n = comma ? static_cast<size_t>(comma - p) : TextLength(p);
    if (n == 0) return;
    if (!visit(p, n)) return;
    p = comma ? comma + 1 : nullptr;
  }
}

// The folder in which `file` lies: the package folder, moved by the subfolder that the file's
// "SourceDisksFiles" line names (second field). Each leading "..\" group climbs one level.
//   PVX_OK, PVX_SYSTEM_ERROR (out of memory, or the subfolder climbs above the folder's root).
template <class Ch>
DWORD GetFileSourceFolder(const Ch* file, HINF inf, const Ch* packageFolder, Text<Ch>& out) {
  try {
    out.assign(packageFolder ? packageFolder : KIT_TEXT(Ch, ""));
    HeapText<Ch> value;
    ValueResult r = GetSectionValue(inf, KIT_TEXT(Ch, "SourceDisksFiles"), file, value);
    if (r == ValueResult::NoMemory) return PVX_SYSTEM_ERROR;
    if (r == ValueResult::Absent) return PVX_OK;
    const Ch* comma = FindChar(value.c_str(), static_cast<Ch>(','));
    if (!comma) return PVX_OK;
    Text<Ch> sub(comma + 1);
    size_t end = sub.find(static_cast<Ch>(','));
    if (end != Text<Ch>::npos) sub.resize(end);
    if (sub.empty()) return PVX_OK;
    size_t climbs = 0;
    const Ch up[] = {'.', '.', '\\', 0};
    while (sub.size() >= (climbs + 1) * 3 && sub.compare(climbs * 3, 3, up) == 0) ++climbs;
    sub.erase(0, climbs * 3);
    while (!sub.empty() && sub.back() == static_cast<Ch>('\\')) sub.pop_back();
    for (size_t i = 0; i <= climbs; ++i) {
      size_t slash = out.rfind(static_cast<Ch>('\\'));
      if (slash == Text<Ch>::npos) return PVX_SYSTEM_ERROR;
      out.resize(slash);
    }
    out.push_back(static_cast<Ch>('\\'));
    if (!sub.empty()) {
      out += sub;
      out.push_back(static_cast<Ch>('\\'));
    }
    return PVX_OK;
  } catch (const std::bad_alloc&) {
    return PVX_SYSTEM_ERROR;
  }
}

// The distinct file names that the install section's "CopyFiles" entries name, in order: every
// line of each file-list section, and each single file written "@name". A name equal to one
// already gathered, and an empty one, is dropped. With `folders`, the source folder of each file, in list order.
//   PVX_OK, PVX_INF_NOT_FOUND (no INF given and the package's cannot be opened), PVX_INF_INVALID
//   (a name that is not a plain file name, a list line longer than kInfLineChars - 1 characters),
//   PVX_SYSTEM_ERROR (no list or count, out of memory, a source folder that cannot be computed, a
//   list section that cannot be searched or a line that cannot be read).
template <class Ch>
DWORD CollectCopyFiles(HINF openInf, const Ch* installSection, std::vector<Text<Ch>>* files,
                       std::vector<Text<Ch>>* folders, DWORD* count, const Ch* packageFolder) {
  if (count) *count = 0;
  if (!files || !count || !installSection) return PVX_SYSTEM_ERROR;
  files->clear();
  if (folders) folders->clear();
  try {
    ScopedInf opened;
    HINF inf = openInf;
    if (!IsOpenInf(inf)) {
      if (IsEmpty(packageFolder)) return PVX_INF_NOT_FOUND;
      HeapText<Ch> path;
      if (!InfPathOf(packageFolder, path)) return PVX_SYSTEM_ERROR;
      opened.reset(setup::Open(path.get()));
      if (!opened) return PVX_INF_NOT_FOUND;
      inf = opened.get();
    }
    HeapText<Ch> value;
    ValueResult v = GetSectionValue(inf, installSection, KIT_TEXT(Ch, "CopyFiles"), value);
    if (v == ValueResult::NoMemory) return PVX_SYSTEM_ERROR;
    std::vector<Text<Ch>> names;
    std::set<Text<Ch>> seen;
    DWORD result = PVX_OK;
    auto add = [&](const Ch* name, size_t n) {
      if (n == 0) return true;  // an empty name ("@" alone, a line of "") names no file
      if (!IsPlainFileName(name, n)) {
        result = PVX_INF_INVALID;
        return false;
      }
      Text<Ch> candidate(name, n);
      if (seen.insert(candidate).second) names.push_back(std::move(candidate));
      return true;
    };
    if (v == ValueResult::Found) {
      ForEachCopyEntry(value.c_str(), [&](const Ch* entry, size_t n) {
        Text<Ch> e(entry, n);
        if (e.find(static_cast<Ch>('@')) != Text<Ch>::npos) {
          size_t skip = e[0] == static_cast<Ch>('@') ? 1 : 0;
          return add(e.c_str() + skip, e.size() - skip);
        }
        INFCONTEXT context{};
        if (!setup::FindFirstLine(inf, e.c_str(), static_cast<const Ch*>(nullptr), &context)) {
          // A section the INF does not have names no file; one that cannot be searched fails.
          if (GetLastError() == ERROR_LINE_NOT_FOUND) return true;
          result = PVX_SYSTEM_ERROR;
          return false;
        }
        Ch line[kInfLineChars];
        do {
          if (!setup::LineText(&context, nullptr, static_cast<const Ch*>(nullptr),
                               static_cast<const Ch*>(nullptr), line, kInfLineChars, nullptr)) {
            // A file name never fills a line buffer; skipping it would install an incomplete driver.
            result = GetLastError() == ERROR_INSUFFICIENT_BUFFER ? PVX_INF_INVALID : PVX_SYSTEM_ERROR;
            return false;
          }
          if (!add(line, TextLength(line))) return false;
        } while (SetupFindNextLine(&context, &context));
        // The walk ends at the section's end, or early when the next line cannot be had.
        if (GetLastError() == ERROR_LINE_NOT_FOUND) return true;
        result = PVX_SYSTEM_ERROR;
        return false;
      });
    }
    if (result != PVX_OK) return result;
    if (folders) {
      for (const auto& name : names) {
        Text<Ch> folder;
        DWORD r = GetFileSourceFolder(name.c_str(), inf, packageFolder, folder);
        if (r != PVX_OK) return r;
        folders->push_back(std::move(folder));
      }
    }
    *files = std::move(names);
    *count = static_cast<DWORD>(files->size());
    return PVX_OK;
  } catch (const std::bad_alloc&) {
    files->clear();
    if (folders) folders->clear();
    return PVX_SYSTEM_ERROR;
  }
}

// ---------------------------------------------------------------- installed package identity

// What ReadPackageIdentity reads from an installed INF's [Version] section.
struct PackageIdentity {
  WCHAR DriverDate[kIdentityTextChars];
  WCHAR DriverVersion[kIdentityTextChars];
  DWORD Family;
};

// The family whose tag the catalog file name contains, tags tried in the order MOX, RYNTAM, PS3,
// HDTAM (so "ryntamps3.cat" is Tam); 0 when it holds none. Compared without regard to case.
template <class Ch>
DWORD FamilyOfCatalog(const Ch* catalog) {
  Text<Ch> upper(catalog ? catalog : KIT_TEXT(Ch, ""));
  UpperAsciiInPlace(upper.data());
  struct Tag {
    const Ch* tag;
    DWORD family;
  };
  const Tag tags[] = {{KIT_TEXT(Ch, "MOX"), PVX_FAMILY_MOX},
                      {KIT_TEXT(Ch, "RYNTAM"), PVX_FAMILY_TAM},
                      {KIT_TEXT(Ch, "PS3"), PVX_FAMILY_PS3},
                      {KIT_TEXT(Ch, "HDTAM"), PVX_FAMILY_HDTAM}};
  for (const Tag& t : tags)
    if (FindText(upper.c_str(), t.tag)) return t.family;
  return 0;
}

// Checks that the INF at `infPath` is one of the kit's printer packages and fills `identity`
// (zeroed first): Class "PRINTER", Provider "Rynhold Imaging" or "Hendro Systems" (without
// regard to case), a family tag in CatalogFile, and "DriverVer" split at its first comma into
// date and version, each cut to 19 characters.
//   PVX_OK, PVX_INF_NOT_FOUND, PVX_INF_INVALID, 87 (a pointer missing), PVX_SYSTEM_ERROR (out of
//   memory).
inline DWORD ReadPackageIdentity(const WCHAR* infPath, PackageIdentity* identity) {
  if (!infPath || !identity) return kWinInvalidParameter;
  *identity = PackageIdentity{};
  ScopedInf inf(setup::Open(infPath));
  if (!inf) return PVX_INF_NOT_FOUND;
  const WCHAR* version = W("VERSION");
  HeapText<WCHAR> text;
  auto read = [&](const WCHAR* key) { return GetSectionValue(inf.get(), version, key, text); };

  ValueResult r = read(W("CLASS"));
  if (r == ValueResult::NoMemory) return PVX_SYSTEM_ERROR;
  if (r != ValueResult::Found || !TextEqualNoCase(text.c_str(), W("PRINTER"))) return PVX_INF_INVALID;

  r = read(W("PROVIDER"));
  if (r == ValueResult::NoMemory) return PVX_SYSTEM_ERROR;
  if (r != ValueResult::Found ||
      !(TextEqualNoCase(text.c_str(), W("Rynhold Imaging")) || TextEqualNoCase(text.c_str(), W("Hendro Systems"))))
    return PVX_INF_INVALID;

  r = read(W("CATALOGFILE"));
  if (r == ValueResult::NoMemory) return PVX_SYSTEM_ERROR;
  DWORD family = 0;
  try {
    family = r == ValueResult::Found ? FamilyOfCatalog(text.c_str()) : 0;
  } catch (const std::bad_alloc&) {
    return PVX_SYSTEM_ERROR;
  }
  if (family == 0) return PVX_INF_INVALID;
  identity->Family = family;

  r = read(W("DRIVERVER"));
  if (r == ValueResult::NoMemory) return PVX_SYSTEM_ERROR;
  if (r == ValueResult::Found) {
    const WCHAR* comma = FindChar(text.c_str(), static_cast<WCHAR>(','));
    if (comma) {
      size_t dateChars = static_cast<size_t>(comma - text.c_str());
      if (dateChars > kIdentityTextChars - 1) dateChars = kIdentityTextChars - 1;
      CopyTextN(identity->DriverDate, kIdentityTextChars, text.c_str(), dateChars);
      CopyText(identity->DriverVersion, kIdentityTextChars, comma + 1);
    }
  }
  return PVX_OK;
}

}  // namespace kit
