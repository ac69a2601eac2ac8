// The simulated machine itself: registry, spooler enumerations, faults, handles, persistence.
#include <algorithm>
#include <map>
#include <optional>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kit_test.h"
#include "platform/sim/version/version_info.h"

using kittest::KitTest;

namespace {

// Drives a simulated Windows machine from two sides: tests change it through Win32 calls or
// directly through machine() and the sim::spooler helpers, then read it back through the other
// side. The fixture adds nothing to KitTest; it gives these tests their suite name. Many Win32
// calls here run twice, first without a buffer to learn the size and then with one of that size.
// Persistence tests save to a folder named after the process id, load it as a second machine and
// compare. Win32 calls act on the current machine, so a check that makes them on a loaded one must
// switch to it and back.
class MachineTest : public KitTest {};

// Writes through the wide calls and reads through the A calls in other letter case, so both the
// name matching and the conversion of text and sizes are covered.
TEST_F(MachineTest, RegistryNamesIgnoreCaseAndQueriesReportSizes) {
  HKEY key = nullptr;
  DWORD disposition = 0;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Kit\\Test", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, (DWORD)REG_CREATED_NEW_KEY);
  // sizeof counts the terminator, so 12 bytes are stored: six UTF-16 units of two bytes.
  const WCHAR value[] = u"hello";
  ASSERT_EQ(RegSetValueExW(key, u"Greeting", 0, REG_SZ, reinterpret_cast<const BYTE*>(value), sizeof(value)),
            ERROR_SUCCESS);
  RegCloseKey(key);

  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "software\\KIT\\test", 0, KEY_READ, &key), ERROR_SUCCESS);
  DWORD type = 0, size = 0;
  // With no data buffer the call succeeds and gives the size. The size is that of the converted
  // text: 5 letters and a terminator make 6 bytes, not the 12 that were stored.
  EXPECT_EQ(RegQueryValueExA(key, "GREETING", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 6u);
  char small[3];
  // The size goes in as the buffer's room and comes out as the bytes needed, so it is set again
  // before each read. 3 bytes of room against 6 needed must give ERROR_MORE_DATA.
  size = sizeof(small);
  EXPECT_EQ(RegQueryValueExA(key, "Greeting", nullptr, &type, reinterpret_cast<BYTE*>(small), &size), ERROR_MORE_DATA);
  char text[16];
  size = sizeof(text);
  EXPECT_EQ(RegQueryValueExA(key, "Greeting", nullptr, &type, reinterpret_cast<BYTE*>(text), &size), ERROR_SUCCESS);
  EXPECT_STREQ(text, "hello");
  EXPECT_EQ(type, (DWORD)REG_SZ);
  char name[32];
  DWORD chars = sizeof(name);
  // The name comes back as it was first stored, whatever spelling the queries used.
  EXPECT_EQ(RegEnumValueA(key, 0, name, &chars, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_STREQ(name, "Greeting");
  // A successful enumeration leaves the length of the name in chars, so the full room is put back;
  // otherwise index 1 could fail for a short buffer and not for the end of the list.
  chars = sizeof(name);
  EXPECT_EQ(RegEnumValueA(key, 1, name, &chars, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
  RegCloseKey(key);
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Missing", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
}

// Walks the sizing protocol for a list (EnumPrintersW) and for one printer (GetPrinterW), with
// exact sizes for the list.
TEST_F(MachineTest, PrinterEnumerationUsesTwoCallSizes) {
  sim::spooler::Printer p;
  p.name = u"Plotter A";
  p.portName = u"LPT1:";
  p.driverName = u"Ryn Driver";
  sim::spooler::addPrinter(machine(), p);

  // count starts at 7 so that the 0 checked below must have been written by the failing call.
  DWORD needed = 0, count = 7;
  EXPECT_FALSE(EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 4, nullptr, 0, &needed, &count));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(count, 0u);
  // One structure and the one string it needs: "Plotter A" is 9 letters and a terminator, 20
  // bytes. The exact match shows that nothing is added for other fields.
  ASSERT_EQ(needed, sizeof(PRINTER_INFO_4W) + sizeof(u"Plotter A"));
  std::vector<BYTE> buffer(needed);
  ASSERT_TRUE(EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 4, buffer.data(), needed, &needed, &count));
  ASSERT_EQ(count, 1u);
  // The strings lie in the same buffer behind the structures, so info's pointers hold just as long
  // as buffer does.
  auto* info = reinterpret_cast<PRINTER_INFO_4W*>(buffer.data());
  EXPECT_EQ(std::u16string(info->pPrinterName), u"Plotter A");

  HANDLE h = nullptr;
  // The printer opens under a lower-case spelling. The cast is there because OpenPrinterW takes a
  // non-const name.
  ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"plotter a"), &h, nullptr));
  EXPECT_FALSE(GetPrinterW(h, 2, nullptr, 0, &needed));
  std::vector<BYTE> b2(needed);
  ASSERT_TRUE(GetPrinterW(h, 2, b2.data(), needed, &needed));
  EXPECT_EQ(std::u16string(reinterpret_cast<PRINTER_INFO_2W*>(b2.data())->pDriverName), u"Ryn Driver");
  EXPECT_TRUE(ClosePrinter(h));
}

