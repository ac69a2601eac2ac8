// ListPavlixQueues on the simulated machine: the document byte for byte (the layout, every piece
// of the printer and port elements), values escaped so that the document parses as XML with the
// values intact, lines of any length, checked writes, and every platform call failed in turn.
#include <expat.h>

#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "dravo_test_util.h"
#include "package_fixture.h"

using namespace dravotest;
namespace spool = sim::spooler;

namespace {

const char16_t kModel[] = u"Ryn Mox 4200";
const char16_t kListPath[] = u"C:\\Lists\\queues.xml";

// The elements of a document and their attributes, as a real XML parser reads them (UTF-8).
struct Parsed {
  bool wellFormed = false;
  std::string error;
  std::vector<std::pair<std::string, std::map<std::string, std::string>>> elements;
};

Parsed ParseXml(const std::string& bytes) {
  Parsed out;
  XML_Parser parser = XML_ParserCreate(nullptr);
  XML_SetUserData(parser, &out);
  XML_SetStartElementHandler(parser, [](void* data, const XML_Char* name, const XML_Char** attributes) {
    auto* parsed = static_cast<Parsed*>(data);
    std::map<std::string, std::string> map;
    for (int i = 0; attributes[i]; i += 2) map[attributes[i]] = attributes[i + 1];
    parsed->elements.emplace_back(name, map);
  });
  out.wellFormed = XML_Parse(parser, bytes.data(), static_cast<int>(bytes.size()), 1) == XML_STATUS_OK;
  if (!out.wellFormed) out.error = XML_ErrorString(XML_GetErrorCode(parser));
  XML_ParserFree(parser);
  return out;
}

std::string Utf8(const u16string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    uint32_t c = s[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size()) c = 0x10000 + ((c - 0xD800) << 10) + (s[++i] - 0xDC00);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// The bytes of a document: the byte-order mark, then each line with CR LF, in UTF-16LE.
std::string Document(const std::vector<u16string>& lines) {
  std::string out("\xFF\xFE", 2);
  for (const u16string& line : lines) {
    u16string l = line + u"\r\n";
    out.append(reinterpret_cast<const char*>(l.data()), l.size() * 2);
  }
  return out;
}

class QueueListingTest : public kittest::KitTest {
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
    machine().writeFile(u"C:\\Lists\\keep.txt", "");
    folder_ = kitpkg::packageFolderW("mox3215");
  }

  // A printer of the package's driver (or `driver`) with its "Queue" text, unless `queue` is null.
  void AddPrinter(const u16string& name, const u16string& port, DWORD attributes = PRINTER_ATTRIBUTE_LOCAL,
                  const u16string& share = u"", const char16_t* queue = u"q", const char16_t* driver = kModel) {
    spool::Printer p;
    p.name = name;
    p.portName = port;
    p.shareName = share;
    p.driverName = driver;
    p.attributes = attributes;
    spool::addPrinter(machine(), p);
    if (queue) SetData(name, u"Queue", REG_SZ, std::string(reinterpret_cast<const char*>(queue), Len(queue) * 2));
  }
  static size_t Len(const char16_t* s) { return std::char_traits<char16_t>::length(s); }
  // Printer data as the spooler keeps it.
  void SetData(const u16string& printer, const u16string& name, DWORD type, const std::string& bytes) {
    auto& value = machine().registry.ensure(spool::printerKey(printer) + u"\\PrinterDriverData").values[name];
    value.type = type;
    value.data.assign(bytes.begin(), bytes.end());
  }
  void SetLanguage(const u16string& printer, DWORD value) {
    SetData(printer, u"Language", REG_DWORD, std::string(reinterpret_cast<const char*>(&value), 4));
  }

  DWORD List(const char16_t* path = kListPath) { return ListPavlixQueues(folder_.c_str(), Wide(path)); }
  std::optional<std::string> Listed(const char16_t* path = kListPath) { return machine().readFile(path); }

  std::basic_string<WCHAR> folder_;
};

TEST_F(QueueListingTest, DocumentLayoutByteForByte) {
  // A shared default printer with share S1, language 8 and a TCP/IP port for host H1, queue Q1.
  spool::addTcpPort(machine(), u"P1", u"H1", u"Q1");
  AddPrinter(u"Main", u"P1", PRINTER_ATTRIBUTE_LOCAL | PRINTER_ATTRIBUTE_SHARED, u"S1", u"MainQueue");
  SetLanguage(u"Main", 8);
  ASSERT_TRUE(SetDefaultPrinterW(Wide(u"Main")));
  // A port of the computer; an LPR port; no attribute bits; no "Language"; no port name.
  AddPrinter(u"OnLpt", u"LPT1:", PRINTER_ATTRIBUTE_LOCAL | PRINTER_ATTRIBUTE_RAW_ONLY);
  spool::addLprPort(machine(), u"srv1:q1", u"srv1", u"q1");
  AddPrinter(u"OnLpr", u"srv1:q1", PRINTER_ATTRIBUTE_LOCAL | PRINTER_ATTRIBUTE_RAW_ONLY);
  SetLanguage(u"OnLpr", 0x20000);
  AddPrinter(u"NoBits", u"FILE:");
  AddPrinter(u"NoPort", u"");
  spool::addLocalPort(machine(), u"plainport");
  AddPrinter(u"Plain", u"plainport", PRINTER_ATTRIBUTE_LOCAL | PRINTER_ATTRIBUTE_SHARED);  // shared, no share name
  SetLanguage(u"Plain", 4);
  // Left out: another driver, and a printer without a "Queue" text.
  AddPrinter(u"Foreign", u"LPT2:", PRINTER_ATTRIBUTE_LOCAL, u"", u"fq", u"Other Plotter");
  AddPrinter(u"NoQueue", u"LPT2:", PRINTER_ATTRIBUTE_LOCAL, u"", nullptr);

  ASSERT_EQ(List(), PVX_OK);
  // The spooler lists its printers sorted by name.
  EXPECT_EQ(Listed(), Document({
                          u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>",
                          u"<Queues>",
                          u"<queue name=\"MainQueue\">",
                          u"<printer nameid=\"Main\" shareid=\"S1\" languageid=\"DE\" attr=\"12\"/>",
                          u"<port nameid=\"P1\" type=\"TCPIP\" serverid=\"H1\" queueid=\"Q1\"/>",
                          u"</queue>",
                          u"<queue name=\"q\">",
                          u"<printer nameid=\"NoBits\" attr=\"!ERROR\"/>",
                          u"<port nameid=\"FILE:\"/>",
                          u"</queue>",
                          u"<queue name=\"q\">",
                          u"<printer nameid=\"NoPort\" attr=\"!ERROR\"/>",
                          u"<port nameid=\"!ERROR\"/>",
                          u"</queue>",
                          u"<queue name=\"q\">",
                          u"<printer nameid=\"OnLpr\" languageid=\"JP\" attr=\"4096\"/>",
                          u"<port nameid=\"srv1:q1\" type=\"LPR\" serverid=\"srv1\" queueid=\"q1\"/>",
                          u"</queue>",
                          u"<queue name=\"q\">",
                          u"<printer nameid=\"OnLpt\" attr=\"4096\"/>",
                          u"<port nameid=\"LPT1:\"/>",
                          u"</queue>",
                          u"<queue name=\"q\">",
                          u"<printer nameid=\"Plain\" shareid=\"!ERROR\" languageid=\"US\" attr=\"8\"/>",
                          u"<port nameid=\"plainport\" type=\"LPR\" serverid=\"!ERROR\" queueid=\"!ERROR\"/>",
                          u"</queue>",
                          u"</Queues>",
                      }));
}

TEST_F(QueueListingTest, NoPrinterOfThePackageWritesNoFile) {
  AddPrinter(u"Foreign", u"LPT1:", PRINTER_ATTRIBUTE_LOCAL, u"", u"fq", u"Other Plotter");
  machine().writeFile(kListPath, "previous");
  EXPECT_EQ(List(), PVX_OK);
  EXPECT_EQ(Listed(), "previous") << "an existing file is left untouched";
  EXPECT_EQ(List(u"C:\\Lists\\none.xml"), PVX_OK);
  EXPECT_FALSE(Listed(u"C:\\Lists\\none.xml"));
}

TEST_F(QueueListingTest, ValuesAreEscapedAndTheDocumentParses) {
  const u16string name = u"x\" attr=\"4";
  const u16string queue = u"<a&b>'c'\x0001\xD800z";  // a control character and an unpaired surrogate
  spool::addLocalPort(machine(), u"a<b:c&d\"");
  AddPrinter(name, u"a<b:c&d\"", PRINTER_ATTRIBUTE_LOCAL | PRINTER_ATTRIBUTE_SHARED, u"s&'\xD83D\xDE00",
             queue.c_str());
  ASSERT_EQ(List(), PVX_OK);
  auto bytes = Listed();
  ASSERT_TRUE(bytes);
  Parsed doc = ParseXml(*bytes);
  ASSERT_TRUE(doc.wellFormed) << doc.error;
  ASSERT_EQ(doc.elements.size(), 4u);
  EXPECT_EQ(doc.elements[0].first, "Queues");
  EXPECT_EQ(doc.elements[1].second, (std::map<std::string, std::string>{{"name", "<a&b>'c'??z"}}));
  EXPECT_EQ(doc.elements[2].second, (std::map<std::string, std::string>{
                                        {"nameid", Utf8(name)}, {"shareid", Utf8(u"s&'\xD83D\xDE00")}, {"attr", "8"}}))
      << "the name adds no attribute, and a surrogate pair stays";
  EXPECT_EQ(doc.elements[3].second, (std::map<std::string, std::string>{
                                        {"nameid", "a<b:c&d\""}, {"type", "LPR"}, {"serverid", "a<b"}, {"queueid", "c&d\""}}));
}

// Lines are as long as their values: no piece is cut, nor the parts of an LPR port's name.
TEST_F(QueueListingTest, LongValuesAreWrittenWhole) {
  const u16string name(219, u'n'), server(60, u's'), queue(40, u'q'), longQueue(400, u'Q');
  const u16string port = server + u":" + queue;
  spool::addLocalPort(machine(), port);
  AddPrinter(name, port, PRINTER_ATTRIBUTE_LOCAL | PRINTER_ATTRIBUTE_SHARED, u16string(79, u'S'), longQueue.c_str());
  ASSERT_EQ(List(), PVX_OK);
  Parsed doc = ParseXml(*Listed());
  ASSERT_TRUE(doc.wellFormed) << doc.error;
  ASSERT_EQ(doc.elements.size(), 4u);
  EXPECT_EQ(doc.elements[1].second["name"], Utf8(longQueue));
  EXPECT_EQ(doc.elements[2].second["nameid"], Utf8(name));
  EXPECT_EQ(doc.elements[2].second["shareid"], std::string(79, 'S'));
  EXPECT_EQ(doc.elements[3].second["serverid"], Utf8(server));
  EXPECT_EQ(doc.elements[3].second["queueid"], Utf8(queue));
}

TEST_F(QueueListingTest, LanguageAndQueueValues) {
  struct Case {
    const char* what;
    DWORD type;
    std::string bytes;
    const char* language;  // null: no languageid
  } cases[] = {
      {"value 0", REG_DWORD, std::string(4, '\0'), "!ERROR"},
      {"value 64", REG_DWORD, std::string("\x40\0\0\0", 4), "PT"},
      {"unknown value", REG_DWORD, std::string("\x03\0\0\0", 4), "US"},
      {"eight bytes do not read into 32 bits", REG_BINARY, std::string(8, '\x01'), "!ERROR"},
  };
  int n = 0;
  for (const Case& c : cases) {
    u16string printer = u"P" + u16string(1, static_cast<char16_t>(u'0' + n++));
    AddPrinter(printer, u"LPT1:");
    SetData(printer, u"Language", c.type, c.bytes);
  }
  // A "Queue" value that is no text counts as none: the printer is left out.
  AddPrinter(u"Z binary queue", u"LPT1:");
  SetData(u"Z binary queue", u"Queue", REG_BINARY, std::string("q\0", 2));
  AddPrinter(u"Z empty queue", u"LPT1:", PRINTER_ATTRIBUTE_LOCAL, u"", u"");

  ASSERT_EQ(List(), PVX_OK);
  Parsed doc = ParseXml(*Listed());
  ASSERT_TRUE(doc.wellFormed) << doc.error;
  ASSERT_EQ(doc.elements.size(), 1u + 3u * (sizeof(cases) / sizeof(cases[0])));
  for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
    SCOPED_TRACE(cases[i].what);
    EXPECT_EQ(doc.elements[2 + 3 * i].second["languageid"], cases[i].language);
  }
}

