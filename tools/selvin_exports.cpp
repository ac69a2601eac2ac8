#include "tools/selvin_exports.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>

#include "include/selvin.h"
#include "tools/host_text.h"
#include "tools/result_names.h"

namespace selvinhost {

namespace {

// What one call holds: the user's values by parameter, the host's buffer and out-values.
struct CallState {
  // The three vectors after this one have one slot for each parameter, used or not, so one index
  // serves them all and unused slots stay empty or zero.
  std::vector<ParamSpec> params;
  std::vector<std::string> text;     // Text, List (already a line-feed list), per parameter
  std::vector<long long> number;     // Number, Flag, Window, Count, per parameter
  std::vector<DWORD> out;            // Out, OutByte, SizeRef, per parameter
  // There is one buffer for the whole call, so an export can have only one parameter that is
  // written as text.
  std::vector<char> buffer;          // the Buffer or ListInOut room
};

// Gives argument i in the C++ type the export declares. The type picks the source, and the kind
// matters only for a DWORD, which may be a plain number or the buffer's size. Pointers lead into
// the state, so it must outlive the call and its vectors must not be resized meanwhile.
template <class T>
T ArgOf(CallState& s, size_t i) {
  const Param kind = s.params[i].kind;
  if constexpr (std::is_same_v<T, LPCSTR>) {
    return s.text[i].c_str();
  } else if constexpr (std::is_same_v<T, LPSTR>) {
    return s.buffer.data();
  } else if constexpr (std::is_same_v<T, DWORD>) {
    // The size is read from the buffer itself, so a repeated call with a larger buffer passes the
    // new size without further work.
    if (kind == Param::Size) return static_cast<DWORD>(s.buffer.size());
    return static_cast<DWORD>(s.number[i]);
  } else if constexpr (std::is_same_v<T, int>) {
    return static_cast<int>(s.number[i]);
  } else if constexpr (std::is_same_v<T, DWORD*>) {
    return &s.out[i];
  } else if constexpr (std::is_same_v<T, int*>) {
    return reinterpret_cast<int*>(&s.out[i]);
  } else if constexpr (std::is_same_v<T, unsigned char*>) {
    // The export writes one byte into a zeroed DWORD slot. On the little-endian platform that is
    // the low byte, which the record later masks out.
    return reinterpret_cast<unsigned char*>(&s.out[i]);
  } else if constexpr (std::is_same_v<T, HWND>) {
    return reinterpret_cast<HWND>(static_cast<uintptr_t>(s.number[i]));
  } else {
    static_assert(std::is_same_v<T, void*>, "a parameter type the host does not know");
    (void)kind;
    return nullptr;  // the INF handle: none, the export opens the package's INF itself
  }
}

using Invoker = std::function<long long(FARPROC, CallState&)>;

template <class R, class... A, size_t... I>
long long InvokeTyped(R(WINAPI* fn)(A...), CallState& s, std::index_sequence<I...>) {
  if constexpr (std::is_void_v<R>) {
    fn(ArgOf<A>(s, I)...);
    // A void export yields 0, so the callers need no second path for a missing result.
    return 0;
  } else if constexpr (std::is_signed_v<R>) {
    return static_cast<long long>(fn(ArgOf<A>(s, I)...));
  } else {
    return static_cast<long long>(static_cast<unsigned long long>(fn(ArgOf<A>(s, I)...)));
  }
}

// The pointer passed in is not used; it only lets the compiler deduce the result and parameter
// types. The lambda casts the untyped address back to exactly that type, which keeps the calling
// convention and the argument sizes right.
template <class R, class... A>
Invoker MakeInvoker(R(WINAPI*)(A...)) {
  return [](FARPROC p, CallState& s) {
    auto fn = reinterpret_cast<R(WINAPI*)(A...)>(reinterpret_cast<void*>(p));
    return InvokeTyped(fn, s, std::index_sequence_for<A...>{});
  };
}

// A larger buffer after a call, or none: the export reported its buffer too small.
using Grow = std::function<std::optional<size_t>(long long result, const CallState& s)>;

// Results and what they mean: ok, and the sentence.
using Meaning = std::function<std::pair<bool, std::string>(long long result, const CallState& s)>;

}  // namespace

// One table entry. The first five members are set by position when the table is made, so their
// order here must match that initialiser; the rest are assigned by name.
struct Export {
  const char* name;
  Style style;
  std::vector<ParamSpec> params;
  Invoker invoke;
  // The address known when the program is built, null on Windows. Calls go through the next member
  // instead, which stays null until the exports are bound.
  FARPROC linked;
  FARPROC bound = nullptr;
  size_t initialBuffer = 0;  // bytes of the host's buffer (0: none)
  Decode decode = Decode::Lines;
  // Empty for an export that is called once, whatever its result.
  Grow grow;
  Meaning meaning;
  const char* styleNote;  // the result's reading, for --exports
};

namespace {

constexpr size_t kPathBuffer = MAX_PATH;       // exports that take no size: the platform's path limit
constexpr size_t kListBuffer = 256;            // where a wizard starts a list, grown as told
constexpr size_t kLargestBuffer = 1u << 20;    // no list the host asks for is larger
constexpr DWORD kSuccessRebootRequired = 3010;

std::string Hex(unsigned long long v) {
  char text[24];
  std::snprintf(text, sizeof(text), "0x%llx", v);
  return text;
}

// Code 5 gives "error 5 (ERROR_ACCESS_DENIED)"; a code without a known name gives the number
// alone.
std::string ErrorText(long long code) {
  const char* name = ErrorName(static_cast<unsigned long>(code));
  return "error " + std::to_string(code) + (name ? std::string(" (") + name + ")" : std::string());
}

std::pair<bool, std::string> StyleE(long long r, const CallState&) {
  if (r == 0) return {true, "success"};
  // 3010 is not zero but still means that the work was done, so it has to be caught before the
  // general failure below.
  if (r == kSuccessRebootRequired) return {true, "success, files wait for the next restart (ERROR_SUCCESS_REBOOT_REQUIRED)"};
  return {false, ErrorText(r)};
}
std::pair<bool, std::string> StyleB(long long r, const CallState&) {
  return r ? std::pair<bool, std::string>{true, "success"} : std::pair<bool, std::string>{false, "failure"};
}
// Here the result is a count: 0 is a success that reads "0 items", 1 reads "1 item", and a
// negative value is the failure.
std::pair<bool, std::string> StyleN(long long r, const CallState&) {
  if (r < 0) return {false, "failure"};
  return {true, std::to_string(r) + (r == 1 ? " item" : " items")};
}
std::pair<bool, std::string> StyleR(long long r, const CallState&) {
  const char* name = kittools::NameOfResult(static_cast<unsigned long>(r));
  std::string text = std::string(name ? name : "unknown result") + " (" + Hex(static_cast<unsigned long long>(r)) + ")";
  // Only PVX_OK counts as success. The hexadecimal value is added even when the name is known, so
  // an unknown result can still be identified.
  return {r == PVX_OK, text};
}
std::pair<bool, std::string> StyleNone(long long, const CallState&) { return {true, "no result"}; }

// Style B exports whose zero is an answer, not a failure.
Meaning Answer(const char* yes, const char* no) {
  return [yes, no](long long r, const CallState&) { return std::pair<bool, std::string>{true, r ? yes : no}; };
}

// Style B exports that hand back the error of opening the INF instead of 0 or 1.
std::pair<bool, std::string> ListOrOpenError(long long r, const CallState& s) {
  // Anything but 0 and 1 is read as an error code: 2 gives "the INF cannot be opened: error 2
  // (ERROR_FILE_NOT_FOUND)".
  if (r == 0 || r == 1) return StyleB(r, s);
  return {false, "the INF cannot be opened: " + ErrorText(r)};
}

size_t Doubled(const CallState& s) { return s.buffer.size() * 2; }

// The export answers with the Win32 code for a buffer too small.
Grow GrowOnCode(long long code) {
  return [code](long long r, const CallState& s) -> std::optional<size_t> {
    if (r != code) return std::nullopt;
    return Doubled(s);
  };
}

// A list export whose 0 means that the next name did not fit (among other reasons): grown while
// the list stopped within a path's length of the end.
std::optional<size_t> GrowStoppedList(long long r, const CallState& s) {
  if (r != 0) return std::nullopt;
  size_t used = strnlen(s.buffer.data(), s.buffer.size());
  // With room for one more path, its separator and the terminator left over, the list did not stop
  // for lack of space, and a larger buffer would not help. With 300 bytes used, 300 + 260 + 3 =
  // 563: a buffer of 512 is doubled, one of 1024 is not.
  if (used + kPathBuffer + 3 < s.buffer.size()) return std::nullopt;
  return Doubled(s);
}

// A list export that writes the byte count it needs to parameter `needed`.
Grow GrowToNeeded(size_t needed) {
  return [needed](long long r, const CallState& s) -> std::optional<size_t> {
    if (r != 0) return std::nullopt;
    size_t want = s.out[needed];
    // Zero means that the export named no size, so the failure has some other cause and the call
    // is not repeated.
    if (want == 0) return std::nullopt;
    // Takes the larger of the reported need with one spare byte and twice the old size. From 256
    // bytes, a need of 300 gives 512 and a need of 900 gives 901.
    return std::max(want + 1, Doubled(s));
  };
}

#if KIT_ON_WINDOWS
// A null address keeps the Windows build from needing the export at link time; it is looked up in
// the loaded library instead.
#define SELVIN_LINKED(fn) nullptr
#else
#define SELVIN_LINKED(fn) reinterpret_cast<FARPROC>(reinterpret_cast<void*>(&fn))
#endif
// The invoker is made from the export's type alone: on Windows the function is not linked in.
#define SELVIN_EXPORT(fn) #fn, MakeInvoker(static_cast<decltype(&fn)>(nullptr)), SELVIN_LINKED(fn)

// A table line as it is written below. The export macro fills the first three members at once, so
// they must stay first and in this order; the defaults let a line end after its parameters.
struct Row {
  const char* name;
  Invoker invoke;
  FARPROC linked;
  Style style;
  std::vector<ParamSpec> params;
  size_t buffer = 0;
  Decode decode = Decode::Lines;
  Grow grow = nullptr;
  Meaning meaning = nullptr;
  const char* note = nullptr;
};

// Builds the table. Each line must list the parameters in the order of the export's declaration,
// because arguments are matched by position. The numbers given to the growth rules are positions
// in that same list, so a parameter added or moved changes them too.
std::vector<Export> MakeTable() {
  using P = Param;
  const P T = P::Text, Num = P::Number, F = P::Flag, Win = P::Window;
  std::vector<Row> rows = {
      {SELVIN_EXPORT(R_AddDriver), Style::B,
       {{"server", Num}, {"environment", T}, {"level", Num}, {"copyAll", F}, {"model", T}, {"size", Num},
        {"packageFolder", T}, {"error", P::Out}}},
      {SELVIN_EXPORT(R_AddLocalPort), Style::B, {{"port", T}, {"level", Num}}},
      {SELVIN_EXPORT(R_AddPort), Style::E, {{"owner", Win}, {"monitor", T}}},
      {SELVIN_EXPORT(R_AddPrinter), Style::E,
       {{"level", Num}, {"server", T}, {"printer", T}, {"port", T}, {"driver", T}, {"processor", T},
        {"language", T}, {"attributes", Num}, {"host", T}, {"window", Num}, {"helper", T}}},
      {SELVIN_EXPORT(R_AreConnectedPrinters), Style::N, {{"driver", T}}},
      {SELVIN_EXPORT(R_BrowseNetForComputers), Style::B, {{"owner", Win}, {"title", T}, {"computer", P::Buffer}},
       kPathBuffer, Decode::Text},
      {SELVIN_EXPORT(R_BrowseNetForPrinters), Style::B, {{"owner", Win}, {"title", T}, {"printer", P::Buffer}},
       kPathBuffer, Decode::Text},
      {SELVIN_EXPORT(R_CheckPrinterDriverFileStillInUse), Style::B,
       {{"version", Num}, {"file", T}, {"kind", T}, {"exclude", T}}, 0, Decode::Lines, nullptr,
       Answer("in use by another driver", "not in use by another driver"), "1 = in use"},
      {SELVIN_EXPORT(R_CheckUserRight), Style::E, {{"answer", P::OutByte}}, 0, Decode::Lines, nullptr, nullptr,
       "answer 1 = administrator"},
      {SELVIN_EXPORT(R_ConfigurePort), Style::E, {{"owner", Win}, {"port", T}}},
      {SELVIN_EXPORT(R_ConnectedPrintersEnum), Style::N, {{"buffer", P::Buffer}, {"size", P::Size}, {"driver", T}},
       kListBuffer, Decode::Lines, GrowOnCode(-1)},
      {SELVIN_EXPORT(R_DeleteACAD_TAM_HDI), Style::B, {}, 0, Decode::Lines, nullptr,
       Answer("a driver file was deleted", "no driver file was deleted"), "nonzero = a file was deleted"},
      {SELVIN_EXPORT(R_DeleteDriver), Style::E, {{"driver", T}, {"environment", T}, {"level", Num}, {"restartShell", F}},
       0, Decode::Lines, nullptr, nullptr, "3010 = reboot needed"},
      {SELVIN_EXPORT(R_DeleteDriverFiles), Style::B,
       {{"list", P::ListInOut}, {"driver", T}, {"environment", T}, {"version", Num}, {"restartShell", F}}, 0,
       Decode::Lines, nullptr, Answer("files wait for the next restart", "nothing waits for a restart"),
       "1 = something deferred"},
      {SELVIN_EXPORT(R_DeletePrinter), Style::E, {{"printer", T}, {"mode", Num}}, 0, Decode::Lines, nullptr, nullptr,
       "3009 = jobs queued"},
      {SELVIN_EXPORT(R_DriversEnum), Style::B,
       {{"environment", T}, {"version", Num}, {"buffer", P::Buffer}, {"size", P::Size}, {"needed", P::Out},
        {"count", P::Out}},
       kListBuffer, Decode::Lines, GrowToNeeded(4)},
      {SELVIN_EXPORT(R_FindInfFilePath), Style::None, {{"platform", Num}, {"packageFolder", T}}, 0, Decode::Lines,
       nullptr,
       [](long long r, const CallState&) -> std::pair<bool, std::string> {
         if (r == 1) return {true, "in the platform's subfolder (TAM-X86\\ or TAM-X64\\)"};
         if (r == 0) return {true, "in the package folder itself"};
         return {false, "not found"};
       },
       "1, 0 or -1"},
      {SELVIN_EXPORT(R_GetCopyFiles), Style::B,
       {{"inf", P::InfHandle}, {"section", T}, {"buffer", P::Buffer}, {"size", P::SizeRef}, {"packageFolder", T}},
       kListBuffer, Decode::Lines, GrowStoppedList, ListOrOpenError,
       "B; the error of opening the INF"},
      {SELVIN_EXPORT(R_GetDllLanguage), Style::B, {{"path", T}, {"language", P::Out}}},
      {SELVIN_EXPORT(R_GetDllVersionInfo), Style::B,
       {{"path", T}, {"name", T}, {"buffer", P::Buffer}, {"capacity", P::SizeRef}}, 64, Decode::Text,
       [](long long r, const CallState& s) -> std::optional<size_t> {
         // The capacity slot starts as the buffer's own size, so only a larger value shows that
         // the export asked for more. A slot of 90 after a call with 64 bytes leads to a second
         // call with 90.
         if (r != 0 || s.out[3] <= s.buffer.size()) return std::nullopt;
         return s.out[3];
       }},
      {SELVIN_EXPORT(R_GetDrvOSVersion), Style::B, {{"environment", T}, {"driver", T}, {"version", P::Out}}},
      {SELVIN_EXPORT(R_GetDrvPreviousNames), Style::B,
       {{"environment", T}, {"driver", T}, {"buffer", P::Buffer}, {"size", P::Size}}, 4096, Decode::MultiText},
      {SELVIN_EXPORT(R_GetFileSrcDir), Style::E, {{"buffer", P::Buffer}, {"file", T}, {"packageFolder", T}},
       kPathBuffer, Decode::Text},
      {SELVIN_EXPORT(R_GetFileSrcDir64), Style::E, {{"buffer", P::Buffer}, {"file", T}, {"packageFolder", T}},
       kPathBuffer, Decode::Text},
      {SELVIN_EXPORT(R_GetFileSrcDir86), Style::E, {{"buffer", P::Buffer}, {"file", T}, {"packageFolder", T}},
       kPathBuffer, Decode::Text},
      {SELVIN_EXPORT(R_GetInstallSectionName), Style::E,
       {{"inf", P::InfHandle}, {"environment", T}, {"model", T}, {"buffer", P::Buffer}, {"size", P::Size},
        {"packageFolder", T}},
       64, Decode::Text,
       // 8 also means a folder too long or no memory: a few doublings at most.
       [](long long r, const CallState& s) -> std::optional<size_t> {
         // From 64 bytes the doubling ends at 4096, so a failure that has nothing to do with the
         // buffer costs at most six further calls.
         if (r != ERROR_NOT_ENOUGH_MEMORY || s.buffer.size() >= 4096) return std::nullopt;
         return Doubled(s);
       }},
      {SELVIN_EXPORT(R_GetModelName), Style::E,
       {{"buffer", P::Buffer}, {"environment", T}, {"size", P::Size}, {"packageFolder", T}}, 64, Decode::Lines,
       GrowOnCode(ERROR_INSUFFICIENT_BUFFER)},
      {SELVIN_EXPORT(R_GetPrintSpoolerServiceStatus), Style::R, {}},
      {SELVIN_EXPORT(R_GetRCIMessage), Style::None, {{"program", T}, {"queryText", T}, {"libraryPath", T}}, 0,
       Decode::Lines, nullptr,
       [](long long r, const CallState&) -> std::pair<bool, std::string> {
         if (r == -3) return {false, "the helper program did not run to its end"};
         return {true, "the helper program's exit code"};
       },
       "the helper's exit code, -3"},
      {SELVIN_EXPORT(R_GetUnilgFiles), Style::B,
       {{"inf", P::InfHandle}, {"section", T}, {"buffer", P::Buffer}, {"size", P::SizeRef}, {"packageFolder", T}},
       kListBuffer, Decode::Lines, GrowStoppedList, ListOrOpenError, "B; the error of opening the INF"},
      {SELVIN_EXPORT(R_IsPrinter), Style::N, {}},
      {SELVIN_EXPORT(R_IsPrinterShared), Style::N, {{"printer", T}}, 0, Decode::Lines, nullptr,
       [](long long r, const CallState&) -> std::pair<bool, std::string> {
         if (r < 0) return {false, "failure"};
         return {true, r == 8 ? "shared" : "not shared"};
       },
       "8 shared, 0 not, -1"},
      {SELVIN_EXPORT(R_IsWindowsXP), Style::B, {}, 0, Decode::Lines, nullptr,
       Answer("Windows XP", "not Windows XP"), "1 = Windows XP"},
      {SELVIN_EXPORT(R_LocalPrintersEnum), Style::N, {{"buffer", P::Buffer}, {"size", P::Size}, {"driver", T}},
       kListBuffer, Decode::Lines, GrowOnCode(-1)},
      {SELVIN_EXPORT(R_MonitorsEnum), Style::B, {{"buffer", P::Buffer}, {"size", P::Size}}, kListBuffer,
       Decode::Lines,
       [](long long r, const CallState& s) -> std::optional<size_t> {
         // This export reports neither a code nor a needed size, so every 0 is taken as a buffer
         // too small. From 256 bytes the doubling stops at 65536, and the failure then stands.
         if (r != 0 || s.buffer.size() >= 64 * 1024) return std::nullopt;
         return Doubled(s);
       }},
      {SELVIN_EXPORT(R_PortsEnumeration), Style::B,
       {{"buffer", P::Buffer}, {"size", P::Size}, {"needed", P::Out}, {"count", P::Out}}, kListBuffer,
       Decode::Lines, GrowToNeeded(2),
       [](long long r, const CallState& s) -> std::pair<bool, std::string> {
         // This must be tested before the usual reading, which takes every nonzero result for
         // success.
         if (static_cast<unsigned long long>(r) == 0x100035ull) return {false, "out of memory (0x100035)"};
         return StyleB(r, s);
       },
       "B; 0x100035 out of memory"},
      {SELVIN_EXPORT(R_PrintTestPage), Style::B, {{"printer", T}, {"printToFile", F}, {"owner", Win}}},
      {SELVIN_EXPORT(R_ResetPrinterDefaultLanguage), Style::B, {{"printer", T}, {"language", T}}},
      {SELVIN_EXPORT(R_SetPrinterShared), Style::E,
       {{"printer", T}, {"share", F}, {"shareName", T}, {"shareNameSize", Num}}},
      {SELVIN_EXPORT(R_ShareNamesEnum), Style::E, {{"buffer", P::Buffer}, {"size", P::Size}}, kListBuffer,
       Decode::Lines, GrowOnCode(ERROR_INSUFFICIENT_BUFFER)},
      {SELVIN_EXPORT(R_ShowPrinterProperties), Style::B, {{"printerName", T}, {"owner", Win}}},
      {SELVIN_EXPORT(R_StartPrintSpoolerService), Style::R, {{"list", P::List}, {"count", P::Count}}},
      {SELVIN_EXPORT(R_StartProcess), Style::B, {{"processName", T}, {"folder", T}}},
      {SELVIN_EXPORT(R_StopPrintSpoolerService), Style::R, {{"list", P::Buffer}, {"count", P::Out}},
       // The export cannot be told the size: room for as many dependents as a system has.
       SELVIN_SERVICE_LIST_BYTES(256), Decode::Lines},
      {SELVIN_EXPORT(R_StopProcess), Style::B, {{"processName", T}}},
      {SELVIN_EXPORT(R_UnlockAllBrute), Style::None, {}, 0, Decode::Lines, nullptr, StyleNone, "no result"},
  };
  std::vector<Export> table;
  for (Row& r : rows) {
    Export e{r.name, r.style, std::move(r.params), std::move(r.invoke), r.linked};
    e.initialBuffer = r.buffer;
    e.decode = r.decode;
    e.grow = std::move(r.grow);
    // A meaning written in the line wins over the one that goes with the style; without either,
    // the record could not be made.
    if (r.meaning) {
      e.meaning = std::move(r.meaning);
    } else {
      switch (r.style) {
        case Style::E: e.meaning = StyleE; break;
        case Style::B: e.meaning = StyleB; break;
        case Style::N: e.meaning = StyleN; break;
        case Style::R: e.meaning = StyleR; break;
        case Style::None: e.meaning = StyleNone; break;
      }
    }
    e.styleNote = r.note;
    table.push_back(std::move(e));
  }
  return table;
}

// Made on first use and shared by everything here. It is not const because binding writes the
// addresses into it. Nothing adds or removes entries afterwards, so pointers to entries stay valid
// until the program ends.
std::vector<Export>& Table() {
  static std::vector<Export> table = MakeTable();
  return table;
}

// Tells which parameters take an argument from the user. The check, the preparation and the list
// of wanted arguments all rely on this one test, which keeps their positions in step. A count is
// left out because it follows from the list.
bool IsUserParam(Param kind) {
  return kind == Param::Text || kind == Param::List || kind == Param::Number || kind == Param::Flag ||
         kind == Param::Window || kind == Param::ListInOut;
}

const char* KindName(Param kind) {
  switch (kind) {
    case Param::Text: return "text";
    case Param::List: return "list";
    case Param::Count: return "count of list";
    case Param::Number: return "number";
    case Param::Flag: return "flag";
    case Param::Window: return "window";
    case Param::InfHandle: return "INF handle (none)";
    case Param::Buffer: return "output buffer";
    case Param::ListInOut: return "list, rewritten";
    case Param::Size: return "size of buffer";
    case Param::SizeRef: return "size of buffer, by pointer";
    case Param::Out: return "out number";
    case Param::OutByte: return "out byte";
  }
  return "?";
}

// A whole number of 32 bits: decimal or 0x-hexadecimal; a minus sign where `allowSigned`.
bool ParseNumber(const std::string& text, bool allowSigned, long long& value) {
  // strtoull would itself accept a leading blank or sign, so these are refused first; a minus sign
  // is taken off here and handled apart.
  if (text.empty() || text[0] == '+' || text[0] == ' ') return false;
  bool negative = text[0] == '-';
  if (negative && !allowSigned) return false;
  const char* digits = text.c_str() + (negative ? 1 : 0);
  // Refuses a lone minus sign and a second sign, such as "--5", which strtoull would otherwise
  // negate without an error.
  if (*digits == 0 || *digits == '-' || *digits == '+' || *digits == ' ') return false;
  // strtoull sets errno when the value overflows but does not clear it, so an older error would
  // make a good number fail.
  errno = 0;
  char* end = nullptr;
  // Base 0 lets the prefix decide, so 0x10 reads as 16 and 10 as ten. The end pointer then has to
  // stand at the terminator, which refuses "12ab".
  unsigned long long n = std::strtoull(digits, &end, 0);
  if (errno != 0 || end == digits || *end != 0) return false;
  if (negative) {
    // The negative side reaches one further than the positive: -2147483648 is taken, -2147483649
    // is not.
    if (n > 0x80000000ull) return false;
    value = -static_cast<long long>(n);
  } else {
    // A signed number ends at 2147483647 and an unsigned one at 4294967295, so the later cast to
    // 32 bits loses nothing.
    if (n > (allowSigned ? 0x7FFFFFFFull : 0xFFFFFFFFull)) return false;
    value = static_cast<long long>(n);
  }
  return true;
}

// The words are matched exactly, in lower case. On any other text the value is left as it was.
bool ParseFlag(const std::string& text, long long& value) {
  if (text == "1" || text == "true" || text == "yes") value = 1;
  else if (text == "0" || text == "false" || text == "no") value = 0;
  else return false;
  return true;
}

// Whether the export takes parameter `i` as an int (signed) rather than a DWORD.
bool SignedParam(const Export& e, size_t i) {
  // The table gives both signed and unsigned numbers the same kind, so the signed ones are named
  // here. An int parameter missing from this list would refuse negative values and be shown as an
  // unsigned number.
  static const std::vector<std::pair<std::string, std::string>> kSigned = {
      {"R_AddDriver", "level"},          {"R_AddLocalPort", "level"}, {"R_DeleteDriver", "level"},
      {"R_DeleteDriverFiles", "version"}, {"R_FindInfFilePath", "platform"}};
  for (const auto& [name, param] : kSigned)
    if (name == e.name && param == e.params[i].name) return true;
  return false;
}

std::vector<std::string> SplitList(const std::string& text) {
  std::vector<std::string> items;
  // One line feed anywhere makes it the only separator, so "a,b\nc" has the items "a,b" and "c".
  // This lets names that contain commas be passed.
  char separator = text.find('\n') != std::string::npos ? '\n' : ',';
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(separator, start);
    if (end == std::string::npos) end = text.size();
    // Empty items are dropped, so doubled or trailing separators do not add to the count; blanks
    // around an item are kept.
    if (end > start) items.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return items;
}

// Shows text on one line: a line feed becomes \n, and quotes and backslashes get a backslash, so
// C:\a appears as "C:\\a".
std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '\n') out += "\\n";
    else if (c == '"' || c == '\\') out += std::string("\\") + c;
    else out += c;
  }
  return out + "\"";
}

