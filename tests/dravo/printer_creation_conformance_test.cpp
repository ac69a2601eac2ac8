// The add family's codes up to the driver step against the platform's own spooler (the
// simulated workstation natively, Wine's spooler under Wine, started when it is not running).
#include "dravo_test_util.h"

using namespace dravotest;

namespace {

class AddConformance : public kittest::KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    // Started after the base fixture's own set-up, and before any test asks the spooler about
    // ports or printers.
    StartSpooler();
  }

  // A folder that exists but holds no package: the system folder.
  std::basic_string<WCHAR> EmptyFolder() {
    // The buffer is zeroed and one character longer than the size passed, so it ends in a
    // terminator even if the call fails.
    WCHAR folder[260] = {};
    GetSystemDirectoryW(folder, 259);
    return std::basic_string<WCHAR>(folder) + W("\\");
  }

  DWORD Add(const u16string& printer, const u16string& share, const u16string& port, DWORD flags,
            const u16string& language, const u16string& queue, const std::basic_string<WCHAR>& folder) {
    // The server is fixed at "plotsrv" and the argument after the queue is left empty. The tests
    // vary only what the early checks look at.
    return AddPavlixPrinter(Wide(printer), Wide(share), Wide(port), flags, Wide(language), Wide(u"plotsrv"),
                            Wide(queue), Wide(u""), folder.c_str());
  }
};

// Apart from the two rows that end in PVX_INF_NOT_FOUND, each row spoils one argument and leaves
// the others usable, so the code can be traced to that argument. The last row has valid arguments
// throughout: reaching the missing INF shows that the earlier checks let it pass.
TEST_F(AddConformance, CodesUpToTheDriverStep) {
  std::basic_string<WCHAR> folder = EmptyFolder(), none;
  struct Case {
    const char* what;
    u16string printer, share, port;
    DWORD flags;
    u16string language, queue;
    // True passes an empty folder text in place of the system folder.
    bool emptyFolder;
    DWORD expected;
  } cases[] = {
      {"no folder", u"Kit P", u"", u"LPT1:", 0, u"", u"plot", true, PVX_INF_NOT_FOUND},
      {"no queue", u"Kit P", u"", u"LPT1:", 0, u"", u"", false, PVX_QUEUE_NAME_MISSING},
      {"no port", u"Kit P", u"", u"", 0, u"", u"plot", false, PVX_PORT_NAME_MISSING},
      {"unknown port", u"Kit P", u"", u"KIT_NO_PORT:", 0, u"", u"plot", false, PVX_PORT_NOT_FOUND},
      {"printer name with comma", u"Kit,P", u"", u"LPT1:", 0, u"", u"plot", false, PVX_BAD_PRINTER_NAME},
      {"share with slash", u"Kit P", u"a/b", u"LPT1:", PVX_FLAG_SHARED, u"", u"plot", false, PVX_BAD_SHARE_NAME},
      {"language PT", u"Kit P", u"", u"LPT1:", 0, u"PT", u"plot", false, PVX_BAD_LANGUAGE},
      {"no package in the folder", u"Kit P", u"", u"LPT1:", 0, u"US", u"plot", false, PVX_INF_NOT_FOUND},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Add(c.printer, c.share, c.port, c.flags, c.language, c.queue, c.emptyFolder ? none : folder), c.expected);
  }
  // No row may leave a printer behind, however far it got.
  EXPECT_FALSE(IsPrinterNameInUse(Wide(u"Kit P")));
  EXPECT_EQ(AddPavlixPrinterExt(nullptr, folder.c_str()), PVX_INVALID_ARGUMENT);
}

TEST_F(AddConformance, ExNeedsTheTcpIpMonitorForANewPort) {
  std::basic_string<WCHAR> folder = EmptyFolder();
  WCHAR port[PVX_PORT_NAME_LEN] = {};
  DWORD r = AddPavlixPrinterEx(Wide(u"Kit P"), Wide(u""), port, 0, Wide(u""), Wide(u"plotsrv"), Wide(u"kitq"),
                               PVX_PORT_TCPIP, Wide(u"192.0.2.78"), Wide(u"kitq"), Wide(u""), folder.c_str());
  if (kittest::onWine()) {
    EXPECT_EQ(r, PVX_TCPIP_MONITOR_MISSING) << "Wine has no Standard TCP/IP Port monitor";
  } else {
    EXPECT_EQ(r, PVX_INF_NOT_FOUND) << "the port is made; the empty folder stops the driver step";
    EXPECT_EQ(S(port), u"kitq on 192.0.2.78");
    // The port outlives the failed driver step, so the test deletes it by the name it got back.
    EXPECT_EQ(RynDeletePort(port), PVX_OK);
  }
  EXPECT_FALSE(IsPrinterNameInUse(Wide(u"Kit P")));
}

}  // namespace
