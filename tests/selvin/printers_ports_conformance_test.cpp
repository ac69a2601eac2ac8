// Selvin's printer and port lists, R_AddLocalPort's transceive way and R_AddPrinter's refusals
// against the platform's own spooler: the simulated workstation natively, Wine's spooler under
// Wine. Every figure is compared with what the spooler itself reports; what a test adds it
// removes again.
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "include/selvin.h"
#include "kit_test.h"

using kittest::KitTest;

namespace {

// Compares the exports with what the spooler reports through the Win32 calls themselves, so the
// expected figures hold on whatever machine runs the tests. Enumerate fetches raw records through
// one of the small adapter functions, and a test builds the expected text or count from them
// before calling the export. The size tests then offer the exact limit and one byte less. The port
// test changes the spooler's state, so it deletes its port both before and after.
class SelvinSpoolerListsTest : public KitTest {};

std::vector<BYTE> Enumerate(DWORD level, DWORD* count,
                            BOOL (*call)(DWORD level, LPBYTE buffer, DWORD size, LPDWORD needed, LPDWORD got)) {
  // The first call passes no buffer and only learns the size; the second fills the records.
  DWORD needed = 0, returned = 0;
  call(level, nullptr, 0, &needed, &returned);
  // The spare byte gives data() a real address even when the spooler needs 0 bytes. The later
  // resize removes it, so size() is the spooler's own figure, on which the tests base their
  // limits.
  std::vector<BYTE> records(needed + 1);
  // A failed read counts as no records, so callers never walk over unfilled ones.
  if (!call(level, records.data(), needed, &needed, &returned)) returned = 0;
  records.resize(needed);
  *count = returned;
  // The name pointers in the records point into this same buffer, so the vector must stay alive
  // and unchanged for as long as a caller reads them.
  return records;
}

BOOL Ports(DWORD level, LPBYTE buffer, DWORD size, LPDWORD needed, LPDWORD got) {
  return EnumPortsA(nullptr, level, buffer, size, needed, got);
}
BOOL Monitors(DWORD level, LPBYTE buffer, DWORD size, LPDWORD needed, LPDWORD got) {
  return EnumMonitorsA(nullptr, level, buffer, size, needed, got);
}
BOOL LocalPrinters(DWORD level, LPBYTE buffer, DWORD size, LPDWORD needed, LPDWORD got) {
  return EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, level, buffer, size, needed, got);
}
BOOL AllPrinters(DWORD level, LPBYTE buffer, DWORD size, LPDWORD needed, LPDWORD got) {
  return EnumPrintersA(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, nullptr, level, buffer, size, needed, got);
}

bool SameNoCase(const char* a, const char* b) {
  // The loop stops at a difference or at the end of the shorter string. The final comparison then
  // holds only if both ended, so LPT1 and LPT1: differ. The casts are needed because tolower is
  // undefined for negative char values.
  for (; *a && *b; ++a, ++b)
    if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
  return *a == *b;
}

bool PortExists(const char* name) {
  DWORD count = 0;
  std::vector<BYTE> records = Enumerate(1, &count, Ports);
  const auto* ports = reinterpret_cast<const PORT_INFO_1A*>(records.data());
  for (DWORD i = 0; i < count; ++i)
    if (SameNoCase(ports[i].pName, name)) return true;
  return false;
}

// Removes a local port through the monitor's configuration interface.
void DeleteLocalPort(const char* name) {
  // The monitor's configuration commands need administer access, which a handle opened with
  // default rights would not carry.
  PRINTER_DEFAULTSA defaults{nullptr, nullptr, SERVER_ACCESS_ADMINISTER};
  HANDLE xcv = nullptr;
  if (!OpenPrinterA(const_cast<LPSTR>(",XcvMonitor Local Port"), &xcv, &defaults)) return;
  // The command takes a wide string with its terminator, its length given in bytes: LPT1: becomes
  // 6 units, so 12 bytes.
  std::vector<WCHAR> wide(std::strlen(name) + 1);
  MultiByteToWideChar(CP_ACP, 0, name, -1, wide.data(), static_cast<int>(wide.size()));
  DWORD needed = 0, status = 0;
  XcvDataW(xcv, W("DeletePort"), reinterpret_cast<PBYTE>(wide.data()), static_cast<DWORD>(wide.size() * 2), nullptr,
           0, &needed, &status);
  ClosePrinter(xcv);
}