std::vector<std::string> SplitLines(const char* text, size_t room) {
  std::vector<std::string> items;
  // The search for the terminator stops at the buffer's end, so a buffer that was filled without
  // one is not read past.
  std::string all(text, strnlen(text, room));
  size_t start = 0;
  while (start < all.size()) {
    size_t end = all.find('\n', start);
    if (end == std::string::npos) end = all.size();
    // Unlike the split of the user's lists, empty lines are kept: "a\n\nb\n" gives a, an empty
    // item and b. The last line feed adds none.
    items.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  return items;
}

std::vector<std::string> SplitMultiText(const std::vector<char>& buffer) {
  std::vector<std::string> items;
  size_t i = 0;
  // An empty string ends the list: the bytes a, 0, b, 0, 0 give a and b. The size test ends it as
  // well if that last zero is missing.
  while (i < buffer.size() && buffer[i] != 0) {
    size_t n = strnlen(buffer.data() + i, buffer.size() - i);
    items.emplace_back(buffer.data() + i, n);
    i += n + 1;
  }
  return items;
}

// The state of one call: the user's values in place, a buffer of `bufferSize` bytes.
CallState Prepare(const Export& e, const std::vector<std::string>& args, size_t bufferSize) {
  CallState s;
  s.params = e.params;
  size_t n = e.params.size();
  s.text.assign(n, std::string());
  s.number.assign(n, 0);
  s.out.assign(n, 0);
  size_t next = 0;
  size_t listItems = 0;
  std::string inOut;
  for (size_t i = 0; i < n; ++i) {
    Param kind = e.params[i].kind;
    if (!IsUserParam(kind)) continue;
    const std::string& a = args[next++];
    switch (kind) {
      case Param::Text: s.text[i] = kittools::AnsiFromHost(a); break;
      case Param::List:
      case Param::ListInOut: {
        std::string list;
        std::vector<std::string> items = SplitList(a);
        for (const std::string& item : items) list += kittools::AnsiFromHost(item) + "\n";
        listItems = items.size();
        if (kind == Param::List) s.text[i] = list;
        else inOut = list;
        break;
      }
      case Param::Flag: ParseFlag(a, s.number[i]); break;
      default: ParseNumber(a, SignedParam(e, i), s.number[i]); break;
    }
  }
  for (size_t i = 0; i < n; ++i)
    if (e.params[i].kind == Param::Count) s.number[i] = static_cast<long long>(listItems);
  bool rewritten = std::any_of(e.params.begin(), e.params.end(),
                               [](const ParamSpec& p) { return p.kind == Param::ListInOut; });
  if (rewritten) {
    // Rewritten in place: the list and room for its terminator.
    s.buffer.assign(inOut.begin(), inOut.end());
    s.buffer.resize(inOut.size() + kPathBuffer, 0);
  } else if (bufferSize) {
    s.buffer.assign(bufferSize, 0);
  }
  for (size_t i = 0; i < n; ++i)
    if (e.params[i].kind == Param::SizeRef) s.out[i] = static_cast<DWORD>(s.buffer.size());
  return s;
}

CallRecord Record(const Export& e, const CallState& s, long long result) {
  CallRecord r;
  r.exportName = e.name;
  for (size_t i = 0; i < e.params.size(); ++i) {
    const ParamSpec& p = e.params[i];
    Argument a;
    switch (p.kind) {
      case Param::Text:
      case Param::List: a.text = kittools::AnsiToHost(s.text[i]); break;
      case Param::Number:
      case Param::Flag:
      case Param::Window:
      case Param::Count: a.kind = Argument::Number; a.number = s.number[i]; break;
      case Param::Size: a.kind = Argument::Number; a.number = static_cast<long long>(s.buffer.size()); break;
      case Param::InfHandle: a.kind = Argument::Host; a.text = "NULL"; break;
      case Param::Buffer:
      case Param::ListInOut:
        a.kind = Argument::Host;
        a.text = std::string(p.name) + "[" + std::to_string(s.buffer.size()) + "]";
        break;
      case Param::SizeRef:
      case Param::Out:
      case Param::OutByte: a.kind = Argument::Host; a.text = std::string("&") + p.name; break;
    }
    r.arguments.push_back(a);
  }
  r.hasResult = std::string(e.name) != "R_UnlockAllBrute";
  r.result = result;
  auto [ok, meaning] = e.meaning(result, s);
  r.ok = ok;
  r.meaning = meaning;
  for (size_t i = 0; i < e.params.size(); ++i) {
    const ParamSpec& p = e.params[i];
    Output o;
    o.name = p.name;
    if (p.kind == Param::Out || p.kind == Param::OutByte || p.kind == Param::SizeRef) {
      bool isSigned = std::string(e.name) == "R_GetDrvOSVersion";
      o.number = isSigned ? static_cast<long long>(static_cast<int>(s.out[i])) : static_cast<long long>(s.out[i]);
      if (p.kind == Param::OutByte) o.number &= 0xFF;
      if (std::string(e.name) == "R_GetDllLanguage") o.kind = Output::Hex;
      r.outputs.push_back(o);
    } else if (p.kind == Param::Buffer || p.kind == Param::ListInOut) {
      if (e.decode == Decode::Text) {
        o.kind = Output::Text;
        o.lines.emplace_back(s.buffer.data(), strnlen(s.buffer.data(), s.buffer.size()));
      } else if (e.decode == Decode::MultiText) {
        o.kind = Output::Lines;
        o.lines = SplitMultiText(s.buffer);
      } else {
        o.kind = Output::Lines;
        o.lines = SplitLines(s.buffer.data(), s.buffer.size());
      }
      for (std::string& line : o.lines) line = kittools::AnsiToHost(line);
      r.outputs.push_back(o);
    }
  }
  return r;
}

}  // namespace

