// Version strings and the language of files that are not loaded, through Selvin's exports and
// the shared reader: PE fixtures built from our .rc files, on the simulated machine and Wine.
#include <string>

#include "common/versions.h"
#include "fixture_files.h"
#include "include/selvin.h"
#include "kit_test.h"

namespace {

// Each test gets a fixture file's path from kitfix and asks for its version data, comparing the
// result, the in/out DWORD and the text. The narrow exports R_GetDllVersionInfo and
// R_GetDllLanguage are checked first, with refusals told apart by what they leave in that DWORD.
// The last test puts the same file through the wide kit::GetFileVersionString, so both widths are
// held to one size rule.
class VersionReadTest : public kittest::KitTest {};

TEST_F(VersionReadTest, DllVersionInfoCapacityRules) {
  std::string file = kitfix::fixtureA("identity321.dll");
  // The count leaves out the terminator, so 7 is one too few. A refused call reports 7 + 2 = 9,
  // although 8 is enough, and a successful one leaves the capacity as it was passed in.
  const DWORD length = 7;  // "3.2.1.5"
  struct Case {
    DWORD capacity;
    DWORD result;
    DWORD capacityAfter;
    const char* text;
  } cases[] = {{length, 0, length + 2, "unchanged"},
               {0, 0, length + 2, "unchanged"},
               {length + 1, 1, length + 1, "3.2.1.5"},
               {64, 1, 64, "3.2.1.5"}};
  for (const Case& c : cases) {
    // The marker text shows that a refused call writes nothing, not even a terminator.
    char buffer[64] = "unchanged";
    DWORD capacity = c.capacity;
    EXPECT_EQ(R_GetDllVersionInfo(file.c_str(), "FileVersion", buffer, &capacity), c.result) << c.capacity;
    EXPECT_EQ(capacity, c.capacityAfter) << c.capacity;
    EXPECT_STREQ(buffer, c.text) << c.capacity;
  }
}

// A capacity of 0 on return tells a caller that no larger buffer will help, unlike the 9 of a
// buffer that is too short.
TEST_F(VersionReadTest, DllVersionInfoFailuresClearTheCapacity) {
  const std::string tooLong(250, 'N');  // the sub-block path would exceed 260 characters
  struct Case {
    std::string file;
    const char* name;
  } cases[] = {{kitfix::fixtureA("identity321.dll"), "NoSuchValue"},
               {kitfix::fixtureA("unversioned.dll"), "FileVersion"},
               {kitfix::fixtureA("identity321.dll") + ".absent", "FileVersion"},
               {kitfix::fixtureA("identity321.dll"), nullptr},
               {kitfix::fixtureA("identity321.dll"), tooLong.c_str()}};
  for (const Case& c : cases) {
    char buffer[16];
    DWORD capacity = sizeof(buffer);
    EXPECT_EQ(R_GetDllVersionInfo(c.file.c_str(), c.name, buffer, &capacity), 0u) << c.file;
    EXPECT_EQ(capacity, 0u) << c.file;
  }
  char buffer[16];
  EXPECT_EQ(R_GetDllVersionInfo(kitfix::fixtureA("identity321.dll").c_str(), "FileVersion", buffer, nullptr), 0u);
}

TEST_F(VersionReadTest, DllLanguageIsTheFirstTranslation) {
  // Starting from 5 shows that the 0 after a failure is written by the call.
  DWORD language = 5;
  EXPECT_EQ(R_GetDllLanguage(kitfix::fixtureA("identity321.dll").c_str(), &language), 1u);
  // The low word is the language, 0x0409, and the high word the code page, 0x04B0 = 1200.
  EXPECT_EQ(language, 0x04B00409u);
  language = 5;
  EXPECT_EQ(R_GetDllLanguage(kitfix::fixtureA("unversioned.dll").c_str(), &language), 0u);
  EXPECT_EQ(language, 0u);
  EXPECT_EQ(R_GetDllLanguage(kitfix::fixtureA("identity321.dll").c_str(), nullptr), 0u);
}

TEST_F(VersionReadTest, WideReaderAgrees) {
  std::basic_string<WCHAR> file = kitfix::fixtureW("identity321.dll");
  // The wide reader counts characters, not bytes: 20 here, not 40.
  WCHAR text[20];
  DWORD capacity = 20;
  ASSERT_TRUE(kit::GetFileVersionString<WCHAR>(file.c_str(), W("FileVersion"), text, &capacity));
  EXPECT_EQ(kittest::utf8(text), "3.2.1.5");
  capacity = 7;
  EXPECT_FALSE(kit::GetFileVersionString<WCHAR>(file.c_str(), W("FileVersion"), text, &capacity));
  EXPECT_EQ(capacity, 9u);
}

}  // namespace
