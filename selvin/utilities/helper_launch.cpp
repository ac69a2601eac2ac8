/*
 * Composes the helper's command line and runs the helper to its end. Pieces are appended to one
 * buffer while the spans of fixed text are recorded; RunHelper then has the finished line checked
 * against those spans before it creates a process, waits for it and reads the exit code. The shell
 * restart takes this same path, after deriving the program's path from the loaded library's own
 * folder.
 */
#include "selvin/utilities/helper_launch.h"

#include "common/handles.h"
#include "common/text.h"
#include "selvin/frame/conventions.h"
#include "selvin/frame/probes.h"

namespace selvin {

namespace {

constexpr const char* kMarkers[] = {"/ul", "/h ", "/mp ", "/hw ", "/p "};
constexpr DWORD kHelperFlags = CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT | NORMAL_PRIORITY_CLASS;  // 0x08000420
constexpr char kLibraryName[] = "Selvin.dll";
constexpr char kLibrarySuffix[] = "\\Selvin.dll";

bool EndsWithNoCase(const char* text, size_t length, const char* suffix) {
  size_t n = kit::TextLength(suffix);
  return length >= n && kit::TextEqualNoCase(text + length - n, suffix);
}

}  // namespace

HelperCommandLine& HelperCommandLine::append(const char* text) {
  // Failure sticks: after one bad piece nothing more is added, so chained calls need no checks and
  // ok() reports the result.
  if (!text) ok_ = false;
  if (ok_ && !kit::AppendText(text_, sizeof(text_), text)) ok_ = false;
  if (ok_) length_ += kit::TextLength(text);
  return *this;
}

HelperCommandLine& HelperCommandLine::fixed(const char* text) {
  size_t begin = length_;
  append(text);
  // A ninth fixed piece has no slot for its span and refuses the line.
  if (fixedCount_ == kMaxFixedPieces) ok_ = false;
  if (ok_) fixed_[fixedCount_++] = {begin, length_};
  return *this;
}

HelperCommandLine& HelperCommandLine::value(const char* text) { return append(text); }

bool HelperCommandLine::placedByFixedText(size_t begin, size_t end) const {
  // The range must lie inside a single piece; a marker split over two does not count.
  for (size_t i = 0; i < fixedCount_; ++i)
    if (fixed_[i].begin <= begin && end <= fixed_[i].end) return true;
  return false;
}

// Every occurrence of every marker is checked: one that a value brings in refuses the line even
// where the fixed text's own marker comes first.
bool HelperCommandLine::ok() const {
  if (!ok_) return false;
  for (const char* marker : kMarkers) {
    size_t n = kit::TextLength(marker);
    for (const char* at = kit::FindText(text_, marker); at; at = kit::FindText(at + 1, marker)) {
      // In "/h abc/mp /mp " the first "/mp " spans 6 to 10, but the fixed piece after the value
      // starts at 9, so the line is refused.
      size_t begin = static_cast<size_t>(at - text_);
      if (!placedByFixedText(begin, begin + n)) return false;
    }
  }
  return true;
}

// Digits need no recorded span, since no marker contains one.
HelperCommandLine& HelperCommandLine::number(uint32_t n) {
  char digits[24];
  kit::FormatDecimal(digits, sizeof(digits), n);
  return append(digits);
}

HelperOutcome RunHelper(const char* program, HelperCommandLine& line, HelperWait wait, DWORD* exitCode) {
  // A helper's exit code may be 0 too, so only the outcome tells whether the run finished.
  if (exitCode) *exitCode = 0;
  if (!line.ok()) return HelperOutcome::kRefused;
  if (!program) return HelperOutcome::kNotStarted;
  STARTUPINFOA startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info{};
  // The helper needs none of the caller's handles: nothing is inherited.
  if (!CreateProcessA(program, line.text(), nullptr, nullptr, FALSE, kHelperFlags, nullptr, nullptr, &startup, &info))
    return HelperOutcome::kNotStarted;
  kit::ScopedKernelHandle process(info.hProcess), thread(info.hThread);
  // A console program has no input to become ready for; that wait then fails at once, which
  // is not an error of the launch.
  if (wait == HelperWait::kReadyThenEnd) WaitForInputIdle(process.get(), INFINITE);
  if (WaitForSingleObject(process.get(), INFINITE) != WAIT_OBJECT_0) return HelperOutcome::kNoExitCode;
  DWORD code = 0;
  if (!GetExitCodeProcess(process.get(), &code)) return HelperOutcome::kNoExitCode;
  if (exitCode) *exitCode = code;
  return HelperOutcome::kFinished;
}

HelperCommandLine PropertiesRequestLine(HWND owner, const char* printerName) {
  HelperCommandLine line;
  // Window handles have 32 significant bits even on 64-bit Windows, so the cast loses nothing.
  line.fixed("/hw ").number(static_cast<uint32_t>(reinterpret_cast<ULONG_PTR>(owner))).fixed(" /p ").value(
      printerName);
  return line;
}

void UnlockAllBrute() {
  if (ClassifyRelease() == kRelease2000) return;
  HMODULE self = GetModuleHandleA(kLibraryName);
  if (!self) return;
  char path[kPathBufferBytes] = {};
  DWORD length = GetModuleFileNameA(self, path, sizeof(path));
  if (length == 0 || length >= sizeof(path)) return;  // unreadable, or cut short
  path[length] = 0;
  if (!EndsWithNoCase(path, length, kLibrarySuffix)) return;
  // With "C:\P\Selvin.dll" the length is 15 and the name takes 10, so the zero lands at 5 and
  // leaves "C:\P\".
  path[length - (sizeof(kLibraryName) - 1)] = 0;  // keeps the folder and its backslash
  if (!kit::AppendText(path, sizeof(path), Is32BitSystem() ? "RynTamGPM86.exe" : "RynTamGPM64.exe")) return;
  HelperCommandLine line;
  line.fixed("/ul");
  DWORD ignored = 0;
  RunHelper(path, line, HelperWait::kEndOnly, &ignored);
}

}  // namespace selvin
