// Selvin's driver queries and rights check through the Win32 surface: natively against the
// simulated machine, and under Wine (x64 build) against Wine's setup services, registry and token.
#include <cstring>
#include <functional>
#include <string>

#include "driver_test_util.h"
#include "include/selvin.h"
#include "kit_test.h"
#include "selvin/drivers/source_folder.h"

using kittest::KitTest;
using selvintest::ScratchFolder;

namespace {

// Calls the exported driver queries and compares the returned codes with what is left in the
// caller's variables. Package tests write an oemsetup.inf through a ScratchFolder, which has to
// outlive the calls because its destructor deletes the file the exports look up by folder path.
// The tests built only when KIT_ON_WINDOWS is off first change the simulated machine (code page,
// token groups, release, installed drivers or failing calls) and then make the same kind of call.
// Many output variables start with a value no right answer has, so an untouched one is noticed.
// Where a fault is injected, the machine's leak report must be empty as well.
class SelvinDriverQueriesTest : public KitTest {};

// One INF serves several tests, so an edit here moves expectations in more than one place. The
// third field of a [SourceDisksFiles] line is the subfolder. drv.dll also appears in the amd64
// section with a different subfolder, while shared.dll does not. In LANG_UNILG the order matters:
// xryn.dll comes before ryn.dll to catch a substring comparison, and the repeated ryn_en.dll comes
// last to catch a missing duplicate check.
const char kQueriesInf[] =
    "[Version]\r\nSignature=\"$Windows NT$\"\r\n"
    "[SourceDisksFiles]\r\n"
    "plain.dll=1\r\n"
    "drv.dll=1,drv\r\n"
    "shared.dll=1,..\\..\\shared\r\n"
    "gap.dll=1,,sub\r\n"
    "root.dll=1,..\\..\\..\\..\\top\r\n"
    "above.dll=1,..\\..\\..\\..\\..\\top\r\n"
    "inner.dll=1,x\\..\\..\\..\\..\\..\\..\\top\r\n"
    "slashes.dll=1,../../../../../top\r\n"
    "slashed.dll=1,../../shared\r\n"
    "dots.dll=1,x\\..\\.\\drv\r\n"
    "[SourceDisksFiles.amd64]\r\n"
    "drv.dll=1,amd64\r\n"
    "[INST]\r\n"
    "CopyFiles=@single.dll,LANG_UNILG,OTHER\r\n"
    "[LANG_UNILG]\r\n"
    "ryn_en.dll\r\nxryn.dll\r\nryn.dll\r\nryn_en.dll\r\n"
    "[OTHER]\r\nother.dll\r\n"
    "[NOLANG]\r\nCopyFiles=OTHER,@one.dll\r\n"
    "[BADLANG]\r\nCopyFiles=BAD_UNILG\r\n"
    "[BAD_UNILG]\r\n..\\outside.dll\r\n";

// The scratch folder is four levels deep, which fixes the climbing limits. The four climbs of
// root.dll end exactly at C:\, and the fifth in above.dll is refused. inner.dll steps into x
// first, which gives five levels, but has more climbs than that.
TEST_F(SelvinDriverQueriesTest, SourceFoldersFollowTheSubfolderOfEachFile) {
  ScratchFolder kit({"kst", "a", "b", "c"});
  std::string longField(300, 'x');
  std::string longSub(250, 'y');
  // The setup API merges sections of the same name, so the two extra lines join the
  // [SourceDisksFiles] section above. longline.dll has its long text in a field after the
  // subfolder, so only the line is long and the answer stays short. longdir.dll makes the answer
  // itself too long: 13 characters of folder, 250 of subfolder and a backslash give 264, more than
  // the 260 bytes of the buffer.
  kit.write("oemsetup.inf", std::string(kQueriesInf) + "[SourceDisksFiles]\r\nlongline.dll=1,wide," + longField +
                                "\r\nlongdir.dll=1," + longSub + "\r\n");
  const std::string& dir = kit.path();  // C:\kst\a\b\c\ .
  struct Case {
    const char* file;
    DWORD result;
    const char* folder;
  } cases[] = {
      {"plain.dll", 0, "C:\\kst\\a\\b\\c\\"},   // only a disk number
      {"unlisted.dll", 0, "C:\\kst\\a\\b\\c\\"},
      {"drv.dll", 0, "C:\\kst\\a\\b\\c\\drv\\"},
      {"shared.dll", 0, "C:\\kst\\a\\shared\\"},
      {"gap.dll", 0, "C:\\kst\\a\\b\\c\\sub\\"},  // empty fields are skipped
      {"root.dll", 0, "C:\\top\\"},
      {"above.dll", 13, ""},                   // climbs above the drive
      {"inner.dll", 13, ""},                   // every ".." counts, not only the leading ones
      {"slashes.dll", 13, ""},                 // "/" is read as "\\"
      {"slashed.dll", 0, "C:\\kst\\a\\shared\\"},
      {"dots.dll", 0, "C:\\kst\\a\\b\\c\\drv\\"},
      {"longline.dll", 0, "C:\\kst\\a\\b\\c\\wide\\"},  // a line of more than 260 characters
      {"longdir.dll", 122, ""},                // more than the caller's 260 bytes
      {"..\\plain.dll", 13, ""},               // not a plain file name
  };
  for (const Case& c : cases) {
    char out[260];
    // The fill has no NUL, so the comparison with "" in the refused cases proves that the export
    // itself ends the buffer on failure.
    std::memset(out, '#', sizeof(out));
    EXPECT_EQ(R_GetFileSrcDir86(out, c.file, dir.c_str()), c.result) << c.file;
    EXPECT_STREQ(out, c.folder) << c.file;
  }
  char out[260];
  EXPECT_EQ(R_GetFileSrcDir64(out, "drv.dll", dir.c_str()), 0u);
  EXPECT_STREQ(out, "C:\\kst\\a\\b\\c\\amd64\\");
  // The x86 section would give C:\kst\a\shared\. The 64-bit query does not fall back to it and
  // answers with the package folder, as for a file that is not listed.
  EXPECT_EQ(R_GetFileSrcDir64(out, "shared.dll", dir.c_str()), 0u) << "listed in the x86 section only";
  EXPECT_STREQ(out, dir.c_str());

  // The plain export reads the section of the bitness the process sees.
  HKEY wow = nullptr;
  // The key opens only where the process sees a 64-bit registry, so the expected folder is chosen
  // at run time and the test holds in either environment.
  bool sees64 = RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Wow6432Node", 0, KEY_READ, &wow) == ERROR_SUCCESS;
  if (wow) RegCloseKey(wow);
  EXPECT_EQ(R_GetFileSrcDir(out, "drv.dll", dir.c_str()), 0u);
  EXPECT_STREQ(out, sees64 ? "C:\\kst\\a\\b\\c\\amd64\\" : "C:\\kst\\a\\b\\c\\drv\\");

  // The folder's limit, a missing file and null arguments.
  std::string tooLong = "C:\\" + std::string(244, 'f') + "\\";
  // Three characters of drive, 244 of name and the closing backslash make 248, the length the next
  // call must refuse. The assertion keeps that call on the limit if the string is edited.
  ASSERT_EQ(tooLong.size(), 248u);
  // This folder was never created, yet the answer is 8, so the length is judged before the missing
  // INF can be reported.
  EXPECT_EQ(R_GetFileSrcDir86(out, "plain.dll", tooLong.c_str()), 8u);
  EXPECT_NE(R_GetFileSrcDir86(out, "plain.dll", "C:\\kst\\nowhere\\"), 0u);
  EXPECT_EQ(R_GetFileSrcDir86(nullptr, "plain.dll", dir.c_str()), 87u);
  EXPECT_EQ(R_GetFileSrcDir86(out, nullptr, dir.c_str()), 87u);
}

TEST(SelvinSourceFolderTest, ClimbsStayWithinTheFoldersRoot) {
  struct Case {
    const char* folder;
    const char* sub;
    const char* moved;  // null: refused
  } cases[] = {
      {"D:\\kit\\x86\\", "..\\common", "D:\\kit\\common\\"},
      {"D:\\kit\\x86\\", "..\\..\\top", "D:\\top\\"},
      {"D:\\kit\\x86\\", "..\\..\\..\\top", nullptr},
      {"\\\\srv\\media\\kit\\", "..\\common", "\\\\srv\\media\\common\\"},
      {"\\\\srv\\media\\kit\\", "..\\..\\other\\share", nullptr},  // never \\other\\share
      {"\\\\srv\\media\\", "..", nullptr},
      {"//srv/media/kit/", "../x", "\\\\srv\\media\\x\\"},
      {"\\kit\\x86\\", "..\\..\\x", "\\x\\"},
      {"\\kit\\", "..\\..\\x", nullptr},
      {"kit\\x86\\", "..\\drv", "kit\\drv\\"},
      {"kit\\x86\\", "..\\..\\drv", nullptr},
  };
  for (const Case& c : cases) {
    // The placeholder is compared only after a success; what a refused call leaves in the string
    // is not checked.
    std::string moved = "#";
    bool ok = selvin::MoveFolder(c.folder, c.sub, moved);
    EXPECT_EQ(ok, c.moved != nullptr) << c.folder << " + " << c.sub;
    if (ok && c.moved) {
      EXPECT_EQ(moved, c.moved) << c.folder << " + " << c.sub;
    }
  }
}

#if !KIT_ON_WINDOWS
TEST_F(SelvinDriverQueriesTest, SourceFoldersUnderADoubleByteCodePage) {
  // In code page 932 the second byte of U+8868 (0x95 0x5C) is the backslash's byte: it is part
  // of the character, in the file name and in the subfolder alike.
  const std::string table = "\x95\x5c";
  ScratchFolder kit({"kst", "dbcs"});
  kit.write("oemsetup.inf", "[Version]\r\nSignature=\"$Windows NT$\"\r\n[SourceDisksFiles]\r\n" + table +
                                ".dll=1," + table + ",,3\r\nup.dll=1," + table + "\\..\\..\\top\r\n");
  char out[260];
  EXPECT_EQ(R_GetFileSrcDir86(out, (table + ".dll").c_str(), kit.path().c_str()), 13u) << "1252: a backslash";
  // The code page changes only after the first query, which needs the default page to see a
  // backslash in the file name. The same name is then accepted.
  machine().os.ansiCodePage = 932;
  EXPECT_EQ(R_GetFileSrcDir86(out, (table + ".dll").c_str(), kit.path().c_str()), 0u);
  EXPECT_EQ(std::string(out), kit.path() + table + "\\");
  EXPECT_EQ(R_GetFileSrcDir86(out, "up.dll", kit.path().c_str()), 0u);
  EXPECT_STREQ(out, "C:\\kst\\top\\");
}
#endif

// INST names a single file, a language section and an ordinary section, and only the lines of
// LANG_UNILG may come back. They keep their INF order, each ends in a newline, and the second
// ryn_en.dll is dropped.
TEST_F(SelvinDriverQueriesTest, UnilgFilesListTheLanguageSectionsOnly) {
  ScratchFolder kit({"kst", "unilg"});
  kit.write("oemsetup.inf", kQueriesInf);
  const char full[] = "ryn_en.dll\nxryn.dll\nryn.dll\n";
  char out[64];
  DWORD size = sizeof(out);
  EXPECT_EQ(R_GetUnilgFiles(nullptr, "INST", out, &size, kit.path().c_str()), 1u);
  EXPECT_STREQ(out, full) << "whole lines only: ryn.dll is not part of xryn.dll";

  // Before each line the size must be the text's length + the line's length + 3 or more.
  size = 30;
  // At ryn.dll the text holds 11 + 9 = 20 characters, and 20 + 7 + 3 is exactly 30. The repeated
  // ryn_en.dll would need 28 + 10 + 3 = 41, so success here also shows that duplicates are skipped
  // before the size is tested.
  EXPECT_EQ(R_GetUnilgFiles(nullptr, "INST", out, &size, kit.path().c_str()), 1u);
  EXPECT_STREQ(out, full);
  size = 29;
  // One byte less fails at the third line, and the lines already added stay in the buffer, so only
  // the return value tells a partial list from a whole one.
  EXPECT_EQ(R_GetUnilgFiles(nullptr, "INST", out, &size, kit.path().c_str()), 0u);
  EXPECT_STREQ(out, "ryn_en.dll\nxryn.dll\n");

  // An open handle is used as it is and left open.
  HINF inf = SetupOpenInfFileA((kit.path() + "oemsetup.inf").c_str(), nullptr, INF_STYLE_WIN4, nullptr);
  ASSERT_NE(inf, INVALID_HANDLE_VALUE);
  size = sizeof(out);
  // With a handle given, the folder may be null. The later calls reuse the same handle, which
  // would fail if this one had closed it.
  EXPECT_EQ(R_GetUnilgFiles(inf, "INST", out, &size, nullptr), 1u);
  EXPECT_STREQ(out, full);
  // No language section: an empty list is a complete answer.
  std::memset(out, '#', sizeof(out));
  EXPECT_EQ(R_GetUnilgFiles(inf, "NOLANG", out, &size, nullptr), 1u);
  EXPECT_STREQ(out, "");
  EXPECT_EQ(R_GetUnilgFiles(inf, "BADLANG", out, &size, nullptr), 0u) << "a line naming another folder";
  EXPECT_EQ(R_GetUnilgFiles(inf, "INST", nullptr, &size, nullptr), 0u);
  SetupCloseInfFile(inf);

  // The folder exists but holds no INF. The answer is then a Win32 error code and not 0, so a
  // caller has to test for 1; any nonzero value is not a success.
  EXPECT_EQ(R_GetUnilgFiles(nullptr, "INST", out, &size, "C:\\kst\\"),
            (DWORD)ERROR_FILE_NOT_FOUND);
}

#if !KIT_ON_WINDOWS
// A line of the INF that cannot be read is no absent key: the answer is a failure, never the
// package folder or a list that looks whole.
TEST_F(SelvinDriverQueriesTest, AnUnreadableLineIsNoAbsentKey) {
  ScratchFolder kit({"kst", "unreadable"});
  kit.write("oemsetup.inf", kQueriesInf);
  const std::string dir = kit.path();
  char out[260];
  auto srcDir = [&](DWORD (WINAPI *fn)(LPSTR, LPCSTR, LPCSTR)) {
    // The function pointer is captured by value because it is a parameter of the outer lambda and
    // is gone when the stored call runs. The buffer and folder belong to the test and can be
    // captured by reference.
    return [&, fn] { return fn(out, "drv.dll", dir.c_str()); };
  };
  auto list = [&](DWORD (WINAPI *fn)(void*, LPCSTR, LPSTR, DWORD*, LPCSTR)) {
    return [&, fn] {
      DWORD size = sizeof(out);
      return fn(nullptr, "INST", out, &size, dir.c_str());
    };
  };
  struct Case {
    const char* what;
    std::function<DWORD()> call;
    const char* failing;
    // Counts calls of the failing function within one export call. For R_GetUnilgFiles the first
    // SetupGetLineTextA reads the CopyFiles line and the second reads the first list line. When
    // that second one fails, the reading goes on: the first ryn_en.dll is lost, its repeat at the
    // end of the section is taken instead, and the result is still 0.
    int nth;
    DWORD result;
    const char* left;  // the text in `out` afterwards
  } cases[] = {
      {"R_GetFileSrcDir64", srcDir(&R_GetFileSrcDir64), "SetupGetLineTextA", 1, 13, ""},
      {"R_GetFileSrcDir86", srcDir(&R_GetFileSrcDir86), "SetupGetLineTextA", 1, 13, ""},
      {"R_GetFileSrcDir", srcDir(&R_GetFileSrcDir), "SetupGetLineTextA", 1, 13, ""},
      {"R_GetUnilgFiles, the CopyFiles line", list(&R_GetUnilgFiles), "SetupGetLineTextA", 1, 0, ""},
      {"R_GetUnilgFiles, a list line", list(&R_GetUnilgFiles), "SetupGetLineTextA", 2, 0, "xryn.dll\nryn.dll\nryn_en.dll\n"},
      {"R_GetUnilgFiles, the next line", list(&R_GetUnilgFiles), "SetupFindNextLine", 1, 0, "ryn_en.dll\n"},
      {"R_GetCopyFiles, the CopyFiles line", list(&R_GetCopyFiles), "SetupGetLineTextA", 1, 0, ""},
      {"R_GetCopyFiles, a list line", list(&R_GetCopyFiles), "SetupGetLineTextA", 2, 0,
       "single.dll\nxryn.dll\nryn_en.dll\nother.dll\n"},
  };
  for (const Case& c : cases) {
    std::memset(out, '#', sizeof(out));
    // Ends the fill, so that the string comparison stays inside the buffer even if an export
    // writes nothing.
    out[sizeof(out) - 1] = 0;
    machine().failCall(c.failing, ERROR_ACCESS_DENIED, c.nth);
    DWORD r = c.call();
    // The fault is removed before the checks, so one that was not reached cannot carry over into
    // the next row.
    machine().clearFaults();
    EXPECT_EQ(r, c.result) << c.what;
    EXPECT_STREQ(out, c.left) << c.what;
    // These exports open the INF themselves, so the failing path has to close it too.
    EXPECT_EQ(machine().leaks(), "") << c.what;
  }
}
#endif

TEST_F(SelvinDriverQueriesTest, RightsCheckAnswersForTheProcessToken) {
  // The tests run as an administrator: natively the workstation's token, under Wine the
  // prefix's user, whom Wine makes a member of Administrators.
  unsigned char answer = 7;
  EXPECT_EQ(R_CheckUserRight(&answer), 0u);
  EXPECT_EQ(answer, 1);
  EXPECT_EQ(R_CheckUserRight(nullptr), 87u);
}

#if !KIT_ON_WINDOWS
// Administrators (S-1-5-32-544) count on the release tested, and Power Users (S-1-5-32-547) count
// on 5.0 and 5.2 but not on 5.1. A deny-only entry does not count even where the group itself
// would.
TEST_F(SelvinDriverQueriesTest, RightsCheckByGroupAndRelease) {
  struct Case {
    std::vector<std::string> groups;
    DWORD major, minor;
    unsigned char answer;
  } cases[] = {
      {{"S-1-5-32-544"}, 6, 1, 1},
      {{"S-1-5-32-544;deny-only", "S-1-5-32-545"}, 6, 1, 0},  // a filtered, non-elevated token
      {{"S-1-5-32-547"}, 5, 1, 0},                            // Power Users on XP
      {{"S-1-5-32-547"}, 5, 0, 1},                            // on 2000
      {{"S-1-5-32-547"}, 5, 2, 1},                            // on Server 2003
      {{"S-1-5-32-547;deny-only"}, 5, 0, 0},
      {{"S-1-5-32-545", "S-1-1-0"}, 6, 1, 0},
  };
  for (const Case& c : cases) {
    machine().tokenGroups = c.groups;
    machine().os.major = c.major;
    machine().os.minor = c.minor;
    unsigned char answer = 9;
    EXPECT_EQ(R_CheckUserRight(&answer), 0u);
    EXPECT_EQ(answer, c.answer) << c.groups[0] << " on " << c.major << "." << c.minor;
  }

  // Each security call failed in turn: its error, the answer 0, nothing left open.
  machine().tokenGroups = {"S-1-5-32-544"};
  for (const char* call : {"OpenProcessToken", "GetTokenInformation", "GlobalAlloc", "AllocateAndInitializeSid"}) {
    // The second call of a function may not happen at all, or its failure may not stop the check.
    // Both outcomes are therefore accepted: 0 with the answer 1, or the injected error with the
    // answer 0. The starting 9 fits neither.
    for (int nth : {1, 2}) {
      machine().failCall(call, ERROR_ACCESS_DENIED, nth);
      unsigned char answer = 9;
      DWORD r = R_CheckUserRight(&answer);
      machine().clearFaults();
      EXPECT_EQ(answer, r == 0 ? 1 : 0) << call << " " << nth;
      EXPECT_TRUE(r == 0 || r == ERROR_ACCESS_DENIED) << call << " " << nth << " gave " << r;
      EXPECT_EQ(machine().leaks(), "") << call;
    }
  }
}

// The driver path is the same for every driver, with a 3 in it whatever the version, so tests can
// tell drivers apart only by the arguments given here.
sim::spooler::Driver MakeDriver(const char16_t* name, const char16_t* environment, DWORD version,
                                const char16_t* config) {
  sim::spooler::Driver d;
  d.name = name;
  d.environment = environment;
  d.version = version;
  d.driverPath = u"C:\\WINDOWS\\system32\\spool\\drivers\\W32X86\\3\\ryn.dll";
  d.configFile = config;
  return d;
}

TEST_F(SelvinDriverQueriesTest, InstalledDriverVersionAndPreviousNames) {
  sim::spooler::addDriver(machine(), MakeDriver(u"Ryn A", u"Windows NT x86", 3, u"C:\\d\\3\\RYNUI.DLL"));
  sim::spooler::addDriver(machine(), MakeDriver(u"Ryn Old", u"Windows NT x86", 2, u"C:\\d\\2\\RYNUI.DLL"));
  int version = 9;
  EXPECT_EQ(R_GetDrvOSVersion("Windows NT x86", "Ryn A", &version), 1u);
  EXPECT_EQ(version, 3);
  EXPECT_EQ(R_GetDrvOSVersion("Windows NT x86", "Ryn Old", &version), 1u);
  EXPECT_EQ(version, 2);
  // A failed lookup also sets the version to 0, so the 2 from the call before does not survive.
  EXPECT_EQ(R_GetDrvOSVersion("Windows NT x86", "ryn a", &version), 0u) << "names compare exactly";
  EXPECT_EQ(version, 0);
  EXPECT_EQ(R_GetDrvOSVersion("Windows x64", "Ryn A", &version), 0u);
  EXPECT_EQ(R_GetDrvOSVersion("Windows NT x86", "Ryn A", nullptr), 0u);

  const char key[] = "SYSTEM\\CurrentControlSet\\Control\\Print\\Environments\\Windows NT x86\\Drivers\\Version-3\\Ryn A";
  HKEY k = nullptr;
  // The key is opened and not created, so this also proves that adding the driver to the simulated
  // spooler made its registry key.
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, key, 0, KEY_SET_VALUE, &k), ERROR_SUCCESS);
  const char names[] = "Old A\0Older A\0";  // 15 bytes with the array's own NUL
  ASSERT_EQ(RegSetValueExA(k, "Previous Names", 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(names), sizeof(names)),
            ERROR_SUCCESS);
  char out[32];
  std::memset(out, '#', sizeof(out));
  // The size given is exactly that of the value, the smallest that succeeds; one byte less is
  // refused below.
  EXPECT_EQ(R_GetDrvPreviousNames("Windows NT x86", "Ryn A", out, sizeof(names)), 1u);
  EXPECT_EQ(std::memcmp(out, names, sizeof(names)), 0);
  EXPECT_EQ(out[sizeof(names)], '#') << "nothing past the value";
  EXPECT_EQ(R_GetDrvPreviousNames("Windows NT x86", "Ryn A", out, sizeof(names) - 1), 0u);
  EXPECT_EQ(R_GetDrvPreviousNames("Windows NT x86", "Ryn A", nullptr, 32), 0u);
  EXPECT_EQ(R_GetDrvPreviousNames("Windows NT x86", "Ryn Old", out, sizeof(out)), 0u) << "no value";
  EXPECT_EQ(R_GetDrvPreviousNames("Windows NT x86", "Ryn None", out, sizeof(out)), 0u);

  // A value stored as a plain string still ends in two NULs, when the caller's bytes allow.
  ASSERT_EQ(RegSetValueExA(k, "Previous Names", 0, REG_SZ, reinterpret_cast<const BYTE*>("Old"), 4), ERROR_SUCCESS);
  std::memset(out, '#', sizeof(out));
  // The stored string takes 4 bytes with its NUL. The list form needs a second NUL, so 4 bytes are
  // refused and 5 are enough.
  EXPECT_EQ(R_GetDrvPreviousNames("Windows NT x86", "Ryn A", out, 4), 0u) << "no room for the second NUL";
  EXPECT_EQ(out[4], '#');
  EXPECT_EQ(R_GetDrvPreviousNames("Windows NT x86", "Ryn A", out, 5), 1u);
  EXPECT_EQ(std::memcmp(out, "Old\0\0", 5), 0);
  // Two NULs are a well-formed list without names, and the query answers 0 just as it does for a
  // missing value.
  ASSERT_EQ(RegSetValueExA(k, "Previous Names", 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>("\0"), 2),
            ERROR_SUCCESS);
  EXPECT_EQ(R_GetDrvPreviousNames("Windows NT x86", "Ryn A", out, sizeof(out)), 0u) << "an empty list";
  RegCloseKey(k);
}

