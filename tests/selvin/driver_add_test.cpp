// R_AddDriver through the Win32 surface: natively against the simulated spooler, and under Wine
// (x64 build) against Wine's spooler, which the test leaves without the driver it added.
#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "driver_test_util.h"
#include "include/selvin.h"
#include "kit_test.h"
#include "package_fixture.h"

using kittest::KitTest;
using selvintest::ScratchFolder;

namespace {

// The mox3215 package's INF lists this model, and TearDown removes it by this name. A test that
// installs a driver under another name has to delete it itself.
const char kModel[] = "Ryn Mox 4200";

// The level-6 record of an installed driver, copied out of the spooler's answer.
struct Record {
  // Stays false both when the listing fails and when no driver has the name, so a test cannot tell
  // the two apart from this alone.
  bool found = false;
  DWORD version = 0;
  // File fields hold bare names without their folder, so expectations do not depend on where the
  // spooler keeps its drivers.
  std::string driver, data, config, help, maker, url, hardwareId, provider;
  std::vector<std::string> dependents;
  unsigned long long date = 0, driverVersion = 0;
};

// Turns a null field of the spooler's record into an empty string, so an absent value can be
// compared with "".
std::string Str(const char* s) { return s ? s : ""; }
// With no backslash in the path, find_last_of gives npos, npos + 1 wraps to 0 and the whole string
// comes back: "a.dll" stays "a.dll".
std::string FileOf(const std::string& path) { return path.substr(path.find_last_of('\\') + 1); }

Record Installed(const char* environment, const char* name) {
  Record out;
  DWORD needed = 0, count = 0;
  // The first call offers no buffer and serves only to learn the size needed; its result is
  // ignored because it is expected to fail whenever a driver is installed.
  EnumPrinterDriversA(nullptr, const_cast<char*>(environment), 6, nullptr, 0, &needed, &count);
  // The extra 8 bytes keep the buffer from being empty when no driver is installed and needed is
  // 0.
  std::vector<BYTE> buffer(needed + 8);
  if (!EnumPrinterDriversA(nullptr, const_cast<char*>(environment), 6, buffer.data(), needed, &needed, &count))
    return out;
  // The records' string pointers lead into this buffer, which is freed on return, so each field is
  // copied into a std::string.
  auto* records = reinterpret_cast<DRIVER_INFO_6A*>(buffer.data());
  for (DWORD i = 0; i < count; ++i) {
    const DRIVER_INFO_6A& r = records[i];
    if (Str(r.pName) != name) continue;
    out.found = true;
    out.version = r.cVersion;
    out.driver = FileOf(Str(r.pDriverPath));
    out.data = FileOf(Str(r.pDataFile));
    out.config = FileOf(Str(r.pConfigFile));
    out.help = FileOf(Str(r.pHelpFile));
    // The dependents form a run of null-terminated names closed by an empty one:
    // "a.dll\0b.gpd\0\0" yields two entries. A null pointer yields none.
    for (const char* p = r.pDependentFiles; p && *p; p += std::strlen(p) + 1) out.dependents.push_back(FileOf(p));
    // Sorting makes the comparison independent of the spooler's order, so expected lists must be
    // in byte order too: capitals come first, which puts RYMOXID.DLL before rymox.dll.
    std::sort(out.dependents.begin(), out.dependents.end());
    out.maker = Str(r.pszMfgName);
    out.url = Str(r.pszOEMUrl);
    out.hardwareId = Str(r.pszHardwareID);
    out.provider = Str(r.pszProvider);
    // The high half is widened before the shift, since shifting a 32-bit DWORD by 32 is undefined.
    out.date = (static_cast<unsigned long long>(r.ftDriverDate.dwHighDateTime) << 32) | r.ftDriverDate.dwLowDateTime;
    out.driverVersion = r.dwlDriverVersion;
  }
  return out;
}

// Gives midnight of the day as one 64-bit number, built the same way as Record::date so the two
// compare directly.
unsigned long long FileTimeOf(WORD year, WORD month, WORD day) {
  SYSTEMTIME t{};
  t.wYear = year;
  t.wMonth = month;
  t.wDay = day;
  FILETIME f{};
  EXPECT_TRUE(SystemTimeToFileTime(&t, &f));
  return (static_cast<unsigned long long>(f.dwHighDateTime) << 32) | f.dwLowDateTime;
}

// The installer copies the package's files into the spooler's driver folder before it adds the
// driver, which names them by file name alone.
void Stage(const std::string& folder, const char* environment, std::vector<std::string> files = {}) {
  // An empty list stands for all six files of the mox3215 package; tests with other packages or a
  // deliberate gap pass their own names.
  if (files.empty()) files = {"RYMOXID.DLL", "rymox.dll", "rymox.gpd", "rymox.hlp", "rymoxres.dll", "rymoxui.dll"};
  char target[MAX_PATH] = {};
  DWORD needed = 0;
  // A failed ASSERT leaves only this function, not the test that called it, so the test runs on
  // without staged files.
  ASSERT_TRUE(GetPrinterDriverDirectoryA(nullptr, const_cast<char*>(environment), 1, reinterpret_cast<BYTE*>(target),
                                         sizeof(target), &needed));
  // The folder must end in a backslash because names are appended directly, while the spooler's
  // folder gets one added. FALSE lets the copy overwrite, so staging twice works.
  for (const std::string& f : files)
    EXPECT_TRUE(CopyFileA((folder + f).c_str(), (std::string(target) + "\\" + f).c_str(), FALSE)) << f;
}

class SelvinDriverAddTest : public KitTest {
 protected:
  // Runs even after a failed ASSERT. Both environments are tried and the results ignored, as a
  // test may have used either, or already removed the driver.
  void TearDown() override {
    for (const char* env : {"Windows x64", "Windows NT x86"}) DeletePrinterDriverExA(nullptr, const_cast<char*>(env),
                                                                                    const_cast<char*>(kModel), 1, 0);
    KitTest::TearDown();
  }
};

TEST_F(SelvinDriverAddTest, ThePackageDriverIsInstalledWithItsWholeRecord) {
#if KIT_ON_WINDOWS
  const char* env = "Windows x64";  // the environment Wine's x64 spooler serves
#else
  const char* env = "Windows NT x86";
#endif
  std::string folder = kitpkg::packageFolderA("mox3215");
  Stage(folder, env);
  // Starts at a value other than 0, so the later check for 0 proves that the call wrote it.
  DWORD error = 99;
  ASSERT_EQ(R_AddDriver(0, env, 5, 1, kModel, 260, folder.c_str(), &error), 1u) << error;
  EXPECT_EQ(error, 0u);
  Record r = Installed(env, kModel);
  ASSERT_TRUE(r.found);
  EXPECT_EQ(r.version, 3u);
  EXPECT_EQ(r.driver, "rymox.dll");
  EXPECT_EQ(r.config, "rymoxui.dll");
  EXPECT_EQ(r.data, "rymox.gpd");
  EXPECT_EQ(r.help, "rymox.hlp");
  // The dependents repeat the driver, configuration, data and help files beside the two files
  // named nowhere else in the record.
  std::vector<std::string> deps = {"RYMOXID.DLL", "rymox.dll", "rymox.gpd", "rymox.hlp", "rymoxres.dll", "rymoxui.dll"};
  int version = 0;
  EXPECT_EQ(R_GetDrvOSVersion(env, kModel, &version), 1u);
  EXPECT_EQ(version, 3);
  if (!kittest::onWine()) {
    // Wine's spooler keeps the level-3 part of the record only.
    EXPECT_EQ(r.dependents, deps);
    EXPECT_EQ(r.maker, "Rynhold Imaging");
    EXPECT_EQ(r.provider, "Rynhold Imaging");
    EXPECT_EQ(r.url, "https://rynhold.example/drivers");
    EXPECT_EQ(r.hardwareId, "RynMox4200");
    EXPECT_EQ(r.date, FileTimeOf(2008, 5, 16));
    // The first part of the version sits in bits 48 to 63 and the second in bits 32 to 47, so this
    // is 3.2 with the low half zero.
    EXPECT_EQ(r.driverVersion, (3ull << 48) | (2ull << 32));
  }

  // Removed again: on x64 below level 4 by the plain deletion and the library's own cleanup, on
  // x86 by the extended deletion.
  char driverDir[MAX_PATH] = {};
  DWORD needed = 0;
  ASSERT_TRUE(GetPrinterDriverDirectoryA(nullptr, const_cast<char*>(env), 1, reinterpret_cast<BYTE*>(driverDir),
                                         sizeof(driverDir), &needed));
  // The installed copy lies in the "3" subfolder, matching the driver version; the staged copy one
  // level up is not what is checked.
  std::string driverFile = std::string(driverDir) + "\\3\\rymox.dll";
  EXPECT_EQ(R_DeleteDriver(kModel, env, 3, 0), 0u);
  EXPECT_FALSE(Installed(env, kModel).found);
  EXPECT_EQ(GetFileAttributesA(driverFile.c_str()), INVALID_FILE_ATTRIBUTES) << driverFile;
}

#if !KIT_ON_WINDOWS
// Compares whole names, so a logged AddPrinterDriverExA does not count as AddPrinterDriverA.
bool Called(sim::Machine& machine, const char* name) {
  const auto& log = machine.callLog();
  return std::find(log.begin(), log.end(), name) != log.end();
}

TEST_F(SelvinDriverAddTest, TheLevelAndEnvironmentChooseTheSpoolerCall) {
  std::string folder = kitpkg::packageFolderA("mox3215");
  // On x86, level 3 takes the plain call and level 4 the extended one; x64 takes the extended call
  // even at level 0.
  struct Case {
    const char* env;
    int level;
    const char* call;
    const char* installedAs;
  } cases[] = {
      {"Windows NT x86", 3, "AddPrinterDriverA", "Windows NT x86"},
      {"Windows NT x86", 4, "AddPrinterDriverExA", "Windows NT x86"},
      {"Windows x64", 0, "AddPrinterDriverExA", "Windows x64"},
  };
  for (const Case& c : cases) {
    Stage(folder, c.installedAs);
    machine().recordCalls(true);
    DWORD error = 99;
    EXPECT_EQ(R_AddDriver(0, c.env, c.level, 0, kModel, 260, folder.c_str(), &error), 1u) << c.env << error;
    EXPECT_TRUE(Called(machine(), c.call)) << c.env << " " << c.level;
    EXPECT_TRUE(Installed(c.installedAs, kModel).found);
    // The first two cases share an environment, so without this deletion the second could find the
    // driver left by the first.
    DeletePrinterDriverExA(nullptr, const_cast<char*>(c.installedAs), const_cast<char*>(kModel), 1, 0);
    machine().recordCalls(false);
  }
}

TEST_F(SelvinDriverAddTest, RefusalsNameTheirReason) {
  std::string folder = kitpkg::packageFolderA("mox3215");
  machine().recordCalls(true);
  DWORD error = 99;
  EXPECT_EQ(R_AddDriver(0, "Windows NT x86", 5, 0, "Ryn Nothing", 260, folder.c_str(), &error), 0u);
  EXPECT_EQ(error, 38u);
  // Checked here because a later refusal in this test comes from the spooler itself.
  EXPECT_FALSE(Called(machine(), "AddPrinterDriverExA"));
  // 3 + 244 + 1 makes 248 characters; a 12-character file name such as oemsetup.inf brings it to
  // 260, leaving no room for the terminator within the 260 passed.
  std::string tooLong = "C:\\" + std::string(244, 'f') + "\\";
  EXPECT_EQ(R_AddDriver(0, "Windows NT x86", 5, 0, kModel, 260, tooLong.c_str(), &error), 0u);
  EXPECT_EQ(error, 8u);
  EXPECT_EQ(R_AddDriver(0, "Windows NT x86", 5, 0, kModel, 260, "C:\\Packages\\", &error), 0u);
  EXPECT_EQ(error, (DWORD)ERROR_FILE_NOT_FOUND);
  // A file of the package missing: the spooler's refusal.
  Stage(folder, "Windows NT x86", {"RYMOXID.DLL", "rymox.dll", "rymox.hlp", "rymoxres.dll", "rymoxui.dll"});
  // Only the staged copy of rymox.gpd is missing; the package folder itself is still the complete
  // one.
  EXPECT_EQ(R_AddDriver(0, "Windows NT x86", 5, 0, kModel, 260, folder.c_str(), &error), 0u);
  EXPECT_EQ(error, (DWORD)ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(Installed("Windows NT x86", kModel).found);
  // Not an administrator.
  machine().tokenGroups = {"S-1-5-32-545"};
  EXPECT_EQ(R_AddDriver(0, "Windows x64", 5, 0, kModel, 260, folder.c_str(), &error), 0u);
  EXPECT_NE(error, 0u);
  machine().recordCalls(false);
}

// Installs of a package of our own: each section a case of how the record is read.
TEST_F(SelvinDriverAddTest, TheRecordFollowsTheInstallSection) {
  ScratchFolder kit({"kst", "add"});
  kit.write("oemsetup.inf",
            "[Version]\r\nSignature=\"$Windows NT$\"\r\nDriverVer=13/40/2009,70000.5.0.11\r\n"
            "[Manufacturer]\r\nRyn=Ryn\r\n"
            "[Ryn]\r\n"
            "\"Via Data\"=VIA\r\n\"Own Keys\"=OWN\r\n\"No Driver\"=NODRV\r\n\"Bad Name\"=BAD\r\n\"Bad Copy\"=BADCOPY\r\n"
            "[VIA]\r\nDataSection=VIA_DATA\r\nDriverFile=wrong.dll\r\nDataFile=d.gpd\r\nCopyFiles=@a.dll\r\n"
            "[VIA_DATA]\r\nDriverFile=a.dll\r\n"
            "[OWN]\r\nDriverFile=a.dll\r\nDataFile=d.gpd\r\n"
            "[NODRV]\r\nDataFile=d.gpd\r\n"
            "[BAD]\r\nDriverFile=..\\a.dll\r\nDataFile=d.gpd\r\n"
            "[BADCOPY]\r\nDriverFile=a.dll\r\nDataFile=d.gpd\r\nCopyFiles=@..\\a.dll\r\n");
  kit.write("a.dll", "MZ");
  // Present and staged as well, so choosing it by mistake would still install and be caught by the
  // check of the driver's name.
  kit.write("wrong.dll", "MZ");
  kit.write("d.gpd", "*GPD");
  Stage(kit.path(), "Windows NT x86", {"a.dll", "wrong.dll", "d.gpd"});
  DWORD error = 99;
  ASSERT_EQ(R_AddDriver(0, "Windows NT x86", 5, 0, "Via Data", 260, kit.path().c_str(), &error), 1u) << error;
  Record r = Installed("Windows NT x86", "Via Data");
  EXPECT_EQ(r.driver, "a.dll") << "the data section's driver file wins";
  EXPECT_EQ(r.config, "a.dll") << "no configuration file: the driver file";
  EXPECT_EQ(r.help, "");
  EXPECT_EQ(r.url, "") << "no OEM URLS section";
  EXPECT_EQ(r.hardwareId, "");
  EXPECT_EQ(r.date, 0u) << "month 13 is no date";
  // 70000 & 0xFFFF is 4464, followed by 5; the last two parts, 0 and 11, do not appear in the
  // expected value.
  EXPECT_EQ(r.driverVersion, ((70000ull & 0xFFFF) << 48) | (5ull << 32)) << "each part kept to 16 bits";
  EXPECT_EQ(r.dependents, std::vector<std::string>{"a.dll"});
  ASSERT_EQ(R_AddDriver(0, "Windows NT x86", 5, 0, "Own Keys", 260, kit.path().c_str(), &error), 1u) << error;
  EXPECT_EQ(Installed("Windows NT x86", "Own Keys").driver, "a.dll");
  // The three sections have, in turn, no DriverFile, a DriverFile with a "..\" part, and a
  // CopyFiles entry with one.
  for (const char* model : {"No Driver", "Bad Name", "Bad Copy"}) {
    EXPECT_EQ(R_AddDriver(0, "Windows NT x86", 5, 0, model, 260, kit.path().c_str(), &error), 0u) << model;
    EXPECT_EQ(error, 13u) << model;
  }
  // TearDown removes only kModel, so these two are deleted here.
  for (const char* name : {"Via Data", "Own Keys"})
    DeletePrinterDriverExA(nullptr, const_cast<char*>("Windows NT x86"), const_cast<char*>(name), 1, 0);
}

TEST_F(SelvinDriverAddTest, EveryFailingCallGivesItsErrorAndLeaksNothing) {
  std::string folder = kitpkg::packageFolderA("mox3215");
  Stage(folder, "Windows x64");
  auto run = [&](DWORD& error) { return R_AddDriver(0, "Windows x64", 5, 0, kModel, 260, folder.c_str(), &error); };
  int before = machine().callCount();
  DWORD error = 0;
  ASSERT_EQ(run(error), 1u);
  // The length of a successful run sets how many calls are failed in turn below.
  int calls = machine().callCount() - before;
  for (int n = 1; n <= calls; ++n) {
    // Done before the fault is armed, so its own calls do not shift the numbering, and the driver
    // of the previous round cannot pass for this round's.
    DeletePrinterDriverExA(nullptr, const_cast<char*>("Windows x64"), const_cast<char*>(kModel), 1, 0);
    machine().failNthCall(n, ERROR_INVALID_FUNCTION);
    error = 99;
    DWORD r = run(error);
    // Faults are cleared before Installed asks the spooler, or one not yet reached could strike
    // that listing instead.
    machine().clearFaults();
    // A failed call may be tolerated, but then the result, the error and the installed driver must
    // all agree on success.
    EXPECT_EQ(r == 1, error == 0) << "call " << n;
    EXPECT_EQ(r == 1, Installed("Windows x64", kModel).found) << "call " << n;
    // 87: a value that could not be read leaves its field empty, and the spooler refuses the record.
    std::set<DWORD> allowed = {0, 8, 13, 38, 87, ERROR_INVALID_FUNCTION};
    EXPECT_TRUE(allowed.count(error)) << "call " << n << " gave " << error;
    EXPECT_EQ(machine().leaks(), "") << "call " << n;
  }
}
#endif

}  // namespace
