// Starting the helper program RynTamGPM as a child process and reading its exit code: the one
// child launch behind the model query, the property sheet after printer creation and the shell
// restart.
//
// The helper finds its values by markers in its command line ("/ul", "/h ", "/mp ", "/hw ",
// "/p "), so a value that holds a marker would change what the helper does (a printer name
// "A /ul" would restart the shell). A marker can also form where a value meets the text after
// it: the query text "abc/mp" followed by " /mp " reads "/mp " a position too early. A command
// line is therefore composed only through HelperCommandLine, which accepts the composed line
// only when every marker in it is one that the line's own fixed text placed, and only when it
// fits what the helper can be given.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/win32.h"

namespace selvin {

// The helper's command line holds at most 4095 characters (a 4096-byte buffer with its zero).
constexpr size_t kHelperLineBytes = 4096;
// R_GetRCIMessage's answer when the helper did not run to its end.
constexpr int kHelperNotRun = -3;

// A helper command line built from markers and values.
class HelperCommandLine {
 public:
  HelperCommandLine() { text_[0] = 0; }
  // Appends text of our own (a marker with its blanks).
  HelperCommandLine& fixed(const char* text);
  // Appends a value from the caller (null is refused).
  HelperCommandLine& value(const char* text);
  // Appends an unsigned number in decimal.
  HelperCommandLine& number(uint32_t n);
  // False when a value was null, the line grew past 4095 characters, or the composed line holds
  // a marker that no fixed text placed (within a value or across a value's end).
  bool ok() const;
  char* text() { return text_; }

 private:
  struct Span {
    size_t begin, end;
  };
  static constexpr size_t kMaxFixedPieces = 8;
  HelperCommandLine& append(const char* text);
  bool placedByFixedText(size_t begin, size_t end) const;
  char text_[kHelperLineBytes];
  size_t length_ = 0;
  Span fixed_[kMaxFixedPieces] = {};
  size_t fixedCount_ = 0;
  bool ok_ = true;
};

// How the launch waits for the helper.
enum class HelperWait {
  kReadyThenEnd,  // until it is ready for input (when it can tell), then until it has ended
  kEndOnly,       // until it has ended
};

enum class HelperOutcome {
  kFinished,       // it ran to its end; the exit code is valid
  kRefused,        // the command line was refused (marker in a value, too long)
  kNotStarted,     // CreateProcess failed
  kNoExitCode,     // it started, but the wait or the exit-code read failed
};

// Starts `program` with `line` as its whole command line (no handles inherited, no window),
// waits as `wait` says and reads its exit code into `exitCode`. Both process handles are closed
// before it returns.
HelperOutcome RunHelper(const char* program, HelperCommandLine& line, HelperWait wait, DWORD* exitCode);

// The printer properties request that printer creation sends: "/hw <owner> /p <printer>".
HelperCommandLine PropertiesRequestLine(HWND owner, const char* printerName);

// The shell restart: starts the helper of the system's bitness from the folder of Selvin.dll
// with "/ul" and waits for it to end. Does nothing on Windows 2000, when Selvin.dll is not
// loaded under that name or the helper's path does not fit.
void UnlockAllBrute();

}  // namespace selvin
