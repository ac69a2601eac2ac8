// The spooler's answers as Windows gives them, on the simulated machine and under Wine: names
// with ",", the print server's own data, listing no printers, the environment's case, and the
// Local Port monitor's configuration calls.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "kit_test.h"

namespace {

using SpoolerAnswersTest = kittest::KitTest;

// These tests call the spooler's ANSI and wide functions and compare the result, the last error
// and the reported sizes with what Windows gives. The last error is mostly preset to a marker, so
// that a call which leaves it alone is told from one that sets it. The fixture is a plain alias of
// KitTest and adds no state, so each test opens and closes its own handles. Tests that need the
// simulated machine's own printers or monitors are compiled only where KIT_ON_WINDOWS is zero.
// Folder and file names are compared without regard to case, through the two helpers at the top.
std::string lower(std::string t) {
  for (char& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return t;
}
// The length is checked first because the subtraction is unsigned: with a text shorter than the
// tail it would wrap and substr would throw.
bool endsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && lower(text.substr(text.size() - tail.size())) == lower(tail);
}

TEST_F(SpoolerAnswersTest, OpenPrinterRefusesACommaAndTheRightToTheAuditList) {
  HANDLE h = nullptr;
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(OpenPrinterA(const_cast<char*>("Kit Printer,With Comma"), &h, nullptr));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PRINTER_NAME);

  // The mask sets all 32 access bits, among them ACCESS_SYSTEM_SECURITY, the right to the audit
  // list. A null printer name means the print server itself.
  PRINTER_DEFAULTSA every{nullptr, nullptr, static_cast<ACCESS_MASK>(-1)};
  SetLastError(0xdeadbeef);
  BOOL opened = OpenPrinterA(nullptr, &h, &every);
  if (kittest::onWine()) {
    // Wine grants it.
    EXPECT_TRUE(opened);
  } else {
    EXPECT_FALSE(opened);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
  }
  if (opened) ClosePrinter(h);
}

TEST_F(SpoolerAnswersTest, ThePrintServerHandleReadsTheServersValues) {
  HANDLE server = nullptr;
  ASSERT_TRUE(OpenPrinterA(nullptr, &server, nullptr)) << GetLastError();
  DWORD type = 0, needed = 0;
  // The first call has no buffer and only learns the size in bytes, which then sizes the string
  // for the second.
  EXPECT_EQ(GetPrinterDataA(server, const_cast<char*>("DefaultSpoolDirectory"), &type, nullptr, 0, &needed),
            (DWORD)ERROR_MORE_DATA);
  std::string folder(needed, '\0');
  ASSERT_EQ(GetPrinterDataA(server, const_cast<char*>("DefaultSpoolDirectory"), &type,
                            reinterpret_cast<BYTE*>(&folder[0]), needed, &needed),
            (DWORD)ERROR_SUCCESS);
  EXPECT_EQ(type, (DWORD)REG_SZ);
  // The data ends with its NUL, so the string is cut there before its end is compared; the
  // reported size is one more than what remains.
  folder.resize(folder.find('\0'));
  EXPECT_TRUE(endsWith(folder, "\\spool\\PRINTERS")) << folder;
  EXPECT_EQ(needed, folder.size() + 1);

  WCHAR wide[MAX_PATH];
  EXPECT_EQ(GetPrinterDataW(server, const_cast<WCHAR*>(W("DefaultSpoolDirectory")), &type,
                            reinterpret_cast<BYTE*>(wide), sizeof(wide), &needed),
            (DWORD)ERROR_SUCCESS);
  // The size is in bytes for the wide call too: a folder of 30 characters gives 31 from the ANSI
  // call and 62 here.
  EXPECT_EQ(needed, (folder.size() + 1) * sizeof(WCHAR));
  ClosePrinter(server);
}

TEST_F(SpoolerAnswersTest, ListingNoPrintersSucceedsWithTheLastErrorZero) {
  DWORD needed = 0, returned = 0;
  // Printers of the class no one makes: none.
  SetLastError(0xdeadbeef);
  // Where such printers do exist, the null buffer fails with ERROR_INSUFFICIENT_BUFFER, which is
  // accepted as well. The last error is checked only when both counts are zero.
  EXPECT_TRUE(EnumPrintersA(PRINTER_ENUM_CONNECTIONS | PRINTER_ENUM_NAME, const_cast<char*>(""), 4, nullptr, 0,
                            &needed, &returned) ||
              GetLastError() == ERROR_INSUFFICIENT_BUFFER);
  if (returned == 0 && needed == 0) {
    EXPECT_EQ(GetLastError(), 0u);
  }
#if !KIT_ON_WINDOWS
  // A new workstation has no printers.
  SetLastError(0xdeadbeef);
  // The null buffer is enough only because there is nothing to list; a single printer would make
  // this call fail for want of space.
  ASSERT_TRUE(EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &returned));
  EXPECT_EQ(returned, 0u);
  EXPECT_EQ(GetLastError(), 0u);
