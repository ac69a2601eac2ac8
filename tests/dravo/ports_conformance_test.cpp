// The port exports against the platform's own spooler and port monitors (the simulated
// workstation natively, Wine's spooler under Wine). State is set up through Win32 calls alone
// and removed again.
#include <vector>

#include "dravo_test_util.h"

using namespace dravotest;

namespace {

const char16_t kLocalPortName[] = u"C:\\kit-port-test.prn";

class PortConformance : public kittest::KitTest {
 protected:
  // Adds a port through the "Local Port" monitor's configuration interface.
  static bool AddLocalPort(const u16string& name) {
    // Adding a port through a monitor requires administrative access to the print server, so the
    // handle is opened with that right.
    PRINTER_DEFAULTSW defaults = {nullptr, nullptr, SERVER_ACCESS_ADMINISTER};
    HANDLE xcv = nullptr;
    // A name of the form ",XcvMonitor" plus a monitor's name opens the monitor itself instead of a
    // printer.
    Wide monitor(u",XcvMonitor Local Port");
    if (!OpenPrinterW(const_cast<LPWSTR>(monitor.get()), &xcv, &defaults)) return false;
    Wide wideName(name);
    // Status starts at 1, so a call that never writes it counts as a failure.
    DWORD needed = 0, status = 1;
    // The data size is in bytes and includes the closing null character.
    BOOL ok = XcvDataW(xcv, Wide(u"AddPort"), reinterpret_cast<PBYTE>(const_cast<WCHAR*>(wideName.get())),
                       static_cast<DWORD>((name.size() + 1) * sizeof(WCHAR)), nullptr, 0, &needed, &status);
    ClosePrinter(xcv);
    // XcvDataW returning TRUE says only that the request was delivered; the monitor's own result
    // is in status, so both are needed.
    return ok && status == 0;
  }

  // Receives the name that RynCreatePort builds. It starts as all zeros, which means an empty name
  // and a terminator after any shorter text copied in.
  struct NameBuffer {
    WCHAR text[PVX_PORT_NAME_LEN] = {};
  };
};

TEST_F(PortConformance, ArgumentCodes) {
  NameBuffer name;
  // One character over each limit, 48 for the server and 32 for the queue; here, unlike in the
  // parser, too long is an error and nothing is cut.
  const u16string s49(49, u's'), q33(33, u'q');
  EXPECT_EQ(RynCreatePort(PVX_PORT_TCPIP, nullptr, Wide(u"srv"), Wide(u"q")), PVX_INVALID_ARGUMENT);
  EXPECT_EQ(RynCreatePort(PVX_PORT_TCPIP, name.text, Wide(u""), Wide(u"q")), PVX_INVALID_ARGUMENT);
  EXPECT_EQ(RynCreatePort(PVX_PORT_TCPIP, name.text, Wide(u"srv"), nullptr), PVX_INVALID_ARGUMENT);
  EXPECT_EQ(RynCreatePort(PVX_PORT_TCPIP, name.text, Wide(s49), Wide(u"q")), PVX_INVALID_ARGUMENT);
  EXPECT_EQ(RynCreatePort(PVX_PORT_TCPIP, name.text, Wide(u"srv"), Wide(q33)), PVX_INVALID_ARGUMENT);
  EXPECT_EQ(RynCreatePortExt(nullptr), PVX_INVALID_ARGUMENT);
}

TEST_F(PortConformance, BuiltNames) {
  const u16string s30(30, u's'), q30(30, u'q');
  NameBuffer name;
  // The name is built as "queue on server": 30 + 4 + 30 = 64 characters, which no longer fits.
  EXPECT_EQ(RynCreatePort(PVX_PORT_TCPIP, name.text, Wide(s30), Wide(q30)), PVX_PORT_NAME_TOO_LONG);
  EXPECT_EQ(RynCreatePort(PVX_PORT_LPR, name.text, Wide(u"kit-srv"), Wide(u"plot")), PVX_PORT_TYPE_UNSUPPORTED);
  // The name is built before the type is refused, so the buffer is filled despite the error.
  EXPECT_EQ(S(name.text), u"kit-srv:plot");
  // The buffer still holds the LPR name from the call above, and it is replaced by one in the SMB
  // form.
  EXPECT_EQ(RynCreatePort(PVX_PORT_SMB, name.text, Wide(u"kit-srv"), Wide(u"plot")), PVX_PORT_TYPE_UNSUPPORTED);
  EXPECT_EQ(S(name.text), u"\\\\kit-srv\\plot");
}

TEST_F(PortConformance, NewTcpIpPortNeedsTheStandardTcpIpMonitor) {
  NameBuffer name;
  DWORD r = RynCreatePort(PVX_PORT_TCPIP, name.text, Wide(u"192.0.2.77"), Wide(u"kitq"));
  // Checked before the platforms part ways, as the name is written even if the monitor is missing.
  EXPECT_EQ(S(name.text), u"kitq on 192.0.2.77");
  if (kittest::onWine()) {
    EXPECT_EQ(r, PVX_TCPIP_MONITOR_MISSING) << "Wine has no Standard TCP/IP Port monitor";
  } else {
    EXPECT_EQ(r, PVX_OK);
    // Removes the new port again, so that the check after the branch holds on both platforms and
    // nothing is left behind.
    EXPECT_EQ(RynDeletePort(name.text), PVX_OK);
  }
  EXPECT_FALSE(IsPrintPortAlreadyExisting(name.text));
}

TEST_F(PortConformance, LocalPortIsNoTcpIpPortAndIsDeletedThroughItsMonitor) {
  // A failure stops the test here, because the lines below mean something only if the port exists.
  ASSERT_TRUE(AddLocalPort(kLocalPortName));
  NameBuffer name;
  for (size_t i = 0; kLocalPortName[i]; ++i) name.text[i] = kLocalPortName[i];
  // The buffer names a port that exists but belongs to the local monitor, so the request for a
  // TCP/IP port is refused and the existing port stays.
  EXPECT_EQ(RynCreatePort(PVX_PORT_TCPIP, name.text, Wide(u"192.0.2.77"), Wide(u"kitq")), PVX_PORT_EXISTS_DIFFERENT);
  EXPECT_EQ(RynDeletePort(Wide(kLocalPortName)), PVX_OK);
  EXPECT_FALSE(IsPrintPortAlreadyExisting(Wide(kLocalPortName)));
  // Deleting a second time reports the port as not found, which also confirms that the first
  // delete removed it.
  EXPECT_EQ(RynDeletePort(Wide(kLocalPortName)), PVX_PORT_NOT_FOUND);
}

TEST_F(PortConformance, BuiltInPortsStay) {
  EXPECT_EQ(RynDeletePort(Wide(u"LPT1:")), PVX_PORT_BUILT_IN);
  // The refusal must also leave the port in place, so the result code alone is not enough.
  EXPECT_TRUE(IsPrintPortAlreadyExisting(Wide(u"LPT1:")));
}

}  // namespace