// A printer's data values by index, with the sizing call; and its DevMode at level 2: kept as
// many bytes as its sizes say, given back to a wide caller, and kept by a level-2 set without one.
TEST_F(MachineTest, PrinterDataByIndexAndTheDevModeAtLevelTwo) {
  sim::spooler::Printer p;
  p.name = u"Plotter D";
  p.portName = u"LPT1:";
  p.driverName = u"Ryn Driver";
  sim::spooler::addPrinter(machine(), p);
  HANDLE h = nullptr;
  // The handle is opened with full access because it goes on to set printer data and level 2
  // information.
  PRINTER_DEFAULTSW admin = {nullptr, nullptr, PRINTER_ALL_ACCESS};
  ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"Plotter D"), &h, &admin));
  DWORD nameNeeded = 0xdeadbeef, dataNeeded = 0xdeadbeef, type = 0;
  // A printer just added has no data values, so even the sizing form at index 0 reports the end of
  // the list.
  EXPECT_EQ(EnumPrinterDataW(h, 0, nullptr, 0, &nameNeeded, nullptr, nullptr, 0, &dataNeeded), (DWORD)ERROR_NO_MORE_ITEMS);
  DWORD paper = 9;
  std::u16string width = u"914 mm";
  ASSERT_EQ(SetPrinterDataW(h, const_cast<LPWSTR>(u"PaperSize"), REG_DWORD, reinterpret_cast<LPBYTE>(&paper), 4), 0u);
  // 14 bytes are the 6 characters of "914 mm" and the terminator, two bytes each; u16string keeps
  // that terminator behind data().
  ASSERT_EQ(SetPrinterDataW(h, const_cast<LPWSTR>(u"RollWidth"), REG_SZ, reinterpret_cast<LPBYTE>(width.data()), 14), 0u);
  // With both buffers absent the sizes cover the whole set and not just index 0: the data size is
  // 14, from RollWidth, though PaperSize at index 0 holds 4 bytes.
  ASSERT_EQ(EnumPrinterDataW(h, 0, nullptr, 0, &nameNeeded, nullptr, nullptr, 0, &dataNeeded), (DWORD)ERROR_SUCCESS);
  EXPECT_EQ(nameNeeded, sizeof(u"PaperSize"));  // the longest name, its terminator included
  EXPECT_EQ(dataNeeded, 14u);
  WCHAR name[16];
  BYTE data[16];
  // Room for the name is given in bytes, 16 characters of 2. The data buffer is one byte short,
  // which must fail and still report the 14 bytes needed.
  EXPECT_EQ(EnumPrinterDataW(h, 1, name, 16 * 2, &nameNeeded, &type, data, 13, &dataNeeded), (DWORD)ERROR_MORE_DATA);
  EXPECT_EQ(dataNeeded, 14u);
  ASSERT_EQ(EnumPrinterDataW(h, 1, name, 16 * 2, &nameNeeded, &type, data, 14, &dataNeeded), (DWORD)ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(name), u"RollWidth");
  EXPECT_EQ(type, (DWORD)REG_SZ);
  // Two values were set, so index 2 is the first one past the end.
  EXPECT_EQ(EnumPrinterDataW(h, 2, name, 16 * 2, &nameNeeded, &type, data, 16, &dataNeeded), (DWORD)ERROR_NO_MORE_ITEMS);

  // Reads level 2 into the caller's buffer and returns a copy of the structure. The copy's
  // pointers still lead into that buffer, so it must outlive the result and must not be reassigned
  // while the result is in use.
  auto level2 = [&h](std::vector<BYTE>& buffer) {
    DWORD needed = 0;
    GetPrinterW(h, 2, nullptr, 0, &needed);
    buffer.assign(needed, 0);
    EXPECT_TRUE(GetPrinterW(h, 2, buffer.data(), needed, &needed));
    return *reinterpret_cast<PRINTER_INFO_2W*>(buffer.data());
  };
  std::vector<BYTE> buffer;
  PRINTER_INFO_2W info = level2(buffer);
  EXPECT_EQ(info.pDevMode, nullptr);
  // 244 bytes in all, with a fill that is not zero, so the comparison below sees whether the bytes
  // themselves were kept.
  std::vector<BYTE> devMode(228 + 16, 0x5a);  // 16 bytes beyond what its sizes say
  // Offsets 68 and 70 of a DEVMODEW hold dmSize and dmDriverExtra as little-endian words: 220 and
  // 8, so 228 bytes belong to the DevMode and the last 16 do not.
  devMode[68] = 220, devMode[69] = 0, devMode[70] = 8, devMode[71] = 0;
  // Level 2 is set as a whole, so the structure just read goes back with one field changed; its
  // name, port and driver still point into buffer.
  info.pDevMode = reinterpret_cast<LPDEVMODEW>(devMode.data());
  ASSERT_TRUE(SetPrinterW(h, 2, reinterpret_cast<LPBYTE>(&info), 0));
  // A second buffer takes the new reading, so the DevMode compared below cannot be the bytes of an
  // earlier call.
  std::vector<BYTE> again;
  info = level2(again);
  ASSERT_NE(info.pDevMode, nullptr);
  EXPECT_EQ(std::vector<BYTE>(reinterpret_cast<BYTE*>(info.pDevMode), reinterpret_cast<BYTE*>(info.pDevMode) + 228),
            std::vector<BYTE>(devMode.begin(), devMode.begin() + 228));
  EXPECT_EQ(sim::spooler::findPrinter(machine(), u"Plotter D")->devMode.size(), 228u);
  // The other fields stay as read. A null pDevMode means "leave it", not "delete it", so a caller
  // that fills in no DevMode does not lose the stored one.
  info.pDevMode = nullptr;
  ASSERT_TRUE(SetPrinterW(h, 2, reinterpret_cast<LPBYTE>(&info), 0));
  EXPECT_EQ(sim::spooler::findPrinter(machine(), u"Plotter D")->devMode.size(), 228u) << "kept without one";
  EXPECT_TRUE(ClosePrinter(h));
}

