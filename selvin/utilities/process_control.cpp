// Ending and starting programs by the base name of their executable file (compared without
// regard to case).
#include "include/selvin.h"

#include "common/export_guard.h"
#include "common/handles.h"
#include "common/text.h"

namespace {

constexpr DWORD kScanAccess = PROCESS_QUERY_INFORMATION | PROCESS_VM_READ | PROCESS_TERMINATE;  // 0x0411
constexpr size_t kFirstListEntries = 1024;
constexpr size_t kMostListEntries = size_t(1) << 22;
constexpr DWORD kBaseNameChars = 260;

// Reads the running processes' identifiers into `ids` (a heap block), growing it until the
// system lists fewer than it has room for. False when the list cannot be read or no memory.
bool ListProcesses(kit::HeapBlock& ids, size_t* count) {
  for (size_t entries = kFirstListEntries;; entries *= 2) {
    ids = kit::HeapBlock(entries * sizeof(DWORD));
    if (!ids.valid()) return false;
    DWORD bytes = static_cast<DWORD>(entries * sizeof(DWORD)), returned = 0;
    if (!EnumProcesses(ids.as<DWORD>(), bytes, &returned)) return false;
    if (returned < bytes || entries >= kMostListEntries) {
      *count = returned / sizeof(DWORD);
      return true;
    }
  }
}

bool RunsProgram(HANDLE process, const char* name) {
  HMODULE module = nullptr;
  DWORD needed = 0;
  if (!EnumProcessModules(process, &module, sizeof(module), &needed)) return false;
  char base[kBaseNameChars] = {};
  if (!GetModuleBaseNameA(process, module, base, kBaseNameChars)) return false;
  return kit::TextEqualNoCase(base, name);
}

enum class Scan { kFailed, kDone };

// Calls `act(process)` for each process that runs `name`, until it returns false. Processes that
// cannot be opened or whose modules cannot be read never match.
template <class Act>
Scan ScanProcesses(const char* name, Act act) {
  kit::HeapBlock ids;
  size_t count = 0;
  if (!ListProcesses(ids, &count)) return Scan::kFailed;
  for (size_t i = 0; i < count; ++i) {
    kit::ScopedKernelHandle process(OpenProcess(kScanAccess, FALSE, ids.as<DWORD>()[i]));
    if (!process) continue;
    if (RunsProgram(process.get(), name) && !act(ids.as<DWORD>()[i], process.get())) break;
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
