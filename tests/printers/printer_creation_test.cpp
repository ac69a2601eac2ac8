// The add family on the simulated machine with the package fixtures: the printer as created
// (settings, printer data, security descriptor, default), its comment and location during and
// after creation, every failure code of the add steps, the port step of the Ex pair, files set
// aside, and every platform call of AddPavlixPrinterExExt failed in turn.
#include <algorithm>
#include <functional>
#include <optional>
#include <set>
#include <vector>

#include "dravo_test_util.h"
#include "package_fixture.h"

using namespace dravotest;
namespace spool = sim::spooler;

namespace {

// Runs the add exports on a simulated machine that has the port IP_LAB and no x86 driver yet, then
// reads back what the spooler holds. Args carries the inputs of one call with defaults that
// succeed, so a test changes only what it is about; Fill turns them into C records, and Add or
// AddEx makes the call. Printer looks straight into the simulator, while Data, Security and
// DefaultPrinter ask through the Win32 API. Faults must be armed before the call they are meant
// for. The first add that gets far enough installs the driver, so later adds in the same test
// start from a different state.
const char16_t kModel[] = u"Ryn Mox 4200";
// Compared as text, so the order of the entries and of the rights within them counts. Entries with
// OIIO or CIIO are inherit-only: they grant nothing on the printer itself and serve what is
// created under it.
const char16_t kSecureSddl[] =
    u"O:BAG:BAD:(A;;LCSWSDRCWDWO;;;BA)(A;OIIO;RPWPSDRCWDWO;;;BA)(A;CIIO;RC;;;CO)(A;OIIO;RPWPSDRCWDWO;;;CO)"
    u"(A;;SWRC;;;WD)(A;;SWRC;;;PU)(A;CIIO;RC;;;PU)(A;OIIO;RPWPSDRCWDWO;;;PU)";

// The arguments of one add call, as texts; turned into the records the Ext exports read.
struct Args {
  // The default port is the one SetUp adds; any other name must be added first, or the call ends
  // with PVX_PORT_NOT_FOUND.
  u16string printer = u"Lab Plotter", share, port = u"IP_LAB";
  DWORD flags = 0;
  u16string language;
  // An empty driver selects the package's only model.
  u16string server = u"plotsrv", queue = u"plot", driver;
  // These pass a null pointer, which is a different input from an empty text.
  bool nullServer = false, nullQueue = false;

