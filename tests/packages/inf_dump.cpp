// Dumps how the setup API reads INF files: every section, line by line and field by field, as
// text. The same program runs on the simulated machine and under Wine, so that the two readings
// of the same files can be compared.
//
// Usage: inf_dump OUTPUT INF...
// Each INF is read from the host's file system with the C++ library (a Windows path under Wine),
// written to a file of the machine under test, and opened there with SetupOpenInfFileW.
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "platform/win32.h"
#if !KIT_ON_WINDOWS
#include "platform/sim/core/machine.h"
#endif

namespace {

using WText = std::basic_string<WCHAR>;

// UTF-16 as printable ASCII: other characters, and "\" itself, as \uXXXX.
std::string printable(const WCHAR* s, size_t n) {
  std::string out;
  static const char hex[] = "0123456789abcdef";
  for (size_t i = 0; i < n; ++i) {
    unsigned c = static_cast<unsigned>(s[i]) & 0xFFFFu;
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out.push_back(static_cast<char>(c));
    } else {
      out += "\\u";
      for (int shift = 12; shift >= 0; shift -= 4) out.push_back(hex[(c >> shift) & 0xF]);
    }
  }
  return out;
}
std::string printable(const WText& s) { return printable(s.data(), s.size()); }

// The file's text as the setup API sees its characters, for finding section headers: UTF-16
// with a byte-order mark, otherwise one character per byte.
WText charactersOf(const std::string& bytes) {
  WText out;
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE) {
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
      out.push_back(static_cast<WCHAR>(static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8)));
  } else {
    for (char c : bytes) out.push_back(static_cast<WCHAR>(static_cast<unsigned char>(c)));
  }
  return out;
}

// The names between "[" and "]" at the start of a line, each once (ASCII case folded), in file
// order. Only names of ASCII characters are asked for: the others depend on the code page.
std::vector<WText> sectionNames(const WText& text) {
  std::vector<WText> names, folded;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find(WCHAR('\n'), at);
    if (end == WText::npos) end = text.size();
    size_t p = at;
    while (p < end && (text[p] == ' ' || text[p] == '\t')) ++p;
    if (p < end && text[p] == '[') {
      size_t close = text.find(WCHAR(']'), p);
      if (close != WText::npos && close < end) {
        WText name = text.substr(p + 1, close - p - 1);
        bool ascii = !name.empty();
        WText key;
        for (WCHAR c : name) {
          ascii = ascii && c >= 0x20 && c < 0x7F;
          key.push_back(c >= 'a' && c <= 'z' ? static_cast<WCHAR>(c - 32) : c);
        }
        bool seen = false;
        for (const WText& f : folded) seen = seen || f == key;
        if (ascii && !seen) {
          names.push_back(name);
          folded.push_back(key);
        }
      }
    }
    at = end + 1;
  }
  return names;
}

std::string fieldText(INFCONTEXT& context, DWORD index) {
  DWORD need = 0;
  if (!SetupGetStringFieldW(&context, index, nullptr, 0, &need)) return "<fails>";
  WText buffer(need ? need : 1, 0);
  if (!SetupGetStringFieldW(&context, index, &buffer[0], need, nullptr)) return "<fails on reading>";
  return "\"" + printable(buffer.c_str(), need ? need - 1 : 0) + "\" (" + std::to_string(need) + ")";
}

std::string lineText(INFCONTEXT& context) {
  DWORD need = 0;
  if (!SetupGetLineTextW(&context, nullptr, nullptr, nullptr, nullptr, 0, &need)) return "<fails>";
  WText buffer(need ? need : 1, 0);
  if (!SetupGetLineTextW(&context, nullptr, nullptr, nullptr, &buffer[0], need, nullptr)) return "<fails on reading>";
  return "\"" + printable(buffer.c_str(), need ? need - 1 : 0) + "\" (" + std::to_string(need) + ")";
}

void dumpInf(std::ostream& out, const WText& path, const WText& text) {
  UINT errorLine = 0;
  HINF inf = SetupOpenInfFileW(path.c_str(), nullptr, INF_STYLE_WIN4, &errorLine);
  if (inf == INVALID_HANDLE_VALUE) {
    out << "open fails: error " << GetLastError() << " line " << errorLine << "\n";
    return;
  }
  for (const WText& name : sectionNames(text)) {
    LONG count = SetupGetLineCountW(inf, name.c_str());
    out << "[" << printable(name) << "] " << count << " lines\n";
    INFCONTEXT context{};
    bool more = count > 0 && SetupFindFirstLineW(inf, name.c_str(), nullptr, &context);
    for (LONG i = 0; more; ++i) {
      DWORD fields = SetupGetFieldCount(&context);
      out << "  " << i << ": " << fields << " fields, text " << lineText(context) << "\n";
      for (DWORD f = 0; f <= fields; ++f) out << "    " << f << " " << fieldText(context, f) << "\n";
      more = SetupFindNextLine(&context, &context) != FALSE;
    }
  }
  SetupCloseInfFile(inf);
}

// Writes `bytes` to a new file of the machine under test; its path, or empty.
WText writeToMachine(const std::string& bytes, unsigned serial) {
#if KIT_ON_WINDOWS
  WCHAR folder[MAX_PATH];
  DWORD n = GetTempPathW(MAX_PATH, folder);
  if (n == 0 || n >= MAX_PATH) return WText();
  WText path(folder);
#else
  WText path(u"C:\\Packages");
  CreateDirectoryW(path.c_str(), nullptr);
  path += u"\\";
#endif
  std::string leaf = "infdump_" + std::to_string(GetCurrentProcessId()) + "_" + std::to_string(serial) + ".inf";
  path.append(leaf.begin(), leaf.end());
  HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return WText();
  DWORD written = 0;
  BOOL ok = WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(f);
  return ok && written == bytes.size() ? path : WText();
}

int run(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: inf_dump OUTPUT INF...\n";
    return 2;
  }
  std::ofstream out(argv[1], std::ios::binary);
  if (!out) {
    std::cerr << "inf_dump: cannot write " << argv[1] << "\n";
    return 2;
  }
  for (int i = 2; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    if (!in) {
      std::cerr << "inf_dump: cannot read " << argv[i] << "\n";
      return 2;
    }
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string name(argv[i]);
    name = name.substr(name.find_last_of("/\\") + 1);
    out << "== " << name << "\n";
    WText path = writeToMachine(bytes, static_cast<unsigned>(i));
    if (path.empty()) {
      std::cerr << "inf_dump: cannot write a copy of " << name << " on the machine\n";
      return 2;
    }
    dumpInf(out, path, charactersOf(bytes));
    DeleteFileW(path.c_str());
  }
  return out ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv) {
#if KIT_ON_WINDOWS
  return run(argc, argv);
#else
  sim::Machine machine;
  // The Windows folder named as in a Wine prefix, so that directory ids expand to the same text.
  machine.windowsDir = u"C:\\windows";
  machine.systemDir = u"C:\\windows\\system32";
  machine.installDefaults();
  sim::ScopedMachine scope(machine);
  return run(argc, argv);
#endif
}