std::vector<const Export*> Exports() {
  std::vector<const Export*> all;
  for (const Export& e : Table()) all.push_back(&e);
  return all;
}

// The name must match exactly, including case; an unknown name gives null.
const Export* FindExport(const std::string& name) {
  for (const Export& e : Table())
    if (name == e.name) return &e;
  return nullptr;
}

const char* NameOf(const Export& e) { return e.name; }
Style StyleOf(const Export& e) { return e.style; }
const std::vector<ParamSpec>& ParamsOf(const Export& e) { return e.params; }

// For example "R_AddLocalPort(port: text, level: signed number)". Parameters that the host fills
// in are shown as well.
std::string Signature(const Export& e) {
  std::string out = std::string(e.name) + "(";
  for (size_t i = 0; i < e.params.size(); ++i) {
    if (i) out += ", ";
    const char* kind = KindName(e.params[i].kind);
    if (e.params[i].kind == Param::Number && SignedParam(e, i)) kind = "signed number";
    out += std::string(e.params[i].name) + ": " + kind;
  }
  return out + ")";
}

std::string StyleText(const Export& e) {
  std::string style;
  switch (e.style) {
    case Style::E: style = "E"; break;
    case Style::B: style = "B"; break;
    case Style::N: style = "N"; break;
    case Style::R: style = "R"; break;
    case Style::None: style = "-"; break;
  }
  return e.styleNote ? style + " (" + e.styleNote + ")" : style;
}

