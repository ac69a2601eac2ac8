// Programs and processes of the simulated machine. A program is an entry point registered under
// its image; CreateProcess runs it in-process with its own command line and current directory,
// to its end, and the process and thread handles it gives out are signalled from the start.
#include <algorithm>
#include <utility>

#include "platform/win32.h"
#include "../core/machine.h"
#include "threads_store.h"

using namespace sim;

namespace {

u16 fileNameOf(const u16& path) { return fileNameOfPath(path); }

// The registered program for an image (full path or file name), with its registered name.
const Machine::ProgramMain* programFor(const u16& image, u16* name) {
  auto& programs = m().programs;
  u16 full = m().fullPath(image);
  auto it = programs.find(full);
  if (it == programs.end()) it = programs.find(fileNameOf(image));
  if (it == programs.end()) return nullptr;
  if (name) *name = full.empty() ? image : full;
  return &it->second;
}

Machine::ProcessRecord* recordOf(HANDLE h, HandleKind kind) {
  auto* object = m().handles.get<ProcessObject>(reinterpret_cast<uintptr_t>(h), kind);
  if (!object) return nullptr;
  for (auto& p : m().processes)
    if (p.id == object->id) return &p;
  return nullptr;
}

// The program a command line starts: its first word, or the quoted text at its start.
u16 firstWord(const u16& line) {
  size_t i = line.find_first_not_of(u" \t");
  if (i == u16::npos) return u16();
  if (line[i] == u'"') {
    size_t end = line.find(u'"', i + 1);
    return line.substr(i + 1, end == u16::npos ? u16::npos : end - i - 1);
  }
  size_t end = line.find_first_of(u" \t", i);
  return line.substr(i, end == u16::npos ? u16::npos : end - i);
}

u16 str(LPCSTR s) { return s ? fromAnsi(s) : u16(); }
u16 str(LPCWSTR s) { return s ? u16(s) : u16(); }

}  // namespace

