// Scenarios of the HDI plotter driver installer. Each sets up its folders, files and registry
// through Win32 calls alone and starts the program as a process: on the simulated machine the
// registered ryngdicp::run, under Wine the built ryngdicp.exe.
#include <functional>
#include <string>
#include <vector>

#include "fixture_files.h"
#include "hdicopy/ryngdicp.h"
#include "kit_test.h"
#include "scratch.h"

using kittest::KitTest;
using kittest::ScratchFolder;

namespace {

// Builds an installation folder and a kit folder from fixture files, runs the installer with the
// kit folder as its current directory, then compares the exit code and the driver in "drv" byte
// for byte with a fixture. A quoted folder after "/p" serves that folder and returns flags;
// without arguments the program serves the products listed in the registry and these tests expect
// 16 or 0. The registry keys below are shared by the tests, so they are cleared before and after
// each one. The tests that inject failures run on the simulated machine only.
constexpr const char* kHardcopy = "Software\\Autodesk\\Hardcopy";
constexpr const char* kProducts = "Software\\Autodesk\\KitTestAcad";

// Deletes the children first, because RegDeleteKeyA refuses a key that still has subkeys. A key
// that cannot be opened, such as a missing one, is passed over silently, so this can run on a
// clean registry.
void deleteTree(HKEY root, const std::string& path) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return;
  // Names are gathered before anything is deleted, since deleting during the enumeration would
  // shift the indexes and skip keys.
  std::vector<std::string> children;
  char name[256];
  for (DWORD i = 0;; ++i) {
    // RegEnumKeyExA overwrites this with the length of the name, so it is set to the full size on
    // every round.
    DWORD chars = sizeof(name);
    if (RegEnumKeyExA(key, i, name, &chars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    children.push_back(name);
  }
  RegCloseKey(key);
  for (const auto& child : children) deleteTree(root, path + "\\" + child);
  RegDeleteKeyA(root, path.c_str());
}

// `view` KEY_WOW64_32KEY writes into the 32-bit view of HKLM\Software.
void setString(const std::string& path, const char* name, const std::string& value, REGSAM view = 0) {
  // Creates the key with any missing parents. A failed ASSERT leaves only this helper, and the
  // calling test goes on.
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | view, nullptr, &key,
                            nullptr),
            ERROR_SUCCESS);
  // The stored size includes the terminator, as REG_SZ data should.
  EXPECT_EQ(RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                           static_cast<DWORD>(value.size() + 1)),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

// Gives each test an empty "kit" folder for the files to install and an empty "acad" folder as the
// host, plus helpers to fill them, register products and start the program.
class HdiCopyTest : public KitTest {
 protected:
  // The registry is cleared here too, in case an earlier run stopped before its TearDown.
  void SetUp() override {
    KitTest::SetUp();
    clearRegistry();
    // Named after the running test, so tests do not meet in one folder.
    scratch_ = std::make_unique<ScratchFolder>(::testing::UnitTest::GetInstance()->current_test_info()->name());
    kit_ = *scratch_ / "kit";
    acad_ = *scratch_ / "acad";
    ASSERT_TRUE(CreateDirectoryA(kit_.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA(acad_.c_str(), nullptr));
#if !KIT_ON_WINDOWS
    // ryngdicp is a 64-bit program, and these tests set up its registry as a 64-bit process, as
    // the x64 test build does under Wine.
    machine().os.process32 = false;
    // Starting this path runs ryngdicp::run inside the test process, so the tests can use the same
    // CreateProcessA call on both platforms.
    machine().registerProgram(u"C:\\Kit\\ryngdicp.exe", [] { return ryngdicp::run(); });
    sim::ProgramTraits traits;
    // process32 above describes the test process; this trait describes the started program. Both
    // must be 64-bit for the two to see the same registry view.
    traits.is64Bit = true;
    machine().processTable.traits[u"C:\\Kit\\ryngdicp.exe"] = traits;
#endif
  }

  // Undoes SetUp in reverse, so the registry and the scratch folder are handled while the base
  // fixture is still up.
  void TearDown() override {
    clearRegistry();
    scratch_.reset();
    KitTest::TearDown();
  }

  static void clearRegistry() {
    deleteTree(HKEY_LOCAL_MACHINE, kHardcopy);
    deleteTree(HKEY_LOCAL_MACHINE, kProducts);
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, "Software\\Autodesk");  // only when it holds nothing else
  }