// The spooler's lists of printers and of ports in use follow its own changes of printers and any
// other change of the printers' registrations (a test's, or the kit's through the registry calls).
TEST_F(MachineTest, PortsInUseFollowEveryChangeOfThePrinters) {
  namespace spool = sim::spooler;
  // The ports of every printer the spooler lists, "name=ports;" each.
  auto listed = [this] {
    // Joins the list into one string, so an extra printer, a missing one or an old port all show
    // as a difference.
    std::u16string all;
    for (const spool::Printer& p : spool::printerList(machine())) all += p.name + u"=" + p.portName + u";";
    return all;
  };
  spool::Printer p;
  p.name = u"Pool";
  // A comma separates the ports of a pool; each part counts as a port in use, while the listing
  // gives the text whole.
  p.portName = u"IP_A,IP_B";
  spool::addPrinter(machine(), p);
  EXPECT_TRUE(spool::portInUse(machine(), u"ip_b")) << "a pooled port counts, names without regard to case";
  EXPECT_FALSE(spool::portInUse(machine(), u"IP_C"));
  EXPECT_EQ(listed(), u"Pool=IP_A,IP_B;");

  p.portName = u"IP_C";
  // Adding under a name that exists replaces the registration: one printer is listed afterwards,
  // and both pooled ports are free.
  spool::addPrinter(machine(), p);  // written again with another port
  EXPECT_FALSE(spool::portInUse(machine(), u"IP_A"));
  EXPECT_TRUE(spool::portInUse(machine(), u"IP_C"));
  EXPECT_EQ(listed(), u"Pool=IP_C;");
  ASSERT_TRUE(spool::renamePrinter(machine(), u"Pool", u"Renamed"));
  EXPECT_TRUE(spool::portInUse(machine(), u"IP_C"));
  EXPECT_EQ(listed(), u"Renamed=IP_C;");

  // From here the spooler helpers are bypassed. An answer remembered from the last query would
  // still say IP_C, so the lookups must notice writes made straight to the registry.
  machine().registry.setString(spool::printerKey(u"Renamed"), u"Port", u"IP_D");
  EXPECT_FALSE(spool::portInUse(machine(), u"IP_C")) << "a direct change of the registrations";
  EXPECT_TRUE(spool::portInUse(machine(), u"IP_D"));
  EXPECT_EQ(listed(), u"Renamed=IP_D;");
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\Renamed", 0,
                          KEY_ALL_ACCESS, &key),
            ERROR_SUCCESS);
  const char16_t port[] = u"IP_E";
  // The size counts the terminator: "IP_E" takes 10 bytes.
  ASSERT_EQ(RegSetValueExW(key, u"Port", 0, REG_SZ, reinterpret_cast<const BYTE*>(port), sizeof(port)), ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_TRUE(spool::portInUse(machine(), u"IP_E")) << "a change through the registry calls";
  EXPECT_FALSE(spool::portInUse(machine(), u"IP_D"));
  EXPECT_EQ(listed(), u"Renamed=IP_E;");

  ASSERT_TRUE(spool::removePrinter(machine(), u"Renamed"));
  EXPECT_FALSE(spool::portInUse(machine(), u"IP_E"));
  EXPECT_EQ(listed(), u"");
  // A bare key with a Port value is enough to be listed, and the printer takes its name from the
  // key.
  machine().registry.ensure(spool::printerKey(u"Direct"));
  machine().registry.setString(spool::printerKey(u"Direct"), u"Port", u"IP_F");
  EXPECT_TRUE(spool::portInUse(machine(), u"IP_F"));
  EXPECT_EQ(listed(), u"Direct=IP_F;");
  // Erasing the parent touches no printer's key by name, yet the printers below it must leave both
  // the list and the ports in use.
  machine().registry.erase(spool::printersKey());
  EXPECT_FALSE(spool::portInUse(machine(), u"IP_F")) << "the printers' key itself erased";
  EXPECT_EQ(listed(), u"");
}

// A junction leads every file call to its target; its own entry is a reparse point, opened as
// itself only with FILE_FLAG_OPEN_REPARSE_POINT. A handle names the path it opened, and a file
// opened with DELETE access goes when its handle closes after its disposition was set.
TEST_F(MachineTest, JunctionsFinalPathsAndDeletionThroughAHandle) {
  machine().writeFile(u"C:\\Windows\\win.ini", "keep");
  // Maps the junction's own path to its target folder. Only the entry is made; the target is the
  // real C:\Windows written to above.
  machine().junctions[u"C:\\Users\\Administrator\\Link"] = u"C:\\Windows";
  const WCHAR* through = u"C:\\Users\\Administrator\\Link\\win.ini";
  EXPECT_EQ(GetFileAttributesW(u"C:\\Users\\Administrator\\Link"),
            DWORD(FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT));
  EXPECT_EQ(GetFileAttributesW(through), DWORD(FILE_ATTRIBUTE_NORMAL));

  // FILE_FLAG_OPEN_REPARSE_POINT concerns the last part of the path alone. Here that is an
  // ordinary file, so the junction in the middle is still followed.
  HANDLE file = CreateFileW(through, DELETE, 0, nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  WCHAR path[64];
  // Too little room returns the length needed with the terminator, 23 here; success on the next
  // line returns it without, 22. Dividing by 2 turns bytes into characters.
  EXPECT_EQ(GetFinalPathNameByHandleW(file, path, 10, 0), DWORD(sizeof(u"\\\\?\\C:\\Windows\\win.ini") / 2));
  ASSERT_EQ(GetFinalPathNameByHandleW(file, path, 64, 0), DWORD(sizeof(u"\\\\?\\C:\\Windows\\win.ini") / 2 - 1));
  EXPECT_EQ(std::u16string(path), u"\\\\?\\C:\\Windows\\win.ini") << "a junction before the last part is followed";
  FILE_DISPOSITION_INFO disposition = {TRUE};
  // This marks the file; the deletion itself waits for CloseHandle, which the reads on both sides
  // of the close check.
  EXPECT_TRUE(SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof(disposition)));
  EXPECT_TRUE(machine().readFile(u"C:\\Windows\\win.ini")) << "not before the handle closes";
  CloseHandle(file);
  EXPECT_FALSE(machine().readFile(u"C:\\Windows\\win.ini"));

  // The file is gone by now, so it is written again for a handle that lacks DELETE access.
  machine().writeFile(u"C:\\Windows\\win.ini", "keep");
  file = CreateFileW(through, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  // A different last error is put in first, so the ERROR_ACCESS_DENIED found below must come from
  // the failing call.
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof(disposition)));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED)) << "no DELETE access";
  CloseHandle(file);

  EXPECT_EQ(CreateFileW(u"C:\\Users\\Administrator\\Link", FILE_READ_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr),
            INVALID_HANDLE_VALUE) << "a folder needs FILE_FLAG_BACKUP_SEMANTICS";
  // BACKUP_SEMANTICS lets a folder be opened, OPEN_REPARSE_POINT picks the junction and not its
  // target, and DELETE_ON_CLOSE needs the DELETE access asked for. Without the reparse flag the
  // open would lead on to C:\Windows.
  file = CreateFileW(u"C:\\Users\\Administrator\\Link", DELETE, 0, nullptr, OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  ASSERT_GT(GetFinalPathNameByHandleW(file, path, 64, 0), 0u);
  EXPECT_EQ(std::u16string(path), u"\\\\?\\C:\\Users\\Administrator\\Link") << "the junction itself";
  CloseHandle(file);
  EXPECT_EQ(machine().junctions.count(u"C:\\Users\\Administrator\\Link"), 0u) << "the junction goes";
  EXPECT_TRUE(machine().readFile(u"C:\\Windows\\win.ini")) << "its target stays";
}

