// Text helpers of the simulated machine.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

using u16 = std::u16string;
using u16view = std::u16string_view;

u16 widen(std::string_view utf8);
std::string narrow(u16view text);
// The machine's ANSI code page maps each byte to the code point of the same value.
u16 fromAnsi(std::string_view ansi);
std::string toAnsi(u16view text);
inline char16_t upperAscii(char16_t c) { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c; }
// Conversion in the ANSI code pages the machine has tables for: 1252 and the double-byte 932
// (Shift-JIS), 936 (GBK), 949 (Unified Hangul Code) and 950 (Big5). Any other code page number
// converts each byte to the code point of the same value, as fromAnsi does.
bool hasCodePageTable(unsigned codePage);
// The UTF-16 text of `bytes`. A lead byte takes the next byte as its trail (not a NUL, which stays
// a character of its own); a pair or a byte without a character becomes the code page's default
// character (U+30FB in 932, "?" elsewhere) and sets *invalid, as do the bytes that stand for
// private-use characters only by Windows' extension of the vendor's table.
u16 fromCodePage(unsigned codePage, std::string_view bytes, bool* invalid);
// The bytes of `text`; a character the code page has no bytes for becomes `defaultChar` and sets
// *usedDefault. No best-fit substitutes are made.
std::string toCodePage(unsigned codePage, u16view text, std::string_view defaultChar, bool* usedDefault);
// Whether `byte` starts a double-byte character in the ANSI code page `codePage` (932 Shift-JIS,
// 936 GBK, 949 Korean, 950 Big5); never in a single-byte code page.
bool isDbcsLeadByte(unsigned codePage, unsigned char byte);
// The text of a NUL-terminated ANSI or UTF-16 string given to a Win32 call; empty for null.
template <class Ch>
u16 textOf(const Ch* s) {
  if (!s) return u16();
  if constexpr (sizeof(Ch) == 1)
    return fromAnsi(s);
  else
    return u16(s);
}
// The non-empty parts of a backslash-separated path or query.
std::vector<u16> splitPath(u16view path);
u16 joinPath(u16view a, u16view b);  // "a\\b", skipping empty parts
inline bool equalNoCase(u16view a, u16view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (upperAscii(a[i]) != upperAscii(b[i])) return false;
  return true;
}
struct NoCaseLess {
  using is_transparent = void;
  bool operator()(u16view a, u16view b) const {
    size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
      char16_t x = upperAscii(a[i]), y = upperAscii(b[i]);
      if (x != y) return x < y;
    }
    return a.size() < b.size();
  }
};

}  // namespace sim
