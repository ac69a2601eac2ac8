// R_GetCopyFiles: the files an install section copies, as a line-feed list for the wizard host.
#include "common/export_guard.h"
#include "common/inf_reader.h"
#include "include/selvin.h"
#include "selvin/frame/conventions.h"

namespace {

// Appends one gathered name unless the text already holds it (anywhere, as a substring). False
// when the name is not a plain file name or the caller's room is too small: the list then stops.
bool AppendName(LPSTR buffer, DWORD size, const char* name, size_t n) {
  if (n == 0) return true;  // contained in any text
  if (!kit::IsPlainFileName(name, n)) return false;
  size_t have = kit::TextLength(buffer);
  if (size < have + n + 3) return false;
  char candidate[kit::kInfLineChars];
  if (!kit::CopyTextN(candidate, sizeof(candidate), name, n)) return false;
  if (kit::FindText<char>(buffer, candidate)) return true;
  kit::CopyTextN(buffer + have, size - have, name, n);
  buffer[have + n] = selvin::kListSeparator;
  buffer[have + n + 1] = 0;
  return true;
}

}  // namespace

extern "C" DWORD WINAPI R_GetCopyFiles(HINF openInf, LPCSTR installSection, LPSTR buffer, DWORD* size,
                                       LPCSTR packageFolder) {
  return kit::Guarded<DWORD>(selvin::kFlagFalse, [&]() -> DWORD {
    if (!buffer || !size || *size == 0 || !installSection) return selvin::kFlagFalse;
    buffer[0] = 0;
    kit::ScopedInf opened;
    HINF inf = openInf;
    if (!kit::IsOpenInf(inf)) {
      char path[selvin::kPathBufferBytes];
      DWORD e = selvin::InfPathOf(packageFolder, path);
      if (e == selvin::kErrorPathNotFound) return e;  // no INF, as when it cannot be opened
      if (e != selvin::kErrorNone) return selvin::kFlagFalse;
      opened.reset(SetupOpenInfFileA(path, nullptr, INF_STYLE_WIN4, nullptr));
      if (!opened) return selvin::LastErrorOf();
      inf = opened.get();
    }
    kit::HeapText<CHAR> value;
    if (kit::GetSectionValue(inf, installSection, "CopyFiles", value) != kit::ValueResult::Found)
      return selvin::kFlagFalse;

    // The result is how reading the last line of the last file-list section went. A list that
    // misses a name because a line or a section could not be read is never reported as whole,
    // whichever line failed.
    bool lastRead = false;
    bool stopped = false;
    bool incomplete = false;
    kit::ForEachCopyEntry(value.c_str(), [&](const char* entry, size_t n) {
      char name[kit::kInfLineChars];
      if (!kit::CopyTextN(name, sizeof(name), entry, n)) return true;
      if (kit::FindChar(name, '@')) {
        const char* file = name[0] == '@' ? name + 1 : name;
        stopped = !AppendName(buffer, *size, file, kit::TextLength(file));
        return !stopped;
      }
      INFCONTEXT context{};
      if (!SetupFindFirstLineA(inf, name, nullptr, &context)) {
        // A section the INF does not have is passed over; one that cannot be searched is not.
        incomplete = incomplete || GetLastError() != ERROR_LINE_NOT_FOUND;
        return true;
      }
      do {
        char line[kit::kInfLineChars];
        lastRead = SetupGetLineTextA(&context, nullptr, nullptr, nullptr, line, sizeof(line), nullptr) != FALSE;
        if (!lastRead) {
          incomplete = true;
          continue;
        }
        if (!AppendName(buffer, *size, line, kit::TextLength(line))) {
          stopped = true;
          return false;
        }
      } while (SetupFindNextLine(&context, &context));
      // The walk ends at the section's end, or early when the next line cannot be had.
      incomplete = incomplete || GetLastError() != ERROR_LINE_NOT_FOUND;
      return true;
    });
    return selvin::Flag(lastRead && !stopped && !incomplete);
  });
}
