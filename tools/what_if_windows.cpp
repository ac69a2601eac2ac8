#include "tools/what_if_windows.h"

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

#include "platform/win32.h"
#include "tools/capture.h"
#include "tools/host_text.h"

namespace kittools {

namespace {

namespace fs = std::filesystem;

// One argument as the C runtime of the child reads it back (CommandLineToArgvW's rules):
// quoted, a quote escaped with a backslash, and backslashes doubled where a quote follows them.
std::wstring Quoted(const std::wstring& arg) {
  std::wstring out = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') out.append(backslashes * 2 + 1, L'\\');
    else out.append(backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, L'\\');
  return out + L"\"";
}

std::string Utf8(const std::wstring& text) { return ToUtf8(text.c_str()); }

// A new folder under the user's temporary folder, removed with everything in it when it goes.
class TempFolder {
 public:
  bool Make() {
    wchar_t base[MAX_PATH + 1];
    DWORD n = GetTempPathW(MAX_PATH + 1, base);
    if (n == 0 || n > MAX_PATH) return false;
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
      fs::path folder = fs::path(std::wstring(base, n)) / (L"dravo-what-if-" + std::to_wstring(random()));
      if (CreateDirectoryW(folder.c_str(), nullptr)) {
        path_ = folder;
        return true;
      }
      if (GetLastError() != ERROR_ALREADY_EXISTS) return false;
    }
    return false;
  }
  ~TempFolder() {
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Ctrl+C and Ctrl+Break while the capture is taken or dravo-sim.exe runs: this program goes on so
// that it removes the temporary folder; the capture is not rehearsed, and dravo-sim.exe, which
// gets the same signal, ends as it does.
volatile LONG g_interrupted = 0;
BOOL WINAPI OnInterrupt(DWORD) {
  InterlockedExchange(&g_interrupted, 1);
  return TRUE;
}
struct InterruptGuard {
  InterruptGuard() { SetConsoleCtrlHandler(OnInterrupt, TRUE); }
  ~InterruptGuard() { SetConsoleCtrlHandler(OnInterrupt, FALSE); }
};

// dravo-sim.exe in the folder of this program.
fs::path SimulatedHost() {
  std::wstring self(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
    if (n == 0) return {};
    if (n < self.size()) {
      self.resize(n);
      break;
    }
    self.resize(self.size() * 2);
  }
  // Beside this program; for the x86 host of the kit (tools\x86\) the one in tools\x64\, which a
  // 64-bit Windows runs. It rehearses as the capture says the capturing process was: 32-bit here.
  fs::path folder = fs::path(self).parent_path();
  fs::path beside = folder / L"dravo-sim.exe";
  std::error_code ec;
  if (sizeof(void*) == 4 && !fs::exists(beside, ec)) return folder.parent_path() / L"x64" / L"dravo-sim.exe";
  return beside;
}

}  // namespace

int RunOnSimulatedMachine(bool captureFirst) {
  fs::path sim = SimulatedHost();
  std::error_code ec;
  if (sim.empty() || !fs::is_regular_file(sim, ec)) {
    std::fprintf(stderr,
                 "dravo-host: --what-if and --diff run the simulated machine, dravo-sim.exe, which is not beside this "
                 "program (%s); the kit has it in tools\\x64\\, which the x86 host finds too\n",
                 sim.empty() ? "its folder cannot be found" : Utf8(sim.wstring()).c_str());
    return 2;
  }
  std::wstring line = Quoted(sim.wstring());
  InterruptGuard interrupts;  // held until the temporary folder is removed
  TempFolder capture;
  if (captureFirst) {
    if (!capture.Make()) {
      std::fprintf(stderr, "dravo-host: cannot make a temporary folder for the capture (error %lu)\n",
                   static_cast<unsigned long>(GetLastError()));
      return 2;
    }
    CaptureRun run = CaptureMachine(capture.path(), CaptureOptions{});
    if (run.status != CaptureRun::Status::Written) {
      std::fprintf(stderr, "dravo-host: cannot capture this computer for the rehearsal: %s\n", run.error.c_str());
      return 2;
    }
    // The rehearsal runs without what could not be read; the user is told what that is.
    for (const LeftOut& l : run.leftOut)
      std::fprintf(stderr, "dravo-host: the capture left out %s (%s); the rehearsal runs without it\n", l.what.c_str(),
                   l.why.c_str());
    line += L" --machine " + Quoted(capture.path().wstring());
    if (g_interrupted) {
      std::fprintf(stderr, "dravo-host: interrupted; nothing was rehearsed\n");
      return 2;
    }
  }
  int argc = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (!argv) {
    std::fprintf(stderr, "dravo-host: cannot read this program's command line (error %lu)\n",
                 static_cast<unsigned long>(GetLastError()));
    return 2;
  }
  for (int i = 1; i < argc; ++i) line += L" " + Quoted(argv[i]);
  LocalFree(argv);

  // The child writes to this program's standard handles, in order after what was printed here.
  std::fflush(stdout);
  std::fflush(stderr);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  for (HANDLE h : {startup.hStdInput, startup.hStdOutput, startup.hStdError})
    if (h && h != INVALID_HANDLE_VALUE) SetHandleInformation(h, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(sim.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
    std::fprintf(stderr, "dravo-host: cannot start %s (error %lu)\n", Utf8(sim.wstring()).c_str(),
                 static_cast<unsigned long>(GetLastError()));
    return 2;
  }
  CloseHandle(process.hThread);
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 2;
  if (!GetExitCodeProcess(process.hProcess, &status)) status = 2;
  CloseHandle(process.hProcess);
  return static_cast<int>(status);
}

}  // namespace kittools