TEST_F(SelvinSpoolerListsTest, PortListAtItsSizeEdges) {
  DWORD count = 0;
  DWORD bytes = static_cast<DWORD>(Enumerate(1, &count, Ports).size());
  ASSERT_GT(count, 0u);
  // The expected names come from level 2, while the size limit keeps the level 1 byte figure taken
  // above.
  std::vector<BYTE> level2 = Enumerate(2, &count, Ports);
  std::string want;
  const auto* ports = reinterpret_cast<const PORT_INFO_2A*>(level2.data());
  for (DWORD i = 0; i < count; ++i) want += std::string(ports[i].pPortName) + "\n";

  std::vector<char> buffer(bytes + count + 64, '#');
  DWORD needed = 0, total = 0;
  // The limit is the size of the level 1 records plus one byte per port for its line feed, not the
  // length of the finished text.
  ASSERT_EQ(R_PortsEnumeration(buffer.data(), bytes + count, &needed, &total), 1u);
  EXPECT_EQ(std::string(buffer.data()), want);
  EXPECT_EQ(total, count);
  buffer.assign(buffer.size(), '#');
  // One byte less is refused even if the text itself would fit; the size needed is reported and
  // the buffer left untouched.
  EXPECT_EQ(R_PortsEnumeration(buffer.data(), bytes + count - 1, &needed, &total), 0u);
  EXPECT_EQ(needed, bytes + count);
  EXPECT_EQ(buffer[0], '#');
}

TEST_F(SelvinSpoolerListsTest, MonitorListAtItsSizeEdges) {
  DWORD count = 0;
  std::vector<BYTE> records = Enumerate(1, &count, Monitors);
  DWORD bytes = static_cast<DWORD>(records.size());
  std::string want;
  const auto* monitors = reinterpret_cast<const MONITOR_INFO_1A*>(records.data());
  for (DWORD i = 0; i < count; ++i) want += std::string(monitors[i].pName) + "\n";
  std::vector<char> buffer(bytes + count + 64, '#');
  // The monitor list asks for one byte more than the port list does, so the sum that suffices
  // there is refused here.
  EXPECT_EQ(R_MonitorsEnum(buffer.data(), bytes + count), 0u);
  EXPECT_EQ(buffer[0], '#');
  ASSERT_EQ(R_MonitorsEnum(buffer.data(), bytes + count + 1), 1u);
  EXPECT_EQ(std::string(buffer.data()), want);
}

TEST_F(SelvinSpoolerListsTest, AddLocalPortByTheMonitorsCommandForANewAndAnExistingPort) {
  const char kPort[] = "C:\\selvin-conformance.prn";
  // Clears away a port left by an interrupted run, which would otherwise stop the test at the next
  // check.
  DeleteLocalPort(kPort);
  ASSERT_FALSE(PortExists(kPort));
  EXPECT_EQ(R_AddLocalPort(kPort, 4), 1u);
  EXPECT_TRUE(PortExists(kPort));
  EXPECT_EQ(R_AddLocalPort(kPort, 4), 1u) << "a port that exists";
  DeleteLocalPort(kPort);
  EXPECT_FALSE(PortExists(kPort));
}

TEST_F(SelvinSpoolerListsTest, PrinterListsAndCountsMatchTheSpooler) {
  DWORD count = 0;
  std::vector<BYTE> level1 = Enumerate(1, &count, LocalPrinters);
  DWORD all = 0;
  Enumerate(1, &all, AllPrinters);
  // This count takes in printer connections as well as local printers, hence the separate
  // enumeration.
  EXPECT_EQ(R_IsPrinter(), static_cast<int>(all));

  std::vector<char> buffer(level1.size() + 64, '#');
  // Here the level 1 record size alone is the limit, with nothing added per printer; one byte less
  // gives -1 below.
  int listed = R_LocalPrintersEnum(buffer.data(), static_cast<DWORD>(level1.size()), "");
  EXPECT_EQ(listed, static_cast<int>(count));
  if (count) {
    std::string want;
    const auto* printers = reinterpret_cast<const PRINTER_INFO_1A*>(level1.data());
    for (DWORD i = 0; i < count; ++i) want += std::string(printers[i].pName) + "\n";
    EXPECT_EQ(std::string(buffer.data()), want);
    EXPECT_EQ(R_LocalPrintersEnum(buffer.data(), static_cast<DWORD>(level1.size()) - 1, ""), -1);
  }
  // One driver's printers, counted without a buffer.
  DWORD n2 = 0;
  std::vector<BYTE> level2 = Enumerate(2, &n2, LocalPrinters);
  if (n2) {
    const auto* printers = reinterpret_cast<const PRINTER_INFO_2A*>(level2.data());
    std::string driver = printers[0].pDriverName;
    int matching = 0;
    // The comparison adds 1 for each printer whose driver name matches exactly.
    for (DWORD i = 0; i < n2; ++i) matching += driver == printers[i].pDriverName;
    EXPECT_EQ(R_LocalPrintersEnum(nullptr, 0, driver.c_str()), matching);
  }
  EXPECT_EQ(R_LocalPrintersEnum(nullptr, 0, "No Such Driver Anywhere"), 0);
  EXPECT_EQ(R_AreConnectedPrinters("No Such Driver Anywhere"), 0);
}

