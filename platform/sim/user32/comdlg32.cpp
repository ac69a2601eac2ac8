// comdlg32 calls of the simulated machine: the save-file dialog, answered by the test's script
// (dialogs_store), and its extended error.
#include <cstring>
#include <string>

#include "platform/win32.h"
#include "dialogs_store.h"

using namespace sim;

namespace {

Dialogs& dialogs() { return m().dialogs(); }

// Keeps the error for CommDlgExtendedError; the thread's last error is not set here.
BOOL failWith(DWORD error) {
  dialogs().extendedError = error;
  return FALSE;
}

// The filter is a run of NUL-terminated strings closed by an empty one: "Text\0*.txt\0\0" gives
// two entries.
std::vector<u16> filterEntries(LPCSTR filter) {
  std::vector<u16> out;
  if (!filter) return out;
  for (const char* p = filter; *p; p += std::char_traits<char>::length(p) + 1) out.push_back(fromAnsi(p));
  return out;
}

}  // namespace

BOOL WINAPI GetSaveFileNameA(LPOPENFILENAMEA info) {
  if (faulted("GetSaveFileNameA")) return failWith(m().lastError);
  if (!info || info->lStructSize != sizeof(OPENFILENAMEA)) return failWith(CDERR_STRUCTSIZE);
  if (!info->lpstrFile || info->nMaxFile == 0) return failWith(CDERR_INITIALIZATION);
  SaveDialogShown shown;
  shown.owner = reinterpret_cast<uintptr_t>(info->hwndOwner);
  shown.filter = filterEntries(info->lpstrFilter);
  // strnlen keeps the read inside nMaxFile when the caller's buffer holds no terminator.
  shown.initialFile = fromAnsi(std::string(info->lpstrFile, strnlen(info->lpstrFile, info->nMaxFile)));
  shown.maxFile = info->nMaxFile;
  shown.flags = info->Flags;
  shown.hasTitle = info->lpstrTitle != nullptr;
  shown.hasInitialDir = info->lpstrInitialDir != nullptr;
  shown.hasDefaultExtension = info->lpstrDefExt != nullptr;
  // Recorded before an answer is looked for, so a dialog that then fails or is cancelled still
  // appears in saveShown.
  dialogs().saveShown.push_back(shown);

  if (dialogs().saveAnswers.empty()) return failWith(CDERR_DIALOGFAILURE);  // nobody to answer it
  DialogAnswer answer = dialogs().saveAnswers.front();
  dialogs().saveAnswers.pop_front();
  // An extended error of 0 is how a caller tells a cancelled dialog from a failed one.
  if (answer.kind == DialogAnswer::Cancel) return failWith(0);
  if (answer.kind == DialogAnswer::Fail) return failWith(answer.error);
  std::string file = toAnsi(answer.name);
  if (file.size() + 1 > info->nMaxFile) {
    // The first two bytes of the buffer say how many characters it needs.
    if (info->nMaxFile >= 2) {
      // The count includes the NUL: C:\out\a.txt has 12 characters and reports 13.
      WORD need = static_cast<WORD>(file.size() + 1);
      std::memcpy(info->lpstrFile, &need, sizeof(need));
    }
    return failWith(FNERR_BUFFERTOOSMALL);
  }
  std::memcpy(info->lpstrFile, file.c_str(), file.size() + 1);
  size_t slash = file.find_last_of('\\');
  size_t name = slash == std::string::npos ? 0 : slash + 1;
  // For C:\out\a.txt the name starts at 7 and the extension at 9. In C:\v1.0\log the last dot (5)
  // lies before the name (8), so there is no extension and the offset is 11, that of the NUL.
  size_t dot = file.find_last_of('.');
  info->nFileOffset = static_cast<WORD>(name);
  info->nFileExtension = static_cast<WORD>(dot == std::string::npos || dot < name ? file.size() : dot + 1);
  dialogs().extendedError = 0;
  return TRUE;
}

DWORD WINAPI CommDlgExtendedError(void) {
  if (faulted("CommDlgExtendedError")) return CDERR_DIALOGFAILURE;
  return dialogs().extendedError;
}
