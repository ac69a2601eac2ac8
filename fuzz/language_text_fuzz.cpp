// Fuzzes Selvin's language text of printer creation: for any language code and host name the
// tagged text is either refused (empty, for a host name that does not fit or would forge a tag)
// or exactly the two tagged pieces, inside its 1024 bytes; every code has a one-bit value.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "selvin/printers/language.h"

namespace {

void check(bool ok) {
  if (!ok) __builtin_trap();
}

std::string Hex(DWORD v) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  do {
    out.insert(out.begin(), digits[v & 15]);
    v >>= 4;
  } while (v);
  return "0x" + out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The code, a NUL, the host name (each exactly as long as its text, for the address sanitizer).
  std::string input(reinterpret_cast<const char*>(data), size);
  size_t split = input.find('\0');
  std::string code = input.substr(0, split);
  std::string host = split == std::string::npos ? std::string() : input.substr(split + 1);
  host = host.substr(0, host.find('\0'));
  std::vector<char> codeText(code.begin(), code.end()), hostText(host.begin(), host.end());
  codeText.push_back(0);
  hostText.push_back(0);

  DWORD value = selvin::LanguageValue(codeText.data());
  check(value != 0 && (value & (value - 1)) == 0 && value != 0x40000);

  char text[selvin::kLanguageTextBytes + 16];
  std::memset(text, 0x5A, sizeof(text));
  bool fits = host.size() <= selvin::kMaxHostNameChars && host.find_first_of("<>") == std::string::npos;
  check(selvin::HostNameFits(hostText.data()) == fits);
  bool ok = selvin::FormatLanguageText(codeText.data(), hostText.data(),
                                       *reinterpret_cast<char(*)[selvin::kLanguageTextBytes]>(text));
  for (size_t i = selvin::kLanguageTextBytes; i < sizeof(text); ++i) check(text[i] == 0x5A);
  check(ok == fits);
  if (!ok || code.empty()) {
    check(text[0] == 0);
    return 0;
  }
  std::string expected = "<RYNTAM_LANGUAGE>LANGUAGE=" + Hex(value) + "</RYNTAM_LANGUAGE><RYNTAM_HOSTNAME>HOSTNAME=" +
                         host + "</RYNTAM_HOSTNAME>";
  check(std::strlen(text) < selvin::kLanguageTextBytes);
  check(expected == text);
  // A null host name is an empty one.
  check(selvin::FormatLanguageText(codeText.data(), nullptr, *reinterpret_cast<char(*)[selvin::kLanguageTextBytes]>(text)));
  return 0;
}
