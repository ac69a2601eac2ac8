// ModifyPavlixPrinter and ModifyPavlixPrinterExt on the simulated machine: every change applied
// (name, port, sharing, RAW-only, descriptor, printer data, default), the check codes in their
// order, what a Flags of 0 means, the failures after the checks, and every platform call failed
// in turn.
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "dravo_test_util.h"
#include "package_fixture.h"

using namespace dravotest;
namespace spool = sim::spooler;

namespace {

// Changes printers through the kit's two modify exports on a simulated machine and reads the
// result back from the spooler, the registry and the default printer setting. The fixture puts
// drivers, ports and a printer "Lab" straight into the spooler, and a test describes its change in
// a Mod, which Modify turns into the export's arguments. Refused changes are checked twice, by
// their code and by the printer still being as it was. The last test leaves the fixture's machine
// aside and repeats one full modification on new machines, each with a different call failing.
const char16_t kModel[] = u"Ryn Mox 4200";
// Compared as text with the descriptor converted back from the spooler, so the order of the
// entries and of the rights inside them matters. The tests put the owner and group in front,
// because these differ on and off a domain.
const char16_t kDacl[] =
    u"D:(A;;LCSWSDRCWDWO;;;BA)(A;OIIO;RPWPSDRCWDWO;;;BA)(A;CIIO;RC;;;CO)(A;OIIO;RPWPSDRCWDWO;;;CO)"
    u"(A;;SWRC;;;WD)(A;;SWRC;;;PU)(A;CIIO;RC;;;PU)(A;OIIO;RPWPSDRCWDWO;;;PU)";

// The arguments of one modification, as texts; null pointers where `null...` says so.
struct Mod {
  // A Mod left as it is names the printer that SetUp makes and asks for no change, so a test sets
  // just the fields it is about.
  u16string current = u"Lab", name, share, port;
  DWORD flags = 0;
  u16string language, server, queue;
  // Just these two arguments can be sent as null pointers; the other texts reach the export as
  // empty strings when unset. To send a server or queue, a test must clear its flag as well as set
  // the text.
  bool nullServer = true, nullQueue = true;
};

// No driver is installed through the kit here: the spooler is told of both drivers directly, and
// the package folder serves only as an argument of the exports.
class PrinterModificationTest : public kittest::KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    machine().os.systemArchitecture = 0;
    spool::Driver driver;
    driver.name = kModel;
    spool::addDriver(machine(), driver);
    spool::Driver other;
    other.name = u"Other Plotter";
    spool::addDriver(machine(), other);
    spool::addTcpPort(machine(), u"IP_A", u"192.0.2.1", u"a");
    spool::addTcpPort(machine(), u"IP_B", u"192.0.2.2", u"b");
    // A port whose name begins with two backslashes, for the checks that refuse to combine such a
    // port with sharing.
    spool::addLocalPort(machine(), u"\\\\srv\\plot");
    AddPrinter(u"Lab", u"IP_A");
    folder_ = kitpkg::packageFolderW("mox3215");
  }

  void AddPrinter(const u16string& name, const u16string& port, DWORD attributes = PRINTER_ATTRIBUTE_LOCAL,
                  const u16string& share = u"", const char16_t* driver = kModel) {
    spool::Printer p;
    p.name = name;
    p.portName = port;
    p.shareName = share;
    p.driverName = driver;
    p.attributes = attributes;
    spool::addPrinter(machine(), p);
    // Known old values let a test tell a kept server or queue from one that was overwritten.
    SetText(name, u"Server", u"oldsrv");
    SetText(name, u"Queue", u"oldq");
  }
  // Stores the text without a terminator, so "oldq" takes 8 bytes. Data reads back the full
  // length, and a terminator here would make kept values compare unequal.
  void SetText(const u16string& printer, const u16string& value, const u16string& text) {
    auto& v = machine().registry.ensure(spool::printerKey(printer) + u"\\PrinterDriverData").values[value];
    v.type = REG_SZ;
    v.data.assign(reinterpret_cast<const uint8_t*>(text.data()), reinterpret_cast<const uint8_t*>(text.data()) + text.size() * 2);
  }
  // A printer-data value as the spooler keeps it: text, or a number for a REG_DWORD.
  std::optional<u16string> Data(const u16string& printer, const u16string& value) {
    RegKey* key = machine().registry.find(spool::printerKey(printer) + u"\\PrinterDriverData");
    if (!key) return std::nullopt;
    auto it = key->values.find(value);
    if (it == key->values.end()) return std::nullopt;
    if (it->second.type == REG_DWORD) return kittest::u16(std::to_string(*reinterpret_cast<const DWORD*>(it->second.data.data())).c_str());
    // The length comes from the stored size and nothing is trimmed: 12 bytes give the 6 characters
    // of "newsrv", while a stored terminator would give 7 and fail the comparison.
    return u16string(reinterpret_cast<const char16_t*>(it->second.data.data()), it->second.data.size() / 2);
  }
  using RegKey = sim::RegKey;

  DWORD Modify(const Mod& m) {
    // These copies own the character buffers and live until Modify returns, so the pointers handed
    // to the export stay valid throughout the call.
    Wide current(m.current), name(m.name), share(m.share), port(m.port), language(m.language), server(m.server),
        queue(m.queue);
    return ModifyPavlixPrinter(current, name, share, port, m.flags, language, m.nullServer ? nullptr : server.get(),
                               m.nullQueue ? nullptr : queue.get(), folder_.c_str());
  }

  std::optional<spool::Printer> Printer(const char16_t* name) { return spool::findPrinter(machine(), name); }

  // An empty result can mean no such printer, no descriptor, or a failed conversion, so a test
  // that expects an empty one should also check that the printer exists.
  u16string Security(const char16_t* printer) {
    auto p = Printer(printer);
    if (!p || p->security.empty()) return u"";
    LPWSTR text = nullptr;
    u16string out;
    if (ConvertSecurityDescriptorToStringSecurityDescriptorW(
            p->security.data(), SDDL_REVISION_1,
            OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &text, nullptr)) {
      out = S(text);
      // The conversion allocates the text and leaves it to the caller to release with LocalFree;
      // it is copied into `out` first.
      LocalFree(text);
    }
    return out;
  }

  static u16string DefaultPrinter() {
    WCHAR name[256] = {};
    DWORD chars = 256;
    return GetDefaultPrinterW(name, &chars) ? S(name) : u16string();
  }
  // Counts the messages sent so far. The number by itself says little; tests compare it before and
  // after a call.
  size_t Broadcasts() { return machine().sentMessages.size(); }

  std::basic_string<WCHAR> folder_;
};