// A path names a file without regard to case; where the host holds the exact spelling it is the
// one reached, and "." and ".." parts are folded on the way.
TEST_F(MachineTest, FilePathsMatchWithoutRegardToCaseAndTheExactSpellingFirst) {
  machine().writeFile(u"C:\\Data\\Report.txt", "first");
  EXPECT_EQ(machine().readFile(u"c:\\DATA\\report.TXT"), std::optional<std::string>("first"));
  // Sub does not exist. It drops out with the ".." behind it before the file is looked up, so the
  // path still leads to Report.txt.
  EXPECT_EQ(machine().readFile(u"C:\\Data\\.\\Sub\\..\\Report.txt"), std::optional<std::string>("first"));
  // Written on the host, past the machine's own lookup, so that two spellings stand side by side.
  // This takes a host file system that tells case apart. The temporary stream closes at the end of
  // the statement, so the text is there for the reads below.
  std::ofstream(machine().hostPath(u"C:\\Data") / "REPORT.TXT", std::ios::binary) << "second";
  EXPECT_EQ(machine().readFile(u"C:\\Data\\REPORT.TXT"), std::optional<std::string>("second"));
  EXPECT_EQ(machine().readFile(u"C:\\Data\\Report.txt"), std::optional<std::string>("first"));
  // The error tells the two misses apart: a missing file in a folder that exists, and a missing
  // folder on the way.
  EXPECT_EQ(GetFileAttributesW(u"C:\\DATA\\Missing.txt"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(GetFileAttributesW(u"C:\\No Such Folder\\Report.txt"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
}

// An empty list is a success even with a null buffer, as zero bytes are needed; a stopped service
// is a failure, so callers can tell the two apart.
TEST_F(MachineTest, EmptySpoolerEnumeratesNothingAndStoppedSpoolerFails) {
  // Both start at 1 so that the zeros must have been written by the call.
  DWORD needed = 1, count = 1;
  EXPECT_TRUE(EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &count));
  EXPECT_EQ(needed, 0u);
  EXPECT_EQ(count, 0u);
  // Stops the service in the machine's own table; the next spooler call already sees it.
  machine().services[u"Spooler"].state = SERVICE_STOPPED;
  EXPECT_FALSE(EnumPortsW(nullptr, 1, nullptr, 0, &needed, &count));
  EXPECT_EQ(GetLastError(), 1722u);
}

// Ports come local ones first, in the order they were stored, then each other monitor's by name;
// a port is described by its monitor's "Port Descriptions" value for it, else by the monitor's name.
TEST_F(MachineTest, PortsListLocalOnesFirstAndTakeTheirMonitorsDescriptions) {
  namespace spool = sim::spooler;
  spool::addLocalPort(machine(), u"C:\\out.prn");
  spool::addTcpPort(machine(), u"IP_B", u"b.example", u"q");
  spool::addTcpPort(machine(), u"IP_A", u"a.example", u"q");
  spool::addLprPort(machine(), u"srv:q", u"srv", u"q");
  sim::Registry& r = machine().registry;
  // The value is named in lower case and still describes COM1:.
  r.setString(spool::monitorKey(spool::kLocalMonitor) + u"\\Port Descriptions", u"com1:", u"Serial port");
  r.setString(spool::monitorKey(spool::kTcpMonitor) + u"\\Port Descriptions", u"IP_B", u"");
  r.setDword(spool::monitorKey(spool::kTcpMonitor) + u"\\Port Descriptions", u"IP_A", 7);  // no text: not taken
  // This value belongs to no port of the monitor, so srv:q falls back to the monitor's name.
  r.setString(spool::monitorKey(spool::kLprMonitor) + u"\\Port Descriptions", u"other", u"Another port's");

  DWORD needed = 0, count = 0;
  EXPECT_FALSE(EnumPortsW(nullptr, 2, nullptr, 0, &needed, &count));
  std::vector<BYTE> buffer(needed);
  // Reads the list with the size the failed call gave; the strings that ports points to lie in
  // this buffer.
  ASSERT_TRUE(EnumPortsW(nullptr, 2, buffer.data(), needed, &needed, &count));
  std::u16string all;
  const auto* ports = reinterpret_cast<const PORT_INFO_2W*>(buffer.data());
  for (DWORD i = 0; i < count; ++i) {
    // Joins four facts for each port, so one comparison covers order, monitor, description and
    // type.
    all += std::u16string(ports[i].pPortName) + u"|" + ports[i].pMonitorName + u"|" + ports[i].pDescription + u"|";
    all += (ports[i].fPortType & PORT_TYPE_NET_ATTACHED) ? u"net;" : u"local;";
  }
  // The eight ports a new machine has come first, then the added C:\out.prn. "LPR Port" sorts
  // before "Standard TCP/IP Port", and IP_A stands before IP_B although IP_B was added first. IP_A
  // shows the monitor's name because its description is a number.
  EXPECT_EQ(all,
            u"LPT1:|Local Port|Local Port|local;LPT2:|Local Port|Local Port|local;LPT3:|Local Port|Local Port|local;"
            u"COM1:|Local Port|Serial port|local;COM2:|Local Port|Local Port|local;COM3:|Local Port|Local Port|local;"
            u"COM4:|Local Port|Local Port|local;FILE:|Local Port|Local Port|local;"
            u"C:\\out.prn|Local Port|Local Port|local;srv:q|LPR Port|LPR Port|net;"
            u"IP_A|Standard TCP/IP Port|Standard TCP/IP Port|net;IP_B|Standard TCP/IP Port||net;");
}

// Covers the two kinds of plan: failCall counts the calls of one function, failNthCall counts
// platform calls whatever their name.
TEST_F(MachineTest, FaultPlansFailTheChosenCall) {
  DWORD needed = 0, count = 0;
  // The 2 picks the second EnumPortsW from here. The first fails in the ordinary way for want of a
  // buffer, the second with the planned error although its buffer is large enough, and the third
  // succeeds because the plan is used up.
  machine().failCall("EnumPortsW", ERROR_NOT_ENOUGH_MEMORY, 2);
  EXPECT_FALSE(EnumPortsW(nullptr, 1, nullptr, 0, &needed, &count));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);
  std::vector<BYTE> buffer(needed);
  EXPECT_FALSE(EnumPortsW(nullptr, 1, buffer.data(), needed, &needed, &count));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_TRUE(EnumPortsW(nullptr, 1, buffer.data(), needed, &needed, &count));
  EXPECT_EQ(count, 8u);

  // Counted from this point, 1 is the very next platform call, here OpenSCManagerW.
  machine().failNthCall(1, ERROR_ACCESS_DENIED);
  EXPECT_EQ(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS), nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
}

// A process that keeps one machine for a long fuzz run makes more than 2^31 platform calls: the
// count goes on past them, and fault plans made then still fail the call they name.
TEST_F(MachineTest, CallCountGoesPastTwoToTheThirtyFirst) {
  // 0x7FFFFFFF is the largest signed 32-bit number, so the first call made after this takes the
  // count past that range.
  machine().countCallsMade(0x7FFFFFFFull);
  uint64_t before = machine().callCount();
  // The plan counts from the present total: the first open succeeds and the second fails.
  machine().failNthCall(2, ERROR_ACCESS_DENIED);
  SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS), nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
  CloseServiceHandle(manager);
  EXPECT_GE(before, 0x7FFFFFFFull);
  // GetLastError and CloseServiceHandle ran in between and are not part of the count, or it would
  // be more than 2 higher.
  EXPECT_EQ(machine().callCount(), before + 2);  // the one opened and the one failed
  // 0x7FFFFFFF plus 2. A count that wrapped or stopped at 31 bits could not reach it.
  EXPECT_EQ(machine().callCount(), 0x80000001ull);
}

// A service handle left open shows in the text of leaks(), and closing it empties the text again.
TEST_F(MachineTest, LeakedHandlesAreReported) {
  SC_HANDLE scm = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  ASSERT_NE(scm, nullptr);
  EXPECT_NE(machine().leaks(), "");
  CloseServiceHandle(scm);
  EXPECT_EQ(machine().leaks(), "");
}

// Many blocks live at once and freed in a scrambled order: each is known until it is freed, a
// second free of it fails, and the leak report counts exactly what is left.
TEST_F(MachineTest, HeapBlocksAreKnownUntilFreedInAnyOrder) {
  HANDLE heap = GetProcessHeap();
  std::vector<void*> blocks;
  for (int i = 0; i < 1000; ++i) {
    // Odd turns use HeapAlloc and even ones LocalAlloc; both kinds go into one list and are freed
    // below by either function. Sizes run from 1 to 37 bytes.
    void* b = i % 2 ? HeapAlloc(heap, HEAP_ZERO_MEMORY, 1 + i % 37) : LocalAlloc(LMEM_ZEROINIT, 1 + i % 37);
    ASSERT_NE(b, nullptr);
    // Index i % 37 is the last byte of the block: for i = 40 the size is 4 and the byte read is 3.
    EXPECT_EQ(static_cast<unsigned char*>(b)[i % 37], 0) << "zeroed";
    blocks.push_back(b);
  }
  EXPECT_EQ(machine().liveBlocks(), 1000u);
  // Every seventh block first (a stride that visits all 1000), keeping the last 10.
  std::vector<void*> order;
  // 7 and 1000 share no factor, so the walk meets each index once: 0, 7, up to 994, then 1001
  // wraps to 1, and so on.
  for (size_t i = 0, at = 0; i < blocks.size(); ++i, at = (at + 7) % blocks.size()) order.push_back(blocks[at]);
  // Adding 10 on the left avoids an unsigned subtraction. The loop frees 990 of the 1000 blocks.
  for (size_t i = 0; i + 10 < order.size(); ++i) {
    ASSERT_TRUE(HeapFree(heap, 0, order[i])) << i;
    // The second free follows at once, before another allocation could be given the same address.
    EXPECT_FALSE(HeapFree(heap, 0, order[i])) << "a block freed twice, " << i;
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
  }
  EXPECT_EQ(machine().liveBlocks(), 10u);
  EXPECT_EQ(machine().leaks(), "10 memory block(s); ");
  int unknown = 0;
  // LocalFree returns null on success and the handle itself on failure, so getting the address
  // back means it was refused.
  EXPECT_EQ(LocalFree(&unknown), static_cast<HLOCAL>(&unknown)) << "not a block of the heap";
  for (size_t i = order.size() - 10; i < order.size(); ++i) EXPECT_EQ(LocalFree(order[i]), nullptr) << i;
  EXPECT_EQ(machine().leaks(), "");

  // Without a count the plan takes the next HeapAlloc. The failed call must leave no block behind
  // in the count.
  machine().failCall("HeapAlloc", ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_EQ(HeapAlloc(heap, 0, 8), nullptr);
  EXPECT_EQ(machine().liveBlocks(), 0u);
}

// Sleep moves the machine's clock on by the time asked for, so code with long waits can be tested
// on virtual time.
TEST_F(MachineTest, SleepAdvancesTheVirtualClock) {
  DWORD before = GetTickCount();
  Sleep(30000);
  // The difference of two DWORDs stays right even if the tick count wraps between them.
  EXPECT_EQ(GetTickCount() - before, 30000u);
  EXPECT_EQ(machine().sleptMs, 30000u);
}

// Values are listed in the order they were first stored, subkeys by name; both orders survive
// saving and loading the machine.
TEST_F(MachineTest, ValuesKeepTheirStoredOrderAndSubkeysAreSorted) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kit\\Order", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &key, nullptr),
            ERROR_SUCCESS);
  // ASSERT_EQ returns from the function it stands in, so a failure here ends the lambda and not
  // the test; the comparison of the listing would then fail as well.
  auto set = [&](const char* name, DWORD data) {
    ASSERT_EQ(RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data), sizeof(data)),
              ERROR_SUCCESS);
  };
  set("Zeta", 1);
  set("alpha", 2);
  set("Mid", 3);
  set("ALPHA", 4);  // stored again: keeps its place and its first name
  set("Gone", 5);
  // Removes a value from the middle under another spelling, so the order must close up with no gap
  // before "Last".
  ASSERT_EQ(RegDeleteValueA(key, "gone"), ERROR_SUCCESS);
  set("Last", 6);
  // Made out of order and in mixed case. Sorting by plain character codes would put "Bb" before
  // "aa"; the expected list has aa, Bb, zz.
  for (const char* sub : {"zz", "Bb", "aa"}) {
    HKEY child = nullptr;
    ASSERT_EQ(RegCreateKeyExA(key, sub, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &child, nullptr), ERROR_SUCCESS);
    RegCloseKey(child);
  }
  RegCloseKey(key);

  // Lists the key through the registry calls on the machine given. They act on the current
  // machine, so it is switched first and the previous one put back before returning; otherwise the
  // calls that follow would run on the loaded machine.
  auto listing = [](sim::Machine& on) {
    sim::Machine* previous = &sim::Machine::current();
    sim::setCurrent(&on);
    std::vector<std::string> out;
    HKEY k = nullptr;
    // If the key cannot be opened the list stays empty, which fails the comparison in the caller.
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kit\\Order", 0, KEY_READ, &k) == ERROR_SUCCESS) {
      char name[32];
      DWORD data = 0;
      for (DWORD i = 0;; ++i) {
        // The call overwrites both sizes, so they are set to the full room again for each index.
        DWORD chars = sizeof(name), size = sizeof(data);
        if (RegEnumValueA(k, i, name, &chars, nullptr, nullptr, reinterpret_cast<BYTE*>(&data), &size) != ERROR_SUCCESS)
          break;
        out.push_back(std::string(name) + "=" + std::to_string(data));
      }
      for (DWORD i = 0;; ++i) {
        DWORD chars = sizeof(name);
        if (RegEnumKeyExA(k, i, name, &chars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        out.push_back(std::string("key ") + name);
      }
      RegCloseKey(k);
    }
    sim::setCurrent(previous);
    return out;
  };
  // ALPHA replaced the data of alpha (2 became 4) but neither its place nor its spelling, and Gone
  // left no trace.
  const std::vector<std::string> expected = {"Zeta=1", "alpha=4", "Mid=3", "Last=6", "key aa", "key Bb", "key zz"};
  EXPECT_EQ(listing(machine()), expected);

  // The process id keeps test processes that run at the same time out of each other's folder.
  auto folder = std::filesystem::temp_directory_path() / ("winsim-order-" + std::to_string(::getpid()));
  std::filesystem::remove_all(folder);
  ASSERT_TRUE(machine().save(folder));
  std::string error;
  auto loaded = sim::Machine::load(folder, &error);
  ASSERT_TRUE(loaded) << error;
  EXPECT_EQ(listing(*loaded), expected);
  // The loaded machine goes first, then the folder it was loaded from.
  loaded.reset();
  std::filesystem::remove_all(folder);
}

