// Fuzzes the ANSI <-> UTF-16 conversions at the boundary of the ANSI exports under the code pages
// 1252, 932, 936, 949 and 950: Dravo's conversions and copy-out, the platform's two-call
// conversions they rest on, and the walk of ANSI file names by the characters of the code page.
// Nothing is read or written past a buffer; a result is whole or refused. A character that has
// bytes in the code page converts back to itself; one without becomes the default character "?";
// valid ANSI text comes back as the same characters.
//
// Input: one byte choosing the code page, then ANSI bytes up to a NUL, then UTF-16LE units.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "common/inf_reader.h"
#include "dravo/packages/ansi_text.h"
#include "platform/sim/core/machine.h"

namespace {

void check(bool ok) {
  if (!ok) __builtin_trap();
}

constexpr UINT kCodePages[] = {1252, 932, 936, 949, 950};
constexpr char kGuard = 0x5A;

sim::Machine& Machine() {
  static sim::Machine* machine = [] {
    auto* m = new sim::Machine();
    m->installDefaults();
    sim::setCurrent(m);
    return m;
  }();
  return *machine;
}

// The platform's two calls: the size asked first, then the exact size, then one less.
void TwoCallToWide(const std::string& ansi) {
  int bytes = static_cast<int>(ansi.size());
  int chars = MultiByteToWideChar(CP_ACP, 0, ansi.data(), bytes, nullptr, 0);
  if (chars <= 0) return;
  check(chars <= bytes);
  std::vector<WCHAR> out(static_cast<size_t>(chars) + 4, 0x5A5A);
  check(MultiByteToWideChar(CP_ACP, 0, ansi.data(), bytes, out.data(), chars) == chars);
  for (size_t i = static_cast<size_t>(chars); i < out.size(); ++i) check(out[i] == 0x5A5A);
  if (chars == 1) return;  // one less would be the size query
  std::vector<WCHAR> small(static_cast<size_t>(chars) + 3, 0x5A5A);
  SetLastError(0);
  check(MultiByteToWideChar(CP_ACP, 0, ansi.data(), bytes, small.data(), chars - 1) == 0);
  check(GetLastError() == ERROR_INSUFFICIENT_BUFFER);
  for (size_t i = static_cast<size_t>(chars - 1); i < small.size(); ++i) check(small[i] == 0x5A5A);
}

void TwoCallToAnsi(const std::basic_string<WCHAR>& wide) {
  int chars = static_cast<int>(wide.size());
  int bytes = WideCharToMultiByte(CP_ACP, 0, wide.data(), chars, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return;
  check(bytes <= chars * 2);
  std::vector<char> out(static_cast<size_t>(bytes) + 4, kGuard);
  check(WideCharToMultiByte(CP_ACP, 0, wide.data(), chars, out.data(), bytes, nullptr, nullptr) == bytes);
  for (size_t i = static_cast<size_t>(bytes); i < out.size(); ++i) check(out[i] == kGuard);
  if (bytes == 1) return;  // one less would be the size query
  std::vector<char> small(static_cast<size_t>(bytes) + 3, kGuard);
  check(WideCharToMultiByte(CP_ACP, 0, wide.data(), chars, small.data(), bytes - 1, nullptr, nullptr) == 0);
  for (size_t i = static_cast<size_t>(bytes - 1); i < small.size(); ++i) check(small[i] == kGuard);
}

// Each character on its own: whether it has bytes in the code page is told by lpUsedDefaultChar;
// if it has, they convert back to the same character, if not, they are the default character.
void RoundTripCharacters(const std::basic_string<WCHAR>& wide) {
  for (WCHAR c : wide) {
    char bytes[4] = {kGuard, kGuard, kGuard, kGuard};
    BOOL used = 7;
    int n = WideCharToMultiByte(CP_ACP, 0, &c, 1, bytes, 2, nullptr, &used);
    check(n == 1 || n == 2);
    check(used == TRUE || used == FALSE);
    check(bytes[2] == kGuard);
    if (used) {
      check(n == 1 && bytes[0] == '?');
      continue;
    }
    check(n == 1 || IsDBCSLeadByte(static_cast<BYTE>(bytes[0])));
    WCHAR back[2] = {0x5A5A, 0x5A5A};
    check(MultiByteToWideChar(CP_ACP, 0, bytes, n, back, 1) == 1);
    check(back[0] == c);
  }
}

// ANSI text that MB_ERR_INVALID_CHARS takes converts to characters that all have bytes, and those
// bytes read as the same characters again (not always the same bytes: some characters have two
// codes, of which one converts back).
void RoundTripText(const std::string& ansi) {
  if (ansi.empty()) return;
  int bytes = static_cast<int>(ansi.size());
  std::vector<WCHAR> chars(ansi.size());
  SetLastError(0);
  int n = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, ansi.data(), bytes, chars.data(), bytes);
  int plain = MultiByteToWideChar(CP_ACP, 0, ansi.data(), bytes, nullptr, 0);
  check(plain > 0);
  if (n == 0) {
    check(GetLastError() == ERROR_NO_UNICODE_TRANSLATION);
    return;
  }
  check(n == plain);
  std::vector<char> back(static_cast<size_t>(n) * 2);
  BOOL used = 7;
  int m = WideCharToMultiByte(CP_ACP, 0, chars.data(), n, back.data(), static_cast<int>(back.size()), nullptr, &used);
  check(m > 0 && used == FALSE);
  std::vector<WCHAR> again(static_cast<size_t>(m));
  check(MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, back.data(), m, again.data(), m) == n);
  check(std::memcmp(again.data(), chars.data(), static_cast<size_t>(n) * sizeof(WCHAR)) == 0);
}

