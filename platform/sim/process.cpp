// Programs and processes of the simulated machine. A program is an entry point registered under
// its image; CreateProcess runs it in-process with its own command line and current directory,
// to its end, and the process and thread handles it gives out are signalled from the start.
#include <algorithm>
#include <utility>

#include "../win32.h"
#include "machine.h"

using namespace sim;

namespace {

// Same layout as the process object of kernel32.cpp: the process id comes first.
struct ProcessObject {
  DWORD id;
};

u16 fileNameOf(const u16& path) {
  size_t slash = path.find_last_of(u"\\/");
  return slash == u16::npos ? path : path.substr(slash + 1);
}

// The registered program for an image (full path or file name), with its registered name.
const Machine::ProgramMain* programFor(const u16& image, u16* name) {
  auto& programs = m().programs;
  // The full path is tried before the bare file name, so a program registered under a path wins
  // over one registered by name alone.
  u16 full = m().fullPath(image);
  auto it = programs.find(full);
  if (it == programs.end()) it = programs.find(fileNameOf(image));
  if (it == programs.end()) return nullptr;
  // The caller gets the resolved path even when the entry was found by file name, so process
  // records show where the image was asked for.
  if (name) *name = full.empty() ? image : full;
  return &it->second;
}

// Goes from the handle to its object and by the object's id to the launch record. Thread handles
// from createProcess hold the same kind of object, so `kind` tells the two apart. Null means a
// handle of another kind or a process that has no record.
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
  // For `"a b.exe" /q` the closing quote is at 8, so 8 - 0 - 1 = 7 characters from position 1 give
  // a b.exe. Without a closing quote the rest of the line is taken.
  if (line[i] == u'"') {
    size_t end = line.find(u'"', i + 1);
    return line.substr(i + 1, end == u16::npos ? u16::npos : end - i - 1);
  }
  size_t end = line.find_first_of(u" \t", i);
  return line.substr(i, end == u16::npos ? u16::npos : end - i);
}

// Overloaded so that createProcess, one template for both character types, works on UTF-16
// throughout; null becomes an empty string.
u16 str(LPCSTR s) { return s ? fromAnsi(s) : u16(); }
u16 str(LPCWSTR s) { return s ? u16(s) : u16(); }

template <class Ch, class Startup>
BOOL createProcess(const Ch* application, const Ch* commandLine, const Ch* currentDirectory, Startup*,
                   LPPROCESS_INFORMATION info, const char* fn) {
  if (faulted(fn)) return FALSE;
  if ((!application && !commandLine) || !info) {
    setError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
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

}  // namespace

namespace sim {

// An image with a separator is stored under its full path, a bare name as it is, which are the two
// keys programFor looks for. Registering the same key again replaces the program.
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
  DWORD exitCode = static_cast<DWORD>(run());
  commandLine = std::move(savedLine);
  currentDirectory = std::move(savedFolder);
  commandLineAnsi = std::move(savedAnsi);

  processes[index].running = false;
  processes[index].exitCode = exitCode;
  return exitCode;
}

}  // namespace sim

BOOL WINAPI CreateProcessA(LPCSTR application, LPSTR commandLine, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES, BOOL,
                           DWORD, LPVOID, LPCSTR currentDirectory, LPSTARTUPINFOA startup,
                           LPPROCESS_INFORMATION info) {
  return createProcess<CHAR>(application, commandLine, currentDirectory, startup, info, "CreateProcessA");
}

BOOL WINAPI CreateProcessW(LPCWSTR application, LPWSTR commandLine, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES,
                           BOOL, DWORD, LPVOID, LPCWSTR currentDirectory, LPSTARTUPINFOW startup,
                           LPPROCESS_INFORMATION info) {
  return createProcess<WCHAR>(application, commandLine, currentDirectory, startup, info, "CreateProcessW");
}

DWORD WINAPI WaitForSingleObject(HANDLE handle, DWORD) {
  if (faulted("WaitForSingleObject")) return WAIT_FAILED;
  if (recordOf(handle, HandleKind::Process) || recordOf(handle, HandleKind::Thread)) return WAIT_OBJECT_0;
  setError(ERROR_INVALID_HANDLE);
  return WAIT_FAILED;
}

BOOL WINAPI GetExitCodeProcess(HANDLE process, LPDWORD exitCode) {
  if (faulted("GetExitCodeProcess")) return FALSE;
  auto* record = recordOf(process, HandleKind::Process);
  if (!record || !exitCode) {
    // A bad handle is reported ahead of a missing output pointer when both are wrong.
    setError(record ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  *exitCode = record->running ? STILL_ACTIVE : record->exitCode;
  return TRUE;
}
