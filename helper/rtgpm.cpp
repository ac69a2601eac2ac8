#include "helper/rtgpm.h"

#include "common/handles.h"
#include "common/process_scan.h"

#ifndef RYNTAM_CALLER_KEY
#error "RYNTAM_CALLER_KEY (the caller key shared with the driver library) is set by the build"
#endif

namespace rtgpm {

namespace {

#define RTGPM_WIDE(s) W(s)
constexpr WCHAR kCallerKey[] = RTGPM_WIDE(RYNTAM_CALLER_KEY);

constexpr WCHAR kShellRestart[] = W("/ul");
constexpr WCHAR kQuery[] = W("/h ");
constexpr WCHAR kLibrary[] = W("/mp ");
constexpr WCHAR kOwner[] = W("/hw ");
constexpr WCHAR kPrinter[] = W("/p ");

constexpr DWORD kPrinterAllAccess = 0x000F000C;
constexpr DWORD kShellFlags = CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT | NORMAL_PRIORITY_CLASS;
constexpr DWORD kWaitAfterEndMs = 2000;
constexpr DWORD kSettleMs = 5000;

template <size_t N>
size_t Find(const Text& line, const WCHAR (&marker)[N]) {
  return line.find(marker, 0, N - 1);
}

template <size_t N>
constexpr size_t Length(const WCHAR (&)[N]) {
  return N - 1;
}

long long Distance(size_t from, size_t to) { return static_cast<long long>(to) - static_cast<long long>(from); }

bool IsSpace(WCHAR c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

bool InSession(DWORD id, DWORD session) {
  DWORD theirs = 0;
  return ProcessIdToSessionId(id, &theirs) && theirs == session;
}

bool TokenElevated(HANDLE token) {
  TOKEN_ELEVATION elevation{};
  DWORD bytes = 0;
  return GetTokenInformation(token, TokenElevation, &elevation, sizeof(elevation), &bytes) &&
         elevation.TokenIsElevated != 0;
}

bool SelfElevated() {
  kit::ScopedKernelHandle token;
  return OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.put()) && TokenElevated(token.get());
}

// When this program runs elevated and the shell did not, keeps a primary copy of the shell's
// token so that the desktop comes back as the user had it, not elevated.
void KeepShellToken(HANDLE shell, kit::ScopedKernelHandle* kept) {
  if (kept->valid()) return;
  kit::ScopedKernelHandle token;
  if (!OpenProcessToken(shell, TOKEN_QUERY | TOKEN_DUPLICATE, token.put()) || TokenElevated(token.get())) return;
  constexpr DWORD kAccess =
      TOKEN_ASSIGN_PRIMARY | TOKEN_DUPLICATE | TOKEN_QUERY | TOKEN_ADJUST_DEFAULT | TOKEN_ADJUST_SESSIONID;
  if (!DuplicateTokenEx(token.get(), kAccess, nullptr, SecurityImpersonation, TokenPrimary, kept->put()))
    kept->reset();
}

// Ends every process of this session that runs `name`, waiting after each. With `shellToken`,
// the token of the first shell ended is kept there (see KeepShellToken).
void EndAll(const WCHAR* name, DWORD session, kit::ScopedKernelHandle* shellToken = nullptr) {
  kit::HeapBlock ids;
  size_t count = 0;
  if (!kit::ListProcesses(ids, &count)) return;
  DWORD self = GetCurrentProcessId();
  for (size_t i = 0; i < count; ++i) {
    DWORD id = ids.as<DWORD>()[i];
    if (id == self || !InSession(id, session)) continue;
    kit::ScopedKernelHandle process(OpenProcess(kit::kProcessScanAccess, FALSE, id));
    if (!process) continue;
    if (!kit::RunsProgram(process.get(), name)) continue;
    if (shellToken) KeepShellToken(process.get(), shellToken);
    TerminateProcess(process.get(), 0);
    Sleep(kWaitAfterEndMs);
  }
}

// Whether this session runs the shell; false also when the list cannot be read.
enum class ShellState { kRunning, kAbsent, kUnknown };
ShellState Shell(DWORD session) {
  kit::HeapBlock ids;
  size_t count = 0;
  if (!kit::ListProcesses(ids, &count)) return ShellState::kUnknown;
  for (size_t i = 0; i < count; ++i) {
    DWORD id = ids.as<DWORD>()[i];
    if (!InSession(id, session)) continue;
    kit::ScopedKernelHandle process(OpenProcess(kit::kProcessScanAccess, FALSE, id));
    if (process && kit::RunsProgram(process.get(), W("explorer.exe"))) return ShellState::kRunning;
  }
  return ShellState::kAbsent;
}

// Starts the shell: as the account it ran with when a token was kept, else (and when that
// fails) as this program.
void StartShell(const Text& windowsDir, HANDLE shellToken) {
  Text path = windowsDir + W("\\explorer.exe");
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info{};
  bool started = shellToken && CreateProcessAsUserW(shellToken, path.c_str(), nullptr, nullptr, nullptr, FALSE,
                                                    kShellFlags, nullptr, nullptr, &startup, &info);
  if (!started)
    started = CreateProcessW(path.c_str(), nullptr, nullptr, nullptr, FALSE, kShellFlags, nullptr, nullptr, &startup,
                             &info);
  if (!started) return;
  kit::ScopedKernelHandle process(info.hProcess), thread(info.hThread);
  WaitForInputIdle(process.get(), INFINITE);
  Sleep(kSettleMs);
}

}  // namespace

const WCHAR* CallerKey() { return kCallerKey; }

Text Extract(const Text& line, size_t start, long long count) {
  if (count <= 0 || start >= line.size()) return Text();
  size_t n = static_cast<unsigned long long>(count) > line.size() - start ? line.size() - start
                                                                           : static_cast<size_t>(count);
  return line.substr(start, n);
}

uint32_t ParseUnsigned32(const Text& text) {
  size_t i = 0;
  while (i < text.size() && IsSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  uint64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + static_cast<uint64_t>(text[i] - '0');
    if (value > 0xFFFFFFFFull) return 0xFFFFFFFFu;
  }
  uint32_t v = static_cast<uint32_t>(value);
  return negative ? static_cast<uint32_t>(0u - v) : v;
}

bool WantsShellRestart(const Text& line) {
  size_t restart = Find(line, kShellRestart);
  if (restart == Text::npos) return false;
  size_t query = Find(line, kQuery), owner = Find(line, kOwner);
  return (query == Text::npos || query > restart) && (owner == Text::npos || owner > restart);
}

size_t CountWords(const Text& line) {
  size_t words = 0;
  bool inWord = false, quoted = false;
  for (WCHAR c : line) {
    if (c == '"') quoted = !quoted;
    bool separator = !quoted && (c == ' ' || c == '\t');
    if (!separator && !inWord) ++words;
    inWord = !separator;
  }
  return words;
}

int ModelQuery(const Text& line) {
  size_t query = Find(line, kQuery), library = Find(line, kLibrary);
  if (query == Text::npos || library == Text::npos) return kExitNothingDone;
  Text text = Extract(line, query + Length(kQuery), Distance(query, library) - 4);
  Text path = Extract(line, library + Length(kLibrary), static_cast<long long>(line.size()));

  kit::ScopedModule module(LoadLibraryW(path.c_str()));
  if (!module) return kExitNothingDone;
  auto acquire = reinterpret_cast<AcquirePrinterModelNameFn>(
      reinterpret_cast<void (*)()>(GetProcAddress(module.get(), kModelNameExport)));
  if (!acquire) return kExitNothingDone;
  if (text.size() > kMaxQueryChars) text.resize(kMaxQueryChars);
  if (text == W(" ")) return kExitBlankQuery;
  // The library gets a private copy it may write into, with room for the longest text.
  WCHAR copy[kMaxQueryChars + 1] = {};
  text.copy(copy, text.size());
  return acquire(kQueryFirstArgument, copy, kCallerKey);
}

void PropertiesRequest(const Text& line) {
  size_t owner = Find(line, kOwner), printer = Find(line, kPrinter);
  if (owner == Text::npos || printer == Text::npos) return;
  Text handle = Extract(line, owner + Length(kOwner), Distance(owner, printer) - 5);
  Text name = Extract(line, printer + Length(kPrinter), static_cast<long long>(line.size()));
  HWND window = reinterpret_cast<HWND>(static_cast<ULONG_PTR>(ParseUnsigned32(handle)));
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, kPrinterAllAccess};
  kit::ScopedPrinter opened;
  if (!OpenPrinterW(&name[0], opened.put(), &defaults)) return;
  PrinterProperties(window, opened.get());
}

