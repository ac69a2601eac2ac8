// The package INF reader, wide (Dravo) and ANSI (Selvin's exports), against one sample package;
// through Win32 calls only, so it runs on the simulated machine and under Wine alike.
#include <cstring>
#include <string>
#include <vector>

#include "common/inf_reader.h"
#include "include/selvin.h"
#include "kit_test.h"
#include "package_folder.h"

namespace {

using kittest::PackageFolder;
using WText = std::basic_string<WCHAR>;

// The tests' expected values are read off this text, so a change here moves them. The x86 and x64
// model sections hold different names, and their repeats differ too: apart in [Ryn], adjacent in
// [Ryn.NTamd64]. DriverFile stands both in INST_M1 and in its DataSection, with different values.
// "ba.dll" ends in "a.dll" for the ANSI list's containment check. The source folders cover none, a
// subfolder, and one and two levels up.
const char kPackage[] =
    "[Version]\r\n"
    "Signature=\"$Windows NT$\"\r\n"
    "Class=Printer\r\n"
    "Provider=%Maker%\r\n"
    "CatalogFile=ryntam.cat\r\n"
    "DriverVer=05/16/2008,2.1.0.36\r\n"
    "\r\n"
    "[Manufacturer]\r\n"
    "%Maker%=Ryn,NTamd64\r\n"
    "\r\n"
    "[Ryn]\r\n"
    "\"Ryn M1\" = INST_M1,HWID_M1\r\n"
    "\"Ryn M2\" = INST_M2\r\n"
    "\"Ryn M1\" = INST_M1,HWID_M1\r\n"
    "\r\n"
    "[Ryn.NTamd64]\r\n"
    "\"Ryn M1 x64\" = INST_M1_64,HWID_M1\r\n"
    "\"Ryn M1 x64\" = INST_M1_64\r\n"
    "\"Ryn M3 x64\" = INST_M3_64\r\n"
    "\r\n"
    "[INST_M1]\r\n"
    "CopyFiles=FILES_A,@extra.dat\r\n"
    "DataSection=DATA_M1\r\n"
    "DriverFile=wrong.dll\r\n"
    "DataFile=m1.ppd\r\n"
    "\r\n"
    "[DATA_M1]\r\n"
    "DriverFile=ryndrv.dll\r\n"
    "ConfigFile=rynui.dll\r\n"
    "\r\n"
    "[INST_M2]\r\n"
    "CopyFiles=FILES_B,@a.dll,FILES_A,MISSING_SECTION\r\n"
    "HelpFile=ryn.hlp\r\n"
    "\r\n"
    "[INST_SINGLES]\r\n"
    "CopyFiles=@one.dll,@two.dll\r\n"
    "\r\n"
    "[INST_ELEVEN]\r\n"
    "CopyFiles=@f1,@f2,@f3,@f4,@f5,@f6,@f7,@f8,@f9,@f10,@f11\r\n"
    "\r\n"
    "[INST_GAP]\r\n"
    "CopyFiles=@before,@,FILES_EMPTY,,@after\r\n"
    "\r\n"
    "[FILES_EMPTY]\r\n"
    "\"\"\r\n"
    "c.dll\r\n"
    "\r\n"
    "[FILES_A]\r\n"
    "a.dll\r\n"
    "b.dll\r\n"
    "\r\n"
    "[FILES_B]\r\n"
    "ba.dll\r\n"
    "\r\n"
    "[SourceDisksFiles]\r\n"
    "a.dll = 1\r\n"
    "b.dll = 1,sub\r\n"
    "extra.dat = 1,..\\common\r\n"
    "ba.dll = 1,..\\..\\shared\\bin\r\n"
    "\r\n"
    "[OEM URLS]\r\n"
    "\"http://www.rynhold.example/drivers\"\r\n"
    "\r\n"
    "[Strings]\r\n"
    "Maker=\"Rynhold Imaging\"\r\n";

// Writes the sample package afresh for each test, so a test may overwrite oemsetup.inf without
// affecting the others. The wide readers and the ANSI exports are then given the same folder.
class InfReaderTest : public kittest::KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    pkg.write("oemsetup.inf", kPackage);
  }
  // The caller closes the handle. Failure is INVALID_HANDLE_VALUE, not null, which is what the
  // tests compare with.
  HINF open() { return SetupOpenInfFileA(pkg.file("oemsetup.inf").c_str(), nullptr, INF_STYLE_WIN4, nullptr); }
  static std::vector<std::string> narrow(const std::vector<WText>& list) {
    std::vector<std::string> out;
    for (const auto& w : list) out.push_back(kittest::utf8(w.c_str()));
    return out;
  }
  static WText wide(const std::string& s) { return PackageFolder::wide(s); }
  // The folder `levels` levels above the package folder, with its trailing backslash.
  std::string up(int levels) const {
    std::string f = pkg.path();
    // Runs levels + 1 times because the first cut removes only the trailing backslash: for
    // "C:\t\pkg\" and one level the text becomes "C:\t\pkg", then "C:\t", and the return adds the
    // backslash back.
    for (int i = 0; i <= levels; ++i) f.resize(f.rfind('\\'));
    return f + "\\";
  }

  PackageFolder pkg;
};