  // Owns the server and queue texts, because the printer record only points at them. Keep it in
  // place until the export returns: copying or moving it would leave those pointers aimed at the
  // old strings.
  struct Records {
    PVX_PRINTER_SETUP printer{};
    PVX_PORT_SETUP port{};
    std::basic_string<WCHAR> server, queue;
  };
  // Pads with zeros and cuts what doesn't fit. In a field of 4, US becomes U, S, 0, 0, while USAX
  // takes all four places and leaves no terminator; that is how tests hand over unterminated
  // fields.
  template <size_t N>
  static void Put(WCHAR (&field)[N], const u16string& text) {
    for (size_t i = 0; i < N; ++i) field[i] = i < text.size() ? text[i] : 0;  // may fill it unterminated
  }
  void Fill(Records& r) const {
    Put(r.printer.PrinterName, printer);
    Put(r.printer.ShareName, share);
    Put(r.printer.PortName, port);
    r.printer.Flags = flags;
    Put(r.printer.Language, language);
    Put(r.printer.DriverName, driver);
    // The strings are assigned before their data() is taken below, since an assignment may move
    // the storage.
    r.server.assign(server.begin(), server.end());
    r.queue.assign(queue.begin(), queue.end());
    r.printer.ServerName = nullServer ? nullptr : r.server.data();
    r.printer.QueueName = nullQueue ? nullptr : r.queue.data();
  }
};

class PrinterCreationTest : public kittest::KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    // A 32-bit Windows 7 workstation: the x86 driver the kit installs is the printers' driver.
    machine().os.systemArchitecture = 0;
    // The name that stands in when a call gives no server.
    machine().computerName = u"PLOTROOM";
    spool::addTcpPort(machine(), u"IP_LAB", u"192.0.2.10", u"plot");
    // The path ends in a backslash, and the exports need it: a failure test cuts it off and gets
    // PVX_INF_NOT_FOUND.
    folder_ = kitpkg::packageFolderW("mox3215");
  }

  // Builds new records for each call, so nothing an export writes into them reaches the next one.
  // A null folder means the one from SetUp.
  DWORD Add(const Args& a, const std::basic_string<WCHAR>* folder = nullptr) {
    Args::Records r;
    a.Fill(r);
    return AddPavlixPrinterExt(&r.printer, (folder ? *folder : folder_).c_str());
  }

  // The server and queue here describe the port; those in Args describe the printer and may
  // differ.
  DWORD AddEx(const Args& a, LONG type, const u16string& server, const u16string& queue, u16string* finalPort = nullptr) {
    Args::Records r;
    a.Fill(r);
    r.port.Type = type;
    Args::Put(r.port.Server, server);
    Args::Put(r.port.Queue, queue);
    DWORD code = AddPavlixPrinterExExt(&r.printer, &r.port, folder_.c_str());
    // The export hands the port's name back in the printer record. It is copied whatever the code,
    // so a failed add can be examined too.
    if (finalPort) *finalPort = S(r.printer.PortName);
    return code;
  }

  std::optional<spool::Printer> Printer(const char16_t* name) { return spool::findPrinter(machine(), name); }

  // A printer-data value read through the spooler: type and bytes.
  std::pair<DWORD, std::string> Data(const char16_t* printer, const char16_t* value) {
    HANDLE h = nullptr;
    // The temporary made by Wide lives until the end of the full expression, which is long enough
    // for the call.
    if (!OpenPrinterW(const_cast<LPWSTR>(Wide(printer).get()), &h, nullptr)) return {0, "(no printer)"};
    DWORD type = 0, needed = 0;
    DWORD r = GetPrinterDataW(h, const_cast<LPWSTR>(Wide(value).get()), &type, nullptr, 0, &needed);
    std::string bytes(needed, '\0');
    // A value without bytes succeeds on the size call already and skips this read.
    if (r == ERROR_MORE_DATA)
      r = GetPrinterDataW(h, const_cast<LPWSTR>(Wide(value).get()), &type, reinterpret_cast<LPBYTE>(bytes.data()),
                          needed, &needed);
    ClosePrinter(h);
    // Errors come back as text with type 0, so a comparison shows the code. Error 2 is
    // ERROR_FILE_NOT_FOUND: the printer has no such value.
    if (r != ERROR_SUCCESS) return {0, "(error " + std::to_string(r) + ")"};
    return {type, bytes};
  }
  // Two bytes for each character and no terminator, to match how the kit stores its texts.
  static std::string Utf16Bytes(const u16string& s) {
    return std::string(reinterpret_cast<const char*>(s.data()), s.size() * 2);
  }
  // The bytes in memory order: on a little-endian machine 4 gives 04 00 00 00.
  static std::string DwordBytes(DWORD v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

  // The security descriptor the printer carries, as SDDL text; empty when it has none.
  u16string Security(const char16_t* printer) {
    HANDLE h = nullptr;
    if (!OpenPrinterW(const_cast<LPWSTR>(Wide(printer).get()), &h, nullptr)) return u"(no printer)";
    DWORD needed = 0;
    // Fails by design and only reports the size to allocate.
    GetPrinterW(h, 2, nullptr, 0, &needed);
    std::vector<BYTE> buffer(needed);
    u16string out;
    if (GetPrinterW(h, 2, buffer.data(), needed, &needed)) {
      auto* info = reinterpret_cast<PRINTER_INFO_2W*>(buffer.data());
      LPWSTR text = nullptr;
      // A printer without a descriptor leaves out empty, which differs from the text returned when
      // the printer can't be opened.
      if (info->pSecurityDescriptor &&
          ConvertSecurityDescriptorToStringSecurityDescriptorW(
              info->pSecurityDescriptor, SDDL_REVISION_1,
              OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &text, nullptr)) {
        out = S(text);
        // The conversion allocates the text with LocalAlloc, so the caller has to free it.
        LocalFree(text);
      }
    }
    ClosePrinter(h);
    return out;
  }

  // Without a default printer the call fails, and the result is an empty string.
  u16string DefaultPrinter() {
    WCHAR name[256] = {};
    DWORD chars = 256;
    return GetDefaultPrinterW(name, &chars) ? S(name) : u16string();
  }

  std::basic_string<WCHAR> folder_;
};

