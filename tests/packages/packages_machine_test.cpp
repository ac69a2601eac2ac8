// The INF reader and version comparison on the simulated machine: system bitness, identity files
// in the spooler's driver folders, and every failing platform call in turn.
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "common/inf_reader.h"
#include "common/versions.h"
#include "include/selvin.h"
#include "kit_test.h"
#include "platform/sim/version/version_info.h"

namespace {

using WText = std::basic_string<WCHAR>;

const char kPackage[] =
    "[Version]\r\nSignature=\"$Windows NT$\"\r\nClass=Printer\r\nProvider=Rynhold Imaging\r\n"
    "CatalogFile=rymox.cat\r\nDriverVer=05/16/2008,2.1.0.36\r\n"
    "[Manufacturer]\r\nRyn=Ryn,NTamd64\r\n"
    "[Ryn]\r\nM1=INST_M1,HW1\r\nM2=INST_M2\r\nM1=INST_M1\r\n"
    "[Ryn.NTamd64]\r\nM1 x64=INST_M1\r\n"
    "[INST_M1]\r\nCopyFiles=FILES,@extra.dat\r\n"
    "[FILES]\r\na.dll\r\nb.dll\r\n"
    "[SourceDisksFiles]\r\na.dll=1,..\\common\r\nb.dll=1\r\n";

class PackagesMachineTest : public kittest::KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    machine().writeFile(u"C:\\Pkg\\oemsetup.inf", kPackage);
  }
  void version(const std::u16string& path, const std::u16string& fileVersion) {
    sim::VersionInfo info;
    info.tables = {{u"040904b0", {{u"FileVersion", fileVersion}}}};
    info.translations = {{0x0409, 1200}};
    machine().writeFile(path, sim::buildVersionBlock(info));
  }
  std::vector<std::string> models() {
    std::vector<WText> list;
    DWORD count = 0;
    EXPECT_EQ(kit::EnumPackageModels<WCHAR>(&list, &count, W("C:\\Pkg\\")), PVX_OK);
    std::vector<std::string> out;
    for (const auto& w : list) out.push_back(kittest::utf8(w.c_str()));
    return out;
  }
};

const char16_t kDriversX86[] = u"C:\\WINDOWS\\system32\\spool\\drivers\\W32X86\\3\\";
const char16_t kDriversX64[] = u"C:\\WINDOWS\\system32\\spool\\drivers\\x64\\3\\";

TEST_F(PackagesMachineTest, ModelListIsDecoratedOn64BitWindowsForEitherBuild) {
  struct Case {
    WORD architecture;
    bool process32;
    std::vector<std::string> models;
  } cases[] = {{9, true, {"M1 x64"}},     // the x86 build under WOW64
               {0, true, {"M1", "M2"}},   // 32-bit Windows
               {9, false, {"M1 x64"}}};  // the x64 build, which is not under WOW64
  for (const Case& c : cases) {
    machine().os.systemArchitecture = c.architecture;
    machine().os.process32 = c.process32;
    EXPECT_EQ(models(), c.models) << c.architecture << " " << c.process32;
  }
  // Without IsWow64Process the system counts as 32-bit.
  machine().os.systemArchitecture = 9;
  machine().os.process32 = true;
  machine().failAlways("IsWow64Process", ERROR_INVALID_FUNCTION);
  EXPECT_EQ(models(), (std::vector<std::string>{"M1", "M2"}));
}

