// Selvin in a double-byte ANSI code page: under code page 932 (Japanese) its ANSI calls take and
// give printer, driver and share names as their Shift-JIS bytes, a trail byte 0x5C never reads as
// a backslash, and the spooler's limits count UTF-16 characters. Natively on a machine set to 932;
// under Wine with a Japanese locale (LANG=ja_JP.UTF-8), which gives Wine code page 932.
#include <string>
#include <vector>

#include "include/selvin.h"
#include "fixture_driver.h"
#include "kit_test.h"

namespace {

using Wide = std::basic_string<WCHAR>;

// "プリンタ" and "プロッタ表示" ("表" is 95 5C: its trail byte is a backslash's), "共有プリンタ"
// and the driver "日本語ドライバ", in code page 932.
const char kPrinter[] = "\x83\x76\x83\x8A\x83\x93\x83\x5E";
const char kPlotter[] = "\x83\x76\x83\x8D\x83\x62\x83\x5E\x95\x5C\x8E\xA6";
const char kShare[] = "\x8B\xA4\x97\x4C\x83\x76\x83\x8A\x83\x93\x83\x5E";
const char kDriverAnsi[] = "\x93\xFA\x96\x7B\x8C\xEA\x83\x68\x83\x89\x83\x43\x83\x6F";

class SelvinCodePageTest : public kittest::KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
#if !KIT_ON_WINDOWS
    machine().os.ansiCodePage = 932;
    for (const char16_t* environment : {sim::spooler::kEnvX64, u"Windows NT x86"}) {
      sim::spooler::Driver d;
      d.name = u"日本語ドライバ";
      d.environment = environment;
      d.driverPath = u"kitjp.dll";
      sim::spooler::addDriver(machine(), d);
    }
#endif
    if (GetACP() != 932) GTEST_SKIP() << "the ANSI code page is " << GetACP() << ", not 932";
    driver_ = DriverName();
    // A new Wine prefix has no driver: the package fixture's, removed again at the end.
    if (driver_.empty() && kittest::onWine() && kitpkg::InstallFixtureDriver()) {
      fixture_ = true;
      driver_ = DriverName();
    }
    if (driver_.empty()) GTEST_SKIP() << "no printer driver is installed";
  }
  void TearDown() override {
    for (const Wide& name : added_) {
      PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
      HANDLE printer = nullptr;
      if (OpenPrinterW(const_cast<LPWSTR>(name.c_str()), &printer, &defaults)) {
        DeletePrinter(printer);
        ClosePrinter(printer);
      }
    }
    if (fixture_) kitpkg::RemoveFixtureDriver();
    KitTest::TearDown();
  }
  // The Japanese driver natively; under Wine the first driver of the process's environment.
  static Wide DriverName() {
    DWORD needed = 0, count = 0;
    EnumPrinterDriversW(nullptr, nullptr, 1, nullptr, 0, &needed, &count);
    std::vector<BYTE> records(needed + 1);
    if (!EnumPrinterDriversW(nullptr, nullptr, 1, records.data(), needed, &needed, &count) || count == 0) return Wide();
    const auto* drivers = reinterpret_cast<const DRIVER_INFO_1W*>(records.data());
    for (DWORD i = 0; i < count; ++i)
      if (Wide(drivers[i].pName) == W("日本語ドライバ")) return drivers[i].pName;
    return drivers[0].pName;
  }
  bool Add(const Wide& name) {
    Wide port = W("LPT1:"), processor = W("WinPrint"), datatype = W("RAW");
    PRINTER_INFO_2W info{};
    info.pDatatype = datatype.data();
    info.pPrinterName = const_cast<LPWSTR>(name.c_str());
    info.pPortName = port.data();
    info.pDriverName = driver_.data();
    info.pPrintProcessor = processor.data();
    HANDLE printer = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
    if (!printer) return false;
    ClosePrinter(printer);
    added_.push_back(name);
    return true;
  }
  // The printer's level-2 record through the wide call: its share name and attributes.
  static bool Shared(const Wide& name, Wide* share) {
    HANDLE printer = nullptr;
    if (!OpenPrinterW(const_cast<LPWSTR>(name.c_str()), &printer, nullptr)) return false;
    DWORD needed = 0;
    GetPrinterW(printer, 2, nullptr, 0, &needed);
    std::vector<BYTE> record(needed + 1);
    bool shared = false;
    if (GetPrinterW(printer, 2, record.data(), needed, &needed)) {
      const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(record.data());
      *share = info->pShareName ? info->pShareName : W("");
      shared = (info->Attributes & PRINTER_ATTRIBUTE_SHARED) != 0;
    }
    ClosePrinter(printer);
    return shared;
  }
  Wide driver_;
  bool fixture_ = false;
  std::vector<Wide> added_;
};