TEST_F(PrinterCreationTest, CreatesTheDriverAndThePrinterWithTheKitsSettings) {
  Args a;
  a.share = u"LabPlot";
  a.language = u"US";
  // Sets the three options together so that one add goes through sharing, default and security.
  a.flags = PVX_FLAG_SHARED | PVX_FLAG_DEFAULT | PVX_FLAG_SECURE | 0x10000;  // an unknown bit is dropped
  ASSERT_EQ(Add(a), PVX_OK);

  auto p = Printer(u"Lab Plotter");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->driverName, kModel) << "the package's only model";
  EXPECT_EQ(p->portName, u"IP_LAB");
  EXPECT_EQ(p->shareName, u"LabPlot");
  EXPECT_EQ(p->printProcessor, u"WinPrint");
  EXPECT_EQ(p->datatype, u"RAW");
  EXPECT_EQ(p->sepFile, u"");
  // An exact comparison: neither the unknown bit nor the default option may show up in the stored
  // attributes. The default bit appears only when the spooler is asked, as checked further down.
  EXPECT_EQ(p->attributes, DWORD(PRINTER_ATTRIBUTE_LOCAL | PRINTER_ATTRIBUTE_SHARED));
  EXPECT_EQ(p->comment, u"") << "cleared after creation";
  EXPECT_EQ(p->location, u"");
  // The language is stored as a number, and US maps to 4.
  EXPECT_EQ(Data(u"Lab Plotter", u"Language"), std::make_pair(DWORD(REG_DWORD), DwordBytes(4)));
  EXPECT_EQ(Data(u"Lab Plotter", u"Server"), std::make_pair(DWORD(REG_SZ), Utf16Bytes(u"plotsrv")))
      << "two bytes a character, no terminator";
  EXPECT_EQ(Data(u"Lab Plotter", u"Queue"), std::make_pair(DWORD(REG_SZ), Utf16Bytes(u"plot")));
  EXPECT_EQ(Security(u"Lab Plotter"), kSecureSddl);
  EXPECT_EQ(DefaultPrinter(), u"Lab Plotter");

  // The spooler reports the default attribute on the default printer.
  HANDLE h = nullptr;
  ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(Wide(u"Lab Plotter").get()), &h, nullptr));
  DWORD needed = 0;
  GetPrinterW(h, 2, nullptr, 0, &needed);
  std::vector<BYTE> info(needed);
  ASSERT_TRUE(GetPrinterW(h, 2, info.data(), needed, &needed));
  EXPECT_TRUE(reinterpret_cast<PRINTER_INFO_2W*>(info.data())->Attributes & PRINTER_ATTRIBUTE_DEFAULT);
  ClosePrinter(h);

  // A new share name is needed too, because LabPlot now belongs to the first printer.
  a.printer = u"Second";
  a.share = u"Second";
  EXPECT_EQ(Add(a), PVX_OK) << "the installed driver is current: the printer alone is added";
}

TEST_F(PrinterCreationTest, PlainPrinterHasNoLanguageNoDescriptorAndIsNotTheDefault) {
  Args a;
  a.flags = PVX_FLAG_RAW_ONLY;
  ASSERT_EQ(Add(a), PVX_OK);
  auto p = Printer(u"Lab Plotter");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->attributes, DWORD(PRINTER_ATTRIBUTE_LOCAL | PRINTER_ATTRIBUTE_RAW_ONLY));
  EXPECT_EQ(p->shareName, u"");
  // Error 2 means that the value was never written, not that it is zero.
  EXPECT_EQ(Data(u"Lab Plotter", u"Language").second, "(error 2)");
  EXPECT_EQ(Security(u"Lab Plotter"), u"");
  EXPECT_EQ(DefaultPrinter(), u"");
}