// A "Manufacturer" line with several decorations names the section that best fits the system:
// the architecture named before one for any, then the highest version, build, product type and
// suite mask that fit; the plain section only on x86 when none fits. With one decoration the
// line names the section as it always did. Each section here lists one model named after it.
TEST_F(PackagesMachineTest, TheModelsSectionIsTheDecorationThatBestFitsTheSystem) {
  struct Case {
    const char* decorations;
    const char* x86;  // the section chosen on 32-bit Windows 7 SP1 workstation; "" none
    const char* x64;
  } cases[] = {
      {"NTx86,NTamd64", "R.NTx86", "R.NTamd64"},
      {"NTamd64,NTx86", "R.NTx86", "R.NTamd64"},
      {"NTx86,NTx86.6.0,NTx86.6.1,NTx86.6.2,NTamd64", "R.NTx86.6.1", "R.NTamd64"},
      {"ntAMD64.5,ntamd64.6.0,NTx86.5.1", "R.NTx86.5.1", "R.NTamd64.6.0"},  // names without regard to case
      {"NT.6.1,NTamd64", "R.NT.6.1", "R.NTamd64"},           // the named architecture wins
      {"NTamd64.6.1.0x1,NTamd64.6.1", "R", "R.NTamd64.6.1.0x1"},  // a workstation
      {"NTamd64.6.1.0x3,NTamd64.6.0", "R", "R.NTamd64.6.0"},      // not a server
      {"NTamd64.6.1.1.0x100,NTamd64.6.1.1", "R", "R.NTamd64.6.1.1.0x100"},  // the suite is there
      {"NTamd64.6.1.1.0x110,NTamd64.6.1", "R", "R.NTamd64.6.1"},
      {"NTamd64.6.1...7601,NTamd64.6.1", "R", "R.NTamd64.6.1...7601"},
      {"NTamd64.6.1...7602,NTamd64.6.1", "R", "R.NTamd64.6.1"},
      {"NTarm64,NTia64,NTamd64.10.0", "R", ""},              // none fits: the plain section on x86 only
      {"NTx86.6.x,NTamd64.6.1.1.1.1.1,NTamd64", "R", "R.NTamd64"},  // malformed ones fit nothing
      {"NTamd64,NTamd64", "R", "R.NTamd64"},
      // One decoration, or none: as the line always named it.
      {"NTamd64", "R", "R.NTamd64"},
      {"NTx86", "R", "R.NTx86"},
      {"", "R", "R"},
  };
  for (const Case& c : cases) {
    std::string sections = "[R]\r\nR=S\r\n";
    for (const char* name : {"R.NTx86", "R.NTamd64", "R.NTx86.6.0", "R.NTx86.6.1", "R.NTx86.6.2", "R.NTx86.5.1",
                             "R.NT.6.1", "R.NTamd64.6.1.0x1", "R.NTamd64.6.0", "R.NTamd64.6.1.1.0x100",
                             "R.NTamd64.6.1", "R.NTamd64.6.1...7601", "R.NTarm64"})
      sections += std::string("[") + name + "]\r\n" + name + "=S\r\n";
    machine().writeFile(u"C:\\Pkg\\oemsetup.inf", std::string("[Version]\r\nSignature=\"$Windows NT$\"\r\n"
                                                               "[Manufacturer]\r\nRyn=R") +
                                                       (*c.decorations ? "," : "") + c.decorations + "\r\n" + sections);
    for (bool x64 : {false, true}) {
      const std::string expected = x64 ? c.x64 : c.x86;
      SCOPED_TRACE(testing::Message() << c.decorations << (x64 ? " x64" : " x86"));
      machine().os.systemArchitecture = x64 ? PROCESSOR_ARCHITECTURE_AMD64 : PROCESSOR_ARCHITECTURE_INTEL;
      std::vector<WText> list;
      DWORD count = 0;
      DWORD r = kit::EnumPackageModels<WCHAR>(&list, &count, W("C:\\Pkg\\"));
      char names[64] = "";
      DWORD ansi = R_GetModelName(names, x64 ? "Windows x64" : "Windows NT x86", sizeof(names), "C:\\Pkg\\");
      WCHAR install[16] = {};
      DWORD section = kit::GetModelInstallSection<WCHAR>(nullptr, x64 ? kit::Architecture::X64 : kit::Architecture::X86,
                                                         kittest::u16(expected.c_str()).c_str(), install, 16,
                                                         W("C:\\Pkg\\"));
      if (expected.empty()) {
        EXPECT_EQ(r, PVX_INF_INVALID);
        EXPECT_EQ(ansi, (DWORD)ERROR_LINE_NOT_FOUND);
        EXPECT_EQ(section, kit::kWinHandleEof);
        continue;
      }
      ASSERT_EQ(r, PVX_OK);
      ASSERT_EQ(list.size(), 1u);
      EXPECT_EQ(kittest::utf8(list[0].c_str()), expected);
      EXPECT_EQ(ansi, 0u);
      EXPECT_STREQ(names, expected.c_str());
      EXPECT_EQ(section, PVX_OK);
    }
  }

  // A version that cannot be read fits only the decorations without one.
  machine().writeFile(u"C:\\Pkg\\oemsetup.inf",
                      "[Version]\r\nSignature=\"$Windows NT$\"\r\n[Manufacturer]\r\nRyn=R,NTamd64.6.0,NTamd64\r\n"
                      "[R.NTamd64.6.0]\r\nNew=S\r\n[R.NTamd64]\r\nOld=S\r\n");
  machine().os.systemArchitecture = PROCESSOR_ARCHITECTURE_AMD64;
  EXPECT_EQ(models(), (std::vector<std::string>{"New"}));
  machine().os.versionReadable = false;
  EXPECT_EQ(models(), (std::vector<std::string>{"Old"}));
}