// Copy-out into a caller buffer of each size around the text's own: refused below it, whole at
// it and above, never a byte past the room given.
void CopyOut(const std::string& text) {
  for (size_t room : {text.size(), text.size() + 1, text.size() + 2}) {
    std::vector<char> out(room + 4, kGuard);
    bool ok = dravo::CopyAnsiOut(text, out.data(), room);
    check(ok == (room >= text.size() + 1));
    if (ok) check(std::memcmp(out.data(), text.c_str(), text.size() + 1) == 0);
    for (size_t i = ok ? text.size() + 1 : 0; i < out.size(); ++i) check(out[i] == kGuard);
  }
}

// The walk of an ANSI name: a lead byte at the end never takes a byte that is not there, and a
// trail byte (0x5C in Shift-JIS) is never read as a backslash of its own.
void NameWalk(const std::string& name) {
  std::vector<char> exact(name.begin(), name.end());  // no terminator: the walk must stop at the length
  bool plain = kit::IsPlainFileName(exact.data(), exact.size());
  bool sawSeparator = false;
  for (size_t i = 0; i < name.size();) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    if (c == '\\' || c == '/' || c == ':') sawSeparator = true;
    i += (i + 1 < name.size() && IsDBCSLeadByte(c)) ? 2 : 1;
  }
  bool dots = name == "." || name == "..";
  check(plain == (!name.empty() && !dots && !sawSeparator));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  sim::Machine& machine = Machine();
  machine.os.ansiCodePage = kCodePages[data[0] % 5];
  std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  size_t nul = rest.find('\0');
  std::string ansi = rest.substr(0, nul);
  std::basic_string<WCHAR> wide;
  if (nul != std::string::npos)
    for (size_t i = nul + 1; i + 1 < rest.size(); i += 2)
      wide.push_back(static_cast<WCHAR>(static_cast<uint8_t>(rest[i]) | static_cast<uint8_t>(rest[i + 1]) << 8));

  // Dravo's conversions of an export's ANSI argument, and back for its answer.
  std::vector<char> argument(ansi.begin(), ansi.end());
  argument.push_back(0);
  std::basic_string<WCHAR> converted;
  bool ok = dravo::AnsiToWide(argument.data(), &converted);
  check(ok == !ansi.empty());
  if (ok) {
    check(!converted.empty() && converted.size() <= ansi.size());
    std::string back;
    check(dravo::WideToAnsi(converted, &back));
    // In a single-byte code page every byte has a character and comes back as itself.
    if (machine.os.ansiCodePage == 1252) check(back == ansi);
  }
  check(!dravo::AnsiToWide(nullptr, &converted));
  std::string answer;
  if (dravo::WideToAnsi(wide, &answer)) {
    check(wide.empty() == answer.empty());
    CopyOut(answer);
  }
  CopyOut(ansi);
  TwoCallToWide(ansi);
  TwoCallToAnsi(wide);
  RoundTripCharacters(wide);
  RoundTripCharacters(converted);
  RoundTripText(ansi);
  NameWalk(ansi);
  check(machine.leaks().empty());
  return 0;
}
