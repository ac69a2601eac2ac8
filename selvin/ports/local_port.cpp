// R_AddLocalPort: a port of the local port monitor, added without showing anything to the user.
//
// From level 4 on the monitor's "AddPort" command goes through the spooler's transceive call.
// Below, the monitor's own add-port dialog is driven: a worker thread calls AddPortA, which
// shows the dialog modally on that thread; this thread finds the dialog by its caption, hides
// it, types the port name into its edit field and presses OK. Only a dialog that belongs to the
// worker thread is touched, so no port name is ever typed into another program's window.
#include "common/export_guard.h"
#include "common/handles.h"
#include "common/text.h"
#include "include/selvin.h"
#include "selvin/frame/conventions.h"
#include "selvin/ports/dialog_template.h"

namespace selvin {
namespace {

constexpr int kTransceiveLevel = 4;
constexpr DWORD kErrorAlreadyExists = 183;  // ERROR_ALREADY_EXISTS: the monitor has the port
constexpr char kLocalMonitorTarget[] = ",XcvMonitor Local Port";
constexpr DWORD kXcvOutputBytes = 100;

using XcvDataWProc = BOOL(WINAPI*)(HANDLE, PCWSTR, PBYTE, DWORD, PBYTE, DWORD, PDWORD, PDWORD);

bool AddByTransceive(const char* port) {
  size_t length = kit::TextLength(port);
  kit::HeapBlock wide(2 * length + 2);
  if (!wide.valid()) return false;
  kit::ScopedModule spooler(LoadLibraryA("winspool.drv"));
  if (!spooler.valid()) return false;
  auto xcvData = reinterpret_cast<XcvDataWProc>(reinterpret_cast<void*>(GetProcAddress(spooler.get(), "XcvDataW")));
  if (!xcvData) return false;
  int chars = MultiByteToWideChar(CP_ACP, 0, port, -1, wide.as<WCHAR>(), static_cast<int>(length + 1));
  if (chars <= 0) return false;
  PRINTER_DEFAULTSA defaults{nullptr, nullptr, SERVER_ACCESS_ADMINISTER};
  HANDLE opened = nullptr;
  if (!OpenPrinterA(const_cast<LPSTR>(kLocalMonitorTarget), &opened, &defaults)) return false;
  kit::ScopedPrinter xcv(opened);
  BYTE output[kXcvOutputBytes] = {};
  DWORD outputNeeded = 0, status = 0;
  BOOL sent = xcvData(xcv.get(), W("AddPort"), wide.as(), static_cast<DWORD>(chars) * 2, output, sizeof(output),
                      &outputNeeded, &status);
  // The monitor's status says whether the port exists now: access denied and the like do not.
  return sent && (status == ERROR_SUCCESS || status == kErrorAlreadyExists);
}

// ---- the dialog way ----

constexpr char kDialogClass[] = "#32770";  // the standard dialog class
constexpr char kEditClass[] = "Edit";
constexpr WORD kAddPortDialog = 200;
constexpr DWORD kFirstLookMs = 100;
constexpr DWORD kPollMs = 100;
constexpr DWORD kDialogAppearsWithinMs = 30000;
constexpr int kEditAttempts = 1000;
constexpr DWORD kEditAttemptMs = 1000;
constexpr DWORD kWorkerAnswersWithinMs = 100000;
constexpr DWORD kWorkerEndsAfterCancelMs = 30000;
constexpr DWORD kWorkerAdded = 1;

struct DialogTexts {
  const char* module;  // in the system directory
  UINT monitorName;    // string id of the monitor's display name
};
DialogTexts TextsOfLevel(int level) {
  if (level == 3) return {"\\localmon.dll", 300};
  return {"\\spoolss.dll", 500};
}

// The worker: its own copy of the monitor's display name, which it releases.
DWORD WINAPI AddPortWorker(LPVOID parameter) {
  char* monitor = static_cast<char*>(parameter);
  BOOL added = AddPortA(nullptr, nullptr, monitor);
  HeapFree(GetProcessHeap(), 0, monitor);
  return added ? kWorkerAdded : 0;
}

// The dialog with this caption (any caption when null) that the worker thread shows; another
// program's window of the same class and caption is passed over.
HWND WorkerDialog(const char* caption, DWORD workerThread) {
  HWND window = nullptr;
  while ((window = FindWindowExA(nullptr, window, kDialogClass, caption)) != nullptr) {
    DWORD process = 0;
    if (GetWindowThreadProcessId(window, &process) == workerThread) return window;
  }
  return nullptr;
}

HWND EditField(HWND dialog) {
  for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    char className[20] = {};
    if (GetClassNameA(child, className, sizeof(className)) > 0 && kit::TextEqual(className, kEditClass)) return child;
  }
  return nullptr;
}

bool WorkerAdded(HANDLE worker) {
  DWORD code = 0;
  return GetExitCodeThread(worker, &code) && code == kWorkerAdded;
}

// Waits up to 30 seconds for the worker's dialog; null when it does not come or the worker ends.
HWND AwaitDialog(HANDLE worker, DWORD workerThread, const char* caption) {
  Sleep(kFirstLookMs);
  DWORD start = GetTickCount();
  for (;;) {
    if (HWND dialog = WorkerDialog(caption, workerThread)) return dialog;
    if (WaitForSingleObject(worker, kPollMs) != WAIT_TIMEOUT) return nullptr;  // ended, or cannot be watched
    if (GetTickCount() - start >= kDialogAppearsWithinMs) return nullptr;
  }
}

// Fills and confirms the dialog; returns the worker's answer, or cancels a dialog left open.
bool FillDialog(HANDLE worker, HWND dialog, const char* port) {
  ShowWindow(dialog, SW_HIDE);
  for (int attempt = 0; attempt < kEditAttempts; ++attempt) {
    if (HWND edit = EditField(dialog)) {
      SendMessageA(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(port));
      PostMessageA(dialog, WM_COMMAND, IDOK, 0);
      if (WaitForSingleObject(worker, kWorkerAnswersWithinMs) == WAIT_OBJECT_0) return WorkerAdded(worker);
      break;  // the monitor did not take the name: the dialog is still open
    }
    if (WaitForSingleObject(worker, kEditAttemptMs) != WAIT_TIMEOUT) return WorkerAdded(worker);
  }
  PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
  // The worker's own answer counts when it ended meanwhile (the wait above may have failed).
  return WaitForSingleObject(worker, kWorkerEndsAfterCancelMs) == WAIT_OBJECT_0 && WorkerAdded(worker);
}

bool AddByDialog(const char* port, int level) {
  DialogTexts texts = TextsOfLevel(level);
  char path[kPathBufferBytes] = {};
  UINT length = GetSystemDirectoryA(path, kPathBufferBytes - 1);
  if (length == 0 || length >= kPathBufferBytes - 1) return false;
  if (!kit::AppendText(path, sizeof(path), texts.module)) return false;
  kit::ScopedModule module(LoadLibraryA(path));
  if (!module.valid() || !GetModuleHandleA(path)) return false;
  char monitor[kPathBufferBytes - 1] = {};
  if (LoadStringA(module.get(), texts.monitorName, monitor, sizeof(monitor)) <= 0) return false;
  HRSRC resource = FindResourceExA(module.get(), RT_DIALOG, MAKEINTRESOURCEA(kAddPortDialog), 0);
  if (!resource) return false;
  HGLOBAL loaded = LoadResource(module.get(), resource);
  const void* bytes = loaded ? LockResource(loaded) : nullptr;
  DWORD size = bytes ? SizeofResource(module.get(), resource) : 0;
  char caption[kCaptionBytes];
  if (!size || !DialogCaption(bytes, size, caption)) return false;

  size_t monitorBytes = kit::TextLength(monitor) + 1;
  char* copy = static_cast<char*>(HeapAlloc(GetProcessHeap(), 0, monitorBytes));
  if (!copy) return false;
  kit::CopyText(copy, monitorBytes, monitor);
  DWORD workerThread = 0;
  HANDLE started = CreateThread(nullptr, 0, AddPortWorker, copy, 0, &workerThread);
  if (!started) {
    HeapFree(GetProcessHeap(), 0, copy);
    return false;
  }
  kit::ScopedKernelHandle worker(started);
  HWND dialog = AwaitDialog(worker.get(), workerThread, caption);
  if (dialog) return FillDialog(worker.get(), dialog, port);
  // The dialog did not come, or not with the caption looked for: a dialog of the worker that is
  // open all the same is cancelled, so that the worker ends before the module goes.
  if (HWND stray = WorkerDialog(nullptr, workerThread)) {
    PostMessageA(stray, WM_COMMAND, IDCANCEL, 0);
    WaitForSingleObject(worker.get(), kWorkerEndsAfterCancelMs);
  }
  return false;
}

}  // namespace
}  // namespace selvin

extern "C" DWORD WINAPI R_AddLocalPort(LPCSTR port, int level) {
  return kit::Guarded<DWORD>(selvin::kFlagFalse, [&]() -> DWORD {
    if (kit::IsEmpty(port)) return selvin::kFlagFalse;
    bool added = level >= selvin::kTransceiveLevel ? selvin::AddByTransceive(port) : selvin::AddByDialog(port, level);
    return selvin::Flag(added);
  });
}