// File names in ANSI text are read by the characters of the system's code page: in Shift-JIS
// (932) the katakana "so" is the bytes 0x83 0x5C, whose trail byte is the backslash.
TEST_F(PackagesMachineTest, PlainFileNamesAreReadByCharactersOfTheCodePage) {
  struct Case {
    UINT codePage;
    std::string name;
    bool plain;
  } cases[] = {{932, "\x83\x5C.dll", true},
               {932, "a\x83\x5C\x83\x5C.dll", true},
               {1252, "\x83\x5C.dll", false},  // a single-byte code page: the backslash stands
               {932, "\x83\x5C\\x.dll", false},
               {932, "\x83\x5C/x.dll", false},
               {932, "a\\x.dll", false},
               {932, "\x83", true}};  // a lead byte at the end is a character of its own
  for (const Case& c : cases) {
    machine().os.ansiCodePage = c.codePage;
    EXPECT_EQ(kit::IsPlainFileName(c.name.c_str(), c.name.size()), c.plain) << c.codePage << " " << c.name;
  }

  // The wizard's copy list takes such a name as it stands.
  machine().os.ansiCodePage = 932;
  machine().writeFile(u"C:\\Sjis\\oemsetup.inf",
                      "[Version]\r\nSignature=\"$Windows NT$\"\r\n[INST]\r\nCopyFiles=FILES\r\n"
                      "[FILES]\r\n\x83\x5C.dll\r\nb.dll\r\n");
  char out[64] = "";
  DWORD size = sizeof(out);
  EXPECT_EQ(R_GetCopyFiles(nullptr, "INST", out, &size, "C:\\Sjis\\"), 1u);
  EXPECT_STREQ(out, "\x83\x5C.dll\nb.dll\n");
}

TEST_F(PackagesMachineTest, IdentityVersionsCompareAsNumbers) {
  struct Case {
    const char16_t* package;
    const char16_t* installed;
    DWORD result;
  } cases[] = {
      {u"3.2.1.5", u"3.2.1.4", PVX_PACKAGE_NEWER},
      {u"3.2.1.5", u"3.10.1.1", PVX_PACKAGE_OLDER},
      {u"3.2.1.5", u"3.2.1.5", 0},
      {u"4.0.0.1", u"3.9.9.9", PVX_SYSTEM_ERROR},  // a zero component
      {u"3.2.1.5", u"5.1", PVX_SYSTEM_ERROR},      // too few components
      {u"3.2.1.5", u"2.1.0.36", PVX_SYSTEM_ERROR},
      {u"3.2.1.5", u"3.2.1.5.9", 0},               // further components are ignored
      // A FileVersion is read into 20 characters: 19 fit, a longer text is not cut to its front.
      {u"3.2.1.5", u"3.2.1.5 (build 1234", 0},
      {u"3.2.1.5", u"3.2.1.5 (build 12345)", PVX_SYSTEM_ERROR},
      {u"3.2.1.5 (build 12345)", u"3.2.1.5", PVX_SYSTEM_ERROR},
  };
  for (const Case& c : cases) {
    version(u"C:\\Pkg\\RYMOXID.DLL", c.package);
    version(std::u16string(kDriversX86) + u"RYMOXID.DLL", c.installed);
    EXPECT_EQ(kit::ComparePackageIdentity(W("C:\\Pkg\\"), PVX_FAMILY_MOX, false), c.result)
        << kittest::utf8(reinterpret_cast<const WCHAR*>(c.installed));
  }
}

