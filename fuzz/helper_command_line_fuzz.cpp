// Fuzzes RynTamGPM's reading of its command line: the word count, the shell-restart test, the
// values of "/h " and "/mp " (the model query, run against a driver library that records what it
// was handed), of "/hw " and "/p " (the property sheet request, on a machine with one printer)
// and the unsigned handle text. Each answer is compared with an independent reading of the line.
//
// Input: one byte a character; 0xFF followed by two bytes (little-endian) is one UTF-16 unit.
#include <cstdint>
#include <string>
#include <vector>

#include "helper/rtgpm.h"
#include "platform/sim/core/machine.h"
#include "platform/sim/winspool/spooler_store.h"

namespace {

using rtgpm::Text;

void check(bool ok) {
  if (!ok) __builtin_trap();
}

constexpr INT kDriverAnswer = 7;
Text g_handed;  // what the driver library was handed, up to its terminator
bool g_called = false;
bool g_terminated = false;

INT WINAPI AcquirePrinterModelName(INT first, WCHAR* queryText, const WCHAR* callerKey) {
  g_called = true;
  check(first == rtgpm::kQueryFirstArgument);
  check(Text(callerKey) == Text(rtgpm::CallerKey()));
  // The library may read up to its terminator, which lies within the 128 units it was given.
  g_handed.clear();
  g_terminated = false;
  for (size_t i = 0; i <= rtgpm::kMaxQueryChars; ++i) {
    if (!queryText[i]) {
      g_terminated = true;
      break;
    }
    g_handed.push_back(queryText[i]);
  }
  return kDriverAnswer;
}

sim::Machine& Machine() {
  static sim::Machine* machine = [] {
    auto* m = new sim::Machine();
    m->installDefaults();
    sim::spooler::Printer p;
    p.name = u"Plotter";
    sim::spooler::addPrinter(*m, p);
    sim::Module driver;
    driver.name = u"modeldrv.dll";
    driver.path = u"C:\\Drivers\\modeldrv.dll";
    driver.exports[rtgpm::kModelNameExport] =
        reinterpret_cast<FARPROC>(reinterpret_cast<void*>(&AcquirePrinterModelName));
    m->modules[driver.name] = driver;
    sim::setCurrent(m);
    return m;
  }();
  return *machine;
}

Text Decode(const uint8_t* data, size_t size) {
  Text out;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0xFF && i + 2 < size) {
      out.push_back(static_cast<WCHAR>(data[i + 1] | data[i + 2] << 8));
      i += 2;
    } else {
      out.push_back(static_cast<WCHAR>(data[i]));
    }
  }
  return out;
}

Text T(const char* s) { return Text(s, s + std::char_traits<char>::length(s)); }

// The text between the end of `from` and the blank before `to` (both first occurrences).
Text Between(const Text& line, const Text& from, const Text& to) {
  size_t a = line.find(from), b = line.find(to);
  if (a == Text::npos || b == Text::npos) return Text();
  size_t start = a + from.size();
  if (b < start + 1 || start >= line.size()) return Text();
  return line.substr(start, b - 1 - start);
}

bool Blank(WCHAR c) { return c == ' ' || c == '\t'; }

size_t ReferenceWords(const Text& line) {
  size_t words = 0;
  bool quoted = false, in = false;
  for (WCHAR c : line) {
    if (c == '"') quoted = !quoted;
    bool sep = !quoted && Blank(c);
    if (!sep && !in) ++words;
    in = !sep;
  }
  return words;
}

uint32_t ReferenceUnsigned(const Text& text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= 9 && text[i] <= 13))) ++i;
  bool minus = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) minus = text[i++] == '-';
  uint32_t v = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    uint32_t next;
    if (__builtin_mul_overflow(v, 10u, &next) || __builtin_add_overflow(next, uint32_t(text[i] - '0'), &next))
      return 0xFFFFFFFFu;
    v = next;
  }
  return minus ? 0u - v : v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  sim::Machine& machine = Machine();
  Text line = Decode(data, size);

  // Words: none exactly when the line holds blanks and tabs only.
  size_t words = rtgpm::CountWords(line);
  bool allBlank = true;
  for (WCHAR c : line) allBlank = allBlank && Blank(c);
  check((words == 0) == allBlank);
  check(words == ReferenceWords(line));

  // The shell restart: "/ul" before any "/h " and "/hw ".
  size_t restart = line.find(T("/ul"));
  size_t query = line.find(T("/h ")), owner = line.find(T("/hw "));
  bool wants = restart != Text::npos && (query == Text::npos || query > restart) &&
               (owner == Text::npos || owner > restart);
  check(rtgpm::WantsShellRestart(line) == wants);

  // The model query: the library named after "/mp " gets the text between "/h " and " /mp ",
  // cut to 127 characters and terminated.
  g_called = false;
  int result = rtgpm::ModelQuery(line);
  size_t library = line.find(T("/mp "));
  Text expected = Between(line, T("/h "), T("/mp "));
  if (expected.size() > rtgpm::kMaxQueryChars) expected.resize(rtgpm::kMaxQueryChars);
  bool ourLibrary = query != Text::npos && library != Text::npos &&
                    line.substr(library + 4) == T("C:\\Drivers\\modeldrv.dll");
  if (g_called) {
    check(g_terminated && result == kDriverAnswer && expected != T(" "));
    // The library sees the text up to its first NUL.
    check(g_handed == expected.substr(0, expected.find(WCHAR(0))));
  } else {
    check(result == rtgpm::kExitNothingDone || (result == rtgpm::kExitBlankQuery && expected == T(" ")));
  }
  if (ourLibrary) check(g_called || result == rtgpm::kExitBlankQuery);

  // The property sheet: the printer named after "/p ", owned by the window whose number stands
  // between "/hw " and " /p ".
  machine.propertySheets.shown.clear();
  rtgpm::PropertiesRequest(line);
  size_t printer = line.find(T("/p "));
  if (owner != Text::npos && printer != Text::npos && line.substr(printer + 3) == T("Plotter")) {
    check(machine.propertySheets.shown.size() == 1);
    check(machine.propertySheets.shown[0].owner == ReferenceUnsigned(Between(line, T("/hw "), T("/p "))));
  } else {
    check(machine.propertySheets.shown.size() <= 1);
  }

  // The handle text alone, and the cut of any run of the line.
  check(rtgpm::ParseUnsigned32(line) == ReferenceUnsigned(line));
  size_t start = size ? data[0] : 0;
  long long count = size > 1 ? static_cast<int8_t>(data[1]) : 0;
  Text cut = rtgpm::Extract(line, start, count);
  if (count <= 0 || start >= line.size())
    check(cut.empty());
  else
    check(cut == line.substr(start, static_cast<size_t>(count)));
  check(machine.leaks().empty());
  return 0;
}