// Changes one thing of each sort (printer, port, name, system version, file), so a part left out
// of saving or loading shows up as a failed check.
TEST_F(MachineTest, SavedMachineLoadsWithTheSameState) {
  sim::spooler::Printer p;
  p.name = u"Saved Printer";
  p.portName = u"FILE:";
  sim::spooler::addPrinter(machine(), p);
  sim::spooler::addTcpPort(machine(), u"IP_10.0.0.5", u"10.0.0.5", u"lp");
  machine().computerName = u"SAVED-PC";
  machine().os.major = 5;
  machine().writeFile(u"C:\\Drivers\\a.txt", "abc");
  auto folder = std::filesystem::temp_directory_path() / ("winsim-save-" + std::to_string(::getpid()));
  std::filesystem::remove_all(folder);
  ASSERT_TRUE(machine().save(folder));

  std::string error;
  auto loaded = sim::Machine::load(folder, &error);
  ASSERT_TRUE(loaded) << error;
  EXPECT_EQ(loaded->computerName, u"SAVED-PC");
  EXPECT_EQ(loaded->os.major, 5u);
  EXPECT_TRUE(sim::spooler::findPrinter(*loaded, u"Saved Printer"));
  // The eight ports a new machine has and the TCP port added above; the printer's FILE: is one of
  // the eight.
  EXPECT_EQ(sim::spooler::ports(*loaded).size(), 9u);
  EXPECT_EQ(loaded->services.count(u"Spooler"), 1u);
  // The file is asked for in another letter case, so the loaded machine must match names as the
  // first one did.
  EXPECT_EQ(loaded->readFile(u"c:\\drivers\\A.TXT").value_or(""), "abc");
  loaded.reset();
  std::filesystem::remove_all(folder);
}

