// The HDI installer's text rules: the "/p" folder, build numbers and driver file names.
#include <gtest/gtest.h>

#include "hdicopy/ryngdicp.h"

namespace {

// The text from the first "/p" on is split at the quotes, and the second piece that is not empty
// is the folder. For /p "C:\\Acad 2008" the pieces are "/p " and "C:\\Acad 2008". Quotes before
// "/p", such as those around the program path, do not count.
TEST(RyngdicpText, FolderArgumentIsTheSecondQuotedPieceFromSlashP) {
  struct Case {
    const char* line;
    bool folderForm;
    const char* folder;
  } cases[] = {
      {"ryngdicp.exe", false, ""},
      {"\"C:\\Kit\\ryngdicp.exe\" /p \"C:\\Acad 2008\"", true, "C:\\Acad 2008"},
      {"ryngdicp.exe /p\"C:\\Acad\"", true, "C:\\Acad"},
      {"ryngdicp.exe /p \"\"\"C:\\Acad\" \"D:\\Other\"", true, "C:\\Acad"},  // empty pieces are skipped
      {"ryngdicp.exe /p C:\\Acad", true, ""},                                 // no quotes: no folder
      {"ryngdicp.exe /p", true, ""},
      {"ryngdicp.exe /P \"C:\\Acad\"", false, ""},           // "/p" is matched with case
      {"C:/progs/ryngdicp.exe", true, ""},                   // also inside the program path
      {"C:/progs/ryngdicp.exe \"C:\\Acad\"", true, "C:\\Acad"},
  };
  for (const auto& c : cases) {
    // The old content shows that the folder is overwritten in each case, even when the result is
    // false.
    std::string folder = "stale";
    EXPECT_EQ(ryngdicp::folderArgument(c.line, &folder), c.folderForm) << c.line;
    EXPECT_EQ(folder, c.folder) << c.line;
  }
}

TEST(RyngdicpText, BuildNumbersPairTheFourParts) {
  struct Case {
    const char* text;
    uint32_t first, second;
  } cases[] = {
      {"1.2.3.4", 0x10002, 0x30004},
      {"1.2.3.4.5", 0x10002, 0x30004},
      {"1.2.3", 0x10002, 0},
      {"7", 0, 0},
      {"", 0, 0},
      {"x.2.y.4", 2, 4},
      {"12abc.3rc1.0.9", 12 * 65536 + 3, 9},
      {"65536.0.0.1", 0, 1},                  // 65536 * 65536 wraps to 0
      {"4294967297.1.0.0", 65537, 0},         // the number itself wraps at 32 bits
      {" 1.2.3.4", 2, 0x30004},               // no leading digit reads as 0
  };
  for (const auto& c : cases) {
    auto b = ryngdicp::parseBuildNumber(c.text);
    EXPECT_EQ(b.first, c.first) << c.text;
    EXPECT_EQ(b.second, c.second) << c.text;
  }
}

// The kit name uses both numbers, the installed name only the first. Hence {8, 12} has no kit file
// but still has an installed name.
TEST(RyngdicpText, DriverNamesHoldOneDigitPerNumber) {
  std::string kit, installed;
  EXPECT_TRUE(ryngdicp::kitFileName({8, 2}, &kit));
  EXPECT_EQ(kit, "ryngdi82.hdi");
  EXPECT_TRUE(ryngdicp::installedFileName({8, 2}, &installed));
  EXPECT_EQ(installed, "ryngdi8.hdi");
  EXPECT_TRUE(ryngdicp::kitFileName({0, 0}, &kit));
  EXPECT_EQ(kit, "ryngdi00.hdi");

  kit = installed = "unchanged";
  EXPECT_FALSE(ryngdicp::kitFileName({8, 12}, &kit));
  EXPECT_TRUE(ryngdicp::installedFileName({8, 12}, &installed));
  EXPECT_EQ(installed, "ryngdi8.hdi");
  EXPECT_FALSE(ryngdicp::kitFileName({10, 0}, &kit));
  EXPECT_FALSE(ryngdicp::installedFileName({10, 0}, &installed));
  // Two refused calls came before this, so a failure leaves the output string as it was.
  EXPECT_EQ(kit, "unchanged");
}

}  // namespace