  static std::string program() {
#if KIT_ON_WINDOWS
    return RYNGDICP_EXE;
#else
    return "C:\\Kit\\ryngdicp.exe";
#endif
  }

  // Starts the program with `arguments` in `folder` and returns its exit code.
  DWORD run(const std::string& arguments, const std::string& folder) {
    // Arguments are appended as they are, so a caller that needs quotes adds them. For a folder
    // run the line reads "C:\Kit\ryngdicp.exe" /p "<folder>".
    std::string line = "\"" + program() + "\" " + arguments;
    // CreateProcessA takes a writable command line, hence the copy into a char array with its own
    // terminator.
    std::vector<char> buffer(line.begin(), line.end());
    buffer.push_back('\0');
    STARTUPINFOA startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info{};
    // The folder becomes the current directory. The tests put the kit files there, not beside the
    // program.
    if (!CreateProcessA(program().c_str(), buffer.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                        folder.c_str(), &startup, &info)) {
      ADD_FAILURE() << "CreateProcess failed with " << GetLastError();
      // A value that no test expects as an exit code, so a failed start also fails the caller's
      // comparison.
      return 0xDEAD;
    }
    EXPECT_EQ(WaitForSingleObject(info.hProcess, INFINITE), (DWORD)WAIT_OBJECT_0);
    DWORD code = 0xDEAD;
    EXPECT_TRUE(GetExitCodeProcess(info.hProcess, &code));
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    return code;
  }

  // Adds the quotes without which the program ignores the folder.
  DWORD runFolder(const std::string& folder) { return run("/p \"" + folder + "\"", kit_); }
  DWORD runRegistry() { return run("", kit_); }

  // Overwrites an existing target, but fails if that target is read-only; tests therefore set the
  // attribute after the copy. CopyFileA also carries over the attributes of the source.
  static void put(const char* fixture, const std::string& path) {
    ASSERT_TRUE(CopyFileA(kitfix::fixtureA(fixture).c_str(), path.c_str(), FALSE))
        << fixture << " -> " << path << ": " << GetLastError();
  }
  static std::string bytesOf(const char* fixture) { return kittest::readFileA(kitfix::fixtureA(fixture)); }

  // An installation folder with the given "hcreg*" libraries (fixture, file name) and a "drv" folder.
  void makeHost(const std::string& folder, const std::vector<std::pair<const char*, const char*>>& libraries,
                bool driverFolder = true) {
    // The result is not checked, because acad_ already exists from SetUp while other hosts are
    // new.
    CreateDirectoryA(folder.c_str(), nullptr);
    for (const auto& [fixture, name] : libraries) put(fixture, folder + "\\" + name);
    if (driverFolder) {
      ASSERT_TRUE(CreateDirectoryA((folder + "\\drv").c_str(), nullptr));
    }
  }

  // Writes the two places the registry form reads: an entry in the Hardcopy list and the product's
  // own key. A null product or locationValue leaves that value out; with both null only the list
  // entry is written.
  void registerProduct(const std::string& name, const char* product, const char* locationValue,
                       const std::string& location) {
    std::string key = std::string(kProducts) + "\\" + name;
    // The list holds the product in the value's name, as a path below Software, and the data is
    // empty. For R17 the name is Autodesk\KitTestAcad\R17.
    setString(kHardcopy, ("Autodesk\\KitTestAcad\\" + name).c_str(), "");
    if (product) setString(key, "ProductName", product);
    if (locationValue) setString(key, locationValue, location);
  }

