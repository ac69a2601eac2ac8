// Driver queries for the installer's scripts: where a package file lies, the language-resource
// files of an install section, an installed driver's former names and version, whether another
// driver still uses a configuration file, and whether the user may install drivers.
#include <cstring>
#include <string>

#include "common/export_guard.h"
#include "common/inf_reader.h"
#include "include/selvin.h"
#include "selvin/drivers/installed_drivers.h"
#include "selvin/drivers/source_folder.h"
#include "selvin/frame/conventions.h"
#include "selvin/frame/probes.h"

namespace {

constexpr char kSectionX86[] = "SourceDisksFiles";
constexpr char kSectionX64[] = "SourceDisksFiles.amd64";

// The second non-empty comma-separated field of a source-disk line: the file's subfolder.
std::string SubfolderOf(const char* value) {
  std::string field;
  int seen = 0;
  for (const char* p = value;; ++p) {
    if (*p == ',' || *p == 0) {
      if (!field.empty() && ++seen == 2) return field;
      field.clear();
      if (*p == 0) return std::string();
    } else {
      field.push_back(*p);
    }
  }
}

// The source folder of `file` read from `section`: the package folder moved by the file's
// subfolder, each ".." part climbing one level.
DWORD SourceFolder(LPSTR out, LPCSTR file, LPCSTR packageFolder, const char* section) {
  if (!out) return ERROR_INVALID_PARAMETER;
  out[0] = 0;
  if (!file) return ERROR_INVALID_PARAMETER;
  char path[selvin::kPathBufferBytes];
  if (DWORD e = selvin::InfPathOf(packageFolder, path)) return e;
  // Only a plain file name can be a key of the source-disk sections.
  if (!kit::IsPlainFileName(file, kit::TextLength(file))) return selvin::kErrorInvalidData;
  kit::ScopedInf inf(SetupOpenInfFileA(path, nullptr, INF_STYLE_WIN4, nullptr));
  if (!inf) return selvin::LastErrorOf();
  std::string result = packageFolder;
  kit::HeapText<CHAR> value;
  switch (kit::GetSectionValue(inf.get(), section, file, value)) {
    case kit::ValueResult::NoMemory:
      return selvin::kErrorNoMemory;
    case kit::ValueResult::Absent:
      break;  // a file that is not listed lies in the package folder
    case kit::ValueResult::Unreadable:
      return selvin::kErrorInvalidData;  // a listed file's subfolder is unknown: no folder is a guess
    case kit::ValueResult::Found: {
      std::string sub = SubfolderOf(value.c_str());
      if (sub.empty()) break;
      std::string moved;
      if (!selvin::MoveFolder(result, sub, moved)) return selvin::kErrorInvalidData;
      result = moved;
      break;
    }
  }
  if (!selvin::CopyOut(out, selvin::kPathBufferBytes, result.c_str())) return selvin::kErrorBufferTooSmall;
  return selvin::kErrorNone;
}

// True when `text` holds `item` as one whole line-feed-terminated entry.
bool ListHolds(const char* text, const char* item) {
  size_t n = kit::TextLength(item);
  bool found = false;
  selvin::ForEachListItem(text, static_cast<size_t>(-1), [&](const char* entry, size_t length) {
    found = length == n && std::memcmp(entry, item, n) == 0;
    return !found;
  });
  return found;
}

}  // namespace

extern "C" DWORD WINAPI R_GetFileSrcDir(LPSTR buffer, LPCSTR file, LPCSTR packageFolder) {
  return kit::Guarded<DWORD>(selvin::kErrorNoMemory, [&]() -> DWORD {
    return SourceFolder(buffer, file, packageFolder, selvin::Is32BitSystem() ? kSectionX86 : kSectionX64);
  });
}

extern "C" DWORD WINAPI R_GetFileSrcDir64(LPSTR buffer, LPCSTR file, LPCSTR packageFolder) {
  return kit::Guarded<DWORD>(selvin::kErrorNoMemory, [&]() -> DWORD {
    return SourceFolder(buffer, file, packageFolder, kSectionX64);
  });
}

extern "C" DWORD WINAPI R_GetFileSrcDir86(LPSTR buffer, LPCSTR file, LPCSTR packageFolder) {
  return kit::Guarded<DWORD>(selvin::kErrorNoMemory, [&]() -> DWORD {
    return SourceFolder(buffer, file, packageFolder, kSectionX86);
  });
}