// The read-back after AddPrinterW fails: the printer stays as it was created, with the comment
// and location it carried during creation.
TEST_F(PrinterCreationTest, CommentAndLocationDuringCreation) {
  // The location is the language's number in hexadecimal: US is 4 and gives 0x4, JP gives 0x20000.
  // Without a language both the location and the printer data value are absent.
  struct Case {
    const char16_t* printer;
    const char16_t* language;
    const char16_t* name;      // the printer created
    const char16_t* location;  // during creation
    bool languageValue;
    DWORD value;
  } cases[] = {
      {u"P1", u"US", u"P1", u"0x4", true, 4},
      {u"P2", u"JP", u"P2", u"0x20000", true, 0x20000},
      {u"P3", u"UK", u"P3", u"0x1", true, 1},
      {u"P4", u"", u"P4", u"", false, 0},
      {u"", u"", u"plot", u"", false, 0},  // an empty printer name takes the queue's
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kittest::utf8(Wide(c.name)));
    Args a;
    a.printer = c.printer;
    a.language = c.language;
    // The kit clears comment and location after creation. Failing GetPrinterW stops it before that
    // point, so both can still be seen on the printer.
    machine().failCall("GetPrinterW", ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_EQ(Add(a), PVX_ADD_PRINTER_FAILED);
    // Dropped before the checks, so that each round arms its own fault.
    machine().clearFaults();
    auto p = Printer(c.name);
    ASSERT_TRUE(p);
    // The queue comes first, then the server, both from the defaults in Args.
    EXPECT_EQ(p->comment, u"plot on plotsrv");
    EXPECT_EQ(p->location, u16string(c.location));
    auto language = Data(c.name, u"Language");
    if (c.languageValue)
      EXPECT_EQ(language, std::make_pair(DWORD(REG_DWORD), DwordBytes(c.value)));
    else
      EXPECT_EQ(language.second, "(error 2)");
  }
}