using Names = std::vector<std::string>;

TEST_F(InfReaderTest, WideModelListDropsEveryRepeatAndFollowsTheSystemBitness) {
  std::vector<WText> list;
  // A start value that no result has, so the final check proves that the count was written.
  DWORD count = 99;
  // The x64 section has three lines, of which two carry the same name with different values; the
  // repeat is judged by name alone, leaving two.
  ASSERT_EQ(kit::EnumPackageModels<WCHAR>(&list, &count, pkg.pathW().c_str()), PVX_OK);
  // Both runs are on 64-bit Windows: natively the simulated machine is x64 with the kit as a
  // 32-bit process, under Wine the test is a 64-bit program.
  Names expected{"Ryn M1 x64", "Ryn M3 x64"};
  EXPECT_EQ(narrow(list), expected);
  EXPECT_EQ(count, expected.size());
}

TEST_F(InfReaderTest, WideModelListFailures) {
  std::vector<WText> list;
  DWORD count = 0;
  // A missing output list is reported as a lack of memory, before the folder matters: the folder
  // passed here is a good one.
  EXPECT_EQ(kit::EnumPackageModels<WCHAR>(nullptr, &count, pkg.pathW().c_str()), kit::kWinNotEnoughMemory);
  EXPECT_EQ(kit::EnumPackageModels<WCHAR>(&list, &count, W("")), PVX_INF_NOT_FOUND);
  // A folder that does not exist gives the same result as an empty folder name.
  EXPECT_EQ(kit::EnumPackageModels<WCHAR>(&list, &count, (pkg.pathW() + W("absent\\")).c_str()), PVX_INF_NOT_FOUND);

  struct Case {
    const char* inf;
    DWORD result;
  } cases[] = {
      {"[Version]\r\nSignature=$Chicago$\r\n[Ryn]\r\nM=I\r\n", PVX_INF_INVALID},                    // no MANUFACTURER
      {"[Version]\r\nSignature=$Chicago$\r\n[Manufacturer]\r\nX=Nowhere,NTamd64\r\n", PVX_INF_INVALID},  // no models
  };
  // Both INFs open without trouble but lead to no models: the first has a model section that no
  // [Manufacturer] points to, the second names a model section that is absent.
  for (const Case& c : cases) {
    pkg.write("oemsetup.inf", c.inf);
    EXPECT_EQ(kit::EnumPackageModels<WCHAR>(&list, &count, pkg.pathW().c_str()), c.result) << c.inf;
    EXPECT_EQ(count, 0u);
  }
}