extern "C" DWORD WINAPI R_GetUnilgFiles(HINF openInf, LPCSTR installSection, LPSTR buffer, DWORD* size,
                                        LPCSTR packageFolder) {
  return kit::Guarded<DWORD>(selvin::kFlagFalse, [&]() -> DWORD {
    if (!installSection || !size) return selvin::kFlagFalse;
    kit::ScopedInf opened;
    HINF inf = openInf;
    if (!kit::IsOpenInf(inf)) {
      char path[selvin::kPathBufferBytes];
      if (selvin::InfPathOf(packageFolder, path) != selvin::kErrorNone) return selvin::kFlagFalse;
      opened.reset(SetupOpenInfFileA(path, nullptr, INF_STYLE_WIN4, nullptr));
      if (!opened) return selvin::LastErrorOf();
      inf = opened.get();
    }
    if (!buffer || *size == 0) return selvin::kFlagFalse;
    buffer[0] = 0;
    kit::HeapText<CHAR> value;
    switch (kit::GetSectionValue(inf, installSection, "CopyFiles", value)) {
      case kit::ValueResult::Found:
        break;
      case kit::ValueResult::NoMemory:
      case kit::ValueResult::Unreadable:
        return selvin::kFlagFalse;  // the copy lists are unknown, not empty
      case kit::ValueResult::Absent:
        return selvin::kFlagTrue;  // nothing to list
    }
    // With no language-resource section the empty list is a complete answer. A line or a section
    // that cannot be read leaves the list incomplete, whichever line comes after it.
    bool lastRead = true;
    bool stopped = false;
    bool incomplete = false;
    kit::ForEachCopyEntry(value.c_str(), [&](const char* entry, size_t n) {
      std::string name(entry, n);
      if (name.find('@') != std::string::npos || name.find("_UNILG") == std::string::npos) return true;
      INFCONTEXT context{};
      if (!SetupFindFirstLineA(inf, name.c_str(), nullptr, &context)) {
        incomplete = incomplete || GetLastError() != ERROR_LINE_NOT_FOUND;
        lastRead = false;
        return true;
      }
      do {
        kit::HeapText<CHAR> line;
        lastRead = kit::ReadLineText(context, line) == kit::ReadResult::Ok;
        if (!lastRead) {
          incomplete = true;
          continue;
        }
        size_t length = line.length();
        if (!kit::IsPlainFileName(line.c_str(), length)) {
          stopped = true;
          return false;
        }
        if (ListHolds(buffer, line.c_str())) continue;
        size_t have = kit::TextLength(buffer);
        if (*size < have + length + 3) {
          stopped = true;
          return false;
        }
        kit::CopyTextN(buffer + have, *size - have, line.c_str(), length);
        buffer[have + length] = selvin::kListSeparator;
        buffer[have + length + 1] = 0;
      } while (SetupFindNextLine(&context, &context));
      // The walk ends at the section's end, or early when the next line cannot be had.
      incomplete = incomplete || GetLastError() != ERROR_LINE_NOT_FOUND;
      return true;
    });
    return selvin::Flag(lastRead && !stopped && !incomplete);
  });
}

extern "C" DWORD WINAPI R_GetDrvOSVersion(LPCSTR environment, LPCSTR driver, int* version) {
  return kit::Guarded<DWORD>(selvin::kFlagFalse, [&]() -> DWORD {
    selvin::ResetOut(version);
    DWORD found = 0;
    if (!version || !selvin::FindDriverVersion(environment, driver, found)) return selvin::kFlagFalse;
    *version = static_cast<int>(found);
    return selvin::kFlagTrue;
  });
}