TEST_F(PrinterModificationTest, AppliesEveryChange) {
  // On a domain the group in the descriptor is the domain's users, "G:DU" below; the next test
  // leaves the domain out and gets "G:BA".
  machine().domain = u"PLOTCORP";
  Mod m;
  m.name = u"Lab Renamed";
  m.port = u"IP_B";
  m.flags = PVX_FLAG_SHARED | PVX_FLAG_RAW_ONLY | PVX_FLAG_SECURE | PVX_FLAG_DEFAULT;
  m.language = u"DE";
  m.server = u"newsrv";
  m.queue = u"newq";
  m.nullServer = m.nullQueue = false;
  ASSERT_EQ(Modify(m), PVX_OK);

  EXPECT_FALSE(Printer(u"Lab"));
  auto p = Printer(u"Lab Renamed");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->portName, u"IP_B");
  EXPECT_EQ(p->shareName, u"Lab Renamed") << "an empty share name takes the new name";
  // Compared as a whole, not bit by bit, so an attribute that crept in or got lost is noticed too.
  EXPECT_EQ(p->attributes, DWORD(PRINTER_ATTRIBUTE_LOCAL | PRINTER_ATTRIBUTE_SHARED | PRINTER_ATTRIBUTE_RAW_ONLY));
  EXPECT_EQ(Security(u"Lab Renamed"), u16string(u"O:BAG:DU") + kDacl);
  EXPECT_EQ(Data(u"Lab Renamed", u"Language"), u"8");
  EXPECT_EQ(Data(u"Lab Renamed", u"Server"), u"newsrv") << "two bytes a character, no terminator";
  EXPECT_EQ(Data(u"Lab Renamed", u"Queue"), u"newq");
  EXPECT_EQ(DefaultPrinter(), u"Lab Renamed");
}

