// The simulated Windows computer behind platform/win32.h off Windows.
//
// One Machine object holds all state; the Win32 functions act on the current machine. A test
// makes its own machine and installs it with ScopedMachine; nothing leaks between tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "handles.h"
#include "processes_store.h"
#include "property_sheets_store.h"
#include "registry_store.h"
#include "text.h"
#include "../win/base.h"

namespace sim {

// ---- operating system ----
struct OsInfo {
  DWORD major = 6;
  DWORD minor = 1;
  DWORD build = 7601;
  DWORD platform = 2;  // VER_PLATFORM_WIN32_NT
  u16 csdVersion = u"Service Pack 1";
  WORD servicePackMajor = 1;
  WORD suiteMask = 0x0100;  // VER_SUITE_SINGLEUSERTS
  BYTE productType = 1;     // VER_NT_WORKSTATION
  WORD systemArchitecture = 9;  // PROCESSOR_ARCHITECTURE_AMD64
  bool process32 = true;        // the kit runs as a 32-bit process (WOW64 on a 64-bit system)
  bool versionReadable = true;  // GetVersionEx succeeds
  UINT ansiCodePage = 1252;     // GetACP; 932, 936, 949 and 950 have double-byte characters
  UINT oemCodePage = 437;       // GetOEMCP
};

// ---- services ----
struct Service {
  u16 name;
  u16 displayName;
  DWORD state = 4;  // SERVICE_RUNNING
  DWORD waitHint = 0;
  DWORD checkPoint = 0;
  DWORD exitCode = 0;
  std::vector<u16> dependsOn;       // services this one needs
  DWORD grantedAccess = 0xF01FF;    // rights a caller can obtain on it
  DWORD processId = 0;
  // Behaviour on the virtual clock.
  DWORD stopTimeMs = 0;    // how long a stop stays pending
  DWORD startTimeMs = 0;   // how long a start stays pending
  bool neverStops = false;  // accepts the stop control but stays stop-pending
  bool neverStarts = false; // stays start-pending
  bool failsToStart = false;  // StartService fails (ERROR_SERVICE_DEPENDENCY_FAIL... as set)
  DWORD startError = 1068;
  bool queryFails = false;
  uint64_t pendingUntil = 0;  // virtual time the pending state ends
  DWORD pendingWaitHint = 0;  // wait hint reported while pending (0: the pending time itself)
};

// ---- modules ----
struct Module {
  u16 name;  // file name as registered, for example "kernel32.dll"
  u16 path;  // full path of its file (GetModuleFileName); empty: the system folder holds it
  std::map<std::string, FARPROC> exports;
  int loadCount = 0;
  std::map<UINT, u16> strings;  // string table entries by id (LoadString)
  std::map<UINT, std::string> bitmaps;  // bitmap resources by id: a DIB (header, colours, bits)
  // Every resource of the module by type, name and language (FindResourceEx, LoadResource). A
  // type or name is "#<number>" for an ordinal, else its text in upper case.
  std::map<std::tuple<u16, u16, WORD>, std::string> resources;
};

// Registers the resources of a compiled resource file (.res, as windres writes it) with `module`:
// its string tables, its bitmaps and every resource's bytes. False when the file cannot be read
// or is damaged.
bool addResources(Module& module, const std::filesystem::path& resFile);

// ---- messages sent to windows (user32) ----
struct SentMessage {
  uintptr_t window = 0;  // 0xFFFF for HWND_BROADCAST
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  std::optional<u16> text;  // the string lParam of a settings-change message, when one was passed
  UINT flags = 0;
  UINT timeoutMs = 0;
  bool wide = false;  // sent through the W function
};

// ---- memory blocks ----
// The blocks the Win32 allocators gave out and nobody freed yet: an open-addressed table of
// addresses (linear probing, deletion by shifting back), so that recording and forgetting a
// block costs no allocation once the table has grown to the program's number of live blocks.
class BlockSet {
 public:
  // False only when the table could not grow (out of memory); the block is then not recorded.
  bool insert(void* block);
  // False when `block` is not recorded.
  bool erase(void* block);
  size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }

 private:
  size_t slotOf(const void* block) const;
  std::vector<void*> slots_;  // null: free; size a power of two, at most half full
  size_t count_ = 0;
};

// ---- print jobs on the spooler's printers (winspool/jobs_store.h acts on them) ----
struct PrintJob {
  DWORD id = 0;
  u16 printer;
  u16 document;
  u16 user = u"Administrator";
  u16 machineName = u"\\\\WORKSTATION";
  u16 datatype = u"RAW";
  DWORD status = 0;  // JOB_STATUS_* bits
  DWORD priority = 1;
  DWORD totalPages = 1;
  DWORD pagesPrinted = 0;
  DWORD size = 1024;
};

// Every printer's jobs in the order they were submitted.
struct JobQueue {
  DWORD nextId = 2;
  std::vector<PrintJob> jobs;
  // Printers whose jobs cannot be listed, with the error EnumJobs fails with (a captured spooler
  // that could not list them answers the same way here).
  std::map<u16, DWORD, NoCaseLess> listingErrors;
  // Queues a job submitted from `computer`; returns its id.
  DWORD add(u16view printer, u16view document, DWORD status, u16view computer);
};

// ---- faults ----
struct FaultPlan {
  std::string function;  // empty: any platform function
  int nth = 1;           // the nth matching call from when the plan was made
  DWORD error = 0;
  bool always = false;   // every matching call from the nth on
  uint64_t seen = 0;     // matching calls so far: a long run makes more than 2^31
  DWORD grow = 0;        // not a failure: the two-call read finds `grow` more bytes than it was told
};

namespace gdi {
struct Store;
}
namespace spooler {
struct Printer;
struct Devices;
}
struct Dialogs;
// ---- threads, windows and the port monitors' dialogs ----
namespace threads {
class Scheduler;
}
namespace windows {
class Desktop;
}
namespace portdialogs {
struct Script;
}
// ---- end of threads, windows and port dialogs ----

class Machine {
 public:
  // A machine with its files in a fresh temporary folder (removed with the machine).
  Machine();
  // A machine whose files live in `folder`/files; it is kept.
  explicit Machine(const std::filesystem::path& folder);
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  static Machine& current();

  // Persistence: registry, services and settings in `folder`/machine.txt, files in
  // `folder`/files. Load replaces this machine's state.
  //
  // A save changes the folder as one step: the new machine.txt and files tree are made whole in a
  // stage folder inside it (".run-*"), marked complete, and only then moved in; a run killed at any
  // moment leaves the folder loading as the machine before the save or the one after it. Loading
  // first finishes a complete stage a killed run left and removes an incomplete one. A machine
  // loaded in place (load) and saved to the same folder changed its files there as it ran; one
  // loaded with loadForChange works on a stage of its own, so the folder is the old machine until
  // its save.
  bool save(const std::filesystem::path& folder) const;
  static std::unique_ptr<Machine> load(const std::filesystem::path& folder, std::string* error = nullptr);
  static std::unique_ptr<Machine> loadForChange(const std::filesystem::path& folder, std::string* error = nullptr);
  // Finishes or removes what a killed save left in `folder` (loading does this first).
  static void recoverFolder(const std::filesystem::path& folder);
  // A test's hook, called at each step of a save's change of the folder with the step's number
  // (from 0); a hook that throws stops the save there, as a kill would.
  static void setSaveStepHook(std::function<void(int)> hook);
  // Where a host path below this machine's files lies once its save has moved them into the
  // machine folder (a machine loaded for change works on a stage of the folder); any other path
  // as it is.
  std::filesystem::path pathAfterSave(const std::filesystem::path& path) const;
  // machine.txt's text into `file`; false when it cannot be written whole.
  bool writeText(const std::filesystem::path& file) const;

  // A typical installed workstation: the spooler running (with no dependent services; tests
  // add their own), the local, TCP/IP and LPR monitors, the built-in local ports, an
  // administrator's token.
  void installDefaults();
  // The system's libraries the kit binds at run time (the spooler's, the local monitor's, the
  // setup library). A saved machine keeps state, not code: loading installs them again.
  void installSystemLibraries();