TEST_F(PrinterCreationTest, CommentIsSizedToItsTexts) {
  Args a;
  a.printer = u"Long";
  a.queue = u16string(300, u'q');
  a.server = u16string(300, u's');
  machine().failCall("GetPrinterW", ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_EQ(Add(a), PVX_ADD_PRINTER_FAILED);
  auto p = Printer(u"Long");
  ASSERT_TRUE(p);
  // 300 characters, 4 for the joining word with its spaces, and 300 more make 604, all of which
  // must be kept.
  EXPECT_EQ(p->comment, a.queue + u" on " + a.server);
}

TEST_F(PrinterCreationTest, SharingRules) {
  // The port has to exist, or the calls below would stop at PVX_PORT_NOT_FOUND before reaching the
  // sharing rule.
  spool::addLocalPort(machine(), u"\\\\srv\\plot");
  Args a;
  a.flags = PVX_FLAG_SHARED;
  ASSERT_EQ(Add(a), PVX_OK);
  EXPECT_EQ(Printer(u"Lab Plotter")->shareName, u"Lab Plotter") << "an empty share name takes the printer's";

  Args unc;
  unc.printer = u"Unc";
  unc.port = u"\\\\srv\\plot";
  unc.flags = PVX_FLAG_SHARED;
  EXPECT_EQ(Add(unc), PVX_SHARED_ON_UNC_PORT);
  unc.flags = 0;
  // The same printer name works now, so the refused call has left nothing behind under it.
  EXPECT_EQ(Add(unc), PVX_OK) << "an unshared printer may print to a \\\\ port";

  // A long printer name shares under its first 79 characters.
  Args longName;
  longName.printer = u16string(150, u'L');
  longName.flags = PVX_FLAG_SHARED;
  // The 150 characters are fine for a printer but not for a share: a given share name of 80 is
  // refused with PVX_BAD_SHARE_NAME, so the derived one is cut to 79.
  ASSERT_EQ(Add(longName), PVX_OK);
  EXPECT_EQ(Printer(longName.printer.c_str())->shareName, u16string(79, u'L'));
}

// Share names the kit's own check lets through and the spooler refuses with
// ERROR_INVALID_SHARENAME: AddPrinter fails, the kit reports PVX_ADD_PRINTER_FAILED and makes no
// printer; the driver it installed first stays.
TEST_F(PrinterCreationTest, AShareNameTheSpoolerRefusesFailsTheCreation) {
  // Added straight to the simulator to occupy the share name for the last case in the loop.
  spool::Printer shared;
  shared.name = u"Office";
  shared.shareName = u"OfficeShare";
  shared.portName = u"LPT1:";
  shared.attributes = PRINTER_ATTRIBUTE_LOCAL | PRINTER_ATTRIBUTE_SHARED;
  spool::addPrinter(machine(), shared);
  // Three names hold a character that the spooler rejects; the fourth differs from the taken share
  // only in case. The exact spelling is caught earlier by the kit, with PVX_SHARE_NAME_IN_USE.
  for (const char16_t* share : {u"a:b", u"a;b", u"a*b", u"OFFICESHARE"}) {
    SCOPED_TRACE(kittest::utf8(reinterpret_cast<const WCHAR*>(share)));
    Args a;
    a.flags = PVX_FLAG_SHARED;
    a.share = share;
    EXPECT_EQ(Add(a), PVX_ADD_PRINTER_FAILED);
    EXPECT_FALSE(Printer(u"Lab Plotter"));
  }
  EXPECT_FALSE(spool::drivers(machine(), spool::kEnvX86).empty()) << "the driver installed first stays";
}

TEST_F(PrinterCreationTest, FailureCodesOfTheAddSteps) {
  // One printer takes both a printer name and a share name, which serves the three cases about
  // names in use.
  spool::Printer shared;
  shared.name = u"Office";
  shared.shareName = u"OfficeShare";
  shared.portName = u"LPT1:";
  shared.attributes = PRINTER_ATTRIBUTE_LOCAL | PRINTER_ATTRIBUTE_SHARED;
  spool::addPrinter(machine(), shared);

  // Each change is applied to a fresh Args that would otherwise succeed, so the expected code can
  // only come from that change.
  struct Case {
    const char* what;
    std::function<void(Args&)> change;
    DWORD expected;
  } cases[] = {
      {"queue missing", [](Args& a) { a.queue = u""; }, PVX_QUEUE_NAME_MISSING},
      {"queue null", [](Args& a) { a.nullQueue = true; }, PVX_QUEUE_NAME_MISSING},
      {"port missing", [](Args& a) { a.port = u""; }, PVX_PORT_NAME_MISSING},
      {"port unknown", [](Args& a) { a.port = u"IP_NONE"; }, PVX_PORT_NOT_FOUND},
      {"port 64 characters", [](Args& a) { a.port = u16string(64, u'p'); }, PVX_PORT_NOT_FOUND},
      {"printer name with comma", [](Args& a) { a.printer = u"a,b"; }, PVX_BAD_PRINTER_NAME},
      {"printer name with !", [](Args& a) { a.printer = u"a!b"; }, PVX_BAD_PRINTER_NAME},
      {"printer name 220 characters", [](Args& a) { a.printer = u16string(220, u'p'); }, PVX_BAD_PRINTER_NAME},
      {"printer name in use", [](Args& a) { a.printer = u"Office"; }, PVX_PRINTER_NAME_IN_USE},
      {"share with slash", [](Args& a) { a.flags = PVX_FLAG_SHARED; a.share = u"a/b"; }, PVX_BAD_SHARE_NAME},
      {"share 80 characters", [](Args& a) { a.flags = PVX_FLAG_SHARED; a.share = u16string(80, u's'); },
       PVX_BAD_SHARE_NAME},
      {"share in use", [](Args& a) { a.flags = PVX_FLAG_SHARED; a.share = u"OfficeShare"; }, PVX_SHARE_NAME_IN_USE},
      {"share is a printer's name", [](Args& a) { a.flags = PVX_FLAG_SHARED; a.share = u"Office"; },
       PVX_SHARE_NAME_IN_USE},
      {"language PT", [](Args& a) { a.language = u"PT"; }, PVX_BAD_LANGUAGE},
      {"language in lower case", [](Args& a) { a.language = u"us"; }, PVX_BAD_LANGUAGE},
      {"language of 4 characters", [](Args& a) { a.language = u"USAX"; }, PVX_BAD_LANGUAGE},
      {"model not in the package", [](Args& a) { a.driver = u"Ryn Mox 9999"; }, PVX_MODEL_NOT_IN_PACKAGE},
      {"model of 220 characters", [](Args& a) { a.driver = u16string(220, u'd'); }, PVX_MODEL_NOT_IN_PACKAGE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Args a;
    c.change(a);
    EXPECT_EQ(Add(a), c.expected);
  }
  // Checked once after the loop: a driver or printer left by any one of the cases would show here.
  EXPECT_FALSE(Printer(u"Lab Plotter")) << "no failed call created a printer";
  EXPECT_TRUE(spool::drivers(machine(), spool::kEnvX86).empty()) << "nor installed a driver";

  // The folder is used as given, without a backslash being added, so both the cut path and the
  // empty one miss the INF.
  std::basic_string<WCHAR> noSlash = folder_.substr(0, folder_.size() - 1), empty;
  EXPECT_EQ(Add(Args(), &empty), PVX_INF_NOT_FOUND);
  EXPECT_EQ(Add(Args(), &noSlash), PVX_INF_NOT_FOUND);
  EXPECT_EQ(AddPavlixPrinterExt(nullptr, folder_.c_str()), PVX_INVALID_ARGUMENT);
  EXPECT_EQ(AddPavlixPrinterExExt(nullptr, nullptr, folder_.c_str()), PVX_INVALID_ARGUMENT);

  // An empty server makes the kit ask for the computer's name; when that fails too, there is no
  // server name to use.
  machine().failCall("GetComputerNameExW", ERROR_ACCESS_DENIED);
  Args noServer;
  noServer.server = u"";
  EXPECT_EQ(Add(noServer), PVX_BAD_SERVER_NAME);

  // Leaves only the built-in Users group in the token, so the caller is no administrator. It comes
  // last because each later add in this test would be refused as well.
  machine().tokenGroups = {"S-1-5-32-545"};
  EXPECT_EQ(Add(Args()), PVX_ACCESS_DENIED) << "entry checks come first";
}

TEST_F(PrinterCreationTest, EmptyServerNameIsTheComputersName) {
  Args a;
  // A null server pointer is treated like an empty name.
  a.nullServer = true;
  ASSERT_EQ(Add(a), PVX_OK);
  EXPECT_EQ(Data(u"Lab Plotter", u"Server").second, Utf16Bytes(u"PLOTROOM"));
}

TEST_F(PrinterCreationTest, AnOlderPackageKeepsTheInstalledDriver) {
  // Installs the driver from mox3215, against which the older package is then measured.
  ASSERT_EQ(Add(Args()), PVX_OK);
  Args a;
  a.printer = u"Other";
  std::basic_string<WCHAR> older = kitpkg::packageFolderW("mox3214");
  EXPECT_EQ(Add(a, &older), PVX_PACKAGE_OLDER);
  EXPECT_FALSE(Printer(u"Other"));
}

TEST_F(PrinterCreationTest, FilesSetAsideAreReportedForACreatedPrinter) {
  // Must come first: it puts the driver in place, so that the newer package has files to replace.
  ASSERT_EQ(Add(Args()), PVX_OK);
  // A file in use can't simply be overwritten, which makes the kit set it aside.
  machine().filesInUse.insert(u"C:\\WINDOWS\\system32\\spool\\drivers\\W32X86\\3\\rymox.dll");
  Args a;
  a.printer = u"Newer";
  std::basic_string<WCHAR> newer = kitpkg::packageFolderW("mox3216");
  // This code isn't PVX_OK although the printer exists, so a caller must not take every other code
  // to mean that nothing was created.
  EXPECT_EQ(Add(a, &newer), PVX_DRIVER_FILES_SET_ASIDE);
  EXPECT_TRUE(Printer(u"Newer"));
}

TEST_F(PrinterCreationTest, SecurityDescriptorThatCannotBeBuiltStopsTheCreation) {
  Args a;
  a.flags = PVX_FLAG_SECURE;
  // The descriptor has to be ready before the printer is made, so this failure ends the add with
  // no printer to undo.
  machine().failCall("ConvertStringSecurityDescriptorToSecurityDescriptorW", ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_EQ(Add(a), PVX_ADD_PRINTER_FAILED);
  EXPECT_FALSE(Printer(u"Lab Plotter")) << "never a printer with the spooler's default security";
}

TEST_F(PrinterCreationTest, A64BitSystemNeedsItsOwnDriverForThePrinter) {
  // Overrides the 32-bit setting from SetUp, so the spooler now looks for an x64 driver while the
  // kit installs the x86 one.
  machine().os.systemArchitecture = 9;
  EXPECT_EQ(Add(Args()), PVX_ADD_PRINTER_FAILED) << "only the x86 driver is installed";
  EXPECT_FALSE(spool::drivers(machine(), spool::kEnvX86).empty()) << "the installed driver stays";
  // Put directly into the simulator, as the kit doesn't install it. The name must equal the
  // package's model, since that is the driver the printer asks for.
  spool::Driver x64;
  x64.name = kModel;
  x64.environment = spool::kEnvX64;
  spool::addDriver(machine(), x64);
  // The same arguments succeed now, so the failed attempt left no printer that holds the name.
  EXPECT_EQ(Add(Args()), PVX_OK);
}

TEST_F(PrinterCreationTest, ExCreatesThePortFirstAndReturnsItsName) {
  Args a;
  // With no port name given, one is built from queue and server in the form queue on server.
  a.port = u"";
  u16string port;
  ASSERT_EQ(AddEx(a, PVX_PORT_TCPIP, u"192.0.2.20", u"plot", &port), PVX_OK);
  EXPECT_EQ(port, u"plot on 192.0.2.20");
  EXPECT_EQ(Printer(u"Lab Plotter")->portName, port);
  EXPECT_TRUE(spool::tcpPort(machine(), port));

  Args b;
  b.port = u"IP_NEW";
  b.printer = u"a,b";
  // The port step runs before the printer's name is checked, which is why IP_NEW exists afterwards
  // even though the add failed.
  EXPECT_EQ(AddEx(b, PVX_PORT_TCPIP, u"192.0.2.21", u"q", &port), PVX_BAD_PRINTER_NAME);
  EXPECT_TRUE(spool::tcpPort(machine(), u"IP_NEW")) << "the port made before the failure stays";

  Args c;
  c.printer = u"Other";
  c.port = u"IP_LAB";
  // IP_LAB already leads to another server and queue. An existing port is not redirected; the
  // mismatch is reported.
  EXPECT_EQ(AddEx(c, PVX_PORT_TCPIP, u"elsewhere", u"other"), PVX_PORT_EXISTS_DIFFERENT);
  c.port = u16string(64, u'p');
  EXPECT_EQ(AddEx(c, PVX_PORT_TCPIP, u"srv", u"q"), PVX_PORT_NAME_TOO_LONG);
  c.port = u"IP_X";
  // 49 characters fill the server field with no room for a terminator, and the call is refused
  // instead of reading past the field.
  EXPECT_EQ(AddEx(c, PVX_PORT_TCPIP, u16string(49, u's'), u"q"), PVX_INVALID_ARGUMENT) << "unterminated server";
  EXPECT_EQ(AddEx(c, PVX_PORT_TCPIP, u"srv", u""), PVX_INVALID_ARGUMENT);
  EXPECT_FALSE(Printer(u"Other"));
}

TEST_F(PrinterCreationTest, ExWithSeparateArguments) {
  // Used in both directions: empty on entry, it asks for a built name and receives that name.
  WCHAR port[PVX_PORT_NAME_LEN] = {};
  ASSERT_EQ(AddPavlixPrinterEx(Wide(u"Lab Plotter"), Wide(u""), port, 0, Wide(u"DE"), Wide(u"plotsrv"), Wide(u"plot"),
                               PVX_PORT_TCPIP, Wide(u"plotsrv"), Wide(u"plot"), Wide(u""), folder_.c_str()),
            PVX_OK);
  EXPECT_EQ(S(port), u"plot on plotsrv");
  // A null port buffer is refused, because the built name would have nowhere to go.
  EXPECT_EQ(AddPavlixPrinterEx(Wide(u"Two"), Wide(u""), nullptr, 0, Wide(u""), Wide(u"plotsrv"), Wide(u"plot"),
                               PVX_PORT_TCPIP, Wide(u"plotsrv"), Wide(u"plot"), Wide(u""), folder_.c_str()),
            PVX_INVALID_ARGUMENT);
  // Share, language, server and driver may be null here and count as not given; the queue may not
  // be left out.
  EXPECT_EQ(AddPavlixPrinter(Wide(u"Three"), nullptr, Wide(u"IP_LAB"), 0, nullptr, nullptr, Wide(u"plot"), nullptr,
                             folder_.c_str()),
            PVX_OK);
  // A queue with a comma would build a port that no printer can print to: nothing is made.
  WCHAR built[PVX_PORT_NAME_LEN] = {};
  EXPECT_EQ(AddPavlixPrinterEx(Wide(u"Four"), Wide(u""), built, 0, Wide(u""), Wide(u"srv2"), Wide(u"c,d"),
                               PVX_PORT_TCPIP, Wide(u"srv2"), Wide(u"c,d"), Wide(u""), folder_.c_str()),
            PVX_INVALID_ARGUMENT);
  // The buffer stays empty, so a caller finds no name of a port that was never made.
  EXPECT_EQ(S(built), u"");
  EXPECT_TRUE(sim::spooler::monitorOfPort(machine(), u"c,d on srv2").empty());
  EXPECT_FALSE(Printer(u"Four"));
}

// Every platform call of an add with a new port, in turn, failed: a documented code, nothing
// leaked, whatever the call.
TEST_F(PrinterCreationTest, FaultSweepOverAddPavlixPrinterExExt) {
  // Each round uses its own machine and checks that one for leaks below, so the fixture's check at
  // the end is turned off.
  checkLeaks_ = false;
  // The codes an add may return when one platform call fails. A code outside this list passes only
  // if PassedOnWindowsError accepts it for the failed call.
  const std::set<DWORD> documented = {
      PVX_OK, PVX_INF_NOT_FOUND, PVX_INF_INVALID, PVX_SOURCE_FILE_MISSING, PVX_FILE_WRITE_FAILED,
      PVX_INVALID_ARGUMENT, PVX_BAD_PRINTER_NAME, PVX_PRINTER_NAME_IN_USE, PVX_BAD_SHARE_NAME,
      PVX_SHARE_NAME_IN_USE, PVX_BAD_SERVER_NAME, PVX_PORT_MONITOR_UNAVAILABLE, PVX_TCPIP_MONITOR_MISSING,
      PVX_PORT_EXISTS_DIFFERENT, PVX_PORT_TYPE_UNSUPPORTED, PVX_UNSUPPORTED_PROCESSOR, PVX_UNSUPPORTED_OS,
      PVX_ACCESS_DENIED, PVX_SYSTEM_ERROR, PVX_ADD_DRIVER_FAILED, PVX_ADD_PRINTER_FAILED, PVX_ADD_PORT_FAILED,
      PVX_DRIVER_FILES_SET_ASIDE, PVX_DRIVER_DIR_UNREADABLE, PVX_MODEL_NOT_IN_PACKAGE, PVX_PACKAGE_OLDER,
      PVX_PORT_CONFIG_UNREADABLE, PVX_SERVICE_QUERY_FAILED, PVX_SPOOLER_NOT_RUNNING,
  };
  // There is no fixed upper limit. If an add makes 40 calls, rounds 1 to 40 each fail one of them,
  // and round 41 runs without a fault and ends the loop.
  for (int n = 1;; ++n) {
    // A new machine for each round, so ports, drivers or printers left by one failed add can't
    // change the calls of the next.
    sim::Machine fresh;
    fresh.installDefaults();
    fresh.os.systemArchitecture = 0;
    // While this object lives, platform calls go to fresh instead of the fixture's machine.
    sim::ScopedMachine scope(fresh);
    auto folder = kitpkg::packageFolderW("mox3215");
    Args a;
    a.port = u"";
    // Sharing, default and security are all asked for, so that the sweep reaches the calls behind
    // each of them.
    a.flags = PVX_FLAG_SHARED | PVX_FLAG_DEFAULT | PVX_FLAG_SECURE;
    a.language = u"FR";
    Args::Records r;
    a.Fill(r);
    r.port.Type = PVX_PORT_TCPIP;
    Args::Put(r.port.Server, u"192.0.2.30");
    Args::Put(r.port.Queue, u"plot");
    fresh.recordCalls(true);
    fresh.failNthCall(n, ERROR_ACCESS_DENIED);
    int before = fresh.callCount();
    DWORD code = AddPavlixPrinterExExt(&r.printer, &r.port, folder.c_str());
    // Counts only the calls made by the add itself, by taking the difference from the count just
    // before it.
    int calls = fresh.callCount() - before;
    // Rounds count from 1 and the log from 0, so round 1 names entry 0. In the last round no call
    // failed, and there is no entry to read.
    std::string failed = n <= calls ? fresh.callLog()[static_cast<size_t>(n - 1)] : "none";
    EXPECT_TRUE(documented.count(code) || PassedOnWindowsError(code, failed, ERROR_ACCESS_DENIED)) << "call " << n << " (" << failed << "): " << std::hex << code;
    EXPECT_EQ(fresh.leaks(), "") << "call " << n;
    // The add made fewer than n calls, so the fault was never reached and the result must be a
    // plain success.
    if (n > calls) {
      EXPECT_EQ(code, PVX_OK) << "with no fault the add succeeds";
      break;
    }
  }
}

}  // namespace