TEST_F(PrinterModificationTest, OffADomainTheCreationDescriptorIsUsed) {
  Mod m;
  m.flags = PVX_FLAG_SECURE;
  ASSERT_EQ(Modify(m), PVX_OK);
  EXPECT_EQ(Security(u"Lab"), u16string(u"O:BAG:BA") + kDacl);

  // When neither descriptor can be made, nothing is written.
  AddPrinter(u"Other", u"IP_A");
  // Fails every conversion and not just the first, because a failed first descriptor alone would
  // still leave the second one to fall back on.
  machine().failAlways("ConvertStringSecurityDescriptorToSecurityDescriptorW", ERROR_NOT_ENOUGH_MEMORY);
  m.current = u"Other";
  m.name = u"Other Renamed";
  m.language = u"FR";
  EXPECT_EQ(Modify(m), PVX_SYSTEM_ERROR);
  machine().clearFaults();
  // The rename and the language were both asked for and neither took place, so the descriptor has
  // to be made before the first write. Moving it later would leave a half-changed printer behind
  // this error.
  EXPECT_TRUE(Printer(u"Other"));
  EXPECT_EQ(Security(u"Other"), u"");
  EXPECT_FALSE(Data(u"Other", u"Language"));
}

TEST_F(PrinterModificationTest, FlagsZeroClearsRawOnlyAndKeepsTheRest) {
  AddPrinter(u"Shared", u"IP_A", PRINTER_ATTRIBUTE_LOCAL | PRINTER_ATTRIBUTE_SHARED | PRINTER_ATTRIBUTE_RAW_ONLY,
             u"ShareS");
  // Another printer is made the default so that the test can see the modification of "Shared"
  // leaving it alone when PVX_FLAG_DEFAULT is not given.
  ASSERT_TRUE(SetDefaultPrinterW(Wide(u"Lab")));
  Mod m;
  m.current = u"Shared";
  m.server = u"";
  m.queue = u"";
  m.nullServer = m.nullQueue = false;
  ASSERT_EQ(Modify(m), PVX_OK);
  auto p = Printer(u"Shared");
  EXPECT_EQ(p->attributes, DWORD(PRINTER_ATTRIBUTE_LOCAL | PRINTER_ATTRIBUTE_SHARED)) << "sharing is only ever added";
  EXPECT_EQ(p->shareName, u"ShareS");
  EXPECT_EQ(p->portName, u"IP_A");
  EXPECT_EQ(Data(u"Shared", u"Server"), u"oldsrv") << "an empty server keeps the stored one";
  EXPECT_EQ(Data(u"Shared", u"Queue"), u"oldq");
  EXPECT_EQ(DefaultPrinter(), u"Lab");

  // Without the shared flag a shared printer stays shared; RAW-only follows the flag.
  m.flags = PVX_FLAG_RAW_ONLY;
  // The previous call took RAW-only away and this one sets it again, while the shared bit is
  // present after both although neither call asked for it.
  ASSERT_EQ(Modify(m), PVX_OK);
  EXPECT_EQ(Printer(u"Shared")->attributes,
            DWORD(PRINTER_ATTRIBUTE_LOCAL | PRINTER_ATTRIBUTE_SHARED | PRINTER_ATTRIBUTE_RAW_ONLY));
}