std::vector<ParamSpec> UserParams(const Export& e) {
  std::vector<ParamSpec> out;
  for (const ParamSpec& p : e.params)
    if (IsUserParam(p.kind)) out.push_back(p);
  return out;
}

// Has to succeed before the arguments are used for a call. The number of arguments is compared
// first, which is what makes the indexing below valid; text and lists are accepted as they are.
bool CheckArguments(const Export& e, const std::vector<std::string>& args, std::string& error) {
  std::vector<ParamSpec> wanted = UserParams(e);
  if (args.size() != wanted.size()) {
    error = std::string(e.name) + " takes " + std::to_string(wanted.size()) + " argument" +
            (wanted.size() == 1 ? "" : "s") + ", not " + std::to_string(args.size());
    return false;
  }
  size_t next = 0;
  for (size_t i = 0; i < e.params.size(); ++i) {
    Param kind = e.params[i].kind;
    if (!IsUserParam(kind)) continue;
    const std::string& a = args[next++];
    long long value = 0;
    bool ok = true;
    if (kind == Param::Flag) ok = ParseFlag(a, value);
    else if (kind == Param::Number || kind == Param::Window) ok = ParseNumber(a, SignedParam(e, i), value);
    if (!ok) {
      // The index has already moved on, so it counts from one: argument 2 (level) of
      // R_AddLocalPort must be a signed 32-bit number, not "x".
      error = std::string("argument ") + std::to_string(next) + " (" + e.params[i].name + ") of " + e.name +
              " must be a " +
              (kind == Param::Flag ? "flag (0 or 1)"
                                   : SignedParam(e, i) ? "signed 32-bit number" : "32-bit number (decimal or 0x...)") +
              ", not \"" + a + "\"";
      return false;
    }
  }
  return true;
}

