// Ending and starting programs by the base name of their executable file (compared without
// regard to case).
#include "include/selvin.h"

#include "common/export_guard.h"
#include "common/handles.h"
#include "common/process_scan.h"
#include "common/text.h"

namespace {

enum class Scan { kFailed, kDone };

// Calls `act(process)` for each process that runs `name`, until it returns false. Processes that
// cannot be opened or whose modules cannot be read never match.
template <class Act>
Scan ScanProcesses(const char* name, Act act) {
  kit::HeapBlock ids;
  size_t count = 0;
  if (!kit::ListProcesses(ids, &count)) return Scan::kFailed;
  for (size_t i = 0; i < count; ++i) {
    kit::ScopedKernelHandle process(OpenProcess(kit::kProcessScanAccess, FALSE, ids.as<DWORD>()[i]));
    if (!process) continue;
    if (kit::RunsProgram(process.get(), name) && !act(ids.as<DWORD>()[i], process.get())) break;
  }
  return Scan::kDone;
}

}  // namespace

extern "C" int WINAPI R_StopProcess(LPCSTR processName) {
  return kit::Guarded<int>(0, [&]() -> int {
    if (!processName) return 0;
    DWORD self = GetCurrentProcessId();
    Scan scan = ScanProcesses(processName, [&](DWORD id, HANDLE process) {
      if (id != self) TerminateProcess(process, 0);  // the caller is never ended
      return true;
    });
    return scan == Scan::kDone ? 1 : 0;
  });
}

extern "C" int WINAPI R_StartProcess(LPCSTR processName, LPCSTR folder) {
  return kit::Guarded<int>(0, [&]() -> int {
    if (!processName || !folder) return 0;
    bool running = false;
    if (ScanProcesses(processName, [&](DWORD, HANDLE) {
          running = true;
          return false;
        }) == Scan::kFailed)
      return 0;
    if (running) return 1;

    size_t chars = kit::TextLength(folder) + kit::TextLength(processName) + 1;
    kit::HeapBlock path(chars);
    if (!path.valid()) return 0;
    kit::CopyText(path.as<char>(), chars, folder);
    kit::AppendText(path.as<char>(), chars, processName);
    char emptyLine[1] = {0};
    STARTUPINFOA startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info{};
    if (CreateProcessA(path.as<char>(), emptyLine, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
      kit::ScopedKernelHandle process(info.hProcess), thread(info.hThread);
      WaitForInputIdle(process.get(), INFINITE);
    }
    return 1;
  });
}