  // ---- state ----
  OsInfo os;
  u16 computerName = u"WORKSTATION";  // the NetBIOS name
  u16 dnsHostName;  // the host name as DNS knows it (its case as set); empty: the NetBIOS name
  u16 windowsDir = u"C:\\WINDOWS";
  u16 systemDir = u"C:\\WINDOWS\\system32";
  // ---- WOW64: what a 32-bit process sees on a 64-bit system (core/wow64.cpp) ----
  // True for a 32-bit process on a 64-bit (x64) system.
  bool underWow64() const;
  // Set by Wow64DisableWow64FsRedirection until Wow64RevertWow64FsRedirection (the process's one
  // thread at a time stands for the calling thread).
  bool fsRedirectionOff = false;
  // %windir%\SysWOW64, the 32-bit system folder of a 64-bit system.
  u16 wow64Dir() const;
  // The full path a file call of the process reaches for `path`: fullPath, then under WOW64
  // System32 goes to SysWOW64 (but for the folders Windows exempts) and Sysnative to System32.
  u16 callerPath(u16view path) const;
  // The registry path a call reaches for the key path `path` ("HKLM\\SOFTWARE\\..."), in the 32-bit
  // view (`view32`) or the 64-bit one: under HKLM\\SOFTWARE the 32-bit view keeps its keys under
  // Wow6432Node, but for the keys both views share.
  static u16 registryView(u16view path, bool view32);
  std::vector<std::string> tokenGroups = {"S-1-5-32-544", "S-1-5-32-545", "S-1-1-0"};
  bool tokenReadable = true;
  Registry registry;
  // ---- the user's profile and the domain ----
  // The current user's profile folder (SHGetFolderPath with CSIDL_PROFILE).
  u16 profileDir = u"C:\\Users\\Administrator";
  // The domain the computer is a member of; empty for a workgroup computer, where the
  // domain-relative SDDL aliases ("DU", "DA", ...) name no account.
  u16 domain;
  std::map<u16, Service, NoCaseLess> services;
  DWORD scmGrantedAccess = 0xF003F;  // rights a caller can obtain on the service manager
  std::map<u16, Module, NoCaseLess> modules;
  Handles handles;
  DWORD lastError = 0;
  std::vector<SentMessage> sentMessages;  // SendMessageTimeout calls, in order

  // ---- port monitors' configuration interface ----
  struct XcvRequest {
    u16 monitor;  // the monitor behind the handle
    u16 command;  // "AddPort", "DeletePort", "GetConfigInfo", ...
    std::vector<uint8_t> input;
    DWORD status = 0;  // the monitor's answer
  };
  std::vector<XcvRequest> xcvRequests;  // XcvDataW calls, in order
  // The TCP/IP monitor answers "GetConfigInfo" with each text field filled to its full width when
  // the text is that long, with no terminator, as a monitor may.
  bool tcpMonitorFillsFields = false;
  // The ports local printers print to, as the spooler keeps them in memory: built from the
  // printers' registrations when first asked, kept current by the spooler's own changes, and
  // built again after any other change of the printers' key (sim::spooler::portInUse).
  struct PortsInUse {
    uint64_t changes = ~uint64_t(0);          // the registry's watched changes it matches
    std::map<u16, int, NoCaseLess> printers;  // the number of printers per port
  };
  PortsInUse portsInUse;
  // The local printers as the spooler keeps them in memory, read from their registrations when
  // first asked and again after any change of the printers' key (sim::spooler::printerList).
  struct PrinterList {
    uint64_t changes = ~uint64_t(0);  // the registry's watched changes it matches
    std::shared_ptr<const std::vector<spooler::Printer>> printers;
  };
  PrinterList printerList;