// Returns the file's bytes unchanged; binary mode keeps line ends as they are. A file that cannot
// be opened gives an empty string.
std::string ReadAll(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A folder under the temporary directory, removed with the test.
struct ScratchFolder {
  // The process id and the running test's name make the path, so it can be built only while a test
  // runs.
  std::filesystem::path path = std::filesystem::temp_directory_path() /
                               ("winsim-persist-" + std::to_string(::getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
  // Clears what a broken-off run may have left, and does not create the folder: a test that writes
  // into it itself has to make it first, while save() does so on its own.
  ScratchFolder() { std::filesystem::remove_all(path); }
  ~ScratchFolder() { std::filesystem::remove_all(path); }
};

// A failed load must name the line at fault and must neither rewrite the file nor add others
// beside it.
TEST_F(MachineTest, BrokenMachineFileIsReportedByLineAndLeftAsItWas) {
  ScratchFolder folder;
  std::filesystem::create_directories(folder.path);
  // The third line is the bad one, "six" where a number belongs; the comment line counts, hence
  // machine.txt:3.
  const std::string text = "# simulated Windows machine\ncomputer\tPC\nos\t6\tsix\n";
  std::ofstream(folder.path / "machine.txt", std::ios::binary) << text;

  std::string error;
  EXPECT_FALSE(sim::Machine::load(folder.path, &error));
  EXPECT_NE(error.find("machine.txt:3:"), std::string::npos) << error;
  EXPECT_EQ(ReadAll(folder.path / "machine.txt"), text);
  // Nothing was added to the folder: it holds the one file it held.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path), {}), 1);

  const std::string badNumber = "os\t6\t1\t7601\t2\t1\t256\t1\t9\t1\t1\tx\nscm\tlots\n";
  std::ofstream(folder.path / "machine.txt", std::ios::binary | std::ios::trunc) << badNumber;
  EXPECT_FALSE(sim::Machine::load(folder.path, &error));
  EXPECT_NE(error.find("machine.txt:2: \"lots\" is not a number from 0 to 4294967295"), std::string::npos) << error;
}

// A machine file is outside input: every number is range-checked, the queued jobs are bounded,
// and each bad line is named by its file and line, the folder left as it was.
TEST_F(MachineTest, MachineFileNumbersAreCheckedBeforeAnythingIsMade) {
  ScratchFolder folder;
  std::filesystem::create_directories(folder.path);
  // A value line belongs to the key line above it, so cases about values start with this and have
  // their bad line one further down.
  const std::string key = "key\tHKLM\\SOFTWARE\\Test\n";
  // Each case pairs the text to load with a part of the message expected. Numbers just past a
  // limit, such as 256 against 255 or 65536 against 65535, show that the limit itself is where it
  // is said to be.
  const struct {
    std::string line;
    const char* reason;
  } cases[] = {
      {"jobs\tMox A\t20000000", "\"20000000\" is not a number from 0 to 10000"},
      {"jobs\tMox A\t-1", "\"-1\" is not a number from 0 to 10000"},
      {"jobs\tMox A\terror\t4294967296", "is not a number from 0 to 4294967295"},
      {key + "value\tv\tdword\t99999999999", "\"99999999999\" is not a number from 0 to 4294967295"},
      {key + "value\tv\tdword\t-4160", "\"-4160\" is not a number"},
      {key + "value\tv\tdword\t 12", "\" 12\" is not a number"},
      {key + "value\tv\thex:3\tabc", "not an even number of hex digits"},
      {key + "value\tv\thex:3\tzz", "not an even number of hex digits"},
      {key + "value\tv\thex:4294967296\t00", "is not a number from 0 to 4294967295"},
      {"key\t", "a key line needs the key's path"},
      {"os\t6\t1\t7601\t2\t256\t256\t1\t9\t1\t1\tx", "\"256\" is not a number from 0 to 255"},
      {"os\t6\t1\t7601\t2\t1\t65536\t1\t9\t1\t1\tx", "\"65536\" is not a number from 0 to 65535"},
      {"format\t-1", "\"-1\" is not a number"},
      {"size\tC:\\a\t18446744073709551616", "is not a number from 0 to 18446744073709551615"},
  };
  for (const auto& c : cases) {
    std::string text = "# simulated Windows machine\n" + c.line + "\n";
    std::ofstream(folder.path / "machine.txt", std::ios::binary | std::ios::trunc) << text;
    std::string error;
    EXPECT_FALSE(sim::Machine::load(folder.path, &error)) << c.line;
    // One for the comment line put in front and one because lines count from 1: a jobs case gives
    // 0 + 2 = 2, a key and value case 1 + 2 = 3.
    size_t lineNo = static_cast<size_t>(std::count(c.line.begin(), c.line.end(), '\n')) + 2;
    EXPECT_NE(error.find("machine.txt:" + std::to_string(lineNo) + ": "), std::string::npos) << c.line << ": " << error;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.line << ": " << error;
    EXPECT_EQ(ReadAll(folder.path / "machine.txt"), text);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path), {}), 1) << c.line;
  }
  // Jobs up to the bound load; beyond it in all, the file is refused.
  std::string many = "jobs\tA\t10000\n";
  std::ofstream(folder.path / "machine.txt", std::ios::binary | std::ios::trunc) << many;
  std::string error;
  EXPECT_TRUE(sim::Machine::load(folder.path, &error)) << error;
  for (int i = 0; i < 10; ++i) many += "jobs\tP" + std::to_string(i) + "\t10000\n";
  std::ofstream(folder.path / "machine.txt", std::ios::binary | std::ios::trunc) << many;
  EXPECT_FALSE(sim::Machine::load(folder.path, &error));
  EXPECT_NE(error.find("machine.txt:11: more than 100000 queued jobs in all"), std::string::npos) << error;
}

