// Conversions between the ANSI code pages 1252, 932, 936, 949 and 950 and UTF-16, on the simulated
// machine and under Wine alike: characters each way, invalid and cut-off double-byte sequences,
// the default characters and the two-call sizes.
#include <string>
#include <vector>

#include "kit_test.h"

namespace {

using CodePageTest = kittest::KitTest;
using Wide = std::basic_string<WCHAR>;

Wide wide(std::initializer_list<unsigned> units) {
  Wide out;
  for (unsigned u : units) out.push_back(static_cast<WCHAR>(u));
  return out;
}

std::string hex(const Wide& w) {
  std::string out;
  char buf[8];
  for (WCHAR c : w) {
    snprintf(buf, sizeof(buf), " %04X", static_cast<unsigned>(c));
    out += buf;
  }
  return out;
}

TEST_F(CodePageTest, BytesToCharacters) {
  struct Case {
    UINT codePage;
    std::string bytes;
    Wide chars;        // without MB_ERR_INVALID_CHARS
    bool valid;        // whether MB_ERR_INVALID_CHARS takes it
  } cases[] = {
      {1252, "\x80\xE9", wide({0x20AC, 0xE9}), true},
      {1252, "\x81\x9D", wide({0x81, 0x9D}), true},  // unassigned bytes are the C1 controls
      {932, "\x82\xA0\x88\xEA", wide({0x3042, 0x4E00}), true},
      {932, "a\x83\x5C\xB1", wide({'a', 0x30BD, 0xFF71}), true},  // a trail byte 0x5C; half-width kana
      {932, "\xFA\x40\xF0\x40", wide({0x2170, 0xE000}), true},    // IBM extension; user-defined area
      {932, "\x81\x20", wide({0x30FB}), false},                   // an invalid pair is one default
      {932, "\x85\x40z", wide({0x30FB, 'z'}), false},             // an unassigned pair
      {932, "a\x81", wide({'a', 0x30FB}), false},                 // a lead byte at the end
      {932, std::string("\x81\0b", 3), wide({0x30FB, 0, 'b'}), false},  // a NUL is never a trail
      {932, "\x80", wide({0x80}), true},
      {932, "\xA0", wide({0xF8F0}), false},  // Windows' own addition to the table
      {936, "\xD2\xBB\x80", wide({0x4E00, 0x20AC}), true},
      {936, "\xAA\xA1\xA2\xAB", wide({0xE000, 0xE766}), true},  // user-defined and unassigned codes
      {936, "\x81\x20", wide({'?'}), false},
      {936, "\xFF", wide({0xF8F5}), false},
      {949, "\xB0\xA1\xA4\xA1\x81\x41", wide({0xAC00, 0x3131, 0xAC02}), true},
      {949, "\xC9\xA1", wide({0xE000}), true},
      {949, "\xA1", wide({'?'}), false},
      {950, "\xA4\x40\xA3\xE1", wide({0x4E00, 0x20AC}), true},
      {950, "\xFE\xFE\x81\x40\xC6\xA1", wide({0xE310, 0xEEB8, 0xF6B1}), true},
      {950, "\x81\x7F", wide({'?'}), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.codePage << hex(c.chars));
    int bytes = static_cast<int>(c.bytes.size());
    WCHAR out[16];
    int n = MultiByteToWideChar(c.codePage, 0, c.bytes.data(), bytes, out, 16);
    EXPECT_EQ(Wide(out, n > 0 ? n : 0), c.chars);
    EXPECT_EQ(MultiByteToWideChar(c.codePage, 0, c.bytes.data(), bytes, nullptr, 0), n);
    SetLastError(0);
    n = MultiByteToWideChar(c.codePage, MB_ERR_INVALID_CHARS, c.bytes.data(), bytes, out, 16);
    if (c.valid) {
      EXPECT_EQ(Wide(out, n > 0 ? n : 0), c.chars);
    } else {
      EXPECT_EQ(n, 0);
      EXPECT_EQ(GetLastError(), (DWORD)ERROR_NO_UNICODE_TRANSLATION);
      SetLastError(0);
      EXPECT_EQ(MultiByteToWideChar(c.codePage, MB_ERR_INVALID_CHARS, c.bytes.data(), bytes, nullptr, 0), 0)
          << "the size query refuses it too";
      EXPECT_EQ(GetLastError(), (DWORD)ERROR_NO_UNICODE_TRANSLATION);
    }
  }
}

// Characters without bytes in the code page become "?" (or the caller's default character) and
// are reported. WC_NO_BEST_FIT_CHARS: Windows otherwise writes a look-alike for some of them.
TEST_F(CodePageTest, CharactersToBytes) {
  struct Case {
    UINT codePage;
    Wide chars;
    std::string bytes;
    bool usedDefault;
  } cases[] = {
      {1252, wide({0x20AC, 0xE9, 0x81}), "\x80\xE9\x81", false},
      {1252, wide({0x3042, 'a'}), "?a", true},
      {932, wide({0x3042, 'a', 0xFF71}), "\x82\xA0" "a\xB1", false},
      {932, wide({0x2252, 0x2170, 0xFFE2}), "\x81\xE0\xFA\x40\x81\xCA", false},  // the code that converts back
      {932, wide({0xAC00, 0xE9}), "??", true},
      {936, wide({0x4E00, 0x20AC, 0xE766}), "\xD2\xBB\x80\xA2\xAB", false},
      {936, wide({0xAC00}), "?", true},
      {949, wide({0xAC00, 0x20AC}), "\xB0\xA1\xA2\xE6", false},
      {949, wide({0x3042, 0x4E00}), "\xAA\xA2\xEC\xE9", false},
      {950, wide({0x4E00, 0x2550, 0x5341}), "\xA4\x40\xF9\xF9\xA4\x51", false},
      {950, wide({0x3042}), "?", true},
      {950, wide({0xD800}), "?", true},  // a lone surrogate
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.codePage << hex(c.chars));
    int chars = static_cast<int>(c.chars.size());
    char out[16];
    BOOL used = 7;
    int n = WideCharToMultiByte(c.codePage, WC_NO_BEST_FIT_CHARS, c.chars.data(), chars, out, 16, nullptr, &used);
    EXPECT_EQ(std::string(out, n > 0 ? n : 0), c.bytes);
    EXPECT_EQ(used != FALSE, c.usedDefault);
    used = 7;
    EXPECT_EQ(WideCharToMultiByte(c.codePage, WC_NO_BEST_FIT_CHARS, c.chars.data(), chars, nullptr, 0, nullptr, &used), n);
    EXPECT_EQ(used != FALSE, c.usedDefault);
  }
  // The caller's default character, a double-byte one in 932.
  char out[8];
  BOOL used = FALSE;
  WCHAR hangul = 0xAC00;
  EXPECT_EQ(WideCharToMultiByte(932, WC_NO_BEST_FIT_CHARS, &hangul, 1, out, 8, "\x81\x45", &used), 2);
  EXPECT_EQ(std::string(out, 2), "\x81\x45");
  EXPECT_TRUE(used);
}