  // ---- files: drive letters map to folders under filesRoot ----
  std::filesystem::path filesRoot() const { return root_ / "files"; }
  // Host path for a Windows path ("C:\\WINDOWS\\x.dll"); names match without regard to case.
  // Empty when the path is not absolute on a drive.
  std::filesystem::path hostPath(u16view windowsPath) const;
  // Writes a file on the machine, creating its folders.
  void writeFile(u16view windowsPath, std::string_view bytes);
  std::optional<std::string> readFile(u16view windowsPath) const;
  // Absolute form of a Windows path: a relative one is taken from the current directory, "."
  // and ".." are folded and "/" reads as "\\". Empty when it names no drive.
  u16 fullPath(u16view path) const;
  // Attributes the files carry beyond FILE_ATTRIBUTE_NORMAL (read-only, hidden, ...), by full
  // path; the machine's own file calls enforce read-only, whatever the host user may do.
  std::map<u16, DWORD, NoCaseLess> fileAttributes;
  // The real sizes of files a capture kept only the version resource of (or nothing), by full
  // path: FindFirstFile reports them as the files' sizes while the stand-in file is the one the
  // capture wrote (the same size and time); once the file is written, replaced or removed, its
  // own size counts again.
  struct RecordedSize {
    uint64_t size = 0;
    uint64_t standInBytes = 0;
    std::filesystem::file_time_type standInTime{};
  };
  std::map<u16, RecordedSize, NoCaseLess> recordedSizes;
  // Records `size` as the real size of the file now at `path`; false when there is no such file.
  bool recordSize(u16view path, uint64_t size);
  // The recorded size of the file at `path`, while its stand-in is unchanged.
  std::optional<uint64_t> recordedSize(u16view path) const;
  // Files in use (a loaded driver library, for example), by full path: they cannot be deleted or
  // overwritten (ERROR_SHARING_VIOLATION); the spooler sets an installed one aside instead.
  std::set<u16, NoCaseLess> filesInUse;
  // Folders that are junctions (reparse points) to another folder, by full path: every file call
  // follows them to their target, and the junction reports FILE_ATTRIBUTE_REPARSE_POINT.
  std::map<u16, u16, NoCaseLess> junctions;
  // A full path with every junction along it replaced by its target.
  u16 resolvedPath(u16view fullPath) const;
  // What closing a file handle does besides releasing it: the deletion it was marked for
  // (FILE_FLAG_DELETE_ON_CLOSE, or a disposition set by SetFileInformationByHandle).
  void closingFile(uintptr_t handle);

  // ---- processes: programs are registered entry points run in-process ----
  using ProgramMain = std::function<int()>;
  struct ProcessRecord {
    DWORD id = 0;
    u16 image;  // full path of the program
    u16 commandLine;
    u16 currentDirectory;
    bool running = false;
    DWORD exitCode = 0;
  };
  // The running process: what GetCommandLine and the current-directory calls see.
  u16 commandLine = u"C:\\kit.exe";
  u16 currentDirectory = u"C:\\";
  // Registers a program: `image` is a full path ("C:\\Kit\\ryngdicp.exe") or a bare file name,
  // which then matches that name in any folder.
  void registerProgram(u16view image, ProgramMain main);
  // Runs a registered program with a command line and current directory as a child process and
  // returns its exit code; nullopt when no program is registered under that image.
  std::optional<DWORD> runProgram(u16view image, u16view commandLine, u16view currentDirectory);
  std::map<u16, ProgramMain, NoCaseLess> programs;
  std::vector<ProcessRecord> processes;  // every process started, in order
  std::string commandLineAnsi;           // what GetCommandLineA hands out

  // ---- process table and printer property sheets ----
  ProcessTable processTable;      // processes that run beside the kit (processes_store.h)
  PropertySheets propertySheets;  // PrinterProperties, answered by the test's script

  // ---- print jobs on the spooler's printers (winspool/jobs_store.h) ----
  JobQueue jobQueue;

  // ---- virtual clock ----
  uint64_t now() const { return clockMs_; }
  void advance(uint64_t ms) { clockMs_ += ms; }
  uint64_t sleptMs = 0;  // total time passed in Sleep

