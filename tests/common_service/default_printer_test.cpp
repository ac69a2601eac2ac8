// Making a printer the default, in both widths, on each family of the system: the 9x printer
// attribute, the NT 4 profile line, SetDefaultPrinter from NT 5 on, and the change notice.
#include <string>

#include "common/default_printer.h"
#include "kit_test.h"

using kittest::KitTest;

namespace {

template <class T>
class DefaultPrinterTest : public KitTest {
 protected:
  using Char = typename T::Char;
  static constexpr bool kWide = T::kWide;

  void SetUp() override {
    KitTest::SetUp();
    addPrinter("Plotter A", "Ryn Driver", "LPT1:");
    addPrinter("Plotter B", "Ryn Driver", "");
    addPrinter("Office", "Other Driver", "LPT2:");
    machine().registry.setString(kWindowsKey, u"Device", u"Office,winspool,LPT2:");
  }
  void addPrinter(const char* name, const char* driver, const char* port) {
    sim::spooler::Printer p;
    p.name = sim::widen(name);
    p.driverName = sim::widen(driver);
    p.portName = sim::widen(port);
    p.attributes = PRINTER_ATTRIBUTE_LOCAL | PRINTER_ATTRIBUTE_SHARED;
    p.shareName = p.name;  // the spooler shares no printer without a share name
    sim::spooler::addPrinter(machine(), p);
  }
  void setSystem(DWORD platform, DWORD major, DWORD minor) {
    machine().os.platform = platform;
    machine().os.major = major;
    machine().os.minor = minor;
  }
  int makeDefault(const char* name) {
    if (!name) return kit::MakeDefaultPrinter<T>(nullptr);
    std::basic_string<Char> text(name, name + std::string(name).size());
    return kit::MakeDefaultPrinter<T>(text.c_str());
  }
  std::string device() { return sim::narrow(machine().registry.getString(kWindowsKey, u"Device").value_or(u"")); }
  DWORD attributes(const char* name) { return sim::spooler::findPrinter(machine(), sim::widen(name))->attributes; }

