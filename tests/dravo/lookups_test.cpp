// Spooler lookups against the simulated machine: names, shares, ports, enumeration failures,
// the spooler-running test and the computer name.
#include "dravo/printers/lookups.h"
#include "dravo_test_util.h"

using namespace dravotest;
using dravo::NameTest;

namespace {

class Lookups : public kittest::KitTest {
 protected:
  // The default attributes leave the printer unshared even when a share name is given; a test that
  // wants the share to count must pass PRINTER_ATTRIBUTE_SHARED.
  void AddPrinter(const char16_t* name, const char16_t* share = u"", DWORD attributes = PRINTER_ATTRIBUTE_LOCAL) {
    sim::spooler::Printer p;
    p.name = name;
    p.shareName = share;
    p.portName = u"LPT1:";
    p.driverName = u"Ryn Driver";
    p.attributes = attributes;
    sim::spooler::addPrinter(machine(), p);
  }
};

// The two NameTest values turn the same finding into opposite results: an absent printer is PVX_OK
// for InUse and PVX_BAD_PRINTER_NAME for Exists.
TEST_F(Lookups, EmptySpoolerHasNoPrinterOfAnyName) {
  EXPECT_EQ(dravo::TestPrinterName(Wide(u"Plotter"), NameTest::InUse), PVX_OK);
  EXPECT_EQ(dravo::TestPrinterName(Wide(u"Plotter"), NameTest::Exists), PVX_BAD_PRINTER_NAME);
}

TEST_F(Lookups, PrinterNamesCompareWithCase) {
  AddPrinter(u"Plotter");
  EXPECT_EQ(dravo::TestPrinterName(Wide(u"Plotter"), NameTest::InUse), PVX_PRINTER_NAME_IN_USE);
  // Another spelling in upper or lower case counts as a different name, so "PLOTTER" is free
  // although "Plotter" is installed.
  EXPECT_EQ(dravo::TestPrinterName(Wide(u"PLOTTER"), NameTest::InUse), PVX_OK);
  EXPECT_EQ(dravo::TestPrinterName(Wide(u"Plotter"), NameTest::Exists), PVX_OK);
  EXPECT_EQ(dravo::TestPrinterName(Wide(u"plotter"), NameTest::Exists), PVX_BAD_PRINTER_NAME);
  EXPECT_TRUE(IsPrinterNameInUse(Wide(u"Plotter")));
  EXPECT_FALSE(IsPrinterNameInUse(Wide(u"plotter")));
}

TEST_F(Lookups, MalformedPrinterNamesAreRefusedBeforeAnyEnumeration) {
  // With each enumeration failing, a name that got as far as the spooler would give
  // PVX_SYSTEM_ERROR; PVX_BAD_PRINTER_NAME shows that the name was refused earlier.
  machine().failAlways("EnumPrintersW", ERROR_ACCESS_DENIED);
  for (const char16_t* name : {u"a\\b", u"Plot!", u"one,two"}) {
    EXPECT_EQ(dravo::TestPrinterName(Wide(name), NameTest::InUse), PVX_BAD_PRINTER_NAME);
    EXPECT_EQ(dravo::TestPrinterName(Wide(name), NameTest::Exists), PVX_BAD_PRINTER_NAME);
  }
  EXPECT_EQ(dravo::TestPrinterName(Wide(u16string(220, u'n')), NameTest::InUse), PVX_BAD_PRINTER_NAME);
  // The fault has to go first: 219 characters pass the length test, where 220 did not, so this
  // name really is looked up.
  machine().clearFaults();
  EXPECT_EQ(dravo::TestPrinterName(Wide(u16string(219, u'n')), NameTest::InUse), PVX_OK);
}

TEST_F(Lookups, SharedNamesAndPrinterNamesAreTaken) {
  AddPrinter(u"Unshared", u"OldShare");
  AddPrinter(u"Shared", u"PlotShare", PRINTER_ATTRIBUTE_LOCAL | PRINTER_ATTRIBUTE_SHARED);
  // A share name is compared with the names of all printers, shared or not, and with the share
  // names of those that carry the shared attribute. "Unshared" is therefore taken as a name, while
  // its share "OldShare" is free.
  EXPECT_EQ(dravo::TestShareName(Wide(u"Unshared")), PVX_SHARE_NAME_IN_USE);
  EXPECT_EQ(dravo::TestShareName(Wide(u"OldShare")), PVX_OK) << "a printer that is no longer shared frees its name";
  EXPECT_EQ(dravo::TestShareName(Wide(u"PlotShare")), PVX_SHARE_NAME_IN_USE);
  EXPECT_EQ(dravo::TestShareName(Wide(u"plotshare")), PVX_OK);
  // At 80 characters the name is refused as malformed, before the question of use matters.
  EXPECT_EQ(dravo::TestShareName(Wide(u16string(80, u's'))), PVX_BAD_SHARE_NAME);
  EXPECT_TRUE(IsShareNameInUse(Wide(u"PlotShare")));
}

TEST_F(Lookups, PortExistence) {
  sim::spooler::addTcpPort(machine(), u"IP_10.0.0.9", u"10.0.0.9", u"lp");
  EXPECT_EQ(dravo::TestPortExists(Wide(u"IP_10.0.0.9")), PVX_OK);
  EXPECT_EQ(dravo::TestPortExists(Wide(u"LPT1:")), PVX_OK);
  EXPECT_EQ(dravo::TestPortExists(Wide(u"lpt1:")), PVX_PORT_NOT_FOUND);
  // The internal test tells a missing name from an unknown port, a difference the export's TRUE or
  // FALSE cannot express.
  EXPECT_EQ(dravo::TestPortExists(Wide(u"")), PVX_PORT_NAME_MISSING);
  EXPECT_EQ(dravo::TestPortExists(nullptr), PVX_PORT_NAME_MISSING);
  EXPECT_FALSE(IsPrintPortAlreadyExisting(Wide(u"lpt1:")));
}

// A failed enumeration is a system error, never "not found", whichever call fails.
TEST_F(Lookups, EnumerationFailuresAreSystemErrors) {
  AddPrinter(u"Plotter", u"Share", PRINTER_ATTRIBUTE_SHARED);
  // The first call asks for the size and the second reads the list, so both halves of an
  // enumeration are made to fail.
  for (int nth : {1, 2}) {
    // Faults are cleared before each new one, so a single call fails at a time and the code can be
    // traced to it.
    machine().clearFaults();
    machine().failCall("EnumPrintersW", ERROR_NOT_ENOUGH_MEMORY, nth);
    EXPECT_EQ(dravo::TestPrinterName(Wide(u"Other"), NameTest::InUse), PVX_SYSTEM_ERROR) << nth;
    machine().clearFaults();
    machine().failCall("EnumPrintersW", ERROR_NOT_ENOUGH_MEMORY, nth);
    EXPECT_EQ(dravo::TestShareName(Wide(u"Other")), PVX_SYSTEM_ERROR) << nth;
    machine().clearFaults();
    machine().failCall("EnumPortsW", ERROR_NOT_ENOUGH_MEMORY, nth);
    EXPECT_EQ(dravo::TestPortExists(Wide(u"Other")), PVX_SYSTEM_ERROR) << nth;
    machine().clearFaults();
    // Here the spooler calls work and the memory for the list is refused.
    machine().failCall("HeapAlloc", ERROR_NOT_ENOUGH_MEMORY, 1);
    EXPECT_EQ(dravo::TestPortExists(Wide(u"Other")), PVX_SYSTEM_ERROR);
  }
  machine().clearFaults();
  machine().failAlways("EnumPortsW", ERROR_ACCESS_DENIED);
  // The exports lean different ways when they cannot find out: the port export answers TRUE, while
  // the printer export below answers FALSE for "Plotter", which is installed, because the spooler
  // is stopped.
  EXPECT_TRUE(IsPrintPortAlreadyExisting(Wide(u"Other"))) << "an unreadable port list answers 1";
  machine().services[u"Spooler"].state = SERVICE_STOPPED;
  EXPECT_FALSE(IsPrinterNameInUse(Wide(u"Plotter")));
}

// A list that grows between the size query and the read is read again, not taken as empty.
TEST_F(Lookups, AListThatGrowsBetweenTheTwoCallsIsReadAgain) {
  AddPrinter(u"Plotter");
  // Only the second call reports a short buffer, so a further attempt succeeds and finds
  // "Plotter". Taking the list as empty would give PVX_OK, which tells the caller that the name is
  // free.
  machine().failCall("EnumPrintersW", ERROR_INSUFFICIENT_BUFFER, 2);
  EXPECT_EQ(dravo::TestPrinterName(Wide(u"Plotter"), NameTest::InUse), PVX_PRINTER_NAME_IN_USE);
  machine().clearFaults();
  // If the buffer is too small each time, the retries must end with an error instead of looping
  // for good.
  machine().failAlways("EnumPrintersW", ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(dravo::TestPrinterName(Wide(u"Plotter"), NameTest::InUse), PVX_SYSTEM_ERROR);
}

TEST_F(Lookups, PrinterInformationIsReadIntoACallerBlock) {
  AddPrinter(u"Plotter");
  kit::HeapBlock info = dravo::ReadPrinterInfo(Wide(u"Plotter"));
  ASSERT_TRUE(info.valid());
  // The strings of a PRINTER_INFO_2W lie in the same buffer as the structure, so the block must
  // outlive any use of pDriverName.
  EXPECT_EQ(S(info.as<PRINTER_INFO_2W>()->pDriverName), u"Ryn Driver");
  EXPECT_FALSE(dravo::ReadPrinterInfo(Wide(u"Missing")).valid());
  // An invalid block is the only sign of failure, so a caller cannot tell a missing printer from a
  // refused read.
  machine().failCall("GetPrinterW", ERROR_ACCESS_DENIED, 2);
  EXPECT_FALSE(dravo::ReadPrinterInfo(Wide(u"Plotter")).valid());
}

TEST_F(Lookups, SpoolerRunningTest) {
  using dravo::ServiceAccess;
  EXPECT_EQ(dravo::TestSpoolerRunning(ServiceAccess::Full), PVX_OK);
  EXPECT_EQ(dravo::TestSpoolerRunning(ServiceAccess::Read), PVX_OK);
  machine().services[u"Spooler"].state = SERVICE_STOPPED;
  EXPECT_EQ(dravo::TestSpoolerRunning(ServiceAccess::Full), PVX_SPOOLER_NOT_RUNNING);
  machine().services[u"Spooler"].state = SERVICE_START_PENDING;
  // Start pending is not yet running, and the simulated service is kept from getting there, so the
  // test must come back with "not running" and not wait without end.
  machine().services[u"Spooler"].neverStarts = true;
  EXPECT_EQ(dravo::TestSpoolerRunning(ServiceAccess::Full), PVX_SPOOLER_NOT_RUNNING);
  machine().services[u"Spooler"].state = SERVICE_RUNNING;
  machine().services[u"Spooler"].queryFails = true;
  EXPECT_EQ(dravo::TestSpoolerRunning(ServiceAccess::Full), PVX_SERVICE_QUERY_FAILED);
  machine().services[u"Spooler"].queryFails = false;
  // The service runs and can be queried, but full access asks for more than SERVICE_QUERY_STATUS
  // grants.
  machine().services[u"Spooler"].grantedAccess = SERVICE_QUERY_STATUS;
  EXPECT_EQ(dravo::TestSpoolerRunning(ServiceAccess::Full), PVX_ACCESS_DENIED);
  machine().scmGrantedAccess = SC_MANAGER_CONNECT | SC_MANAGER_ENUMERATE_SERVICE;
  EXPECT_EQ(dravo::TestSpoolerRunning(ServiceAccess::Full), PVX_ACCESS_DENIED);
  machine().services.erase(u"Spooler");
  // The manager's rights are restored so that the missing service is the only cause left; it gives
  // the same code as a refused one.
  machine().scmGrantedAccess = SC_MANAGER_ALL_ACCESS;
  EXPECT_EQ(dravo::TestSpoolerRunning(ServiceAccess::Full), PVX_ACCESS_DENIED);
}

TEST_F(Lookups, ComputerNameIsTheDnsHostName) {
  machine().computerName = u"PLOTROOM-7";
  kit::HeapBlock name;
  ASSERT_EQ(dravo::LookUpComputerName(name), PVX_OK);
  EXPECT_EQ(S(name.as<WCHAR>()), u"PLOTROOM-7");
  machine().failCall("GetComputerNameExW", ERROR_ACCESS_DENIED, 1);
  kit::HeapBlock none;
  EXPECT_EQ(dravo::LookUpComputerName(none), PVX_SYSTEM_ERROR);
  // After a failure the caller's block stays invalid, so there is no half-filled name to use or
  // free.
  EXPECT_FALSE(none.valid());
}

}  // namespace