#endif
}

TEST_F(SpoolerAnswersTest, TheDriverFolderTakesTheEnvironmentInAnyCase) {
  char folder[MAX_PATH];
  DWORD needed = 0;
  // Level 1 returns the bare path as a string, so the buffer is read directly as text.
  ASSERT_TRUE(GetPrinterDriverDirectoryA(nullptr, const_cast<char*>("windowS 4.0"), 1,
                                         reinterpret_cast<BYTE*>(folder), sizeof(folder), &needed))
      << GetLastError();
  EXPECT_TRUE(endsWith(folder, "\\spool\\drivers\\win40")) << folder;
  ASSERT_TRUE(GetPrinterDriverDirectoryA(nullptr, const_cast<char*>("WINDOWS X64"), 1,
                                         reinterpret_cast<BYTE*>(folder), sizeof(folder), &needed));
  EXPECT_TRUE(endsWith(folder, "\\spool\\drivers\\x64")) << folder;
}

TEST_F(SpoolerAnswersTest, ConfigurePortRefusesNoNameAndPortsItDoesNotServe) {
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(ConfigurePortA(nullptr, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), (DWORD)RPC_X_NULL_REF_POINTER);
  // An empty name is not a null one: it gets past the pointer check above and is answered like an
  // unknown port.
  for (const WCHAR* port : {W(""), W("Kit No Such Port:")}) {
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(ConfigurePortW(nullptr, nullptr, const_cast<WCHAR*>(port)));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_NOT_SUPPORTED) << kittest::utf8(port);
  }
}

TEST_F(SpoolerAnswersTest, TheLocalPortMonitorsConfigurationInterface) {
  HANDLE xcv = nullptr;
  PRINTER_DEFAULTSW admin{nullptr, nullptr, SERVER_ACCESS_ADMINISTER};
  // A name of the form ",XcvMonitor" and a monitor's name opens that port monitor instead of a
  // printer, and XcvDataW needs the administer right on the handle.
  ASSERT_TRUE(OpenPrinterW(const_cast<WCHAR*>(W(",XcvMonitor Local Port")), &xcv, &admin)) << GetLastError();
  BYTE out[64];
  DWORD needed = 0, status = 0xdeadbeef;
  // Each row leaves out one pointer the call requires. The null output is refused because its size
  // is 4; null with size 0 is a valid way to ask for the size, as the next call after the loop
  // does.
  struct Refused {
    const char* what;
    const WCHAR* command;
    BYTE* output;
    DWORD outputSize;
    DWORD* status;
  } refused[] = {{"no command", nullptr, out, sizeof(out), &status},
                 {"no output of a size", W("MonitorUI"), nullptr, 4, &status},
                 {"no status", W("MonitorUI"), out, sizeof(out), nullptr}};
  for (const Refused& r : refused) {
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(XcvDataW(xcv, r.command, nullptr, 0, r.output, r.outputSize, &needed, r.status)) << r.what;
    EXPECT_EQ(GetLastError(), (DWORD)RPC_X_NULL_REF_POINTER) << r.what;
  }

  // There are two answers: the return value tells that the call was carried out, and status holds
  // the monitor's own result. A buffer too small is therefore TRUE with an error in status.
  ASSERT_TRUE(XcvDataW(xcv, W("MonitorUI"), nullptr, 0, nullptr, 0, &needed, &status));
  EXPECT_EQ(status, (DWORD)ERROR_INSUFFICIENT_BUFFER);
  // sizeof counts the literal's NUL: 11 characters and the NUL make 24 bytes.
  EXPECT_EQ(needed, sizeof(W("localui.dll")));
  ASSERT_TRUE(XcvDataW(xcv, W("MonitorUI"), nullptr, 0, out, sizeof(out), &needed, &status));
  EXPECT_EQ(status, (DWORD)ERROR_SUCCESS);
  EXPECT_EQ(lower(kittest::utf8(reinterpret_cast<const WCHAR*>(out))), "localui.dll");

  for (const WCHAR* port : {W("LPT1:"), W("COM2:"), W("FILE:")}) {
    // Reset for each port, so that a success left from the port before cannot pass for this one's.
    status = 0xdeadbeef;
    // The input size is in bytes with the NUL: "LPT1:" gives (5 + 1) * 2 = 12.
    ASSERT_TRUE(XcvDataW(xcv, W("PortIsValid"), reinterpret_cast<BYTE*>(const_cast<WCHAR*>(port)),
                         static_cast<DWORD>((std::char_traits<WCHAR>::length(port) + 1) * sizeof(WCHAR)), nullptr, 0,
                         &needed, &status));
    EXPECT_EQ(status, (DWORD)ERROR_SUCCESS) << kittest::utf8(port);
  }
  ClosePrinter(xcv);
}