  static constexpr const char16_t* kWindowsKey = u"HKCU\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows";
};

using Widths = ::testing::Types<kit::Ansi, kit::Wide>;
// Members are reached through `this->` in the tests because the fixture is a template base, whose
// names are not found unqualified.
TYPED_TEST_SUITE(DefaultPrinterTest, Widths);

TYPED_TEST(DefaultPrinterTest, NtFiveAndLaterCallsSetDefaultPrinterAndLeavesAttributesAlone) {
  // Minor 0 selects version 5.0 and minor 1 selects 6.1.
  for (DWORD minor : {0u, 1u}) {
    this->setSystem(VER_PLATFORM_WIN32_NT, minor ? 6 : 5, minor);
    // Messages accumulate on the machine, so without this the second pass would count two notices
    // instead of one.
    this->machine().sentMessages.clear();
    EXPECT_EQ(this->makeDefault("Plotter A"), 1);
    // Ten characters cover the nine of "Plotter A" and the comma; the driver and port after it are
    // not checked here.
    EXPECT_EQ(this->device().substr(0, 10), "Plotter A,");
    EXPECT_EQ(this->attributes("Plotter A"), (DWORD)(PRINTER_ATTRIBUTE_LOCAL | PRINTER_ATTRIBUTE_SHARED));
    ASSERT_EQ(this->machine().sentMessages.size(), 1u);
    const sim::SentMessage& sent = this->machine().sentMessages[0];
    // 0xFFFF is HWND_BROADCAST: the notice goes to all top-level windows.
    EXPECT_EQ(sent.window, 0xFFFFu);
    EXPECT_EQ(sent.message, (UINT)WM_WININICHANGE);
    EXPECT_EQ(sent.wParam, 0u);
    EXPECT_EQ(sent.lParam, 0);
    EXPECT_EQ(sent.flags, (UINT)SMTO_NORMAL);
    EXPECT_EQ(sent.timeoutMs, 1000u);
    EXPECT_EQ(sent.wide, TestFixture::kWide);
    // Puts "Office" back, so the next pass cannot succeed on the line this one wrote.
    this->machine().registry.setString(TestFixture::kWindowsKey, u"Device", u"Office,winspool,LPT2:");
  }
}

TYPED_TEST(DefaultPrinterTest, NtFourWritesTheDeviceProfileLine) {
  this->setSystem(VER_PLATFORM_WIN32_NT, 4, 0);
  EXPECT_EQ(this->makeDefault("Plotter A"), 1);
  char line[128] = {};
  GetProfileStringA("windows", "device", "", line, sizeof(line));
  EXPECT_STREQ(line, "Plotter A,Ryn Driver,LPT1:");
  ASSERT_EQ(this->machine().sentMessages.size(), 1u);
  EXPECT_EQ(this->machine().sentMessages[0].lParam, 0);
  EXPECT_EQ(this->attributes("Plotter A"), (DWORD)(PRINTER_ATTRIBUTE_LOCAL | PRINTER_ATTRIBUTE_SHARED));
}

TYPED_TEST(DefaultPrinterTest, NtFourRefusesAPrinterWithoutPort) {
  this->setSystem(VER_PLATFORM_WIN32_NT, 4, 0);
  EXPECT_EQ(this->makeDefault("Plotter B"), 0);
  EXPECT_EQ(this->device(), "Office,winspool,LPT2:");
  EXPECT_TRUE(this->machine().sentMessages.empty());
}

TYPED_TEST(DefaultPrinterTest, Windows9xSetsTheDefaultAttributeAndNamesTheSection) {
  this->setSystem(VER_PLATFORM_WIN32_WINDOWS, 4, 10);
  EXPECT_EQ(this->makeDefault("Plotter A"), 1);
  EXPECT_EQ(this->device().substr(0, 10), "Plotter A,");
  ASSERT_EQ(this->machine().sentMessages.size(), 1u);
  // ASSERT ends the test here when the notice has no text, before the next line dereferences it.
  ASSERT_TRUE(this->machine().sentMessages[0].text.has_value());
  EXPECT_EQ(sim::narrow(*this->machine().sentMessages[0].text), "windows");
}

TYPED_TEST(DefaultPrinterTest, NullNameUnknownPrinterAndOtherPlatformsChangeNothing) {
  this->machine().recordCalls(true);
  EXPECT_EQ(this->makeDefault(nullptr), 0);
  EXPECT_TRUE(this->machine().callLog().empty()) << "nothing is called for a null name";

  struct Case {
    DWORD platform, major;
  } systems[] = {{VER_PLATFORM_WIN32_WINDOWS, 4}, {VER_PLATFORM_WIN32_NT, 4}, {VER_PLATFORM_WIN32_NT, 6},
                 {VER_PLATFORM_WIN32s, 3}};
  for (const Case& c : systems) {
    SCOPED_TRACE(testing::Message() << "platform " << c.platform << " major " << c.major);
    this->setSystem(c.platform, c.major, 0);
    EXPECT_EQ(this->makeDefault("No Such Printer"), 0);
    EXPECT_EQ(this->device(), "Office,winspool,LPT2:");
  }
  // The system is still Win32s, the last case of the loop, and the printer exists, so only the
  // platform can cause the 0.
  EXPECT_EQ(this->makeDefault("Plotter A"), 0) << "Win32s has no default printer to set";
  this->machine().os.versionReadable = false;
  this->setSystem(VER_PLATFORM_WIN32_NT, 6, 1);
  EXPECT_EQ(this->makeDefault("Plotter A"), 0) << "an unreadable version changes nothing";
  EXPECT_EQ(this->device(), "Office,winspool,LPT2:");
  // Nothing clears the messages in this test, so this covers every call above.
  EXPECT_TRUE(this->machine().sentMessages.empty());
}

// Failing each platform call of each branch in turn: 0 and the previous default kept, or 1 and
// the new one; nothing left open or allocated.
TYPED_TEST(DefaultPrinterTest, FailingAnyCallKeepsThePreviousDefault) {
  struct Case {
    DWORD platform, major;
  } systems[] = {{VER_PLATFORM_WIN32_WINDOWS, 4}, {VER_PLATFORM_WIN32_NT, 4}, {VER_PLATFORM_WIN32_NT, 6}};
  for (const Case& c : systems) {
    this->setSystem(c.platform, c.major, 0);
    for (int n = 1;; ++n) {
      SCOPED_TRACE(testing::Message() << "platform " << c.platform << " major " << c.major << " call #" << n);
      this->machine().registry.setString(TestFixture::kWindowsKey, u"Device", u"Office,winspool,LPT2:");
      this->machine().clearFaults();
      int before = this->machine().callCount();
      this->machine().failNthCall(n, ERROR_NOT_ENOUGH_MEMORY);
      int r = this->makeDefault("Plotter A");
      bool faultHit = static_cast<int>(this->machine().callCount() - before) >= n;
      if (!faultHit) {
        EXPECT_EQ(r, 1);
        break;
      }
      // 1 only when the device really changed; 0 leaves the previous default (only the closing
      // notice may fail without undoing the change).
      if (r == 1) {
        EXPECT_EQ(this->device().substr(0, 10), "Plotter A,");
      } else {
        EXPECT_EQ(r, 0);
        EXPECT_EQ(this->device(), "Office,winspool,LPT2:");
      }
      EXPECT_EQ(this->machine().leaks(), "");
    }
  }
}

}  // namespace