  // A pointer, because the folder can be made only once the test's name is known and must go
  // before the base TearDown.
  std::unique_ptr<ScratchFolder> scratch_;
  std::string kit_, acad_;
};

// ---------------------------------------------------------------- the "/p" form

struct FolderCase {
  // Shown with a failure through SCOPED_TRACE, since all rows run in one test.
  const char* what;
  std::vector<std::pair<const char*, const char*>> libraries;  // fixture, name in the installation folder
  std::vector<std::pair<const char*, const char*>> kitFiles;   // fixture, name in the kit folder
  // "ryngdi" and the first digit of the major version: 8.2 gives ryngdi8.hdi.
  const char* installedName;                                   // in the "drv" folder
  const char* installedBefore;                                 // fixture there before the run, or none
  // Bits, except for the plain 1 of a version 6 host. 0x10 means the driver is in place, copied
  // now or already there; 0x02 appears in the rows whose version is above 8.1. So 0x12 is an 8.2
  // host served, and 0x02 alone a newer host left without a driver.
  DWORD exitCode;
  const char* installedAfter;  // fixture expected there after the run, or none
};

// The highest library version decides, whatever digits the library's file name has. That version
// names the kit file, with one digit each for major and minor: 8.2 takes ryngdi82.hdi. A kit file
// replaces the installed copy when that copy has no build number or a smaller one: 1235 replaces
// 1234, while 1234 leaves 1234 and 1235 alone. Where a row offers several kit files for different
// versions, the wrong ones mostly hold other contents, so a wrong choice shows in the bytes.
const FolderCase kFolderCases[] = {
    {"7.1, 8.0 and 8.2 libraries choose the 8.2 file and set 0x02",
     {{"hdi_lib71.dll", "hcreg7.dll"}, {"hdi_lib80.dll", "hcreg80.dll"}, {"hdi_lib82.dll", "HCREG1.DLL"}},
     {{"hdi_drv_sb1234.hdi", "ryngdi82.hdi"}, {"hdi_drv_nosb.hdi", "ryngdi80.hdi"}, {"hdi_drv_nosb2.hdi", "ryngdi71.hdi"}},
     "ryngdi8.hdi", nullptr, 0x12, "hdi_drv_sb1234.hdi"},
    {"8.1 alone does not set 0x02",
     {{"hdi_lib81.dll", "hcreg.dll"}},
     {{"hdi_drv_sb1234.hdi", "ryngdi81.hdi"}, {"hdi_drv_nosb.hdi", "ryngdi82.hdi"}},
     "ryngdi8.hdi", nullptr, 0x10, "hdi_drv_sb1234.hdi"},
    {"the version 6 library alone exits 1 and copies nothing",
     {{"hdi_lib60.dll", "hcreg6.dll"}}, {{"hdi_drv_sb1234.hdi", "ryngdi60.hdi"}},
     "ryngdi6.hdi", nullptr, 1, nullptr},
    {"the version 6 library beside the version 7 one is an ordinary folder",
     {{"hdi_lib60.dll", "hcreg6.dll"}, {"hdi_lib71.dll", "hcreg7.dll"}}, {{"hdi_drv_sb1234.hdi", "ryngdi71.hdi"}},
     "ryngdi7.hdi", nullptr, 0x10, "hdi_drv_sb1234.hdi"},
    {"an installed copy without SpecialBuild is replaced, also by a kit file without one",
     {{"hdi_lib82.dll", "hcreg8.dll"}}, {{"hdi_drv_nosb2.hdi", "ryngdi82.hdi"}},
     "ryngdi8.hdi", "hdi_drv_nosb.hdi", 0x12, "hdi_drv_nosb2.hdi"},
    {"an installed copy of the same build is left alone",
     {{"hdi_lib82.dll", "hcreg8.dll"}}, {{"hdi_drv_sb1234b.hdi", "ryngdi82.hdi"}},
     "ryngdi8.hdi", "hdi_drv_sb1234.hdi", 0x12, "hdi_drv_sb1234.hdi"},
    {"an installed copy of a larger build is left alone",
     {{"hdi_lib82.dll", "hcreg8.dll"}}, {{"hdi_drv_sb1234.hdi", "ryngdi82.hdi"}},
     "ryngdi8.hdi", "hdi_drv_sb1235.hdi", 0x12, "hdi_drv_sb1235.hdi"},
    {"a larger kit build replaces the installed copy",
     {{"hdi_lib82.dll", "hcreg8.dll"}}, {{"hdi_drv_sb1235.hdi", "ryngdi82.hdi"}},
     "ryngdi8.hdi", "hdi_drv_sb1234.hdi", 0x12, "hdi_drv_sb1235.hdi"},
    {"the build number comes from the first translation whose table has one",
     {{"hdi_lib82.dll", "hcreg8.dll"}}, {{"hdi_drv_second.hdi", "ryngdi82.hdi"}},
     "ryngdi8.hdi", "hdi_drv_sb1235.hdi", 0x12, "hdi_drv_second.hdi"},
    {"a kit file without SpecialBuild does not replace a numbered copy",
     {{"hdi_lib82.dll", "hcreg8.dll"}}, {{"hdi_drv_nosb.hdi", "ryngdi82.hdi"}},
     "ryngdi8.hdi", "hdi_drv_sb1234.hdi", 0x12, "hdi_drv_sb1234.hdi"},
    {"no kit file for the version with an installed copy: in place, nothing copied",
     {{"hdi_lib81.dll", "hcreg8.dll"}}, {{"hdi_drv_sb1234.hdi", "ryngdi82.hdi"}},
     "ryngdi8.hdi", "hdi_drv_nosb.hdi", 0x10, "hdi_drv_nosb.hdi"},
    {"no kit file for the version and no installed copy: the host fails",
     {{"hdi_lib81.dll", "hcreg8.dll"}}, {{"hdi_drv_sb1234.hdi", "ryngdi82.hdi"}},
     "ryngdi8.hdi", nullptr, 0, nullptr},
    {"a two-digit minor number has no kit file; the installed copy stays",
     {{"hdi_lib812.dll", "hcreg8.dll"}},
     {{"hdi_drv_sb1235.hdi", "ryngdi812.hdi"}, {"hdi_drv_sb1235.hdi", "ryngdi81.hdi"}},
     "ryngdi8.hdi", "hdi_drv_nosb.hdi", 0x12, "hdi_drv_nosb.hdi"},
    {"a two-digit minor number without an installed copy fails",
     {{"hdi_lib812.dll", "hcreg8.dll"}}, {{"hdi_drv_sb1235.hdi", "ryngdi81.hdi"}},
     "ryngdi8.hdi", nullptr, 0x02, nullptr},
    {"a two-digit major number names no file at all; a cut name is never used",
     {{"hdi_lib100.dll", "hcreg10.dll"}},
     {{"hdi_drv_sb1235.hdi", "ryngdi100.hdi"}, {"hdi_drv_sb1235.hdi", "ryngdi10.hdi"}},
     "ryngdi1.hdi", "hdi_drv_nosb.hdi", 0x02, "hdi_drv_nosb.hdi"},
    {"a library whose name does not fit or whose version is unreadable counts as 0.0",
     {{"hdi_lib81.dll", "hcreg.dll"},
      {"hdi_lib82.dll", "hcreg-a-name-too-long-for-the-name-buffer-of-the-installer-0123456789abcdef.dll"},
      {"unversioned.dll", "hcregz.dll"}},
     {{"hdi_drv_sb1234.hdi", "ryngdi81.hdi"}, {"hdi_drv_nosb.hdi", "ryngdi82.hdi"}},
     "ryngdi8.hdi", nullptr, 0x10, "hdi_drv_sb1234.hdi"},
    {"a folder without hcreg files gets nothing",
     {}, {{"hdi_drv_sb1234.hdi", "ryngdi00.hdi"}}, "ryngdi0.hdi", nullptr, 0, nullptr},
};

TEST_F(HdiCopyTest, FolderFormChoosesComparesAndCopies) {
  // Must stay a reference: the folder number below is the row's distance from the start of the
  // array, which a copy would not give.
  for (const auto& c : kFolderCases) {
    SCOPED_TRACE(c.what);
    std::string host = acad_ + "\\" + std::to_string(&c - kFolderCases);
    std::string kit = kit_ + "\\" + std::to_string(&c - kFolderCases);
    // Also makes the "drv" folder, which must exist before an earlier copy can be put there.
    makeHost(host, c.libraries);
    ASSERT_TRUE(CreateDirectoryA(kit.c_str(), nullptr));
    for (const auto& [fixture, name] : c.kitFiles) put(fixture, kit + "\\" + name);
    std::string installed = host + "\\drv\\" + c.installedName;
    if (c.installedBefore) put(c.installedBefore, installed);

    // Each row runs in its own kit folder, so kit files of other rows cannot be picked up.
    EXPECT_EQ(run("/p \"" + host + "\"", kit), c.exitCode);
    // A row without an expected fixture requires that no file is there at all.
    EXPECT_EQ(kittest::readFileA(installed), c.installedAfter ? bytesOf(c.installedAfter) : "<missing>");
  }
}

TEST_F(HdiCopyTest, ReadOnlyInstalledCopyIsReplacedAndEndsWritable) {
  makeHost(acad_, {{"hdi_lib82.dll", "hcreg8.dll"}});
  put("hdi_drv_sb1235.hdi", kit_ + "\\ryngdi82.hdi");
  // The kit's own copy is read-only too, as on a CD: the installed copy still ends writable.
  ASSERT_TRUE(SetFileAttributesA((kit_ + "\\ryngdi82.hdi").c_str(), FILE_ATTRIBUTE_READONLY));
  std::string installed = acad_ + "\\drv\\ryngdi8.hdi";
  put("hdi_drv_sb1234.hdi", installed);
  // CopyFileA cannot overwrite a read-only file, so the program has to clear the attribute first.
  ASSERT_TRUE(SetFileAttributesA(installed.c_str(), FILE_ATTRIBUTE_READONLY));

  EXPECT_EQ(runFolder(acad_), 0x12u);
  EXPECT_EQ(kittest::readFileA(installed), bytesOf("hdi_drv_sb1235.hdi"));
  // Copying brings the read-only attribute of the kit file along, so clearing it before the copy
  // is not enough.
  EXPECT_EQ(GetFileAttributesA(installed.c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
}

TEST_F(HdiCopyTest, MissingDriverFolderSetsTheCopyFailureFlag) {
  makeHost(acad_, {{"hdi_lib82.dll", "hcreg8.dll"}}, /*driverFolder=*/false);
  put("hdi_drv_sb1234.hdi", kit_ + "\\ryngdi82.hdi");
  // 0x02 for version 8.2 and 0x04 for the failed copy; 0x10 is absent because no driver is in
  // place.
  EXPECT_EQ(runFolder(acad_), 0x06u);
  // The program does not create the missing folder itself.
  EXPECT_EQ(GetFileAttributesA((acad_ + "\\drv").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(HdiCopyTest, SlashPWithoutQuotedFolderDoesNothing) {
  makeHost(acad_, {{"hdi_lib82.dll", "hcreg8.dll"}});
  put("hdi_drv_sb1234.hdi", kit_ + "\\ryngdi82.hdi");
  registerProduct("R17", "AutoCAD 2008", "ACADLocation", acad_);  // the registry form is not taken
  // Both runs must stop at "/p": the folder is real and the product is registered, so a fallback
  // to either form would leave a driver behind.
  EXPECT_EQ(run("/p " + acad_, kit_), 0u);
  EXPECT_EQ(run("/p", kit_), 0u);
  EXPECT_EQ(kittest::readFileA(acad_ + "\\drv\\ryngdi8.hdi"), "<missing>");
}

// ---------------------------------------------------------------- the registry form

TEST_F(HdiCopyTest, RegistryFormServesEveryProduct) {
  // Two hosts of different versions share one kit folder, and each must get the file of its own
  // version.
  std::string second = *scratch_ / "acad2";
  makeHost(acad_, {{"hdi_lib82.dll", "hcreg8.dll"}});
  makeHost(second, {{"hdi_lib71.dll", "hcreg7.dll"}});
  put("hdi_drv_sb1234.hdi", kit_ + "\\ryngdi82.hdi");
  put("hdi_drv_nosb.hdi", kit_ + "\\ryngdi71.hdi");
  registerProduct("R17", "AutoCAD 2008", "ACADLocation", acad_);
  registerProduct("R16", "AutoCAD 2006", "location", second);  // either name, any case

  // The flags of the single hosts do not reach this exit code: the 8.2 host gives 0x12 in the
  // folder form, yet the run gives 16.
  EXPECT_EQ(runRegistry(), 16u);
  EXPECT_EQ(kittest::readFileA(acad_ + "\\drv\\ryngdi8.hdi"), bytesOf("hdi_drv_sb1234.hdi"));
  EXPECT_EQ(kittest::readFileA(second + "\\drv\\ryngdi7.hdi"), bytesOf("hdi_drv_nosb.hdi"));
}

TEST_F(HdiCopyTest, RegistryFormSkipsProductsWithoutNameAndReportsFailures) {
  std::string unnamed = *scratch_ / "unnamed", empty = *scratch_ / "empty";
  makeHost(acad_, {{"hdi_lib82.dll", "hcreg8.dll"}});
  // Complete apart from its product name, so the missing name is the only reason to skip it.
  makeHost(unnamed, {{"hdi_lib82.dll", "hcreg8.dll"}});
  makeHost(empty, {});
  put("hdi_drv_sb1234.hdi", kit_ + "\\ryngdi82.hdi");
  registerProduct("R17", "AutoCAD 2008", "ACADLocation", acad_);
  registerProduct("Unnamed", nullptr, "ACADLocation", unnamed);
  registerProduct("Gone", nullptr, nullptr, "");  // listed, its key removed below
  deleteTree(HKEY_LOCAL_MACHINE, std::string(kProducts) + "\\Gone");

  EXPECT_EQ(runRegistry(), 16u) << "the unnamed product and the missing key are passed over";
  EXPECT_EQ(kittest::readFileA(unnamed + "\\drv\\ryngdi8.hdi"), "<missing>");
  EXPECT_EQ(kittest::readFileA(acad_ + "\\drv\\ryngdi8.hdi"), bytesOf("hdi_drv_sb1234.hdi"));

  // A product whose folder has no "hcreg*" file fails; the others are still served.
  ASSERT_TRUE(DeleteFileA((acad_ + "\\drv\\ryngdi8.hdi").c_str()));
  registerProduct("Empty", "AutoCAD LT", "ACADLocation", empty);
  // One failing product turns the whole result to 0, even though the other got its driver.
  EXPECT_EQ(runRegistry(), 0u);
  EXPECT_EQ(kittest::readFileA(acad_ + "\\drv\\ryngdi8.hdi"), bytesOf("hdi_drv_sb1234.hdi"));
}

TEST_F(HdiCopyTest, RegistryFormWithoutHardcopyKeyExitsWithZero) {
  makeHost(acad_, {{"hdi_lib82.dll", "hcreg8.dll"}});
  put("hdi_drv_sb1234.hdi", kit_ + "\\ryngdi82.hdi");
  // SetUp has cleared the registry, so the key does not exist for this first run.
  EXPECT_EQ(runRegistry(), 0u);
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kHardcopy, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_EQ(runRegistry(), 0u) << "an empty Hardcopy key lists no product";
}

// ryngdicp is a 64-bit program: it reads the 64-bit view of HKLM\Software. A 32-bit AutoCAD on a
// 64-bit system registers in the 32-bit view (Software\Wow6432Node\Autodesk\Hardcopy); the x64
// program does not see it, and so never puts its 64-bit HDI driver into a 32-bit AutoCAD.
TEST_F(HdiCopyTest, RegistryFormServesNoAutoCadOfThe32BitView) {
  makeHost(acad_, {{"hdi_lib82.dll", "hcreg8.dll"}});
  put("hdi_drv_sb1234.hdi", kit_ + "\\ryngdi82.hdi");
  // Written with setString directly, because registerProduct has no parameter for the view.
  setString(kHardcopy, "Autodesk\\KitTestAcad\\R17", "", KEY_WOW64_32KEY);
  setString(std::string(kProducts) + "\\R17", "ProductName", "AutoCAD 2008", KEY_WOW64_32KEY);
  setString(std::string(kProducts) + "\\R17", "ACADLocation", acad_, KEY_WOW64_32KEY);
  HKEY key = nullptr;
  // Guards the test itself: if the entries were visible in the 64-bit view, the run below would
  // prove nothing.
  ASSERT_NE(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kHardcopy, 0, KEY_READ | KEY_WOW64_64KEY, &key), ERROR_SUCCESS)
      << "the 64-bit view holds no Hardcopy key";
  EXPECT_EQ(runRegistry(), 0u);
  EXPECT_EQ(kittest::readFileA(acad_ + "\\drv\\ryngdi8.hdi"), "<missing>");
  // The 64-bit program sees the 32-bit view as the key it is.
  deleteTree(HKEY_LOCAL_MACHINE, "Software\\Wow6432Node\\Autodesk\\Hardcopy");
  deleteTree(HKEY_LOCAL_MACHINE, "Software\\Wow6432Node\\Autodesk\\KitTestAcad");
  // TearDown clears only the default view, so this test removes its 32-bit keys itself. The parent
  // goes only if nothing else is left in it.
  RegDeleteKeyA(HKEY_LOCAL_MACHINE, "Software\\Wow6432Node\\Autodesk");
}

TEST_F(HdiCopyTest, EntriesThatCannotBeReadWhollyAreNeverUsed) {
  makeHost(acad_, {{"hdi_lib82.dll", "hcreg8.dll"}});
  put("hdi_drv_sb1234.hdi", kit_ + "\\ryngdi82.hdi");
  // Cut to 259 characters this location would name the installation folder itself.
  registerProduct("Long", "AutoCAD 2008", "ACADLocation", acad_ + std::string(300, '\\'));
  // The whole location is more than 300 characters long. It must be rejected and not shortened,
  // since the shortened path would lead to a valid host.
  EXPECT_EQ(runRegistry(), 0u);
  EXPECT_EQ(kittest::readFileA(acad_ + "\\drv\\ryngdi8.hdi"), "<missing>");

  // A product without a folder is not served from the root of the current drive.
  deleteTree(HKEY_LOCAL_MACHINE, std::string(kProducts) + "\\Long");
  // Uses the same list entry again, now with a product name but no location value.
  registerProduct("Long", "AutoCAD 2008", nullptr, "");
  // Bait for an empty folder name: joined with "\hcreg*" it would search the root of the drive,
  // where this library and "drv" folder would pass for a host.
  std::string rootLibrary = "C:\\hcregkittest.dll", rootDrivers = "C:\\drv";
  // Remembered so that the cleanup removes the folder only if this test made it.
  bool driversExisted = GetFileAttributesA(rootDrivers.c_str()) != INVALID_FILE_ATTRIBUTES;
  put("hdi_lib82.dll", rootLibrary);
  CreateDirectoryA(rootDrivers.c_str(), nullptr);
  EXPECT_EQ(runRegistry(), 0u);
  EXPECT_EQ(kittest::readFileA(rootDrivers + "\\ryngdi8.hdi"), "<missing>");
  DeleteFileA(rootLibrary.c_str());
  if (!driversExisted) RemoveDirectoryA(rootDrivers.c_str());
}

#if !KIT_ON_WINDOWS

TEST_F(HdiCopyTest, FailedReplacementSetsItsFlagAndFailsTheProduct) {
  makeHost(acad_, {{"hdi_lib82.dll", "hcreg8.dll"}});
  put("hdi_drv_sb1235.hdi", kit_ + "\\ryngdi82.hdi");
  std::string installed = acad_ + "\\drv\\ryngdi8.hdi";
  put("hdi_drv_sb1234.hdi", installed);
  ASSERT_TRUE(SetFileAttributesA(installed.c_str(), FILE_ATTRIBUTE_READONLY));
  // Set after the fixtures are in place, because put() uses CopyFileA as well.
  machine().failAlways("CopyFileA", ERROR_SHARING_VIOLATION);
  // 0x02 for version 8.2 and 0x08 for a failed replacement, which is kept apart from the 0x04 of a
  // failed first copy.
  EXPECT_EQ(runFolder(acad_), 0x0Au);
  // The read-only attribute is dropped before the copy is tried and is not put back when the copy
  // fails.
  EXPECT_EQ(GetFileAttributesA(installed.c_str()), (DWORD)FILE_ATTRIBUTE_NORMAL) << "left with normal attributes";
  registerProduct("R17", "AutoCAD 2008", "ACADLocation", acad_);
  EXPECT_EQ(runRegistry(), 0u) << "a driver that could not be replaced is not reported as served";
  machine().clearFaults();
  // The failed attempts leave the old driver's contents whole.
  EXPECT_EQ(kittest::readFileA(acad_ + "\\drv\\ryngdi8.hdi"), bytesOf("hdi_drv_sb1234.hdi"));
}

TEST_F(HdiCopyTest, FailedReadOfTheHardcopyListEndsTheRun) {
  makeHost(acad_, {{"hdi_lib82.dll", "hcreg8.dll"}});
  put("hdi_drv_sb1234.hdi", kit_ + "\\ryngdi82.hdi");
  registerProduct("R17", "AutoCAD 2008", "ACADLocation", acad_);
  // Fails the first value read, which is the one on the Hardcopy list, so no product is reached.
  machine().failCall("RegEnumValueA", ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_EQ(runRegistry(), 0u);
  EXPECT_EQ(kittest::readFileA(acad_ + "\\drv\\ryngdi8.hdi"), "<missing>");
  // Within a product key the entry fails; with no entry left the run exits with 0.
  machine().failCall("RegEnumValueA", ERROR_NOT_ENOUGH_MEMORY, 2);
  EXPECT_EQ(runRegistry(), 0u);
  EXPECT_EQ(kittest::readFileA(acad_ + "\\drv\\ryngdi8.hdi"), "<missing>");
  // Each injected failure applies once, so this run succeeds with the same setup and shows that
  // the earlier zeros came from the failures alone.
  EXPECT_EQ(runRegistry(), 16u);
}

// Every platform call of a registry run fails in turn: the program ends with one of its exit
// codes, never reports success for a driver it did not place, and releases all it obtained.
TEST_F(HdiCopyTest, EveryFailingCallEndsCleanly) {
  // Two libraries, so that the calls that compare versions are among those made to fail.
  makeHost(acad_, {{"hdi_lib82.dll", "hcreg8.dll"}, {"hdi_lib71.dll", "hcreg7.dll"}});
  put("hdi_drv_sb1235.hdi", kit_ + "\\ryngdi82.hdi");
  // A smaller build than the kit's, so a complete run has to replace it.
  put("hdi_drv_sb1234.hdi", acad_ + "\\drv\\ryngdi8.hdi");
  registerProduct("R17", "AutoCAD 2008", "ACADLocation", acad_);
  std::string installed = acad_ + "\\drv\\ryngdi8.hdi";
  std::string kitBytes = bytesOf("hdi_drv_sb1235.hdi"), oldBytes = bytesOf("hdi_drv_sb1234.hdi");

  // A run without failures is measured first; the difference in the counter is the number of calls
  // to fail one by one.
  int before = machine().callCount();
  // Started through runProgram and not run(), which keeps the test's own process calls out of the
  // count. Without arguments it takes the registry form.
  ASSERT_EQ(*machine().runProgram(u"C:\\Kit\\ryngdicp.exe", u"ryngdicp.exe", sim::fromAnsi(kit_)), 16u);
  int calls = machine().callCount() - before;
  // Keeps the loop from passing with next to nothing to test.
  ASSERT_GT(calls, 10);
  for (int n = 1; n <= calls; ++n) {
    SCOPED_TRACE("failing call " + std::to_string(n));
    // An earlier round may have installed the new driver, so each round starts from the old one
    // again.
    machine().writeFile(sim::fromAnsi(installed), oldBytes);
    machine().failNthCall(n, ERROR_NOT_ENOUGH_MEMORY);
    DWORD code = *machine().runProgram(u"C:\\Kit\\ryngdicp.exe", u"ryngdicp.exe", sim::fromAnsi(kit_));
    // Cleared before the checks, in case the run ended before reaching call n.
    machine().clearFaults();
    EXPECT_TRUE(code == 0 || code == 16) << code;
    // A kit file whose build number cannot be read leaves the old copy and fails the product; the
    // success code comes only with the kit's copy in place.
    std::string now = *machine().readFile(sim::fromAnsi(installed));
    // Either the old or the new driver, whole; a mixed or cut file fails here.
    EXPECT_TRUE(now == kitBytes || now == oldBytes);
    // Checked in one direction only: an exit code of 0 may go with either copy.
    if (code == 16) {
      EXPECT_EQ(now, kitBytes) << "success reported with the old copy";
    }
    // Leaks are checked in every round, so a handle left open on one failure path is tied to the
    // call that failed.
    EXPECT_EQ(machine().leaks(), "");
  }
}

#endif  // !KIT_ON_WINDOWS

}  // namespace