TEST_F(PrinterModificationTest, TheDefaultPrinterIsNotMadeDefaultAgain) {
  Mod m;
  m.flags = PVX_FLAG_DEFAULT;
  ASSERT_EQ(Modify(m), PVX_OK);
  EXPECT_EQ(DefaultPrinter(), u"Lab");
  // Taken after the first modification, which really changes the default and may send messages;
  // the second finds Lab as the default already and must send none.
  size_t told = Broadcasts();
  ASSERT_EQ(Modify(m), PVX_OK);
  EXPECT_EQ(Broadcasts(), told) << "nobody is told of a change that did not happen";
}

TEST_F(PrinterModificationTest, CheckCodesInTheirOrder) {
  AddPrinter(u"Busy", u"IP_B", PRINTER_ATTRIBUTE_LOCAL | PRINTER_ATTRIBUTE_SHARED, u"BusyShare");
  AddPrinter(u"Mine", u"IP_B", PRINTER_ATTRIBUTE_LOCAL | PRINTER_ATTRIBUTE_SHARED, u"MineShare");
  // The driver check is the last in the order. The case using this printer gives a valid new name
  // and language, so it gets through the earlier checks and reaches PVX_DRIVER_MISMATCH.
  AddPrinter(u"Foreign", u"IP_B", PRINTER_ATTRIBUTE_LOCAL, u"", u"Other Plotter");
  // `change` is applied to a fresh Mod for "Lab", so the result can be traced to the few fields it
  // sets. Cases that need a printer already shared or of another driver switch `current` as well.
  struct Case {
    const char* what;
    std::function<void(Mod&)> change;
    DWORD expected;
  } cases[] = {
      {"no such printer", [](Mod& m) { m.current = u"Nobody"; }, PVX_BAD_PRINTER_NAME},
      {"current name with a comma", [](Mod& m) { m.current = u"La,b"; }, PVX_BAD_PRINTER_NAME},
      {"unknown port", [](Mod& m) { m.port = u"IP_NONE"; }, PVX_PORT_NOT_FOUND},
      {"port of 64 characters", [](Mod& m) { m.port = u16string(64, u'p'); }, PVX_PORT_NOT_FOUND},
      {"shared printer onto a \\\\ port", [](Mod& m) { m.current = u"Mine"; m.port = u"\\\\srv\\plot"; },
       PVX_SHARED_ON_UNC_PORT},
      {"new name taken", [](Mod& m) { m.name = u"Busy"; }, PVX_PRINTER_NAME_IN_USE},
      {"new name is the current one", [](Mod& m) { m.name = u"Lab"; }, PVX_PRINTER_NAME_IN_USE},
      {"new name with !", [](Mod& m) { m.name = u"a!b"; }, PVX_BAD_PRINTER_NAME},
      {"new name of 220 characters", [](Mod& m) { m.name = u16string(220, u'n'); }, PVX_BAD_PRINTER_NAME},
      {"share under its own share name", [](Mod& m) { m.current = u"Mine"; m.flags = PVX_FLAG_SHARED; m.share = u"MineShare"; },
       PVX_SHARE_NAME_IN_USE},
      {"share with empty name and no new name", [](Mod& m) { m.flags = PVX_FLAG_SHARED; }, PVX_SHARE_NAME_IN_USE},
      {"share taken by another", [](Mod& m) { m.flags = PVX_FLAG_SHARED; m.share = u"BusyShare"; },
       PVX_SHARE_NAME_IN_USE},
      {"share with a slash", [](Mod& m) { m.flags = PVX_FLAG_SHARED; m.share = u"a/b"; }, PVX_BAD_SHARE_NAME},
      {"share onto a \\\\ port", [](Mod& m) { m.flags = PVX_FLAG_SHARED; m.share = u"S"; m.port = u"\\\\srv\\plot"; },
       PVX_SHARED_ON_UNC_PORT},
      {"language PT", [](Mod& m) { m.language = u"PT"; }, PVX_BAD_LANGUAGE},
      {"language of 4 characters", [](Mod& m) { m.language = u"USAX"; }, PVX_BAD_LANGUAGE},
      {"another driver, after every other check", [](Mod& m) { m.current = u"Foreign"; m.name = u"F2"; m.language = u"US"; },
       PVX_DRIVER_MISMATCH},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Mod m;
    c.change(m);
    EXPECT_EQ(Modify(m), c.expected);
  }
  // The mismatch case asked to rename Foreign to F2, so a missing F2 shows that nothing was
  // written before the last check.
  EXPECT_TRUE(Printer(u"Lab") && Printer(u"Foreign") && !Printer(u"F2")) << "no failed call changed a printer";
  EXPECT_EQ(Printer(u"Lab")->attributes, DWORD(PRINTER_ATTRIBUTE_LOCAL));

  std::basic_string<WCHAR> empty;
  EXPECT_EQ(ModifyPavlixPrinter(Wide(u"Lab"), nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr, empty.c_str()),
            PVX_INF_NOT_FOUND);
  // A null record is refused with a code of its own, even though the printer and the folder are
  // valid.
  EXPECT_EQ(ModifyPavlixPrinterExt(Wide(u"Lab"), nullptr, folder_.c_str()), PVX_INVALID_ARGUMENT);
  machine().registry.erase(spool::driversKey(spool::kEnvX86, 3) + u"\\Ryn Mox 4200");
  EXPECT_EQ(Modify(Mod()), PVX_DRIVER_NOT_INSTALLED);
  // The driver erased above is still missing, so PVX_ACCESS_DENIED here shows that the rights are
  // tested ahead of the driver.
  machine().tokenGroups = {"S-1-5-32-545"};
  EXPECT_EQ(Modify(Mod()), PVX_ACCESS_DENIED);
}