// A printer that has a "Language" value is never listed without one: whichever read of its
// printer data fails, its languageid is the language or "!ERROR".
TEST_F(QueueListingTest, ALanguageThatCannotBeReadIsListedAsError) {
  AddPrinter(u"Main", u"LPT1:");
  SetData(u"Main", u"Language", REG_DWORD, std::string("\x08\0\0\0", 4));
  int errors = 0;
  for (int nth = 1; nth <= 6; ++nth) {
    SCOPED_TRACE("GetPrinterDataW call " + std::to_string(nth));
    machine().failCall("GetPrinterDataW", ERROR_ACCESS_DENIED, nth);
    ASSERT_EQ(List(), PVX_OK);
    machine().clearFaults();
    Parsed doc = ParseXml(*Listed());
    ASSERT_TRUE(doc.wellFormed) << doc.error;
    if (doc.elements.size() < 3) continue;  // the queue value could not be read: the printer is left out
    auto& printer = doc.elements[2].second;
    ASSERT_TRUE(printer.count("languageid"));
    EXPECT_TRUE(printer["languageid"] == "DE" || printer["languageid"] == "!ERROR") << printer["languageid"];
    errors += printer["languageid"] == "!ERROR";
  }
  EXPECT_GE(errors, 1) << "no read of the language was failed";
}