TEST_F(PackagesMachineTest, TamFallsBackToTheOlderIdentityNameAndX64UsesItsOwnFolder) {
  version(u"C:\\Pkg\\RYNTAMID.DLL", u"8.5.23.1");
  EXPECT_EQ(kit::ComparePackageIdentity(W("C:\\Pkg\\"), PVX_FAMILY_TAM, true), PVX_SYSTEM_ERROR) << "nothing installed";
  version(std::u16string(kDriversX64) + u"rytamid.dll", u"8.5.22.9");
  EXPECT_EQ(kit::ComparePackageIdentity(W("C:\\Pkg\\"), PVX_FAMILY_TAM, true), PVX_PACKAGE_NEWER);
  EXPECT_EQ(kit::ComparePackageIdentity(W("C:\\Pkg\\"), PVX_FAMILY_TAM, false), PVX_SYSTEM_ERROR) << "x86 folder empty";
  version(std::u16string(kDriversX64) + u"ryntamid.dll", u"8.6.1.1");
  EXPECT_EQ(kit::ComparePackageIdentity(W("C:\\Pkg\\"), PVX_FAMILY_TAM, true), PVX_PACKAGE_OLDER) << "current name first";
  // Mox has no older name.
  version(u"C:\\Pkg\\RYMOXID.DLL", u"1.1.1.1");
  version(std::u16string(kDriversX86) + u"RYTAMID.DLL", u"1.1.1.1");
  EXPECT_EQ(kit::ComparePackageIdentity(W("C:\\Pkg\\"), PVX_FAMILY_MOX, false), PVX_SYSTEM_ERROR);
  EXPECT_EQ(kit::ComparePackageIdentity(W("C:\\Pkg\\"), PVX_FAMILY_PS3, false), PVX_SYSTEM_ERROR);
}

TEST_F(PackagesMachineTest, ComparisonFailsWhenTheDriverFolderCannotBeRead) {
  version(u"C:\\Pkg\\RYMOXID.DLL", u"3.2.1.5");
  version(std::u16string(kDriversX86) + u"RYMOXID.DLL", u"3.2.1.4");
  machine().services[u"Spooler"].state = 1;  // SERVICE_STOPPED
  EXPECT_EQ(kit::ComparePackageIdentity(W("C:\\Pkg\\"), PVX_FAMILY_MOX, false), PVX_SYSTEM_ERROR);
}

TEST_F(PackagesMachineTest, FourPartVersions) {
  struct Case {
    const char* text;
    bool ok;
    int32_t n[4];
  } cases[] = {{"3.2.1.5", true, {3, 2, 1, 5}},
               {"8.05.23.1", true, {8, 5, 23, 1}},
               {"1.2.3.4 (release)", true, {1, 2, 3, 4}},
               {"1.2.3.4.0", true, {1, 2, 3, 4}},
               {"2147483647.1.1.1", true, {2147483647, 1, 1, 1}},
               {"2147483648.1.1.1", false, {0, 0, 0, 0}},
               {"2.1.0.36", false, {2, 1, 0, 36}},
               {"5.1", false, {5, 1, 0, 0}},
               {"a.1.1.1", false, {0, 1, 1, 1}},
               {"", false, {0, 0, 0, 0}}};
  for (const Case& c : cases) {
    int32_t n[4] = {9, 9, 9, 9};
    EXPECT_EQ(kit::ParseFourPartVersion(c.text, n), c.ok) << c.text;
    if (std::string(c.text) != "2147483648.1.1.1") {
      for (int i = 0; i < 4; ++i) EXPECT_EQ(n[i], c.n[i]) << c.text << " #" << i;
    }
  }
  int32_t n[4];
  EXPECT_FALSE(kit::ParseFourPartVersion<CHAR>(nullptr, n));
}