// Failures once the checks passed: the printer unreadable, the write refused, the data refused.
TEST_F(PrinterModificationTest, FailuresAfterTheChecksAreSystemErrors) {
  // `nth` picks which call of that name fails. With nth = 2 the first SetPrinterDataW, for the
  // language, succeeds and the second, for the server, is refused.
  struct Case {
    const char* call;
    int nth;
  } cases[] = {
      {"OpenPrinterW", 1},      // the read for the port check
      {"SetPrinterW", 1},       // the printer cannot be written
      {"SetPrinterDataW", 2},   // "Server" refused after the printer was written
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    Mod m;
    m.port = u"IP_B";
    m.language = u"UK";
    m.server = u"s2";
    m.nullServer = false;
    machine().failCall(c.call, ERROR_ACCESS_DENIED, c.nth);
    EXPECT_EQ(Modify(m), PVX_SYSTEM_ERROR);
    // Keeps a fault that was not used up from striking in the next case.
    machine().clearFaults();
  }
}

// A share name the kit's own check lets through and the spooler refuses (ERROR_INVALID_SHARENAME
// from SetPrinter): the kit reports a system error and the printer keeps its settings.
TEST_F(PrinterModificationTest, AShareNameTheSpoolerRefusesIsASystemError) {
  for (const char16_t* share : {u"a:b", u"a;b", u"a?b"}) {
    SCOPED_TRACE(kittest::utf8(reinterpret_cast<const WCHAR*>(share)));
    Mod m;
    m.flags = PVX_FLAG_SHARED;
    m.share = share;
    EXPECT_EQ(Modify(m), PVX_SYSTEM_ERROR);
    auto p = spool::findPrinter(machine(), u"Lab");
    ASSERT_TRUE(p);
    // The refused write must not leave the shared bit or the share name behind. Lab is used again
    // for the next name, so each round relies on this.
    EXPECT_EQ(p->attributes & PRINTER_ATTRIBUTE_SHARED, 0u);
    EXPECT_EQ(p->shareName, u"");
  }
}