TEST_F(QueueListingTest, TcpIpPortWhoseConfigurationCannotBeRead) {
  spool::addTcpPort(machine(), u"P1", u"H1", u"Q1");
  AddPrinter(u"Main", u"P1");
  machine().failCall("XcvDataW", ERROR_ACCESS_DENIED);
  ASSERT_EQ(List(), PVX_OK);
  Parsed doc = ParseXml(*Listed());
  ASSERT_TRUE(doc.wellFormed) << doc.error;
  EXPECT_EQ(doc.elements.at(3).second, (std::map<std::string, std::string>{
                                           {"nameid", "P1"}, {"type", "TCPIP"}, {"serverid", "!ERROR"}, {"queueid", "!ERROR"}}));
}

// A write that fails, or writes less, leaves no document behind; an old file of that name is gone
// too, since the new one replaced it.
TEST_F(QueueListingTest, AFailedWriteDeletesTheDocument) {
  for (int i = 0; i < 3; ++i) AddPrinter(u"P" + u16string(1, static_cast<char16_t>(u'0' + i)), u"LPT1:");
  for (int nth = 1; nth <= 6; ++nth) {  // the mark, the head, three queues, the end
    SCOPED_TRACE(nth);
    machine().writeFile(kListPath, "previous");
    machine().failCall("WriteFile", ERROR_ACCESS_DENIED, nth);
    EXPECT_EQ(List(), PVX_FILE_WRITE_FAILED);
    machine().clearFaults();
    EXPECT_FALSE(Listed());
  }
  machine().failCall("CreateFileW", ERROR_ACCESS_DENIED);
  EXPECT_EQ(List(), PVX_FILE_WRITE_FAILED);
  EXPECT_EQ(List(u"C:\\No Such Folder\\queues.xml"), PVX_FILE_WRITE_FAILED);
  EXPECT_EQ(List(u""), PVX_FILE_WRITE_FAILED);
  EXPECT_EQ(List(), PVX_OK);
}