namespace sim {
template <class Ch, class Startup>
BOOL createProcess(const Ch* application, const Ch* commandLine, BOOL inherit, DWORD flags, const Ch* currentDirectory,
                   Startup*, LPPROCESS_INFORMATION info, const char* fn, const Launch* asUser = nullptr) {
  if (fn && faulted(fn)) return FALSE;
  if ((!application && !commandLine) || !info) {
    setError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Every attempt is recorded, also one that finds no program; a started one gets its id.
  auto& launches = m().processTable.launches;
  Launch launch = asUser ? *asUser : Launch{};
  launch.application = str(application);
  launch.commandLine = commandLine ? str(commandLine) : u16();
  launch.inheritHandles = inherit;
  launch.flags = flags;
  launch.atMs = m().now();
  if (!asUser) {
    launch.tokenUser = m().processTable.currentTokenUser;
    launch.elevated = m().processTable.currentElevated;
  }
  launches.push_back(launch);

  u16 line = commandLine ? str(commandLine) : str(application);
  u16 image = application ? str(application) : firstWord(line);
  if (fileNameOf(image).find(u'.') == u16::npos) image += u".exe";
  u16 registered;
  if (image.empty() || !programFor(image, &registered)) {
    setError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  u16 folder = m().currentDirectory;
  if (currentDirectory) {
    folder = m().fullPath(str(currentDirectory));
    std::error_code ec;
    if (folder.empty() || !std::filesystem::is_directory(m().hostPath(folder), ec)) {
      setError(ERROR_DIRECTORY);
      return FALSE;
    }
  }
  size_t index = m().processes.size();
  launches.back().id = 0x200 + static_cast<DWORD>(index) * 4;
  m().runProgram(image, line, folder);
  const auto& record = m().processes.at(index);
  info->dwProcessId = record.id;
  info->dwThreadId = record.id + 1;
  info->hProcess = reinterpret_cast<HANDLE>(
      m().handles.open(HandleKind::Process, std::make_shared<ProcessObject>(ProcessObject{record.id})));
  info->hThread = reinterpret_cast<HANDLE>(
      m().handles.open(HandleKind::Thread, std::make_shared<ProcessObject>(ProcessObject{record.id})));
  return TRUE;
}

BOOL startProcessAs(const u16& user, bool elevated, LPCWSTR application, LPWSTR commandLine, BOOL inherit,
                    DWORD flags, LPCWSTR currentDirectory, LPSTARTUPINFOW startup, LPPROCESS_INFORMATION info) {
  Launch as;
  as.asUser = true;
  as.tokenUser = user;
  as.elevated = elevated;
  return createProcess<WCHAR>(application, commandLine, inherit, flags, currentDirectory, startup, info, nullptr, &as);
}

void Machine::registerProgram(u16view image, ProgramMain main) {
  u16 key(image);
  if (key.find_first_of(u"\\/") != u16::npos) key = fullPath(key);
  programs[key] = std::move(main);
}

std::optional<DWORD> Machine::runProgram(u16view image, u16view line, u16view folder) {
  u16 name;
  const ProgramMain* main = programFor(u16(image), &name);
  if (!main) return std::nullopt;
  ProgramMain run = *main;  // the program may register others while it runs
  ProgramTraits traits;
  if (auto it = processTable.traits.find(name); it != processTable.traits.end())
    traits = it->second;
  else if (auto byFile = processTable.traits.find(fileNameOf(name)); byFile != processTable.traits.end())
    traits = byFile->second;
  ProcessRecord record;
  record.id = 0x200 + static_cast<DWORD>(processes.size()) * 4;
  record.image = name;
  record.commandLine = u16(line);
  record.currentDirectory = folder.empty() ? currentDirectory : fullPath(folder);
  record.running = true;
  processes.push_back(record);
  size_t index = processes.size() - 1;

  // The child sees its own command line and current directory; the parent's come back after.
  u16 savedLine = std::exchange(commandLine, record.commandLine);
  u16 savedFolder = std::exchange(currentDirectory, record.currentDirectory);
  std::string savedAnsi = commandLineAnsi;
  // ... and its own process id and bitness; the session and token are its parent's unless a
  // launch with another token says otherwise.
  DWORD savedId = std::exchange(processTable.currentId, record.id);
  bool saved32 = std::exchange(os.process32, !traits.is64Bit);
  DWORD savedSession = processTable.currentSession;
  bool savedElevated = processTable.currentElevated;
  u16 savedUser = processTable.currentTokenUser;
  if (!processTable.launches.empty() && processTable.launches.back().id == record.id) {
    processTable.currentElevated = processTable.launches.back().elevated;
    processTable.currentTokenUser = processTable.launches.back().tokenUser;
  }
  DWORD exitCode = static_cast<DWORD>(run());
  bool childElevated = processTable.currentElevated;
  u16 childUser = processTable.currentTokenUser;
  commandLine = std::move(savedLine);
  currentDirectory = std::move(savedFolder);
  commandLineAnsi = std::move(savedAnsi);
  processTable.currentId = savedId;
  os.process32 = saved32;
  processTable.currentSession = savedSession;
  processTable.currentElevated = savedElevated;
  processTable.currentTokenUser = std::move(savedUser);

  if (traits.staysRunning) {
    // The program goes on running beside its parent: it is in the table until it is ended.
    LiveProcess live;
    live.id = record.id;
    live.image = name;
    live.sessionId = savedSession;
    live.is64Bit = traits.is64Bit;
    live.gui = traits.gui;
    live.elevated = childElevated;
    live.tokenUser = childUser;
    processTable.add(live);
    return exitCode;
  }
  processes[index].running = false;
  processes[index].exitCode = exitCode;
  return exitCode;
}

}  // namespace sim

BOOL WINAPI CreateProcessA(LPCSTR application, LPSTR commandLine, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES,
                           BOOL inherit, DWORD flags, LPVOID, LPCSTR currentDirectory, LPSTARTUPINFOA startup,
                           LPPROCESS_INFORMATION info) {
  return createProcess<CHAR>(application, commandLine, inherit, flags, currentDirectory, startup, info,
                             "CreateProcessA");
}

BOOL WINAPI CreateProcessW(LPCWSTR application, LPWSTR commandLine, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES,
                           BOOL inherit, DWORD flags, LPVOID, LPCWSTR currentDirectory, LPSTARTUPINFOW startup,
                           LPPROCESS_INFORMATION info) {
  return createProcess<WCHAR>(application, commandLine, inherit, flags, currentDirectory, startup, info,
                              "CreateProcessW");
}

DWORD WINAPI WaitForSingleObject(HANDLE handle, DWORD ms) {
  if (faulted("WaitForSingleObject")) return WAIT_FAILED;
  if (auto waited = threads::waitForThreadHandle(handle, ms)) return *waited;  // a thread of CreateThread
  if (recordOf(handle, HandleKind::Process) || recordOf(handle, HandleKind::Thread)) return WAIT_OBJECT_0;
  setError(ERROR_INVALID_HANDLE);
  return WAIT_FAILED;
}

BOOL WINAPI GetExitCodeProcess(HANDLE process, LPDWORD exitCode) {
  if (faulted("GetExitCodeProcess")) return FALSE;
  auto* record = recordOf(process, HandleKind::Process);
  if (!record || !exitCode) {
    setError(record ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  *exitCode = record->running ? STILL_ACTIVE : record->exitCode;
  return TRUE;
}

// ---------------------------------------------------------------- other processes

namespace {

constexpr DWORD kModuleBase32 = 0x00400000;
constexpr uint64_t kModuleBase64 = 0x140000000ull;

ProcessObject* objectOf(HANDLE h) {
  return m().handles.get<ProcessObject>(reinterpret_cast<uintptr_t>(h), HandleKind::Process);
}

// The running process behind a handle opened with `access`; null with the last error set.
LiveProcess* liveOf(HANDLE h, DWORD access) {
  ProcessObject* object = objectOf(h);
  if (!object) {
    setError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if ((object->access & access) != access) {
    setError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  LiveProcess* live = m().processTable.find(object->id);
  if (!live) setError(ERROR_INVALID_HANDLE);  // it has ended: nothing left to read
  return live;
}

template <class Ch>
DWORD copyName(const u16& name, Ch* buffer, DWORD size) {
  if (!buffer || size == 0) {
    setError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  size_t n = std::min<size_t>(name.size(), size - 1);
  for (size_t i = 0; i < n; ++i) buffer[i] = static_cast<Ch>(sizeof(Ch) == 1 && name[i] >= 0x100 ? u'?' : name[i]);
  buffer[n] = 0;
  return static_cast<DWORD>(n);
}

template <class Ch>
DWORD moduleBaseName(HANDLE process, HMODULE module, Ch* name, DWORD size, const char* fn) {
  if (faulted(fn)) return 0;
  LiveProcess* live = liveOf(process, PROCESS_QUERY_INFORMATION | PROCESS_VM_READ);
  if (!live) return 0;
  if (live->is64Bit && m().os.process32) {
    setError(ERROR_PARTIAL_COPY);
    return 0;
  }
  (void)module;  // every process has only its program's module here
  return copyName(fileNameOf(live->image), name, size);
}

// The full path of a module: where it was registered from, else the system folder.
u16 modulePath(HMODULE module) {
  if (!module) {
    for (const auto& p : m().processes)
      if (p.id == m().processTable.currentId) return p.image;
    return firstWord(m().commandLine);
  }
  Module* mod = moduleOf(module);
  if (!mod) return u16();
  return mod->path.empty() ? joinPath(m().systemDir, mod->name) : mod->path;
}

template <class Ch>
DWORD moduleFileName(HMODULE module, Ch* buffer, DWORD size, const char* fn) {
  if (faulted(fn)) return 0;
  u16 path = modulePath(module);
  if (path.empty()) {
    setError(ERROR_MOD_NOT_FOUND);
    return 0;
  }
  if (!buffer || size == 0) {
    setError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  DWORD n = copyName(path, buffer, size);
  if (path.size() >= size) {
    // Cut short: the whole buffer counts and the call says so.
    setError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  setError(ERROR_SUCCESS);
  return n;
}

}  // namespace

HANDLE WINAPI OpenProcess(DWORD access, BOOL, DWORD processId) {
  if (faulted("OpenProcess")) return nullptr;
  auto& table = m().processTable;
  LiveProcess* live = table.find(processId);
  if (!live && processId != table.currentId) {
    setError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (live && !live->openable) {
    setError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  return reinterpret_cast<HANDLE>(
      m().handles.open(HandleKind::Process, std::make_shared<ProcessObject>(ProcessObject{processId, access})));
}

BOOL WINAPI TerminateProcess(HANDLE process, UINT exitCode) {
  if (faulted("TerminateProcess")) return FALSE;
  LiveProcess* live = liveOf(process, PROCESS_TERMINATE);
  if (!live) {
    if (GetLastError() == ERROR_INVALID_HANDLE && objectOf(process)) setError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (live->terminateFails) {
    setError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  DWORD id = live->id;
  m().processTable.end(id, exitCode, m().now());
  for (auto& record : m().processes)
    if (record.id == id) {
      record.running = false;
      record.exitCode = exitCode;
    }
  return TRUE;
}

BOOL WINAPI ProcessIdToSessionId(DWORD processId, DWORD* sessionId) {
  if (faulted("ProcessIdToSessionId")) return FALSE;
  auto& table = m().processTable;
  LiveProcess* live = table.find(processId);
  if ((!live && processId != table.currentId) || !sessionId) {
    setError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *sessionId = live ? live->sessionId : table.currentSession;
  return TRUE;
}

BOOL WINAPI EnumProcesses(DWORD* ids, DWORD bytes, LPDWORD bytesReturned) {
  if (faulted("EnumProcesses")) return FALSE;
  if (!bytesReturned || (!ids && bytes)) {
    setError(ERROR_NOACCESS);
    return FALSE;
  }
  auto& table = m().processTable;
  table.restartDue(m().now());
  size_t room = bytes / sizeof(DWORD);
  size_t n = std::min(room, table.running().size());
  for (size_t i = 0; i < n; ++i) ids[i] = table.running()[i].id;
  *bytesReturned = static_cast<DWORD>(n * sizeof(DWORD));
  return TRUE;
}

BOOL WINAPI EnumProcessModules(HANDLE process, HMODULE* modules, DWORD bytes, LPDWORD bytesNeeded) {
  if (faulted("EnumProcessModules")) return FALSE;
  LiveProcess* live = liveOf(process, PROCESS_QUERY_INFORMATION | PROCESS_VM_READ);
  if (!live) return FALSE;
  if (live->is64Bit && m().os.process32) {
    setError(ERROR_PARTIAL_COPY);
    return FALSE;
  }
  if (!bytesNeeded) {
    setError(ERROR_NOACCESS);
    return FALSE;
  }
  *bytesNeeded = sizeof(HMODULE);
  if (modules && bytes >= sizeof(HMODULE))
    modules[0] = reinterpret_cast<HMODULE>(static_cast<uintptr_t>(live->is64Bit ? kModuleBase64 : kModuleBase32));
  return TRUE;
}

DWORD WINAPI GetModuleBaseNameA(HANDLE process, HMODULE module, LPSTR name, DWORD size) {
  return moduleBaseName<CHAR>(process, module, name, size, "GetModuleBaseNameA");
}
DWORD WINAPI GetModuleBaseNameW(HANDLE process, HMODULE module, LPWSTR name, DWORD size) {
  return moduleBaseName<WCHAR>(process, module, name, size, "GetModuleBaseNameW");
}

DWORD WINAPI GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size) {
  return moduleFileName<CHAR>(module, buffer, size, "GetModuleFileNameA");
}
DWORD WINAPI GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size) {
  return moduleFileName<WCHAR>(module, buffer, size, "GetModuleFileNameW");
}

// A program with a message queue becomes ready after its idle time (on the virtual clock); a
// console program has no queue, and a program that has ended cannot become ready.
DWORD WINAPI WaitForInputIdle(HANDLE process, DWORD milliseconds) {
  if (faulted("WaitForInputIdle")) return WAIT_FAILED;
  ProcessObject* object = objectOf(process);
  if (!object) {
    setError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
  }
  LiveProcess* live = m().processTable.find(object->id);
  if (!live) {
    setError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  if (!live->gui) {
    setError(ERROR_NOT_GUI_PROCESS);
    return WAIT_FAILED;
  }
  uint64_t idle = 0;
  if (auto it = m().processTable.traits.find(live->image); it != m().processTable.traits.end())
    idle = it->second.idleAfterMs;
  else if (auto byFile = m().processTable.traits.find(fileNameOf(live->image)); byFile != m().processTable.traits.end())
    idle = byFile->second.idleAfterMs;
  if (milliseconds != INFINITE && idle > milliseconds) {
    m().advance(milliseconds);
    return WAIT_TIMEOUT;
  }
  m().advance(idle);
  return 0;
}