#if !KIT_ON_WINDOWS
// Sharing through SetPrinter (Wine's spooler keeps no shares): the characters a share name may
// not hold, an empty share name, and a share name another printer has, in any case.
TEST_F(SpoolerAnswersTest, TheSpoolerRefusesShareNamesWindowsRefuses) {
  for (const char16_t* name : {u"Office", u"Lab"}) {
    sim::spooler::Printer p;
    p.name = name;
    p.portName = u"LPT1:";
    p.attributes = PRINTER_ATTRIBUTE_LOCAL;
    // Only Office starts out shared, so its share name is the one Lab can collide with.
    if (p.name == u"Office") {
      p.shareName = u"OfficeShare";
      p.attributes |= PRINTER_ATTRIBUTE_SHARED;
    }
    sim::spooler::addPrinter(machine(), p);
  }
  HANDLE lab = nullptr;
  PRINTER_DEFAULTSW admin{nullptr, nullptr, PRINTER_ALL_ACCESS};
  ASSERT_TRUE(OpenPrinterW(const_cast<WCHAR*>(W("Lab")), &lab, &admin));
  // Tries to share Lab under the given name and returns 0 or the last error. The shared attribute
  // is set each time, which is what makes the empty name an error.
  auto share = [&](const char16_t* shareName) {
    PRINTER_INFO_2W info{};
    info.pPrinterName = const_cast<WCHAR*>(W("Lab"));
    info.pShareName = const_cast<WCHAR*>(reinterpret_cast<const WCHAR*>(shareName));
    info.Attributes = PRINTER_ATTRIBUTE_LOCAL | PRINTER_ATTRIBUTE_SHARED;
    SetLastError(0xdeadbeef);
    return SetPrinterW(lab, 2, reinterpret_cast<BYTE*>(&info), 0) ? 0u : GetLastError();
  };
  // The last entry holds no forbidden character; it is refused because it equals Office's share
  // name but for case.
  for (const char16_t* bad : {u"a<b", u"a>b", u"a:b", u"a\"b", u"a/b", u"a\\b", u"a|b", u"a?b", u"a*b", u"a,b",
                              u"a;b", u"a=b", u"a+b", u"a[b", u"", u"officeshare"})
    EXPECT_EQ(share(bad), (DWORD)ERROR_INVALID_SHARENAME) << kittest::utf8(reinterpret_cast<const WCHAR*>(bad));
  EXPECT_EQ(share(u"Lab Share"), 0u);
  // Depends on the line before, which gave Lab this share name: the search for a name in use must
  // pass over the printer being changed.
  EXPECT_EQ(share(u"LAB SHARE"), 0u) << "its own share name, in another case";
  ClosePrinter(lab);
}

// The TCP/IP monitor's AddPort (PORT_DATA_1: the name at 0, version 128, protocol 132, size 136,
// the host address at 144) refuses a name holding "," (Wine has no such monitor).
TEST_F(SpoolerAnswersTest, TheTcpIpMonitorRefusesAPortNameWithAComma) {
  HANDLE xcv = nullptr;
  PRINTER_DEFAULTSW admin{nullptr, nullptr, SERVER_ACCESS_ADMINISTER};
  ASSERT_TRUE(OpenPrinterW(const_cast<WCHAR*>(W(",XcvMonitor Standard TCP/IP Port")), &xcv, &admin));
  // Builds the record by byte offsets and returns the monitor's status. The name is copied without
  // its NUL, which the zeroed array supplies; it has 128 bytes before the version, so 63
  // characters at most.
  auto add = [&](const char16_t* name) {
    BYTE data[964] = {};
    for (size_t i = 0; name[i]; ++i) std::memcpy(data + 2 * i, &name[i], 2);
    DWORD version = 1, protocol = 1, size = sizeof(data);
    std::memcpy(data + 128, &version, 4);
    std::memcpy(data + 132, &protocol, 4);
    std::memcpy(data + 136, &size, 4);
    const char16_t host[] = u"192.0.2.9";
    // sizeof includes the NUL, so the host address is stored complete: 10 characters, 20 bytes.
    std::memcpy(data + 144, host, sizeof(host));
    DWORD needed = 0, status = 0xdeadbeef;
    EXPECT_TRUE(XcvDataW(xcv, W("AddPort"), data, sizeof(data), nullptr, 0, &needed, &status));
    return status;
  };
  // The two names differ only by the ending with the comma, and the refusal shows in status while
  // the call itself returns TRUE.
  EXPECT_EQ(add(u"IP_192.0.2.9,2"), (DWORD)ERROR_INVALID_PARAMETER);
  EXPECT_EQ(add(u"IP_192.0.2.9"), (DWORD)ERROR_SUCCESS);
  ClosePrinter(xcv);
}
#endif

}  // namespace