DWORD Level1Bytes() {
  DWORD needed = 0, returned = 0;
  EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 1, nullptr, 0, &needed, &returned);
  return needed;
}

TEST_F(SelvinCodePageTest, ListsAndFindsPrintersByTheirShiftJisBytes) {
  const int before = R_IsPrinter();
  ASSERT_TRUE(Add(W("プリンタ"))) << GetLastError();
  ASSERT_TRUE(Add(W("プロッタ表示"))) << GetLastError();
  EXPECT_EQ(R_IsPrinter(), before + 2);

  std::vector<char> buffer(Level1Bytes() + 1, '#');
  int listed = R_LocalPrintersEnum(buffer.data(), Level1Bytes(), "");
  EXPECT_EQ(listed, before + 2);
  const std::string list(buffer.data());
  EXPECT_NE(list.find(std::string(kPrinter) + "\n"), std::string::npos) << "listed as its 932 bytes";
  EXPECT_NE(list.find(std::string(kPlotter) + "\n"), std::string::npos);

  // By driver: the driver's name in 932 bytes finds both.
  std::string driverAnsi(driver_.size() * 2 + 1, '\0');
  driverAnsi.resize(static_cast<size_t>(WideCharToMultiByte(CP_ACP, 0, driver_.c_str(), -1, driverAnsi.data(),
                                                            static_cast<int>(driverAnsi.size()), nullptr, nullptr)) -
                    1);
  EXPECT_GE(R_LocalPrintersEnum(nullptr, 0, driverAnsi.c_str()), 2);
#if !KIT_ON_WINDOWS
  EXPECT_EQ(driverAnsi, kDriverAnsi);
#endif
  EXPECT_EQ(R_IsPrinterShared(kPrinter), 0);
  EXPECT_EQ(R_IsPrinterShared(kPlotter), 0) << "the trail byte 5C is no backslash";
}

TEST_F(SelvinCodePageTest, SharesUnderAJapaneseShareName) {
  ASSERT_TRUE(Add(W("プロッタ表示")));
  ASSERT_EQ(R_SetPrinterShared(kPlotter, 1, kShare, sizeof(kShare) - 1), 0u);
  Wide share;
  EXPECT_TRUE(Shared(W("プロッタ表示"), &share));
  EXPECT_EQ(kittest::utf8(share.c_str()), "共有プリンタ");
  EXPECT_EQ(R_IsPrinterShared(kPlotter), 8);
  ASSERT_EQ(R_SetPrinterShared(kPlotter, 0, kShare, 0), 0u);
  EXPECT_EQ(R_IsPrinterShared(kPlotter), 0);
}

Wide DefaultPrinter() {
  WCHAR name[300] = {};
  DWORD chars = 300;
  return GetDefaultPrinterW(name, &chars) ? Wide(name) : Wide();
}

// "ア" (83 41) and "ヂ" (83 61) differ only in a trail byte that is a letter's: deleting one is
// not deleting the default printer when the other is the default.
TEST_F(SelvinCodePageTest, DeletingAPrinterKeepsADefaultThatDiffersInATrailByte) {
  KIT_SKIP_ON_WINE("Wine's EnumJobs fails without jobs, so R_DeletePrinter reports the error there");
  const Wide before = DefaultPrinter();
  ASSERT_TRUE(Add(W("あ")));  // listed first: the one a repaired default would be
  ASSERT_TRUE(Add(W("ア")));
  ASSERT_TRUE(Add(W("ヂ")));
  ASSERT_TRUE(SetDefaultPrinterW(W("ヂ")));
  EXPECT_EQ(R_DeletePrinter("\x83\x41", 0), 0u);
  EXPECT_EQ(kittest::utf8(DefaultPrinter().c_str()), "ヂ");
  if (!before.empty()) SetDefaultPrinterW(before.c_str());
}