// A machine file edited on Windows (CR LF line ends) loads as the same machine.
TEST_F(MachineTest, MachineFileWithCrLfLinesLoadsTheSame) {
  ScratchFolder folder;
  sim::spooler::Printer p;
  p.name = u"Mox A";
  p.portName = u"FILE:";
  sim::spooler::addPrinter(machine(), p);
  machine().computerName = u"CRLF-PC";
  ASSERT_TRUE(machine().save(folder.path));
  std::string text = ReadAll(folder.path / "machine.txt"), crlf;
  // Puts a carriage return before each line feed and leaves the other characters alone.
  for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  // Binary mode writes the line ends just as built, on any host.
  std::ofstream(folder.path / "machine.txt", std::ios::binary | std::ios::trunc) << crlf;
  std::string error;
  auto loaded = sim::Machine::load(folder.path, &error);
  ASSERT_TRUE(loaded) << error;
  EXPECT_EQ(loaded->computerName, u"CRLF-PC");
  ASSERT_EQ(sim::spooler::printers(*loaded).size(), sim::spooler::printers(machine()).size());
  EXPECT_TRUE(sim::spooler::findPrinter(*loaded, u"Mox A"));
  // A carriage return left at a line's end would become part of the last field; a printer of that
  // name must not exist.
  EXPECT_FALSE(sim::spooler::findPrinter(*loaded, u"Mox A\r"));
}

// Every file and folder below a machine folder with its content: what a load reads.
std::map<std::string, std::string> Tree(const std::filesystem::path& folder) {
  // Keys are paths relative to the folder, so trees from different folders compare equal. Folders
  // have entries of their own, which makes an empty or missing folder count as a difference.
  std::map<std::string, std::string> tree;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    std::string name = entry.path().lexically_relative(folder).string();
    tree[name] = entry.is_directory() ? "(folder)" : ReadAll(entry.path());
  }
  return tree;
}

// Thrown by the step hook to break off a save. It has no base class, so a handler for
// std::exception does not catch it.
struct Killed {};