namespace {
// Set by binding and empty until then. On Windows it also stays empty if the loaded library's path
// cannot be had.
std::string g_libraryFolder;
}

// Finds the address of every export and notes the library's folder. On Windows the caller must
// pass an empty error text, because the result is whether it is still empty at the end.
bool BindExports(std::string& error) {
#if KIT_ON_WINDOWS
  // Beside the host first, as an installer ships them together; then the usual search.
  char self[MAX_PATH] = {};
  DWORD n = GetModuleFileNameA(nullptr, self, MAX_PATH);
  HMODULE dll = nullptr;
  // A length of MAX_PATH means that the path was cut off, so it is not used to build another one.
  if (n > 0 && n < MAX_PATH) {
    std::string beside(self, n);
    beside = beside.substr(0, beside.find_last_of('\\') + 1) + "Selvin.dll";
    dll = LoadLibraryA(beside.c_str());
  }
  if (!dll) dll = LoadLibraryA("Selvin.dll");
  if (!dll) {
    error = "cannot load Selvin.dll (error " + std::to_string(GetLastError()) + ")";
    return false;
  }
  char path[MAX_PATH] = {};
  // The path is asked of the loaded module, since the usual search may have found it in a folder
  // other than the host's.
  n = GetModuleFileNameA(dll, path, MAX_PATH);
  if (n > 0 && n < MAX_PATH) {
    std::string p(path, n);
    g_libraryFolder = p.substr(0, p.find_last_of('\\') + 1);
  }
  for (Export& e : Table()) {
    e.bound = GetProcAddress(dll, e.name);
    // The loop goes on after a missing export, so the message names all of them; those found stay
    // bound even though the result is false.
    if (!e.bound) error += std::string(error.empty() ? "" : ", ") + "Selvin.dll lacks " + e.name;
  }
  return error.empty();
#else
  (void)error;
  g_libraryFolder = kSimLibraryFolder;
  for (Export& e : Table()) e.bound = e.linked;
  return true;
#endif
}