  // ---- memory blocks given out by the Win32 allocators ----
  void* allocate(size_t bytes, bool zero);
  bool release(void* block);
  size_t liveBlocks() const { return blocks_.size(); }

  // ---- faults ----
  // Fails the nth call (counted from now) of `function` with `error`.
  void failCall(const std::string& function, DWORD error, int nth = 1);
  // Fails every call of `function` from now on.
  void failAlways(const std::string& function, DWORD error);
  // Fails the nth platform call of any function, counted from now.
  void failNthCall(int nth, DWORD error);
  // Makes the nth call (counted from now) of a two-call read (EnumPrinters, GetPrinter,
  // EnumPorts, EnumDrivers, EnumMonitors, EnumDependentServices) answer as though what it lists
  // grew by `extra` bytes since its size was asked: ERROR_INSUFFICIENT_BUFFER (ERROR_MORE_DATA
  // for services) with the larger size, whatever the buffer.
  void growCall(const std::string& function, DWORD extra, int nth = 1);
  // The growth the current call is to report (0: none); taken once.
  DWORD takeGrowth() {
    DWORD g = growth_;
    growth_ = 0;
    return g;
  }
  void clearFaults() {
    faults_.clear();
    growth_ = 0;
  }
  // Counts a platform call; returns the error to fail it with when a plan says so.
  std::optional<DWORD> enter(const char* function);
  // Platform calls made so far. A process that keeps one machine for millions of fuzz inputs
  // makes more than 2^31 of them, so the count is 64-bit.
  uint64_t callCount() const { return calls_; }
  // Counts `n` calls as made without making them: a test of a long run's count starts there.
  void countCallsMade(uint64_t n) { calls_ += n; }
  const std::vector<std::string>& callLog() const { return callLog_; }
  void recordCalls(bool on) { recording_ = on; callLog_.clear(); }

  // What the machine gave out and nobody released: empty when nothing leaked.
  std::string leaks() const;

  // ---- drawing (gdi_store.h) and the answers of the user's dialogs (dialogs_store.h) ----
  gdi::Store& drawing();
  // What each printer's device reports (winspool/devices_store.h).
  spooler::Devices& printerDevices();
  Dialogs& dialogs();

  // ---- threads (threads_store.h), windows (windows_store.h) and the answers of the port
  // monitors' dialogs (port_dialogs_store.h) ----
  threads::Scheduler& threads();
  windows::Desktop& windows();
  portdialogs::Script& portDialogs();

 private:
  std::shared_ptr<threads::Scheduler> threads_;
  std::shared_ptr<windows::Desktop> windows_;
  std::shared_ptr<portdialogs::Script> portDialogs_;
  // ---- end of threads, windows and port dialogs ----
  std::shared_ptr<gdi::Store> drawing_;
  std::shared_ptr<spooler::Devices> printerDevices_;
  std::shared_ptr<Dialogs> dialogs_;
  // Where the files live; a save that moves a stage's files into the folder moves the machine
  // there with them.
  mutable std::filesystem::path root_;
  mutable bool ownsRoot_ = false;
  uint64_t clockMs_ = 0;
  BlockSet blocks_;
  std::vector<FaultPlan> faults_;
  DWORD growth_ = 0;
  uint64_t calls_ = 0;
  bool recording_ = false;
  std::vector<std::string> callLog_;
};

// Makes `machine` the current one for its lifetime.
class ScopedMachine {
 public:
  explicit ScopedMachine(Machine& machine);
  ~ScopedMachine();
  ScopedMachine(const ScopedMachine&) = delete;
  ScopedMachine& operator=(const ScopedMachine&) = delete;

 private:
  Machine* previous_;
};

void setCurrent(Machine* machine);

// The module behind a handle that LoadLibrary or GetModuleHandle gave out, or null.
Module* moduleOf(HMODULE module);

// Helpers for the API implementations.
inline Machine& m() { return Machine::current(); }
// Returns true (and sets the last error) when this call is to fail.
bool faulted(const char* function);
inline void setError(DWORD error) { m().lastError = error; }

}  // namespace sim