// A save changes the folder as one step: stopped at each of its steps (as a kill would stop
// it), the folder loads as exactly the machine before or the one after, machine.txt and files
// agreeing, and the next load leaves nothing of the stopped save behind.
TEST_F(MachineTest, SaveChangesTheFolderWholeOrNotAtAllAtEveryStep) {
  namespace fs = std::filesystem;
  ScratchFolder scratch;
  const fs::path folder = scratch.path / "machine", after = scratch.path / "after", killed = scratch.path / "killed";
  machine().computerName = u"BEFORE";
  machine().writeFile(u"C:\\Drivers\\a.txt", "old a");
  machine().writeFile(u"C:\\Drivers\\b.txt", "old b");
  ASSERT_TRUE(machine().save(folder));
  const auto before = Tree(folder);
  // One change of each kind: the machine's own data, a file rewritten, a file added and a file
  // removed. A half-done save would therefore differ from both whole states. The removal goes
  // through the host path under filesRoot().
  auto change = [](sim::Machine& m) {
    m.computerName = u"AFTER";
    m.writeFile(u"C:\\Drivers\\a.txt", "new a");
    m.writeFile(u"C:\\Drivers\\c.txt", "new c");
    fs::remove(m.filesRoot() / "C" / "Drivers" / "b.txt");
  };
  fs::copy(folder, after, fs::copy_options::recursive);
  {
    std::string error;
    auto m = sim::Machine::loadForChange(after, &error);
    ASSERT_TRUE(m) << error;
    change(*m);
    // b.txt is already gone from the machine's own files but still in the folder, so a machine
    // loaded for change works apart from the folder until it is saved.
    EXPECT_EQ(Tree(after).count("files/C/Drivers/b.txt"), 1u) << "the folder is the old machine while the run goes";
    ASSERT_TRUE(m->save(after));
  }
  const auto afterTree = Tree(after);
  // If the two states were equal, the check below for "before or after" would prove nothing.
  ASSERT_NE(before, afterTree);
  ASSERT_EQ(afterTree.count("files/C/Drivers/b.txt"), 0u);

  int kill = 0;
  // Each round stops the save one step later than the last. The first round whose number no step
  // has runs to its end, sets finished and leaves the loop.
  for (;; ++kill) {
    std::string error;
    auto m = sim::Machine::loadForChange(folder, &error);
    ASSERT_TRUE(m) << error;
    change(*m);
    bool finished = false;
    // The hook is set for the class and not for one machine, so it is taken away again right after
    // the save, before other machines are loaded.
    sim::Machine::setSaveStepHook([kill](int step) {
      if (step == kill) throw Killed{};
    });
    try {
      finished = m->save(folder);
    } catch (const Killed&) {
    }
    sim::Machine::setSaveStepHook(nullptr);
    // What a kill leaves: the folder as it is now, before the machine goes.
    fs::remove_all(killed);
    // Copied while m still lives, since a killed process runs no destructor and the copy must not
    // show what one might tidy up.
    fs::copy(folder, killed, fs::copy_options::recursive);
    m.reset();
    auto loaded = sim::Machine::load(killed, &error);
    ASSERT_TRUE(loaded) << "killed at step " << kill << ": " << error;
    // Taken after the load, so whatever the stopped save left over must be gone by now for the
    // tree to equal one of the two.
    const auto now = Tree(killed);
    EXPECT_TRUE(now == before || now == afterTree) << "killed at step " << kill;
    // The tree decides which machine is expected; the name and the file's text must then both
    // belong to it, not one to each.
    bool isAfter = now == afterTree;
    EXPECT_EQ(loaded->computerName, isAfter ? u"AFTER" : u"BEFORE") << "killed at step " << kill;
    EXPECT_EQ(loaded->readFile(u"C:\\Drivers\\a.txt").value_or(""), isAfter ? "new a" : "old a") << kill;
    loaded.reset();
    if (finished) {
      EXPECT_EQ(Tree(folder), afterTree);
      break;
    }
    // Back to the machine before for the next step.
    fs::remove_all(folder);
    fs::create_directories(folder);
    // The map is sorted, so a folder comes before what lies in it and exists when its files are
    // written.
    for (const auto& [name, content] : before) {
      if (content == "(folder)") fs::create_directories(folder / name);
      else std::ofstream(folder / name, std::ios::binary) << content;
    }
    ASSERT_EQ(Tree(folder), before);
  }
  // Guards the loop itself: if the hook were not called, the first save would finish with kill at
  // 0 and no stop would have been tested.
  EXPECT_GE(kill, 5) << "the steps of a save";
}

}  // namespace

// In a double-byte code page the A calls give texts as their bytes in it: a version value of
// Japanese characters takes two bytes each, and the value after it is not overwritten.
TEST_F(MachineTest, AnsiVersionValuesInADoubleByteCodePage) {
  // Set before the A calls are made, as they convert text by the machine's code page.
  machine().os.ansiCodePage = 932;
  sim::VersionInfo info;
  info.tables = {{u"040904b0", {{u"CompanyName", u"表示株式会社"}, {u"FileVersion", u"1.2"}}}};
  // The pair matches the table's name: 0409 is the language, and 1200 is 04b0 in hexadecimal.
  info.translations = {{0x0409, 1200}};
  // The file holds just the version block, and the version calls take it from there.
  machine().writeFile(u"C:\\kit\\jp.dll", sim::buildVersionBlock(info));
  DWORD handle = 0, size = GetFileVersionInfoSizeA("C:\\kit\\jp.dll", &handle);
  ASSERT_GT(size, 0u);
  std::vector<BYTE> data(size);
  ASSERT_TRUE(GetFileVersionInfoA("C:\\kit\\jp.dll", 0, size, data.data()));
  void* company = nullptr;
  void* version = nullptr;
  UINT length = 0, versionLength = 0;
  // Both values are fetched before either is read, so text converted for the second that overwrote
  // the first, or the reverse, would show below.
  ASSERT_TRUE(VerQueryValueA(data.data(), "\\StringFileInfo\\040904b0\\CompanyName", &company, &length));
  ASSERT_TRUE(VerQueryValueA(data.data(), "\\StringFileInfo\\040904b0\\FileVersion", &version, &versionLength));
  // Six characters give twelve bytes. Room reckoned at one byte a character would run into the
  // value that follows.
  EXPECT_STREQ(static_cast<const char*>(company), "\x95\x5C\x8E\xA6\x8A\x94\x8E\xAE\x89\xEF\x8E\xD0");
  EXPECT_STREQ(static_cast<const char*>(version), "1.2");
  // The machine's name through GetComputerNameExA: its bytes, and their count.
  machine().computerName = u"表示";
  char name[8] = {};
  DWORD chars = sizeof(name);
  ASSERT_TRUE(GetComputerNameExA(ComputerNameNetBIOS, name, &chars));
  // Two characters of two bytes each make 4, the terminator not counted; a count of characters
  // would be 2.
  EXPECT_EQ(chars, 4u);
  EXPECT_STREQ(name, "\x95\x5C\x8E\xA6");
}
