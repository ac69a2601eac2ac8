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
char16_t upperAscii(char16_t c);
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
bool equalNoCase(u16view a, u16view b);
struct NoCaseLess {
  using is_transparent = void;
  bool operator()(u16view a, u16view b) const;
};

}  // namespace sim