std::string LibraryFolder() { return g_libraryFolder; }

std::string ArgumentText(const Argument& a) {
  if (a.kind == Argument::Number) return std::to_string(a.number);
  if (a.kind == Argument::Host) return a.text;
  return Quoted(a.text);
}

// Returns one record for each attempt, the last being the one that counts. Only exports with a
// growth rule are ever called again, so one that changes the system without such a rule runs once.
std::vector<CallRecord> Call(const Export& e, const std::vector<std::string>& args) {
  std::vector<CallRecord> calls;
  size_t size = e.initialBuffer;
  for (;;) {
    // The state is made anew for each attempt, so nothing that a failed call wrote is carried into
    // the next.
    CallState s = Prepare(e, args, size);
    long long result = e.invoke(e.bound, s);
    calls.push_back(Record(e, s, result));
    if (!e.grow) break;
    std::optional<size_t> next = e.grow(result, s);
    // Stops when the rule is satisfied, when the new size would not be larger, or past the limit.
    // Doubling from 256 bytes may reach 1048576, but 2097152 is refused, and the failed call is
    // then the last record.
    if (!next || *next <= s.buffer.size() || *next > kLargestBuffer) break;
    calls.back().retried = true;
    size = *next;
  }
  return calls;
}

// The name is a literal with static lifetime, so it need not be copied or freed. Null means that
// the code is not in the list.
const char* ErrorName(unsigned long code) {
  static const struct {
    unsigned long code;
    const char* name;
  } kNames[] = {
      {2, "ERROR_FILE_NOT_FOUND"},
      {3, "ERROR_PATH_NOT_FOUND"},
      {5, "ERROR_ACCESS_DENIED"},
      {8, "ERROR_NOT_ENOUGH_MEMORY"},
      {13, "ERROR_INVALID_DATA"},
      {32, "ERROR_SHARING_VIOLATION"},
      {38, "ERROR_HANDLE_EOF"},
      {80, "ERROR_FILE_EXISTS"},
      {87, "ERROR_INVALID_PARAMETER"},
      {122, "ERROR_INSUFFICIENT_BUFFER"},
      {183, "ERROR_ALREADY_EXISTS"},
      {1223, "ERROR_CANCELLED"},
      {1722, "RPC_S_SERVER_UNAVAILABLE"},
      {1796, "ERROR_UNKNOWN_PORT"},
      {1797, "ERROR_UNKNOWN_PRINTER_DRIVER"},
      {1798, "ERROR_UNKNOWN_PRINTPROCESSOR"},
      {1801, "ERROR_INVALID_PRINTER_NAME"},
      {1802, "ERROR_PRINTER_ALREADY_EXISTS"},
      {1805, "ERROR_INVALID_ENVIRONMENT"},
      {3001, "ERROR_PRINTER_DRIVER_IN_USE"},
      {3009, "ERROR_PRINTER_HAS_JOBS_QUEUED"},
      {3010, "ERROR_SUCCESS_REBOOT_REQUIRED"},
  };
  for (const auto& n : kNames)
    if (n.code == code) return n.name;
  return nullptr;
}

}  // namespace selvinhost