TEST_F(SelvinDriverQueriesTest, ConfigurationFileStillInUseByAnotherDriverOfTheVersion) {
  sim::spooler::addDriver(machine(), MakeDriver(u"Ryn A", u"Windows NT x86", 3, u"C:\\d\\3\\RYNUI.DLL"));
  sim::spooler::addDriver(machine(), MakeDriver(u"Ryn B", u"Windows NT x86", 3, u"C:\\d\\3\\other.dll"));
  struct Case {
    DWORD version;
    const char* file;
    const char* kind;
    const char* exclude;
    DWORD answer;
  } cases[] = {
      {3, "rynui.dll", "config", "Ryn B", 1},  // any letter case, kind included
      {3, "3\\RynUI.dll", "CONFIG", "Ryn B", 1},
      {3, "rynui.dll", "DRIVER", "Ryn B", 0},
      {3, "rynui.dll", "CONFIG", "Ryn A", 0},  // the driver left out
      {2, "rynui.dll", "CONFIG", "Ryn B", 0},  // another version
      {3, "C:\\x\\d\\3\\RYNUI.DLL", "CONFIG", "Ryn B", 0},  // longer than the driver's path
  };
  for (const Case& c : cases)
    EXPECT_EQ(R_CheckPrinterDriverFileStillInUse(c.version, c.file, c.kind, c.exclude), c.answer) << c.file;
  // Fails the second enumeration call the export makes. The answer is then 0, the same as for a
  // file not in use, and whatever was allocated by then must be released.
  machine().failCall("EnumPrinterDriversA", ERROR_ACCESS_DENIED, 2);
  EXPECT_EQ(R_CheckPrinterDriverFileStillInUse(3, "rynui.dll", "CONFIG", "Ryn B"), 0u);
  EXPECT_EQ(machine().leaks(), "");
}
#endif

}  // namespace
