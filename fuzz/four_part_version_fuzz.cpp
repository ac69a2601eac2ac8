// Fuzzes ParseFourPartVersion of both widths: any text gives the numbers an independent reading
// gives, four non-zero numbers exactly when it answers true, and the same answer in both widths.
#include <cstdint>
#include <string>
#include <vector>

#include "common/versions.h"

namespace {

void check(bool ok) {
  if (!ok) __builtin_trap();
}

// The reference reading: the text up to its first NUL, cut at ".", each of the first four
// pieces read by its leading digits; nullopt-like false when one does not fit 32 signed bits.
bool Reference(const std::string& text, int64_t out[4]) {
  for (int i = 0; i < 4; ++i) out[i] = 0;
  std::string t = text.substr(0, text.find('\0'));
  size_t start = 0;
  for (int i = 0; i < 4; ++i) {
    size_t dot = t.find('.', start);
    std::string piece = t.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    int64_t v = 0;
    for (char c : piece) {
      if (c < '0' || c > '9') break;
      v = v * 10 + (c - '0');
      if (v > INT32_MAX) return false;
    }
    out[i] = v;
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  return !t.empty();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  // Exactly as long as the text and its terminator, so that a read past the end is seen.
  std::vector<char> narrow(text.begin(), text.end());
  narrow.push_back('\0');
  std::vector<WCHAR> wide(text.begin(), text.end());
  for (size_t i = 0; i < size; ++i) wide[i] = static_cast<WCHAR>(data[i]);
  wide.push_back(0);

  int32_t a[4], w[4];
  bool okA = kit::ParseFourPartVersion(narrow.data(), a);
  bool okW = kit::ParseFourPartVersion(wide.data(), w);
  check(okA == okW);
  int64_t ref[4];
  bool fits = Reference(text, ref);
  bool allNonZero = fits && ref[0] && ref[1] && ref[2] && ref[3];
  check(okA == allNonZero);
  if (okA)
    for (int i = 0; i < 4; ++i) check(a[i] == ref[i] && w[i] == ref[i] && a[i] > 0);
  else
    for (int i = 0; i < 4; ++i) check(a[i] >= 0 && w[i] >= 0);
  check(!kit::ParseFourPartVersion(narrow.data(), nullptr));
  return 0;
}