// Two calls: the size, then the text; one unit less is refused as too small.
TEST_F(CodePageTest, SizesOfTheTwoCalls) {
  const std::string sjis = "\x82\xA0\x82\xA2" "a";  // two characters of two bytes, one of one
  EXPECT_EQ(MultiByteToWideChar(932, 0, sjis.c_str(), -1, nullptr, 0), 4) << "with the terminator";
  WCHAR chars[4];
  SetLastError(0);
  EXPECT_EQ(MultiByteToWideChar(932, 0, sjis.c_str(), -1, chars, 3), 0);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);
  ASSERT_EQ(MultiByteToWideChar(932, 0, sjis.c_str(), -1, chars, 4), 4);
  EXPECT_EQ(Wide(chars, 4), wide({0x3042, 0x3044, 'a', 0}));

  EXPECT_EQ(WideCharToMultiByte(932, 0, chars, -1, nullptr, 0, nullptr, nullptr), 6);
  char bytes[6];
  for (int room : {5, 4, 1}) {  // short by one byte, by the second byte of a character, ...
    SetLastError(0);
    EXPECT_EQ(WideCharToMultiByte(932, 0, chars, -1, bytes, room, nullptr, nullptr), 0) << room;
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER) << room;
  }
  ASSERT_EQ(WideCharToMultiByte(932, 0, chars, -1, bytes, 6, nullptr, nullptr), 6);
  EXPECT_EQ(std::string(bytes), sjis);

  SetLastError(0);
  EXPECT_EQ(MultiByteToWideChar(932, 0, sjis.c_str(), 0, chars, 4), 0) << "no input";
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
}

#if !KIT_ON_WINDOWS
// CP_ACP follows the machine's ANSI code page; CP_UTF8 stays UTF-8 on every machine.
TEST_F(CodePageTest, AnsiCodePageFollowsTheMachine) {
  const char sjis[] = "\x82\xA0";
  const char utf8[] = "\xE3\x81\x82";
  WCHAR out[4];
  for (UINT codePage : {1252u, 932u, 936u}) {
    machine().os.ansiCodePage = codePage;
    int n = MultiByteToWideChar(CP_ACP, 0, sjis, 2, out, 4);
    int expected = codePage == 1252 ? 2 : 1;
    EXPECT_EQ(n, expected) << codePage;
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, utf8, 3, out, 4), 1) << codePage;
    EXPECT_EQ(out[0], 0x3042) << codePage;
  }
  machine().os.ansiCodePage = 932;
  WCHAR a = 0x3042;
  char bytes[4];
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, &a, 1, bytes, 4, nullptr, nullptr), 2);
  EXPECT_EQ(std::string(bytes, 2), sjis);
  EXPECT_TRUE(IsDBCSLeadByte(0x82));
}
#endif

}  // namespace