// Fails each platform call of `operation` in turn: the result is one of `allowed`, `check` (when
// given, with the result and the error the failed call gave) holds for it, and nothing the
// machine gave out is left behind.
void SweepFaults(sim::Machine& machine, const std::function<DWORD()>& operation, const std::set<DWORD>& allowed,
                 DWORD success, const std::function<void(DWORD, DWORD)>& check = nullptr) {
  int before = machine.callCount();
  ASSERT_EQ(operation(), success);
  int calls = machine.callCount() - before;
  ASSERT_GT(calls, 0);
  for (int n = 1; n <= calls; ++n) {
    for (DWORD error : {(DWORD)ERROR_NOT_ENOUGH_MEMORY, (DWORD)ERROR_INVALID_FUNCTION}) {
      machine.clearFaults();
      machine.failNthCall(n, error);
      DWORD r = operation();
      EXPECT_TRUE(allowed.count(r) || r == success) << "call " << n << " of " << calls << " gave " << std::hex << r;
      if (check) {
        SCOPED_TRACE(testing::Message() << "call " << n << " of " << calls);
        check(r, error);
      }
      EXPECT_EQ(machine.leaks(), "") << "call " << n;
    }
  }
  machine.clearFaults();
}

TEST_F(PackagesMachineTest, EveryFailingCallGivesADocumentedResultAndLeaksNothing) {
  std::vector<WText> list;
  DWORD count = 0;
  SweepFaults(machine(), [&] { return kit::EnumPackageModels<WCHAR>(&list, &count, W("C:\\Pkg\\")); },
              {PVX_INF_NOT_FOUND, PVX_INF_INVALID, kit::kWinNotEnoughMemory}, PVX_OK);
  WCHAR section[64];
  SweepFaults(machine(),
              [&] {
                return kit::GetModelInstallSection<WCHAR>(nullptr, kit::Architecture::X86, W("M2"), section, 64,
                                                          W("C:\\Pkg\\"));
              },
              {PVX_INF_NOT_FOUND, PVX_INF_INVALID, PVX_SYSTEM_ERROR, kit::kWinHandleEof, kit::kWinNotEnoughMemory},
              PVX_OK);
  std::vector<WText> files, folders;
  SweepFaults(machine(),
              [&] { return kit::CollectCopyFiles<WCHAR>(nullptr, W("INST_M1"), &files, &folders, &count, W("C:\\Pkg\\")); },
              {PVX_INF_NOT_FOUND, PVX_SYSTEM_ERROR}, PVX_OK);
  kit::PackageIdentity id{};
  SweepFaults(machine(), [&] { return kit::ReadPackageIdentity(W("C:\\Pkg\\oemsetup.inf"), &id); },
              {PVX_INF_NOT_FOUND, PVX_INF_INVALID, PVX_SYSTEM_ERROR}, PVX_OK);

  version(u"C:\\Pkg\\RYMOXID.DLL", u"3.2.1.5");
  version(std::u16string(kDriversX86) + u"RYMOXID.DLL", u"3.2.1.4");
  SweepFaults(machine(), [&] { return kit::ComparePackageIdentity(W("C:\\Pkg\\"), PVX_FAMILY_MOX, false); },
              {PVX_SYSTEM_ERROR}, PVX_PACKAGE_NEWER);

  char out[128];
  SweepFaults(machine(), [&] { return R_GetModelName(out, "Windows NT x86", sizeof(out), "C:\\Pkg\\"); },
              {ERROR_NOT_ENOUGH_MEMORY, ERROR_INVALID_FUNCTION}, 0);
  SweepFaults(machine(),
              [&] { return R_GetInstallSectionName(nullptr, "Windows NT x86", "M2", out, sizeof(out), "C:\\Pkg\\"); },
              {ERROR_NOT_ENOUGH_MEMORY, ERROR_INVALID_FUNCTION, ERROR_HANDLE_EOF}, 0);
  DWORD size = sizeof(out);
  // An INF that cannot be opened gives the error of the open and an empty list (the error 1 reads
  // like true); otherwise the result is true only with the whole list.
  SweepFaults(machine(), [&] { return R_GetCopyFiles(nullptr, "INST_M1", out, &size, "C:\\Pkg\\"); },
              {0, ERROR_NOT_ENOUGH_MEMORY, ERROR_INVALID_FUNCTION}, 1, [&](DWORD r, DWORD error) {
                if (r == error && out[0] == 0) return;
                EXPECT_LE(r, 1u);
                if (r == 1) EXPECT_STREQ(out, "a.dll\nb.dll\nextra.dat\n");
              });
  SweepFaults(machine(),
              [&] {
                DWORD capacity = sizeof(out);
                return R_GetDllVersionInfo("C:\\Pkg\\RYMOXID.DLL", "FileVersion", out, &capacity);
              },
              {0}, 1);
}

}  // namespace
