// RynTamGPM: the helper program that Selvin starts as a child process in the system's native
// bitness. Its command line asks for one of three jobs, by markers:
//
//   "/h " text " /mp " library   the model query: loads the printer driver's library and exits
//                                with what its AcquirePrinterModelName returned
//   "/hw " handle " /p " printer  shows the printer's property sheet, owned by the window whose
//                                handle is given in decimal
//   "/ul"                        restarts the Windows shell so that locked driver files can be
//                                replaced
//
// Exit codes: the export's result; 255 when the query text is one blank and the export exists;
// 0 after a shell restart; 2 when the command line holds no word at all; 1 in every other case.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/win32.h"

namespace rtgpm {

using Text = std::basic_string<WCHAR>;

constexpr int kExitNothingDone = 1;
constexpr int kExitNoWords = 2;
constexpr int kExitBlankQuery = 255;
constexpr int kExitShellRestarted = 0;

constexpr size_t kMaxQueryChars = 127;  // a query text holds at most 127 characters
constexpr int kQueryFirstArgument = 10000;

// What the driver library exports, as this program calls it.
using AcquirePrinterModelNameFn = INT(WINAPI*)(INT first, WCHAR* queryText, const WCHAR* callerKey);
constexpr char kModelNameExport[] = "AcquirePrinterModelName";

// The caller key handed to the driver library on every model query (a build setting shared with
// the driver library).
const WCHAR* CallerKey();

// The run of `count` characters of `line` from `start`: a negative count gives nothing, a count
// past the end stops at the end, a start past the end gives nothing.
Text Extract(const Text& line, size_t start, long long count);

// An unsigned 32-bit decimal number at the start of `text`: leading white space skipped, an
// optional sign, digits up to the first other character; no digits give 0, a value too large
// gives 4294967295, and a minus sign negates the value modulo 2^32.
uint32_t ParseUnsigned32(const Text& text);

// Whether `line` asks for the shell restart: it holds "/ul", and no "/h " or "/hw " comes before
// it (so a printer name or library path of the other two jobs cannot ask for it).
bool WantsShellRestart(const Text& line);

// The number of words of a command line (blanks and tabs separate words, double quotes group).
size_t CountWords(const Text& line);

// The three jobs. ModelQuery returns the exit code; the other two report nothing.
int ModelQuery(const Text& line);
void PropertiesRequest(const Text& line);
void RestartShell();

// The program: reads its command line and returns its exit code.
int Run();

}  // namespace rtgpm
