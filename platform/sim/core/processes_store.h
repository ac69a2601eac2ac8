// The process table of the simulated machine: processes that run beside the kit (the shell, a
// browser, programs a test lists as already running) and programs that stay running after they
// were started. What EnumProcesses lists, OpenProcess opens and TerminateProcess ends.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "text.h"
#include "../win/base.h"
#include "../win/files.h"

namespace sim {

// The object behind a process or thread handle: the process id, then the rights it was opened
// with.
struct ProcessObject {
  DWORD id = 0;
  DWORD access = 0x1FFFFF;  // PROCESS_ALL_ACCESS
};

// A process that runs on the machine.
struct LiveProcess {
  DWORD id = 0;
  u16 image;               // full path of its program ("C:\\WINDOWS\\explorer.exe")
  DWORD sessionId = 1;
  bool is64Bit = true;     // a 32-bit caller cannot read a 64-bit process's modules
  bool openable = true;    // OpenProcess is denied when false
  bool gui = true;         // has a message queue: WaitForInputIdle waits for it
  bool terminateFails = false;  // TerminateProcess is denied
  bool elevated = false;   // its token is elevated
  u16 tokenUser = u"USER"; // the account its token belongs to
  // When ended, the system starts the same program again this many milliseconds later (the
  // shell comes back by itself on many systems); unset: it stays ended.
  std::optional<uint64_t> restartsAfterMs;
};

// What a registered program is like when it runs.
struct ProgramTraits {
  bool is64Bit = false;     // runs as a 64-bit process (a 32-bit one otherwise)
  bool staysRunning = false;  // stays in the table after its entry point returned
  bool gui = false;
  uint64_t idleAfterMs = 0;   // WaitForInputIdle returns after this long
};

// A process the table saw end, in order.
struct EndedProcess {
  DWORD id = 0;
  u16 image;
  DWORD exitCode = 0;
  uint64_t atMs = 0;  // virtual time
};

// How a process was started (CreateProcess and CreateProcessAsUser), in order; attempts that
// found no program to run are listed too, with id 0.
struct Launch {
  DWORD id = 0;
  u16 application;  // as given (empty when null)
  u16 commandLine;  // as given (empty when null)
  BOOL inheritHandles = FALSE;
  DWORD flags = 0;
  bool asUser = false;  // started with another process's token
  u16 tokenUser;        // the account of that token
  bool elevated = false;
  uint64_t atMs = 0;
};

class ProcessTable {
 public:
  // Adds a running process; a zero id is chosen by the table. Returns its id.
  DWORD add(LiveProcess process);
  LiveProcess* find(DWORD id);
  // Ends a running process; false when it does not run.
  bool end(DWORD id, DWORD exitCode, uint64_t nowMs);
  // Starts the programs whose automatic restart is due.
  void restartDue(uint64_t nowMs);
  // Running processes, in the order the system lists them.
  const std::vector<LiveProcess>& running() const { return running_; }
  size_t countNamed(u16view fileName) const;

  // The calling process: its id and session (a child run by CreateProcess takes its own id
  // and its parent's session).
  DWORD currentId = 4242;
  DWORD currentSession = 1;
  bool currentElevated = false;
  u16 currentTokenUser = u"USER";

  std::map<u16, ProgramTraits, NoCaseLess> traits;  // by image, as programs are registered
  std::vector<EndedProcess> ended;
  std::vector<Launch> launches;

 private:
  struct PendingStart {
    LiveProcess process;
    uint64_t atMs;
  };
  std::vector<LiveProcess> running_;
  std::vector<PendingStart> pending_;
  DWORD nextId_ = 0x1000;
};

// CreateProcessW as the account `user`, elevated or not (CreateProcessAsUser is built on it).
BOOL startProcessAs(const u16& user, bool elevated, LPCWSTR application, LPWSTR commandLine, BOOL inherit,
                    DWORD flags, LPCWSTR currentDirectory, LPSTARTUPINFOW startup, LPPROCESS_INFORMATION info);

// The file name of a path: what follows its last backslash or slash.
u16 fileNameOfPath(u16view path);

}  // namespace sim