// An empty folder would make the INF name a bare "oemsetup.inf", which the setup API looks for
// in the system's folders: every reader refuses it as a missing INF, also when the system holds
// a readable package INF of that name.
TEST_F(InfReaderTest, AnEmptyFolderIsAMissingInfEvenWhenTheSystemHasOne) {
  char windows[MAX_PATH];
  ASSERT_GT(GetWindowsDirectoryA(windows, MAX_PATH), 0u);
  std::string infFolder = std::string(windows) + "\\inf", systemInf = infFolder + "\\oemsetup.inf";
  CreateDirectoryA(windows, nullptr);  // there already, except on a fresh simulated machine
  CreateDirectoryA(infFolder.c_str(), nullptr);
  // CREATE_NEW leaves an INF that the system already has untouched, and written records whether
  // the file is ours to delete at the end.
  HANDLE f = CreateFileA(systemInf.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  bool written = f != INVALID_HANDLE_VALUE;  // one that is there already serves as well
  if (written) {
    DWORD n = 0;
    // The - 1 leaves the string's terminator out of the file.
    WriteFile(f, kPackage, sizeof(kPackage) - 1, &n, nullptr);
    CloseHandle(f);
  }
  // Proves the premise first: if the bare name were not found in the system's folder, the refusals
  // below would show nothing.
  HINF bare = SetupOpenInfFileA("oemsetup.inf", nullptr, INF_STYLE_WIN4, nullptr);
  EXPECT_NE(bare, INVALID_HANDLE_VALUE) << "the system's INF is found by its bare name";
  if (bare != INVALID_HANDLE_VALUE) SetupCloseInfFile(bare);

  std::vector<WText> list;
  DWORD count = 0;
  WCHAR section[64];
  EXPECT_EQ(kit::EnumPackageModels<WCHAR>(&list, &count, W("")), PVX_INF_NOT_FOUND);
  EXPECT_EQ(kit::GetModelInstallSection<WCHAR>(nullptr, kit::Architecture::X86, W("Ryn M2"), section, 64, W("")),
            PVX_INF_NOT_FOUND);
  EXPECT_EQ(kit::CollectCopyFiles<WCHAR>(nullptr, W("INST_M1"), &list, nullptr, &count, W("")), PVX_INF_NOT_FOUND);
  // The old content must be gone after the calls: a caller that ignores the error must not read an
  // earlier answer.
  char out[256] = "stale";
  DWORD size = sizeof(out);
  // The ANSI exports report the missing INF with a Win32 error code, where the wide readers above
  // use PVX_INF_NOT_FOUND.
  EXPECT_EQ(R_GetModelName(out, "Windows NT x86", sizeof(out), ""), (DWORD)ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(R_GetInstallSectionName(nullptr, "Windows NT x86", "Ryn M2", out, sizeof(out), ""),
            (DWORD)ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(R_GetCopyFiles(nullptr, "INST_M1", out, &size, ""), (DWORD)ERROR_PATH_NOT_FOUND);
  EXPECT_STREQ(out, "");
  // Only a file that this test made is removed. The expectations above do not end the test when
  // they fail, so this line is still reached.
  if (written) DeleteFileA(systemInf.c_str());
}

TEST_F(InfReaderTest, MoreThan32DistinctModelsAreRefusedAndRepeatsDoNotCount) {
  // Writes a package with the given number of distinct models, each followed by another M0 line:
  // 32 distinct names make 64 lines, so counting lines instead of names would already exceed the
  // limit.
  auto write = [&](int distinct) {
    std::string inf = "[Version]\r\nSignature=$Chicago$\r\n[Manufacturer]\r\nRyn=Ryn,NTamd64\r\n[Ryn]\r\n[Ryn.NTamd64]\r\n";
    std::string lines;
    for (int i = 0; i < distinct; ++i) lines += "M" + std::to_string(i) + "=I\r\nM0=I\r\n";
    // The same lines go into the plain section as well as the x64 one, so the outcome does not
    // depend on which of the two is read.
    inf.insert(inf.find("[Ryn.NTamd64]"), lines);
    pkg.write("oemsetup.inf", inf + lines);
  };
  std::vector<WText> list;
  DWORD count = 0;
  write(32);
  ASSERT_EQ(kit::EnumPackageModels<WCHAR>(&list, &count, pkg.pathW().c_str()), PVX_OK);
  EXPECT_EQ(count, 32u);
  write(33);
  EXPECT_EQ(kit::EnumPackageModels<WCHAR>(&list, &count, pkg.pathW().c_str()), PVX_INF_INVALID);
  // Over the limit nothing is delivered, not the first 32: the count is 0 and the list, filled by
  // the call before, is emptied.
  EXPECT_EQ(count, 0u);
  EXPECT_TRUE(list.empty());
}

TEST_F(InfReaderTest, InstallSectionByArchitectureWithAndWithoutHardwareId) {
  // Each model is found only in the section of its own architecture. M2 and M3 have no hardware id
  // after the install section, and the result must be the same bare section name as for lines with
  // one.
  struct Case {
    kit::Architecture arch;
    const char* model;
    DWORD result;
    const char* section;
  } cases[] = {
      {kit::Architecture::X86, "Ryn M1", PVX_OK, "INST_M1"},
      {kit::Architecture::X86, "Ryn M2", PVX_OK, "INST_M2"},
      {kit::Architecture::X64, "Ryn M1 x64", PVX_OK, "INST_M1_64"},
      {kit::Architecture::X64, "Ryn M3 x64", PVX_OK, "INST_M3_64"},
      {kit::Architecture::X86, "Ryn M1 x64", kit::kWinHandleEof, ""},
      {kit::Architecture::X64, "Ryn M1", kit::kWinHandleEof, ""},
      {kit::Architecture::X86, "ryn m1", kit::kWinHandleEof, ""},  // compared with case
  };
  HINF inf = open();
  ASSERT_NE(inf, INVALID_HANDLE_VALUE);
  for (const Case& c : cases) {
    // Each case runs with an open INF and with the folder alone, in which case the reader opens
    // the INF itself; both ways have to agree.
    for (bool passed : {true, false}) {
      WCHAR out[64];
      DWORD r = kit::GetModelInstallSection<WCHAR>(passed ? inf : nullptr, c.arch, wide(c.model).c_str(), out, 64,
                                                   pkg.pathW().c_str());
      EXPECT_EQ(r, c.result) << c.model;
      // The buffer is looked at only on success; what a failed call leaves in it is not part of
      // this test.
      if (r == PVX_OK) {
        EXPECT_EQ(kittest::utf8(out), c.section) << c.model;
      }
    }
  }
  // "INST_M1" has 7 characters, so with the terminator it needs 8: one short is refused, the exact
  // size is enough. The folder may be null here because an open INF is passed.
  WCHAR small[7];
  EXPECT_EQ(kit::GetModelInstallSection<WCHAR>(inf, kit::Architecture::X86, W("Ryn M1"), small, 7, nullptr),
            kit::kWinNotEnoughMemory);
  WCHAR fits[8];
  EXPECT_EQ(kit::GetModelInstallSection<WCHAR>(inf, kit::Architecture::X86, W("Ryn M1"), fits, 8, nullptr), PVX_OK);
  // The caller's INF stays open.
  INFCONTEXT context{};
  EXPECT_TRUE(SetupFindFirstLineA(inf, "Ryn", nullptr, &context));
  SetupCloseInfFile(inf);

  WCHAR out[64];
  // Neither an INF nor a folder: this is told apart from a folder without an INF, which the next
  // call covers.
  EXPECT_EQ(kit::GetModelInstallSection<WCHAR>(nullptr, kit::Architecture::X86, W("Ryn M1"), out, 64, nullptr),
            kit::kWinInvalidData);
  EXPECT_EQ(kit::GetModelInstallSection<WCHAR>(nullptr, kit::Architecture::X86, W("Ryn M1"), out, 64,
                                               (pkg.pathW() + W("absent\\")).c_str()),
            PVX_INF_NOT_FOUND);
  // Without [Manufacturer] the INF itself counts as invalid.
  pkg.write("oemsetup.inf", "[Version]\r\nSignature=$Chicago$\r\n[Ryn]\r\nM=I\r\n");
  EXPECT_EQ(kit::GetModelInstallSection<WCHAR>(nullptr, kit::Architecture::X86, W("M"), out, 64, pkg.pathW().c_str()),
            PVX_INF_INVALID);
  // Here [Manufacturer] exists but its model section does not. For this lookup that means "model
  // not found", whereas EnumPackageModels calls the same situation an invalid INF.
  pkg.write("oemsetup.inf", "[Version]\r\nSignature=$Chicago$\r\n[Manufacturer]\r\nX=Nowhere\r\n");
  EXPECT_EQ(kit::GetModelInstallSection<WCHAR>(nullptr, kit::Architecture::X86, W("M"), out, 64, pkg.pathW().c_str()),
            kit::kWinHandleEof);
}

TEST_F(InfReaderTest, CopyFilesInListOrderWithSourceFolders) {
  // INST_M1 mixes a file section with a single "@" name. INST_M2 keeps the order of its entries
  // and passes over the section that does not exist. INST_ELEVEN names eleven files but only ten
  // are taken. A section without CopyFiles is a success with nothing in it.
  struct Case {
    const char* section;
    Names files;
    Names folders;  // relative to the package folder: "" itself, "^" one level up
  } cases[] = {
      {"INST_M1", {"a.dll", "b.dll", "extra.dat"}, {"", "sub\\", "^common\\"}},
      {"INST_M2", {"ba.dll", "a.dll", "b.dll"}, {"^^shared\\bin\\", "", "sub\\"}},
      {"INST_SINGLES", {"one.dll", "two.dll"}, {"", ""}},
      {"INST_ELEVEN", {"f1", "f2", "f3", "f4", "f5", "f6", "f7", "f8", "f9", "f10"}, {"", "", "", "", "", "", "", "", "", ""}},
      {"INST_GAP", {"before", "c.dll"}, {"", ""}},  // empty names are dropped, an empty entry ends the list
      {"DATA_M1", {}, {}},  // no CopyFiles
  };
  for (const Case& c : cases) {
    std::vector<WText> files, folders;
    // Also checks that an empty result writes 0 rather than leaving the old count.
    DWORD count = 99;
    ASSERT_EQ(kit::CollectCopyFiles<WCHAR>(nullptr, wide(c.section).c_str(), &files, &folders, &count,
                                           pkg.pathW().c_str()),
              PVX_OK)
        << c.section;
    EXPECT_EQ(narrow(files), c.files) << c.section;
    EXPECT_EQ(count, c.files.size());
    Names expected;
    for (std::string f : c.folders) {
      // Turns the short form into a full path: "^^shared\bin\" gives levels = 2 and the rest
      // "shared\bin\", which is appended to up(2). Without a mark the package folder itself is the
      // base.
      int levels = 0;
      while (!f.empty() && f[0] == '^') ++levels, f.erase(0, 1);
      expected.push_back((levels ? up(levels) : pkg.path()) + f);
    }
    EXPECT_EQ(narrow(folders), expected) << c.section;
  }
  std::vector<WText> files;
  DWORD count = 0;
  // The file list is required; without it the call fails even though the INF and the section are
  // good.
  EXPECT_EQ(kit::CollectCopyFiles<WCHAR>(nullptr, W("INST_M1"), nullptr, nullptr, &count, pkg.pathW().c_str()),
            PVX_SYSTEM_ERROR);
  EXPECT_EQ(kit::CollectCopyFiles<WCHAR>(nullptr, W("INST_M1"), &files, nullptr, &count,
                                         (pkg.pathW() + W("absent\\")).c_str()),
            PVX_INF_NOT_FOUND);
}

TEST_F(InfReaderTest, SourceFolderClimbsOneLevelPerLeadingGroup) {
  HINF inf = open();
  ASSERT_NE(inf, INVALID_HANDLE_VALUE);
  // From "D:\pkg\x86\", "..\common" drops x86 and gives "D:\pkg\common\", while "..\..\shared\bin"
  // drops pkg as well and gives "D:\shared\bin\". A file without a subfolder and one missing from
  // [SourceDisksFiles] both stay in the package folder.
  struct Case {
    const char* file;
    const char* folder;
  } cases[] = {{"a.dll", "D:\\pkg\\x86\\"},
               {"b.dll", "D:\\pkg\\x86\\sub\\"},
               {"extra.dat", "D:\\pkg\\common\\"},
               {"ba.dll", "D:\\shared\\bin\\"},
               {"unlisted.dll", "D:\\pkg\\x86\\"}};
  for (const Case& c : cases) {
    WText out;
    ASSERT_EQ(kit::GetFileSourceFolder<WCHAR>(wide(c.file).c_str(), inf, W("D:\\pkg\\x86\\"), out), PVX_OK);
    EXPECT_EQ(kittest::utf8(out.c_str()), c.folder) << c.file;
  }
  WText out;
  // The first ".." already reaches "D:\", so the second has nothing left to remove. The call fails
  // instead of stopping at the root.
  EXPECT_EQ(kit::GetFileSourceFolder<WCHAR>(W("ba.dll"), inf, W("D:\\x86\\"), out), PVX_SYSTEM_ERROR)
      << "climbing above the drive";
  SetupCloseInfFile(inf);
}

TEST_F(InfReaderTest, NamesThatAreNotPlainFileNamesAreRefused) {
  // Forms that would lead out of the target folder or to another place when joined to it: parent
  // steps, both kinds of slash, a drive prefix and a server path.
  const char* bad[] = {"..\\evil.dll", "sub/evil.dll", "C:evil.dll", ".", "..", "\\\\server\\share\\x.dll"};
  for (const char* name : bad) {
    // A name can arrive in two ways, as an "@" entry in CopyFiles or as a line of a listed
    // section, and both have to be checked.
    for (bool single : {false, true}) {
      // In the listed form "ok.dll" stands before the bad name, which shows what happens to names
      // already collected. The quotes keep the name together as one field.
      std::string inf = std::string("[Version]\r\nSignature=$Chicago$\r\n[INST]\r\nCopyFiles=") +
                        (single ? std::string("@") + name : "LIST") + "\r\n[LIST]\r\nok.dll\r\n\"" + name + "\"\r\n";
      pkg.write("oemsetup.inf", inf);
      std::vector<WText> files;
      DWORD count = 0;
      EXPECT_EQ(kit::CollectCopyFiles<WCHAR>(nullptr, W("INST"), &files, nullptr, &count, pkg.pathW().c_str()),
                PVX_INF_INVALID)
          << name << (single ? " single" : " listed");
      // The wide reader drops the whole list, including the "ok.dll" read before the bad name.
      EXPECT_EQ(count, 0u);

      char out[256] = "stale";
      DWORD size = sizeof(out);
      // The ANSI export differs: it returns 0 and keeps what came before the bad name, so its
      // result alone does not tell the caller that a name was refused.
      EXPECT_EQ(R_GetCopyFiles(nullptr, "INST", out, &size, pkg.path().c_str()), 0u) << name;
      EXPECT_EQ(std::string(out), single ? "" : "ok.dll\n") << name;
    }
  }
  // A list line that no line buffer holds fails the list rather than leaving a file out.
  pkg.write("oemsetup.inf", "[Version]\r\nSignature=$Chicago$\r\n[INST]\r\nCopyFiles=LIST\r\n[LIST]\r\nok.dll\r\n" +
                                std::string(300, 'a') + ".dll\r\n");
  std::vector<WText> files;
  DWORD count = 0;
  // The overlong line has 304 characters. As with a bad name, "ok.dll" before it is not delivered
  // either.
  EXPECT_EQ(kit::CollectCopyFiles<WCHAR>(nullptr, W("INST"), &files, nullptr, &count, pkg.pathW().c_str()),
            PVX_INF_INVALID);
  EXPECT_EQ(count, 0u);
}

TEST_F(InfReaderTest, DriverKeysOemUrlAndLongValues) {
  std::string longValue(400, 'x');  // longer than the first buffer; Wine keeps at most 511
  // The section is appended to the sample package, so the other sections stay usable through the
  // same open INF.
  pkg.write("oemsetup.inf", std::string(kPackage) + "[Long]\r\nValue=" + longValue + "\r\n");
  HINF inf = open();
  ASSERT_NE(inf, INVALID_HANDLE_VALUE);
  // INST_M1 itself says "wrong.dll", so getting "ryndrv.dll" proves that the DataSection is asked
  // first. HelpFile is in neither of its sections and is absent, not an error.
  struct Case {
    const char* section;
    const char* key;
    const char* value;  // null: absent
  } driverKeys[] = {{"INST_M1", "DriverFile", "ryndrv.dll"},  // from the DataSection first
                    {"INST_M1", "ConfigFile", "rynui.dll"},
                    {"INST_M1", "HelpFile", nullptr},
                    {"INST_M2", "HelpFile", "ryn.hlp"},     // no DataSection
                    {"INST_M2", "DriverFile", nullptr}};
  for (const Case& c : driverKeys) {
    kit::HeapText<WCHAR> out;
    auto r = kit::GetDriverKeyValue<WCHAR>(inf, wide(c.section).c_str(), wide(c.key).c_str(), out);
    EXPECT_EQ(r, c.value ? kit::ValueResult::Found : kit::ValueResult::Absent) << c.section << " " << c.key;
    // The text is compared only for keys that should be found; for the others the result code is
    // the whole check.
    if (c.value) {
      EXPECT_EQ(kittest::utf8(out.c_str()), c.value);
    }
  }
  kit::HeapText<WCHAR> out;
  // GetSectionValue reads the named section directly: DataFile stands in INST_M1 and not in its
  // DataSection.
  ASSERT_EQ(kit::GetSectionValue<WCHAR>(inf, W("INST_M1"), W("DataFile"), out), kit::ValueResult::Found);
  EXPECT_EQ(kittest::utf8(out.c_str()), "m1.ppd");
  // The same object held "m1.ppd" before, so this also checks that a longer value replaces a
  // shorter one in full.
  ASSERT_EQ(kit::GetSectionValue<WCHAR>(inf, W("Long"), W("Value"), out), kit::ValueResult::Found);
  EXPECT_EQ(kittest::utf8(out.c_str()), longValue);
  kit::HeapText<CHAR> outA;
  ASSERT_EQ(kit::GetSectionValue<CHAR>(inf, "Long", "Value", outA), kit::ValueResult::Found);
  EXPECT_EQ(std::string(outA.c_str()), longValue);

  ASSERT_EQ(kit::ReadOemUrl<WCHAR>(inf, out), kit::ValueResult::Found);
  EXPECT_EQ(kittest::utf8(out.c_str()), "http://www.rynhold.example/drivers");
  SetupCloseInfFile(inf);

  // An INF without [OEM URLS] must report Absent although out still holds the URL found before.
  pkg.write("plain.inf", "[Version]\r\nSignature=$Chicago$\r\n");
  inf = SetupOpenInfFileA(pkg.file("plain.inf").c_str(), nullptr, INF_STYLE_WIN4, nullptr);
  ASSERT_NE(inf, INVALID_HANDLE_VALUE);
  EXPECT_EQ(kit::ReadOemUrl<WCHAR>(inf, out), kit::ValueResult::Absent);
  SetupCloseInfFile(inf);
}

TEST_F(InfReaderTest, PackageIdentityOfInstalledInfs) {
  kit::PackageIdentity id{};
  // Provider is written as %Maker% in the sample, so this passes only when the name is resolved
  // through [Strings] before it is compared.
  ASSERT_EQ(kit::ReadPackageIdentity((pkg.pathW() + W("oemsetup.inf")).c_str(), &id), PVX_OK);
  EXPECT_EQ(id.Family, (DWORD)PVX_FAMILY_TAM);
  EXPECT_EQ(kittest::utf8(id.DriverDate), "05/16/2008");
  EXPECT_EQ(kittest::utf8(id.DriverVersion), "2.1.0.36");

  // The family follows from the catalog name: "ryntamps3.cat" fits two families and counts as TAM,
  // while "x_ps3.cat" is PS3. Class and the names are matched without regard to case. A missing
  // DriverVer, or one without a comma, leaves date and version empty but is still a success. Date
  // and version are each cut to 19 characters: the 22-character date here loses its last three.
  struct Case {
    const char* version;  // lines of [Version] after the signature
    DWORD result;
    DWORD family;
    const char* date;
    const char* driverVersion;
  } cases[] = {
      {"Class=PRINTER\r\nProvider=hendro systems\r\nCatalogFile=hdtam.cat\r\nDriverVer=01/02/2010,1.0.0.1", PVX_OK,
       PVX_FAMILY_HDTAM, "01/02/2010", "1.0.0.1"},
      {"Class=printer\r\nProvider=Rynhold Imaging\r\nCatalogFile=ryntamps3.cat", PVX_OK, PVX_FAMILY_TAM, "", ""},
      {"Class=Printer\r\nProvider=Rynhold Imaging\r\nCatalogFile=RyMox.cat\r\nDriverVer=no comma", PVX_OK,
       PVX_FAMILY_MOX, "", ""},
      {"Class=Printer\r\nProvider=Rynhold Imaging\r\nCatalogFile=x_ps3.cat\r\n"
       "DriverVer=0123456789012345678901,98765432109876543210.1",
       PVX_OK, PVX_FAMILY_PS3, "0123456789012345678", "9876543210987654321"},
      {"Class=Image\r\nProvider=Rynhold Imaging\r\nCatalogFile=ryntam.cat", PVX_INF_INVALID, 0, "", ""},
      {"Class=Printer\r\nProvider=Other Maker\r\nCatalogFile=ryntam.cat", PVX_INF_INVALID, 0, "", ""},
      {"Class=Printer\r\nProvider=Rynhold Imaging\r\nCatalogFile=other.cat", PVX_INF_INVALID, 0, "", ""},
      {"Class=Printer\r\nProvider=Rynhold Imaging", PVX_INF_INVALID, 0, "", ""},
  };
  for (const Case& c : cases) {
    pkg.write("installed.inf", std::string("[Version]\r\nSignature=\"$Windows NT$\"\r\n") + c.version + "\r\n");
    // A value that no case expects, so a refused INF has to set the family to 0. The same
    // structure is used throughout, so date and version of the previous case must be cleared as
    // well.
    id.Family = 77;
    EXPECT_EQ(kit::ReadPackageIdentity((pkg.pathW() + W("installed.inf")).c_str(), &id), c.result) << c.version;
    EXPECT_EQ(id.Family, c.family) << c.version;
    EXPECT_EQ(kittest::utf8(id.DriverDate), c.date) << c.version;
    EXPECT_EQ(kittest::utf8(id.DriverVersion), c.driverVersion) << c.version;
  }
  EXPECT_EQ(kit::ReadPackageIdentity((pkg.pathW() + W("absent.inf")).c_str(), &id), PVX_INF_NOT_FOUND);
  // Missing arguments are refused with a code of their own, apart from an INF that cannot be
  // found.
  EXPECT_EQ(kit::ReadPackageIdentity(nullptr, &id), kit::kWinInvalidParameter);
  EXPECT_EQ(kit::ReadPackageIdentity(W("x"), nullptr), kit::kWinInvalidParameter);
}

// ---------------------------------------------------------------- Selvin's ANSI exports

TEST_F(InfReaderTest, AnsiModelNamesDropOnlyAdjacentRepeatsAndFollowTheEnvironment) {
  char out[256];
  // The second "Ryn M1" stays because "Ryn M2" stands between the two; the wide reader would drop
  // it. Names are separated by a line feed, with none after the last.
  ASSERT_EQ(R_GetModelName(out, "Windows NT x86", sizeof(out), pkg.path().c_str()), 0u);
  EXPECT_STREQ(out, "Ryn M1\nRyn M2\nRyn M1");
  ASSERT_EQ(R_GetModelName(out, "Windows x64", sizeof(out), pkg.path().c_str()), 0u);
  EXPECT_STREQ(out, "Ryn M1 x64\nRyn M3 x64");
  // The lower-case spelling is not taken as x86 and yields the x64 names, without an error.
  ASSERT_EQ(R_GetModelName(out, "windows nt x86", sizeof(out), pkg.path().c_str()), 0u) << "compared with case";
  EXPECT_STREQ(out, "Ryn M1 x64\nRyn M3 x64");
}

TEST_F(InfReaderTest, AnsiModelNamesCountEveryKeyAgainstTheBufferSize) {
  // Sizes with terminators: 7 + 7 + 7 = 21.
  char out[32];
  // The filler makes it visible whether bytes past the stated size are touched.
  std::memset(out, '#', sizeof(out));
  EXPECT_EQ(R_GetModelName(out, "Windows NT x86", 21, pkg.path().c_str()), 0u);
  EXPECT_STREQ(out, "Ryn M1\nRyn M2\nRyn M1");
  std::memset(out, '#', sizeof(out));
  // One byte less than needed: the first two names take 14, the third would bring the total to 21.
  // The names that fit stay in the buffer, so the error comes with a partial list.
  EXPECT_EQ(R_GetModelName(out, "Windows NT x86", 20, pkg.path().c_str()), (DWORD)ERROR_INSUFFICIENT_BUFFER);
  EXPECT_STREQ(out, "Ryn M1\nRyn M2");
  // Index 20 is the first byte after the stated size and must be unchanged.
  EXPECT_EQ(out[20], '#');
  // Not even the first name and its terminator, 7 bytes, fit into 6, so the text is empty.
  EXPECT_EQ(R_GetModelName(out, "Windows NT x86", 6, pkg.path().c_str()), (DWORD)ERROR_INSUFFICIENT_BUFFER);
  EXPECT_STREQ(out, "");
  // The skipped repeat of the x64 section still counts: 11 + 11 + 11.
  EXPECT_EQ(R_GetModelName(out, "Windows x64", 32, pkg.path().c_str()), (DWORD)ERROR_INSUFFICIENT_BUFFER);
  EXPECT_STREQ(out, "Ryn M1 x64");
}

TEST_F(InfReaderTest, AnsiModelNameFailures) {
  char out[64];
  EXPECT_EQ(R_GetModelName(out, "Windows NT x86", sizeof(out), (pkg.path() + "absent\\").c_str()),
            (DWORD)ERROR_PATH_NOT_FOUND);
  std::string longFolder = "C:\\" + std::string(245, 'f');  // 248 characters with the final backslash
  longFolder += "\\";
  EXPECT_EQ(R_GetModelName(out, "Windows NT x86", sizeof(out), longFolder.c_str()), 8u);
  pkg.write("oemsetup.inf", "[Version]\r\nSignature=$Chicago$\r\n[Ryn]\r\nM=I\r\n");
  // A package without [Manufacturer] gives a setup API error here, unlike the wide reader's
  // PVX_INF_INVALID.
  EXPECT_EQ(R_GetModelName(out, "Windows NT x86", sizeof(out), pkg.path().c_str()), (DWORD)ERROR_LINE_NOT_FOUND);
}

TEST_F(InfReaderTest, AnsiInstallSectionName) {
  // The size is compared with the whole line, not with the section name that is delivered:
  // "INST_M1" alone would fit into 8 bytes, yet 15 is refused.
  struct Case {
    const char* environment;
    const char* model;
    DWORD size;
    DWORD result;
    const char* section;
  } cases[] = {
      {"Windows NT x86", "Ryn M1", 64, 0, "INST_M1"},
      {"Windows NT x86", "Ryn M2", 64, 0, "INST_M2"},
      {"Windows x64", "Ryn M1 x64", 64, 0, "INST_M1_64"},
      {"Windows NT x86", "Ryn M3 x64", 64, 38, ""},
      {"Windows NT x86", "Ryn M1", 16, 0, "INST_M1"},  // "INST_M1,HWID_M1" and its terminator
      {"Windows NT x86", "Ryn M1", 15, 8, ""},         // the whole line must fit
  };
  HINF inf = open();
  ASSERT_NE(inf, INVALID_HANDLE_VALUE);
  for (const Case& c : cases) {
    for (bool passed : {true, false}) {
      // Old content that a failed call has to replace with an empty string, as the cases with 38
      // and 8 expect.
      char out[64] = "stale";
      DWORD r = R_GetInstallSectionName(passed ? inf : nullptr, c.environment, c.model, out, c.size,
                                        pkg.path().c_str());
      EXPECT_EQ(r, c.result) << c.model << " " << c.size;
      EXPECT_STREQ(out, c.section) << c.model << " " << c.size;
    }
  }
  SetupCloseInfFile(inf);
  char out[64];
  // With neither an INF nor a folder there is nothing to read from.
  EXPECT_EQ(R_GetInstallSectionName(nullptr, "Windows NT x86", "Ryn M1", out, 64, nullptr), 13u);
  pkg.write("oemsetup.inf", "[Version]\r\nSignature=$Chicago$\r\n[Manufacturer]\r\nX=Nowhere\r\n");
  // A manufacturer entry whose model section is absent gives the same 38 as an unknown model; the
  // package below, without [Manufacturer], gives the setup API's error instead.
  EXPECT_EQ(R_GetInstallSectionName(nullptr, "Windows NT x86", "M", out, 64, pkg.path().c_str()), 38u);
  pkg.write("oemsetup.inf", "[Version]\r\nSignature=$Chicago$\r\n[Ryn]\r\nM=I\r\n");
  EXPECT_EQ(R_GetInstallSectionName(nullptr, "Windows NT x86", "M", out, 64, pkg.path().c_str()),
            (DWORD)ERROR_LINE_NOT_FOUND);
}

TEST_F(InfReaderTest, AnsiCopyFilesSkipNamesAlreadyContainedAndReportTheLastLineRead) {
  // The size limit counts 3 bytes beyond the text: after "a.dll" and "b.dll" with their line
  // feeds, 12 bytes are used, and "extra.dat" needs 12 + 9 + 3 = 24. So 21, which would hold the
  // bare name, still leaves it out. The result is then 0 and the shorter list is kept. In this
  // export 1 goes with success in the full lists that read a file section.
  struct Case {
    const char* section;
    DWORD size;
    DWORD result;
    const char* list;
  } cases[] = {
      {"INST_M1", 256, 1, "a.dll\nb.dll\nextra.dat\n"},
      {"INST_M2", 256, 1, "ba.dll\nb.dll\n"},  // "a.dll" is the tail of "ba.dll"
      {"INST_SINGLES", 256, 0, "one.dll\ntwo.dll\n"},  // no file-list section read
      {"INST_GAP", 256, 1, "before\nc.dll\n"},
      {"INST_M1", 15, 0, "a.dll\nb.dll\n"},     // extra.dat needs 12 + 9 + 3
      {"INST_M1", 21, 0, "a.dll\nb.dll\n"},
      {"INST_M1", 24, 1, "a.dll\nb.dll\nextra.dat\n"},
      {"DATA_M1", 256, 0, ""},
  };
  HINF inf = open();
  ASSERT_NE(inf, INVALID_HANDLE_VALUE);
  for (const Case& c : cases) {
    for (bool passed : {true, false}) {
      char out[256] = "stale";
      // A copy for each call, because the size is passed by address and the table's value is
      // needed for both rounds.
      DWORD size = c.size;
      EXPECT_EQ(R_GetCopyFiles(passed ? inf : nullptr, c.section, out, &size, pkg.path().c_str()), c.result)
          << c.section << " " << c.size;
      EXPECT_STREQ(out, c.list) << c.section << " " << c.size;
    }
  }
  SetupCloseInfFile(inf);
  char out[64] = "stale";
  DWORD size = sizeof(out);
  EXPECT_EQ(R_GetCopyFiles(nullptr, "INST_M1", out, &size, (pkg.path() + "absent\\").c_str()),
            (DWORD)ERROR_PATH_NOT_FOUND);
  EXPECT_STREQ(out, "");
  // Without an output buffer the export returns 0, the same value as for a section with no files.
  EXPECT_EQ(R_GetCopyFiles(nullptr, "INST_M1", nullptr, &size, pkg.path().c_str()), 0u);
}

}  // namespace
