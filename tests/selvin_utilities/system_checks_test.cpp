// R_DeleteACAD_TAM_HDI, R_IsWindowsXP and R_PrintTestPage's refusal of an unknown printer, through the Win32 surface alone: natively on the
// simulated machine and under Wine in its prefix, where each test removes what it made.
#include <string>

#include "include/selvin.h"
#include "kit_test.h"

using kittest::KitTest;

namespace {

class HdiRemovalTest : public KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    char dir[MAX_PATH];
    UINT n = GetWindowsDirectoryA(dir, MAX_PATH);
    ASSERT_GT(n, 0u);
    windows_ = dir;
    CreateDirectoryA(dir, nullptr);  // a fresh simulated machine has the name but not yet the folder
    folder_ = windows_.substr(0, windows_.find('\\')) + "\\_RYN_";
  }
  void TearDown() override {
    for (const std::string& f : {inWindows(), inFolder("ryngdi7.hdi"), inFolder("README.TXT"), inFolder("other.txt")}) {
      SetFileAttributesA(f.c_str(), FILE_ATTRIBUTE_NORMAL);
      DeleteFileA(f.c_str());
    }
    RemoveDirectoryA(folder_.c_str());
    KitTest::TearDown();
  }
  std::string inWindows() const { return windows_ + "\\ryngdi7.hdi"; }
  std::string inFolder(const char* name) const { return folder_ + "\\" + name; }
  static void make(const std::string& path) {
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << path;
    CloseHandle(h);
  }
  void makeFolder(bool readme = true) {
    CreateDirectoryA(folder_.c_str(), nullptr);
    make(inFolder("ryngdi7.hdi"));
    if (readme) make(inFolder("README.TXT"));
  }
  static bool exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

  std::string windows_, folder_;
};

TEST_F(HdiRemovalTest, TheFileInTheWindowsDirectoryGoesAloneFirst) {
  make(inWindows());
  makeFolder();
  EXPECT_NE(R_DeleteACAD_TAM_HDI(), 0u);
  EXPECT_FALSE(exists(inWindows()));
  EXPECT_TRUE(exists(inFolder("ryngdi7.hdi"))) << "the folder at the drive root is left alone";
  EXPECT_TRUE(exists(inFolder("README.TXT")));
}

TEST_F(HdiRemovalTest, OtherwiseTheDriversFolderAtTheDriveRootIsCleared) {
  makeFolder();
  EXPECT_NE(R_DeleteACAD_TAM_HDI(), 0u);
  EXPECT_FALSE(exists(inFolder("ryngdi7.hdi")));
  EXPECT_FALSE(exists(inFolder("README.TXT")));
  EXPECT_FALSE(exists(folder_)) << "the emptied folder is removed";

  // Without README.TXT, and with a file of the user's, only the driver goes.
  makeFolder(false);
  make(inFolder("other.txt"));
  EXPECT_NE(R_DeleteACAD_TAM_HDI(), 0u);
  EXPECT_FALSE(exists(inFolder("ryngdi7.hdi")));
  EXPECT_TRUE(exists(inFolder("other.txt")));
  EXPECT_TRUE(exists(folder_));

  // Nothing left to delete.
  EXPECT_EQ(R_DeleteACAD_TAM_HDI(), 0u);
  EXPECT_TRUE(exists(inFolder("other.txt")));
}

TEST_F(HdiRemovalTest, AReadOnlyFileInTheWindowsDirectoryStopsEverything) {
  make(inWindows());
  ASSERT_TRUE(SetFileAttributesA(inWindows().c_str(), FILE_ATTRIBUTE_READONLY));
  makeFolder();
  EXPECT_EQ(R_DeleteACAD_TAM_HDI(), 0u);
  EXPECT_TRUE(exists(inWindows()));
  EXPECT_TRUE(exists(inFolder("ryngdi7.hdi"))) << "access denied is not absence: the folder is not touched";
  EXPECT_TRUE(exists(inFolder("README.TXT")));
}

TEST(WindowsXpTest, AnswersOneOnlyForVersion5Point1) {
  OSVERSIONINFOA info{};
  info.dwOSVersionInfoSize = sizeof(info);
  ASSERT_TRUE(GetVersionExA(&info));
  bool xp = info.dwMajorVersion == 5 && info.dwMinorVersion == 1;
  EXPECT_EQ(R_IsWindowsXP(), xp ? 1u : 0u) << info.dwMajorVersion << "." << info.dwMinorVersion;
}