TEST_F(PrinterModificationTest, ExtReadsTheRecord) {
  PVX_PRINTER_SETUP r{};
  std::basic_string<WCHAR> server = W("recsrv");
  const char16_t name[] = u"Lab Two";
  // Copies the characters without the terminator; the zero that ends the name comes from the
  // record being cleared with r{}.
  for (size_t i = 0; name[i]; ++i) r.PrinterName[i] = name[i];
  for (size_t i = 0; i < PVX_DRIVER_NAME_LEN; ++i) r.DriverName[i] = 'x';  // never read, unterminated
  r.Language[0] = 'J';
  r.Language[1] = 'P';
  r.ServerName = server.data();
  r.Flags = PVX_FLAG_RAW_ONLY;
  ASSERT_EQ(ModifyPavlixPrinterExt(Wide(u"Lab"), &r, folder_.c_str()), PVX_OK);
  auto p = Printer(u"Lab Two");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->attributes, DWORD(PRINTER_ATTRIBUTE_LOCAL | PRINTER_ATTRIBUTE_RAW_ONLY));
  EXPECT_EQ(Data(u"Lab Two", u"Language"), u"131072");
  EXPECT_EQ(Data(u"Lab Two", u"Server"), u"recsrv");
  EXPECT_EQ(Data(u"Lab Two", u"Queue"), u"oldq") << "a null queue keeps the stored one";

  // Lab was renamed by the first call, so from here on the printer is addressed as "Lab Two".
  r.PrinterName[0] = 0;  // keeps the name
  // Fills the whole array and leaves no room for a zero. The export has to notice this within
  // PVX_SHARE_NAME_LEN characters instead of reading on into the next field, and answers with
  // PVX_BAD_SHARE_NAME.
  for (size_t i = 0; i < PVX_SHARE_NAME_LEN; ++i) r.ShareName[i] = 's';  // unterminated
  r.Flags = PVX_FLAG_SHARED;
  EXPECT_EQ(ModifyPavlixPrinterExt(Wide(u"Lab Two"), &r, folder_.c_str()), PVX_BAD_SHARE_NAME);
}

// A printer renamed through the spooler stays reachable through handles opened under its old
// name, and keeps its printer data and its place as the default printer.
TEST_F(PrinterModificationTest, HandlesOpenedUnderTheOldNameFollowARename) {
  ASSERT_TRUE(SetDefaultPrinterW(Wide(u"Lab")));
  HANDLE reader = nullptr;
  ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(Wide(u"Lab").get()), &reader, nullptr));
  Mod m;
  m.name = u"Lab New";
  ASSERT_EQ(Modify(m), PVX_OK);
  DWORD needed = 0;
  // Called without a buffer to learn the size, so it is expected to fail and its result is not
  // checked; the second call does the reading.
  GetPrinterW(reader, 2, nullptr, 0, &needed);
  std::vector<BYTE> info(needed);
  ASSERT_TRUE(GetPrinterW(reader, 2, info.data(), needed, &needed)) << GetLastError();
  EXPECT_EQ(S(reinterpret_cast<PRINTER_INFO_2W*>(info.data())->pPrinterName), u"Lab New");
  DWORD type = 0;
  // Asks for the value with no room to store it. ERROR_MORE_DATA means that "Queue" was found
  // through the old handle; a value that did not exist would give another error.
  EXPECT_EQ(GetPrinterDataW(reader, const_cast<LPWSTR>(Wide(u"Queue").get()), &type, nullptr, 0, &needed),
            DWORD(ERROR_MORE_DATA));
  ClosePrinter(reader);
  EXPECT_EQ(DefaultPrinter(), u"Lab New");
  HANDLE old = nullptr;
  // The old name no longer opens anything; just the handle that was already open follows the
  // printer to its new name.
  EXPECT_FALSE(OpenPrinterW(const_cast<LPWSTR>(Wide(u"Lab").get()), &old, nullptr));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PRINTER_NAME));
}