TEST_F(SelvinSpoolerListsTest, DriversOfTheSpoolersOwnEnvironment) {
  // The environment follows the bitness of the test program, so the drivers asked for are those of
  // its own kind.
  const char* environment = sizeof(void*) == 8 ? "Windows x64" : "Windows NT x86";
  DWORD needed = 0, returned = 0;
  EnumPrinterDriversA(nullptr, const_cast<LPSTR>(environment), 2, nullptr, 0, &needed, &returned);
  std::vector<BYTE> records(needed + 1);
  if (needed) {
    ASSERT_TRUE(EnumPrinterDriversA(nullptr, const_cast<LPSTR>(environment), 2, records.data(), needed, &needed,
                                    &returned));
  }
  std::string want;
  DWORD version3 = 0;
  const auto* drivers = reinterpret_cast<const DRIVER_INFO_2A*>(records.data());
  for (DWORD i = 0; i < returned; ++i)
    if (drivers[i].cVersion == 3) {
      // Only version 3 drivers belong in the expected list, though the byte figure compared later
      // covers the drivers of every version.
      want += std::string(drivers[i].pName) + "\n";
      ++version3;
    }
  std::vector<char> buffer(want.size() + 1 + 64, '#');
  DWORD spoolerBytes = 0, listed = 0;
  // Unlike the port list, this one is limited by its own text: want.size() for names and line
  // feeds, plus 1 for the terminator. The byte figure it returns is still that of the spooler's
  // level 2 records.
  ASSERT_EQ(R_DriversEnum(environment, 3, buffer.data(), static_cast<DWORD>(want.size() + 1), &spoolerBytes, &listed),
            1u);
  EXPECT_EQ(listed, version3);
  EXPECT_EQ(spoolerBytes, needed);
  if (returned) {
    EXPECT_EQ(std::string(buffer.data()), want);
  }
  // Without the byte for the terminator the same list must be refused.
  if (version3) {
    EXPECT_EQ(R_DriversEnum(environment, 3, buffer.data(), static_cast<DWORD>(want.size()), &spoolerBytes, &listed),
              0u);
  }
}

TEST_F(SelvinSpoolerListsTest, AddPrinterRefusalsCreateNothing) {
  // The first and third cases carry a slash switch in the printer name; the second has a plain
  // name, so its host is what gets it refused.
  struct Case {
    const char* name;
    const char* host;
  } cases[] = {{"Selvin /p refused", "host"}, {"Selvin refused", "<RYNTAM_HOSTNAME>"}, {"Selvin /ul", ""}};
  for (const Case& c : cases) {
    EXPECT_EQ(R_AddPrinter(2, "NULL", c.name, "LPT1:", "No Such Driver", "WinPrint", "DE", 0, c.host, 0,
                           "C:\\RynTamGPM64.exe"),
              87u)
        << c.name;
    // Failing to open the name shows that no printer was created. If one does open, the handle is
    // closed so that the failure does not also leak it.
    HANDLE h = nullptr;
    EXPECT_FALSE(OpenPrinterA(const_cast<LPSTR>(c.name), &h, nullptr)) << c.name;
    if (h) ClosePrinter(h);
  }
  // The spooler's refusal comes back as it is, and no helper runs. Windows refuses a driver it
  // does not know with ERROR_UNKNOWN_PRINTER_DRIVER; Wine's spooler answers
  // ERROR_INVALID_PARAMETER.
  DWORD refusal = ::kittest::onWine() ? (DWORD)ERROR_INVALID_PARAMETER : (DWORD)ERROR_UNKNOWN_PRINTER_DRIVER;
  EXPECT_EQ(R_AddPrinter(2, "NULL", "Selvin no driver", "LPT1:", "No Such Driver", "WinPrint", "", 0, "", 0,
                         "C:\\RynTamGPM64.exe"),
            refusal);
  HANDLE h = nullptr;
  EXPECT_FALSE(OpenPrinterA(const_cast<LPSTR>("Selvin no driver"), &h, nullptr));
  if (h) ClosePrinter(h);
#if !KIT_ON_WINDOWS
  // The table of started processes belongs to the simulated machine, so this check is left out
  // when building for Windows.
  EXPECT_TRUE(machine().processTable.launches.empty());
#endif
}

}  // namespace