// Printing itself needs a printer, which a Wine prefix does not have; a printer that does not
// exist gives 0 there as here, before any dialog or document.
TEST(TestPageConformanceTest, APrinterThatDoesNotExistGivesZero) {
  EXPECT_EQ(R_PrintTestPage("No Such Printer 7f3a", 0, nullptr), 0u);
  EXPECT_EQ(R_PrintTestPage("", 0, nullptr), 0u);
}

#if !KIT_ON_WINDOWS
TEST_F(HdiRemovalTest, AWindowsDirectoryTooLongForTheFileNameGivesZero) {
  struct Case {
    size_t chars;  // of the Windows directory and the file name together
    DWORD result;
  } cases[] = {{259, 1}, {260, 0}};
  for (const Case& c : cases) {
    const std::string tail = "\\ryngdi7.hdi";
    std::string dir = "C:\\" + std::string(c.chars - 3 - tail.size(), 'w');
    machine().windowsDir = sim::fromAnsi(dir);
    machine().writeFile(sim::fromAnsi(dir + tail), "");
    machine().writeFile(u"C:\\_RYN_\\ryngdi7.hdi", "");
    EXPECT_EQ(R_DeleteACAD_TAM_HDI() != 0, c.result == 1) << c.chars;
    EXPECT_EQ(machine().readFile(sim::fromAnsi(dir + tail)).has_value(), c.result == 0) << c.chars;
    EXPECT_TRUE(machine().readFile(u"C:\\_RYN_\\ryngdi7.hdi").has_value()) << c.chars;
  }
}

TEST_F(HdiRemovalTest, ADriveRootAsWindowsDirectory) {
  machine().windowsDir = u"D:\\";
  machine().writeFile(u"D:\\_RYN_\\ryngdi7.hdi", "");
  EXPECT_NE(R_DeleteACAD_TAM_HDI(), 0u);
  EXPECT_FALSE(machine().readFile(u"D:\\_RYN_\\ryngdi7.hdi").has_value());

  // A directory that names no drive gives nothing to clear.
  machine().windowsDir = u"\\WINDOWS";
  machine().writeFile(u"C:\\_RYN_\\ryngdi7.hdi", "");
  EXPECT_EQ(R_DeleteACAD_TAM_HDI(), 0u);
  EXPECT_TRUE(machine().readFile(u"C:\\_RYN_\\ryngdi7.hdi").has_value());
}

// Each platform call of the removal, failed in turn: 1 only when a driver file really went, files
// of the user's untouched, nothing left open.
TEST_F(HdiRemovalTest, FaultSweep) {
  for (bool inWindowsDirectory : {true, false}) {
    for (int n = 1; n <= 8; ++n) {
      sim::Machine swept;
      swept.installDefaults();
      sim::ScopedMachine scope(swept);
      if (inWindowsDirectory) swept.writeFile(u"C:\\WINDOWS\\ryngdi7.hdi", "");
      swept.writeFile(u"C:\\_RYN_\\ryngdi7.hdi", "");
      swept.writeFile(u"C:\\_RYN_\\README.TXT", "");
      swept.writeFile(u"C:\\_RYN_\\mine.txt", "");
      swept.failNthCall(n, ERROR_NOT_ENOUGH_MEMORY);
      DWORD result = R_DeleteACAD_TAM_HDI();
      bool gone = !swept.readFile(u"C:\\WINDOWS\\ryngdi7.hdi") &&
                  (inWindowsDirectory || !swept.readFile(u"C:\\_RYN_\\ryngdi7.hdi"));
      EXPECT_EQ(result != 0, gone) << n;
      EXPECT_TRUE(swept.readFile(u"C:\\_RYN_\\mine.txt").has_value()) << n;
      EXPECT_EQ(swept.leaks(), "") << n;
    }
  }
}

TEST(WindowsXpReleasesTest, OnlyXpAnswersOne) {
  struct Case {
    DWORD major, minor, result;
  } cases[] = {{5, 0, 0}, {5, 1, 1}, {5, 2, 0}, {6, 0, 0}, {6, 1, 0}, {10, 0, 0}};
  for (const Case& c : cases) {
    sim::Machine machine;
    machine.installDefaults();
    sim::ScopedMachine scope(machine);
    machine.os.major = c.major;
    machine.os.minor = c.minor;
    EXPECT_EQ(R_IsWindowsXP(), c.result) << c.major << "." << c.minor;
    machine.os.minor = 1;
    machine.os.major = 5;
    machine.os.versionReadable = false;
    EXPECT_EQ(R_IsWindowsXP(), 0u) << "an unreadable version is no XP";
  }
}
#endif

}  // namespace