extern "C" DWORD WINAPI R_GetDrvPreviousNames(LPCSTR environment, LPCSTR driver, LPSTR buffer, DWORD size) {
  return kit::Guarded<DWORD>(selvin::kFlagFalse, [&]() -> DWORD {
    // The answer ends in two NULs within the caller's bytes, so two is the least room.
    if (!buffer || size < 2 || !environment) return selvin::kFlagFalse;
    buffer[0] = 0;
    DWORD version = 0;
    if (!selvin::FindDriverVersion(environment, driver, version)) return selvin::kFlagFalse;
    char key[selvin::kPathBufferBytes] = "SYSTEM\\CurrentControlSet\\Control\\Print\\Environments\\";
    char number[16];
    kit::FormatDecimal(number, sizeof(number), version);
    if (!kit::AppendText(key, sizeof(key), environment) || !kit::AppendText(key, sizeof(key), "\\Drivers\\Version-") ||
        !kit::AppendText(key, sizeof(key), number) || !kit::AppendText(key, sizeof(key), "\\") ||
        !kit::AppendText(key, sizeof(key), driver))
      return selvin::kFlagFalse;
    kit::ScopedKey opened;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key, 0, KEY_READ, opened.put()) != ERROR_SUCCESS) return selvin::kFlagFalse;
    DWORD bytes = size;
    DWORD type = 0;
    LSTATUS status = RegQueryValueExA(opened.get(), "Previous Names", nullptr, &type, reinterpret_cast<LPBYTE>(buffer),
                                      &bytes);
    if (status != ERROR_SUCCESS || bytes == 0 || bytes > size) {
      buffer[0] = 0;
      return selvin::kFlagFalse;
    }
    // Whatever the stored type, the text ends in two NULs; a value without them gets them when
    // the caller's bytes have room, else the answer is 0.
    DWORD end = bytes;
    while (end < 2 || buffer[end - 1] != 0 || buffer[end - 2] != 0) {
      if (end == size) {
        buffer[0] = 0;
        return selvin::kFlagFalse;
      }
      buffer[end++] = 0;
    }
    return selvin::Flag(buffer[0] != 0);
  });
}

extern "C" DWORD WINAPI R_CheckPrinterDriverFileStillInUse(DWORD version, LPCSTR file, LPCSTR kind, LPCSTR exclude) {
  return kit::Guarded<DWORD>(selvin::kFlagFalse, [&]() -> DWORD {
    if (!file || !kind || !kit::TextEqualNoCase<char>(kind, "CONFIG")) return selvin::kFlagFalse;
    kit::HeapBlock block;
    DWORD count = 0;
    if (selvin::EnumerateDrivers(nullptr, 2, block, count) != selvin::kErrorNone) return selvin::kFlagFalse;
    const DRIVER_INFO_2A* records = block.as<DRIVER_INFO_2A>();
    size_t n = kit::TextLength(file);
    for (DWORD i = 0; i < count; ++i) {
      const DRIVER_INFO_2A& d = records[i];
      if (!d.pName || (exclude && kit::TextEqual<char>(d.pName, exclude)) || d.cVersion != version || !d.pConfigFile)
        continue;
      size_t have = kit::TextLength(d.pConfigFile);
      if (have >= n && kit::TextEqualNoCase<char>(d.pConfigFile + have - n, file)) return selvin::kFlagTrue;
    }
    return selvin::kFlagFalse;
  });
}

extern "C" DWORD WINAPI R_CheckUserRight(unsigned char* answer) {
  return kit::Guarded<DWORD>(selvin::kErrorNoMemory, [&]() -> DWORD {
    if (!answer) return ERROR_INVALID_PARAMETER;
    *answer = 0;
    kit::ScopedKernelHandle token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.put())) return selvin::LastErrorOf();
    DWORD needed = 0;
    if (!GetTokenInformation(token.get(), TokenGroups, nullptr, 0, &needed) &&
        GetLastError() != selvin::kErrorBufferTooSmall)
      return selvin::LastErrorOf();
    HGLOBAL block = GlobalAlloc(GMEM_ZEROINIT, needed ? needed : sizeof(TOKEN_GROUPS));
    if (!block) return selvin::LastErrorOf(selvin::kErrorNoMemory);
    struct Release {
      HGLOBAL b;
      ~Release() { GlobalFree(b); }
    } release{block};
    if (!GetTokenInformation(token.get(), TokenGroups, block, needed, &needed)) return selvin::LastErrorOf();

    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    kit::ScopedSid admins, powerUsers;
    if (!AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0,
                                  admins.put()))
      return selvin::LastErrorOf();
    if (!AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_POWER_USERS, 0, 0, 0, 0, 0, 0,
                                  powerUsers.put()))
      return selvin::LastErrorOf();
    bool powerUsersCount = !selvin::IsXpByGetVersion();
    const TOKEN_GROUPS* groups = static_cast<const TOKEN_GROUPS*>(block);
    for (DWORD i = 0; i < groups->GroupCount; ++i) {
      const SID_AND_ATTRIBUTES& g = groups->Groups[i];
      // A group a filtered (non-elevated) token keeps only to deny access grants nothing.
      if (g.Attributes & SE_GROUP_USE_FOR_DENY_ONLY) continue;
      if (EqualSid(g.Sid, admins.get()) || (powerUsersCount && EqualSid(g.Sid, powerUsers.get()))) {
        *answer = 1;
        break;
      }
    }
    return selvin::kErrorNone;
  });
}
