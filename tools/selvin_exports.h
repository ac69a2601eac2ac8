// The 46 exports of Selvin.dll as a host calls them by name: each export's parameters typed once
// from include/selvin.h, its result style, and a call that fills the host's own buffers, grows
// them when the export reports them too small (as a wizard does), and decodes what came back.
//
// Written once for both platforms: off Windows the exports are linked in, on Windows they are
// resolved from Selvin.dll by name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win32.h"

namespace selvinhost {

// How a parameter reaches the export.
enum class Param {
  Text,       // a string the user gives
  List,       // names the user gives (separated by line feeds, or by commas when it has none),
              // passed as a line-feed list
  Count,      // the number of names of the List parameter (filled by the host)
  Number,     // a 32-bit number the user gives (decimal or 0x-hexadecimal; signed where the export
              // takes an int)
  Flag,       // 0 or 1 (also false/true, no/yes)
  Window,     // a window handle, as a number the user gives (0: none)
  InfHandle,  // an open INF handle: the host passes none (null), so the export opens the package's
  Buffer,     // the output buffer, sized and owned by the host
  ListInOut,  // a List the export rewrites in place (the host gives it room)
  Size,       // the output buffer's size in bytes (filled by the host)
  SizeRef,    // a pointer to the output buffer's size (filled by the host; the export may change it)
  Out,        // a pointer to a 32-bit number the export fills
  OutByte,    // a pointer to one byte the export fills
};

// How the output buffer's text is read.
enum class Decode { Lines, Text, MultiText };

// The four result styles, and the exports whose result means something of its own.
enum class Style { E, B, N, R, None };

struct ParamSpec {
  const char* name;
  Param kind;
};

// What a call of one export gave: the arguments as passed, the result, its meaning, the outputs.
struct Output {
  std::string name;
  enum Kind { Number, Hex, Text, Lines } kind = Number;
  long long number = 0;
  std::vector<std::string> lines;  // Text: one item; Lines: every item
};

// One argument as passed: a text, a number, or what the host passed for an output ("buffer[256]",
// "&error", "NULL").
struct Argument {
  enum Kind { Text, Number, Host } kind = Text;
  std::string text;
  long long number = 0;
};

// An argument as C source shows it: text quoted and escaped, numbers in decimal.
std::string ArgumentText(const Argument& a);

struct CallRecord {
  std::string exportName;
  std::vector<Argument> arguments;
  bool hasResult = true;
  long long result = 0;  // signed for int results, unsigned for DWORD results
  std::string meaning;
  bool ok = true;
  bool retried = false;  // the buffer was too small: the export was called again with a larger one
  std::vector<Output> outputs;
};

struct Export;

// Every export, in the order of the library's documentation (alphabetical).
std::vector<const Export*> Exports();
const Export* FindExport(const std::string& name);

// The export's name, style and parameters.
const char* NameOf(const Export& e);
Style StyleOf(const Export& e);
const std::vector<ParamSpec>& ParamsOf(const Export& e);
// "R_AddDriver(server: number, environment: text, ...)" and the style's description.
std::string Signature(const Export& e);
std::string StyleText(const Export& e);

// The parameters the user gives, in order.
std::vector<ParamSpec> UserParams(const Export& e);

// Checks the user's arguments against the export's signature; false with a sentence in `error`.
bool CheckArguments(const Export& e, const std::vector<std::string>& args, std::string& error);

// Binds the exports: on Windows loads Selvin.dll (from beside the host, else the search path)
// and resolves each export by name. False with a sentence in `error`.
bool BindExports(std::string& error);

// Where the simulated machine has Selvin.dll and the helper programs.
constexpr char kSimLibraryFolder[] = "C:\\Program Files\\Ryntam\\";

// The folder Selvin.dll was loaded from, with its trailing backslash (on Windows); empty when not
// known.
std::string LibraryFolder();

// Calls the export with the user's arguments (already checked). Every call made is recorded, the
// retries with a larger buffer included; the last record is the answer.
std::vector<CallRecord> Call(const Export& e, const std::vector<std::string>& args);

// The name of a Win32 error code the exports return, or null.
const char* ErrorName(unsigned long code);

}  // namespace selvinhost
