// R_DeleteACAD_TAM_HDI and R_IsWindowsXP: removing the HDI plotter driver that an earlier
// installation left for AutoCAD, and the Windows XP test.
#include "common/export_guard.h"
#include "common/text.h"
#include "include/selvin.h"
#include "selvin/frame/ansi_names.h"
#include "selvin/frame/conventions.h"
#include "selvin/frame/probes.h"

namespace selvin {
namespace {

constexpr char kHdiFile[] = "ryngdi7.hdi";
constexpr char kHdiFolder[] = "\\_RYN_";  // at the root of the Windows directory's drive
constexpr char kHdiReadme[] = "README.TXT";

// folder + "\\" + name into `path`; false when it would not fit.
bool JoinPath(char (&path)[kPathBufferBytes], const char* folder, const char* name) {
  kit::CopyText(path, sizeof(path), folder);
  if (!EndsWithBackslash(path))
    if (!kit::AppendText(path, sizeof(path), "\\")) return false;
  return kit::AppendText(path, sizeof(path), name);
}

DWORD DeleteHdiDriver() {
  char windows[kPathBufferBytes];
  UINT length = GetWindowsDirectoryA(windows, sizeof(windows));
  if (length == 0 || length >= sizeof(windows)) return kFlagFalse;
  char path[kPathBufferBytes];
  if (!JoinPath(path, windows, kHdiFile)) return kFlagFalse;  // more than 259 characters
  if (BOOL deleted = DeleteFileA(path)) return static_cast<DWORD>(deleted);
  DWORD error = GetLastError();
  if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) return kFlagFalse;

  // The driver's own folder at the root of the same drive: the part before the first backslash
  // names the drive. A directory that starts with a backslash names none.
  const char* backslash = FirstBackslash(path);
  if (!backslash || backslash == path) return kFlagFalse;
  char folder[kPathBufferBytes];
  kit::CopyTextN(folder, sizeof(folder), path, static_cast<size_t>(backslash - path));
  kit::AppendText(folder, sizeof(folder), kHdiFolder);
  char hdi[kPathBufferBytes], readme[kPathBufferBytes];
  if (!JoinPath(hdi, folder, kHdiFile) || !JoinPath(readme, folder, kHdiReadme)) return kFlagFalse;
  BOOL deleted = DeleteFileA(hdi);
  DeleteFileA(readme);
  RemoveDirectoryA(folder);  // succeeds only when nothing else is left in it
  return static_cast<DWORD>(deleted);
}

}  // namespace
}  // namespace selvin

extern "C" DWORD WINAPI R_DeleteACAD_TAM_HDI(void) {
  return kit::Guarded<DWORD>(selvin::kFlagFalse, [&]() -> DWORD { return selvin::DeleteHdiDriver(); });
}

extern "C" DWORD WINAPI R_IsWindowsXP(void) {
  return kit::Guarded<DWORD>(selvin::kFlagFalse, [&]() -> DWORD {
    return selvin::Flag(selvin::ClassifyRelease() == selvin::kReleaseXp);
  });
}