// Without the port list no port can be described: no document, rather than every TCP/IP port
// written as an LPR port of an unknown server.
TEST_F(QueueListingTest, APortListThatCannotBeReadWritesNoDocument) {
  spool::addTcpPort(machine(), u"P1", u"H1", u"Q1");
  AddPrinter(u"Main", u"P1");
  machine().writeFile(kListPath, "previous");
  machine().failAlways("EnumPortsW", ERROR_ACCESS_DENIED);
  EXPECT_EQ(List(), PVX_SYSTEM_ERROR);
  EXPECT_EQ(Listed(), std::optional<std::string>("previous")) << "the old file is left as it was";
}

TEST_F(QueueListingTest, CodesBeforeTheDocument) {
  AddPrinter(u"Main", u"LPT1:");
  std::basic_string<WCHAR> empty, noPackage = W("C:\\Lists\\");
  EXPECT_EQ(ListPavlixQueues(empty.c_str(), Wide(kListPath)), PVX_INF_NOT_FOUND);
  EXPECT_EQ(ListPavlixQueues(noPackage.c_str(), Wide(kListPath)), PVX_INF_NOT_FOUND);
  machine().failCall("EnumPrintersW", ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_EQ(List(), PVX_SYSTEM_ERROR);
  machine().registry.erase(spool::driversKey(spool::kEnvX86, 3) + u"\\Ryn Mox 4200");
  EXPECT_EQ(List(), PVX_DRIVER_NOT_INSTALLED);
  machine().tokenGroups = {"S-1-5-32-545"};
  EXPECT_EQ(List(), PVX_ACCESS_DENIED);
  EXPECT_FALSE(Listed());
}

// Every platform call of a listing, in turn, failed: a documented code, nothing leaked, and
// never a truncated document reported as written.
TEST_F(QueueListingTest, FaultSweepOverListPavlixQueues) {
  checkLeaks_ = false;
  const std::set<DWORD> documented = {PVX_OK, PVX_FILE_WRITE_FAILED, PVX_SYSTEM_ERROR, PVX_ACCESS_DENIED,
                                      PVX_UNSUPPORTED_OS, PVX_UNSUPPORTED_PROCESSOR, PVX_SERVICE_QUERY_FAILED,
                                      PVX_SPOOLER_NOT_RUNNING, PVX_DRIVER_NOT_INSTALLED, PVX_MODEL_NOT_IN_PACKAGE,
                                      PVX_INF_NOT_FOUND, PVX_INF_INVALID};
  std::optional<std::string> complete;
  struct Success {
    int n;
    std::string failed, document;
  };
  std::vector<Success> successes;
  auto Utf16 = [](const char* ascii) {
    std::string out;
    for (; *ascii; ++ascii) out += {*ascii, 0};
    return out;
  };
  for (int n = 1;; ++n) {
    sim::Machine fresh;
    fresh.installDefaults();
    sim::ScopedMachine scope(fresh);
    spool::Driver driver;
    driver.name = kModel;
    spool::addDriver(fresh, driver);
    spool::addTcpPort(fresh, u"P1", u"H1", u"Q1");
    fresh.writeFile(u"C:\\Lists\\keep.txt", "");
    auto folder = kitpkg::packageFolderW("mox3215");
    for (const char16_t* name : {u"A", u"B"}) {
      spool::Printer p;
      p.name = name;
      p.portName = u"P1";
      p.driverName = kModel;
      spool::addPrinter(fresh, p);
      auto& v = fresh.registry.ensure(spool::printerKey(name) + u"\\PrinterDriverData").values[u"Queue"];
      v.type = REG_SZ;
      v.data = {'q', 0};
    }
    fresh.recordCalls(true);
    fresh.failNthCall(n, ERROR_ACCESS_DENIED);
    int before = fresh.callCount();
    DWORD code = ListPavlixQueues(folder.c_str(), Wide(kListPath));
    int calls = fresh.callCount() - before;
    std::string failed = n <= calls ? fresh.callLog()[static_cast<size_t>(n - 1)] : "none";
    EXPECT_TRUE(documented.count(code) || PassedOnWindowsError(code, failed, ERROR_ACCESS_DENIED)) << "call " << n << " (" << failed << "): " << std::hex << code;
    EXPECT_EQ(fresh.leaks(), "") << "call " << n;
    auto written = fresh.readFile(kListPath);
    if (code == PVX_OK) {
      // The package has printers: a success wrote the document, whole.
      ASSERT_TRUE(written) << "call " << n << " (" << failed << "): PVX_OK without a document";
      Parsed doc = ParseXml(*written);
      EXPECT_TRUE(doc.wellFormed) << "call " << n << " (" << failed << "): " << doc.error;
      if (n <= calls) successes.push_back({n, failed, *written});
    } else {
      EXPECT_FALSE(written) << "call " << n << " (" << failed << ")";
    }
    if (n > calls) {
      EXPECT_EQ(code, PVX_OK);
      complete = written;
      break;
    }
  }
  // A success despite a failed call lists what it could: the complete document, or one where an
  // unreadable value is "!ERROR" or an unreadable printer is left out.
  ASSERT_TRUE(complete);
  auto queues = [&](const std::string& doc) {
    size_t count = 0;
    for (size_t at = doc.find(Utf16("<queue ")); at != std::string::npos; at = doc.find(Utf16("<queue "), at + 1)) ++count;
    return count;
  };
  for (const Success& s : successes)
    EXPECT_TRUE(s.document == *complete || s.document.find(Utf16("!ERROR")) != std::string::npos ||
                queues(s.document) < queues(*complete))
        << "call " << s.n << " (" << s.failed << ") changed the document without a mark";
}

}  // namespace