// Every platform call of a modification, in turn, failed: a documented code, nothing leaked.
TEST_F(PrinterModificationTest, FaultSweepOverModifyPavlixPrinterExt) {
  checkLeaks_ = false;
  const std::set<DWORD> documented = {
      PVX_OK, PVX_INF_NOT_FOUND, PVX_INF_INVALID, PVX_BAD_PRINTER_NAME, PVX_PRINTER_NAME_IN_USE, PVX_BAD_SHARE_NAME,
      PVX_SHARE_NAME_IN_USE, PVX_BAD_LANGUAGE, PVX_SHARED_ON_UNC_PORT, PVX_PORT_NOT_FOUND, PVX_DRIVER_MISMATCH,
      PVX_UNSUPPORTED_PROCESSOR, PVX_UNSUPPORTED_OS, PVX_ACCESS_DENIED, PVX_SYSTEM_ERROR, PVX_MODEL_NOT_IN_PACKAGE,
      PVX_SERVICE_QUERY_FAILED, PVX_SPOOLER_NOT_RUNNING, PVX_DRIVER_NOT_INSTALLED,
  };
  for (int n = 1;; ++n) {
    sim::Machine fresh;
    fresh.installDefaults();
    fresh.os.systemArchitecture = 0;
    // With a domain set, the secure flag goes through the domain descriptor, and a fault there
    // also leads the sweep into the fallback.
    fresh.domain = u"PLOTCORP";
    sim::ScopedMachine scope(fresh);
    spool::Driver driver;
    driver.name = kModel;
    spool::addDriver(fresh, driver);
    spool::addTcpPort(fresh, u"IP_A", u"192.0.2.1", u"a");
    spool::addTcpPort(fresh, u"IP_B", u"192.0.2.2", u"b");
    spool::Printer p;
    p.name = u"Lab";
    p.portName = u"IP_A";
    p.driverName = kModel;
    spool::addPrinter(fresh, p);
    auto folder = kitpkg::packageFolderW("mox3215");
    PVX_PRINTER_SETUP r{};
    std::basic_string<WCHAR> server = W("s"), queue = W("q");
    const char16_t name[] = u"Lab 2", port[] = u"IP_B";
    for (size_t i = 0; name[i]; ++i) r.PrinterName[i] = name[i];
    for (size_t i = 0; port[i]; ++i) r.PortName[i] = port[i];
    r.Language[0] = 'F';
    r.Language[1] = 'R';
    r.ServerName = server.data();
    r.QueueName = queue.data();
    // All the flags are set, and together with the new name, port, language, server and queue they
    // make a run pass through as many platform calls as possible. The share name stays empty and
    // so takes the new printer name.
    r.Flags = PVX_FLAG_SHARED | PVX_FLAG_DEFAULT | PVX_FLAG_SECURE | PVX_FLAG_RAW_ONLY;
    fresh.recordCalls(true);
    fresh.failNthCall(n, ERROR_ACCESS_DENIED);
    int before = fresh.callCount();
    DWORD code = ModifyPavlixPrinterExt(Wide(u"Lab"), &r, folder.c_str());
    int calls = fresh.callCount() - before;
    // Call numbers start at 1 and the log at 0, so call n is entry n - 1. In the final run n is
    // larger than the number of calls and there is no entry to show.
    std::string failed = n <= calls ? fresh.callLog()[static_cast<size_t>(n - 1)] : "none";
    EXPECT_TRUE(documented.count(code) || PassedOnWindowsError(code, failed, ERROR_ACCESS_DENIED)) << "call " << n << " (" << failed << "): " << std::hex << code;
    EXPECT_EQ(fresh.leaks(), "") << "call " << n;
    if (n > calls) {
      // DefaultPrinter below makes a platform call itself. If the modification made 40 calls, the
      // fault for call 41 would still be waiting and could strike there.
      fresh.clearFaults();
      EXPECT_EQ(code, PVX_OK);
      EXPECT_EQ(DefaultPrinter(), u"Lab 2");
      break;
    }
  }
}

}  // namespace