// The other double-byte code pages where a case differs: GBK (936) and Big5 (950) have trail
// bytes 0x5C too ("乗" 81 5C, "功" A5 5C), and the Korean 949 has letters' trail bytes ("갂" 81 41
// and "갵" 81 61). The simulated machine only: Wine runs the suite in the one code page of its
// locale.
TEST_F(SelvinCodePageTest, OtherDoubleByteCodePages) {
#if KIT_ON_WINDOWS
  GTEST_SKIP() << "one code page a run under Wine";
#else
  struct Case {
    UINT codePage;
    const char16_t* name;
    const char* bytes;
  } cases[] = {{936, u"乗打印", "\x81\x5C\xB4\xF2\xD3\xA1"}, {950, u"功印表機", "\xA5\x5C\xA6\x4C\xAA\xED\xBE\xF7"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.codePage);
    machine().os.ansiCodePage = c.codePage;
    ASSERT_TRUE(Add(c.name));
    EXPECT_EQ(R_IsPrinterShared(c.bytes), 0);
    std::vector<char> buffer(Level1Bytes() + 1, '#');
    ASSERT_GT(R_LocalPrintersEnum(buffer.data(), Level1Bytes(), ""), 0);
    EXPECT_NE(std::string(buffer.data()).find(std::string(c.bytes) + "\n"), std::string::npos);
  }
  machine().os.ansiCodePage = 949;
  ASSERT_TRUE(Add(u"가"));  // listed first
  ASSERT_TRUE(Add(u"갂"));
  ASSERT_TRUE(Add(u"갵"));
  ASSERT_TRUE(SetDefaultPrinterW(u"갵"));
  EXPECT_EQ(R_DeletePrinter("\x81\x41", 0), 0u);
  EXPECT_EQ(kittest::utf8(DefaultPrinter().c_str()), "갵");
#endif
}

// The spooler counts a printer name in UTF-16 characters (at most 220), whatever its ANSI bytes.
TEST_F(SelvinCodePageTest, NameLimitsCountCharactersNotBytes) {
  KIT_SKIP_ON_WINE("Wine's spooler sets no limit on a printer name's length");
  std::string longest;
  for (int i = 0; i < 220; ++i) longest += "\x83\x41";  // "ア", two bytes in 932
  Wide wideLongest(220, W("ア")[0]);
  std::string port = "LPT1:", processor = "WinPrint";
  std::string driverAnsi(kDriverAnsi);
  PRINTER_INFO_2A info{};
  info.pPortName = port.data();
  info.pDriverName = driverAnsi.data();
  info.pPrintProcessor = processor.data();
  info.pPrinterName = longest.data();
  HANDLE printer = AddPrinterA(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
  ASSERT_NE(printer, nullptr) << "220 characters in 440 bytes: " << GetLastError();
  ClosePrinter(printer);
  added_.push_back(wideLongest);
  EXPECT_EQ(R_IsPrinterShared(longest.c_str()), 0);
  // R_LocalPrintersEnum by driver asks for 220 bytes a printer: one such name (441 bytes with its
  // line feed) does not fit the room of a single printer.
  std::vector<char> buffer(220 * 4, '#');
  EXPECT_EQ(R_LocalPrintersEnum(buffer.data(), 220, kDriverAnsi), -1);

  std::string tooLong = longest + "\x83\x41";
  info.pPrinterName = tooLong.data();
  EXPECT_EQ(AddPrinterA(nullptr, 2, reinterpret_cast<LPBYTE>(&info)), nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PRINTER_NAME);
}

}  // namespace