void RestartShell() {
  WCHAR windowsDir[MAX_PATH] = {};
  UINT chars = GetWindowsDirectoryW(windowsDir, MAX_PATH);
  // Without the Windows directory the shell could not be started again, and without our session
  // we cannot tell this user's shell from another's: end nothing then.
  if (chars == 0 || chars >= MAX_PATH) return;
  DWORD session = 0;
  if (!ProcessIdToSessionId(GetCurrentProcessId(), &session)) return;

  kit::ScopedKernelHandle shellToken;
  EndAll(W("explorer.exe"), session, SelfElevated() ? &shellToken : nullptr);
  EndAll(W("iexplore.exe"), session);
  EndAll(W("splwow64.exe"), session);
  Sleep(kSettleMs);
  // The shell was ended: start it again unless it is back already. A list that cannot be read
  // must not leave the user without a desktop.
  if (Shell(session) != ShellState::kRunning) StartShell(windowsDir, shellToken.get());
}

int Run() {
  LPWSTR raw = GetCommandLineW();
  Text line = raw ? Text(raw) : Text();
  if (CountWords(line) < 1) return kExitNoWords;
  if (WantsShellRestart(line)) {
    RestartShell();
    return kExitShellRestarted;
  }
  int result = ModelQuery(line);
  PropertiesRequest(line);
  return result;
}

}  // namespace rtgpm
