// RynCreatePort, RynCreatePortExt and RynDeletePort on the simulated workstation: existing-port
// outcomes, the records sent to the TCP/IP monitor (bytes at their offsets), built names and
// their limits, deletion through each monitor, and every platform call failed in turn.
#include <algorithm>
#include <cstring>

#include "dravo_test_util.h"

using namespace dravotest;
namespace spool = sim::spooler;

namespace {

// Drives the port exports against a simulated spooler and checks the returned code, the name
// buffer that a call may have rewritten, and the requests the machine recorded. A test first
// registers ports, monitors or printers, then calls mostly through Create, which hands the buffer
// itself to the export so that a built name can be read back. LastRequest picks the newest
// matching request, and Dword and Text read its raw bytes at fixed offsets, which pins the record
// layouts. The last test repeats whole calls with one platform call failing per round.
class PortTest : public kittest::KitTest {
 protected:
  // The port name buffer the exports read and write.
  struct NameBuffer {
    WCHAR text[PVX_PORT_NAME_LEN] = {};
    explicit NameBuffer(const u16string& s = u"") {
      // Stopping one short of the array keeps the zero in the last place, so the buffer is
      // terminated: of a 70-character name the first 63 are kept. A test that needs an
      // unterminated buffer has to fill `text` itself.
      for (size_t i = 0; i < s.size() && i + 1 < PVX_PORT_NAME_LEN; ++i) text[i] = s[i];
    }
  };

  // The Wide temporaries live until the end of the full call expression, so their pointers stay
  // valid while the export runs.
  DWORD Create(LONG type, NameBuffer& name, const u16string& server, const u16string& queue) {
    return RynCreatePort(type, name.text, Wide(server), Wide(queue));
  }

  // The last request sent to a monitor with `command`.
  const sim::Machine::XcvRequest* LastRequest(const char16_t* command) {
    const auto& all = machine().xcvRequests;
    // Searches backwards because requests of earlier cases stay in the log; the first hit from the
    // end is the latest one.
    for (auto it = all.rbegin(); it != all.rend(); ++it)
      if (it->command == command) return &*it;
    // Null stands for no such request. One test expects that; the tests that read a request rule
    // it out first.
    return nullptr;
  }

  static DWORD Dword(const std::vector<uint8_t>& bytes, size_t offset) {
    DWORD v = 0;
    // Copies the bytes instead of casting the pointer, so the offset need not be aligned. There is
    // no bounds check: callers assert the record's size first.
    std::memcpy(&v, bytes.data() + offset, 4);
    return v;
  }
  // The UTF-16 text of a field at `offset` (up to its terminator).
  static u16string Text(const std::vector<uint8_t>& bytes, size_t offset) {
    u16string out;
    // Ends at the terminator or at the end of the bytes, not at the field's width. The
    // 49-character field at 144 reaches to 242, so a text that filled it would be read on into the
    // field after it.
    for (size_t i = offset; i + 1 < bytes.size(); i += 2) {
      char16_t c;
      std::memcpy(&c, bytes.data() + i, 2);
      if (!c) break;
      out.push_back(c);
    }
    return out;
  }

  // A port exists when some monitor claims it, so an empty monitor name means that it is absent.
  bool PortExists(const char16_t* name) { return !spool::monitorOfPort(machine(), name).empty(); }

  // `ports` goes into the printer unchanged, so a comma-separated list makes a pooled printer.
  void AddPrinterOn(const char16_t* printer, const char16_t* ports) {
    spool::Printer p;
    p.name = printer;
    p.portName = ports;
    p.driverName = u"Ryntam Plotter 500";
    spool::addPrinter(machine(), p);
  }
};

TEST_F(PortTest, ExistingPortIsAcceptedWhenItServesTheHostOrTheQueue) {
  // Host and queue are both set, so that a case can match one and miss the other: plotsrv with
  // other is accepted for its host, elsewhere with plot for its queue, and elsewhere with other is
  // refused.
  spool::addTcpPort(machine(), u"IP_A", u"plotsrv", u"plot");
  spool::addTcpPort(machine(), u"IP_B", u"", u"");
  // Sets the address and no host name, so acceptance has to come from comparing the server with
  // the address text.
  spool::TcpPortConfig dotted;
  dotted.name = u"IP_DOTTED";
  dotted.ipAddress = u"192.168.001.010";
  dotted.queue = u"lp";
  spool::addTcpPort(machine(), dotted);
  spool::addLprPort(machine(), u"srv:plot", u"srv", u"plot");
  spool::addTcpPort(machine(), u"IP_DE", u"plotsrv", u"plot");
  // The description loses its English wording while the port stays with its monitor, so acceptance
  // cannot depend on that wording.
  spool::setPortDescription(machine(), u"IP_DE", u"Standard-TCP/IP-Port");
  spool::addMonitor(machine(), u"Ryntam Port Monitor", u"rynmon.dll");
  spool::addMonitorPort(machine(), u"Ryntam Port Monitor", u"RYN1");
  spool::setPortDescription(machine(), u"RYN1", u"Ryntam Port");

  struct Case {
    const char16_t* port;
    const char16_t* server;
    const char16_t* queue;
    DWORD expected;
  } cases[] = {
      {u"IP_A", u"plotsrv", u"other", PVX_OK},                // host matches
      {u"IP_A", u"elsewhere", u"plot", PVX_OK},               // queue matches
      {u"IP_A", u"elsewhere", u"other", PVX_PORT_EXISTS_DIFFERENT},
      {u"IP_A", u"PLOTSRV", u"PLOT", PVX_PORT_EXISTS_DIFFERENT},  // exact comparisons
      {u"IP_DOTTED", u"192.168.001.010", u"x", PVX_OK},       // the address stands for the host
      {u"LPT1:", u"plotsrv", u"plot", PVX_PORT_EXISTS_DIFFERENT},  // a local port
      {u"srv:plot", u"srv", u"plot", PVX_PORT_EXISTS_DIFFERENT},   // an LPR port
      {u"IP_DE", u"plotsrv", u"x", PVX_OK},  // localised description, TCP/IP monitor
      {u"RYN1", u"plotsrv", u"plot", PVX_PORT_EXISTS_DIFFERENT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kittest::utf8(Wide(c.port)));
    NameBuffer name(c.port);
    EXPECT_EQ(Create(PVX_PORT_TCPIP, name, c.server, c.queue), c.expected);
    EXPECT_EQ(S(name.text), u16string(c.port)) << "a given name is kept";
  }
  EXPECT_EQ(LastRequest(u"AddPort"), nullptr) << "no existing port is added again";
}

// A monitor may fill a text field of its answer to the field's width with no terminator: each
// text is read within its field, and a host or queue that fills its field is more than the kit's
// records hold, so the configuration is unreadable (never compared by a part of it).
TEST_F(PortTest, ConfigurationFieldsWithoutTerminatorsAreReadWithinTheirFields) {
  machine().tcpMonitorFillsFields = true;
  // One character less than the field widths of 49 and 33, which leaves room for the terminator.
  const u16string host48(48, u'h'), queue32(32, u'q');
  // Forty-nine characters take up the whole host field. The queue equals the one the case asks
  // for, yet the result is unreadable: a match in one field does not rescue the record.
  spool::addTcpPort(machine(), u"IP_FULL_HOST", u16string(49, u'h'), u"plot");
  // The reverse: the host matches, and the 33-character queue leaves no room for its terminator.
  spool::addTcpPort(machine(), u"IP_FULL_QUEUE", u"plotsrv", u16string(33, u'q'));
  spool::addTcpPort(machine(), u"IP_LONGEST", host48, queue32);
  spool::TcpPortConfig address;
  address.name = u"IP_ADDRESS";
  address.ipAddress = u"192.168.001.010";  // 15 characters and a terminator fill the field
  address.queue = u"lp";
  spool::addTcpPort(machine(), address);
  struct Case {
    const char16_t* port;
    u16string server, queue;
    DWORD expected;
  } cases[] = {
      {u"IP_FULL_HOST", u"elsewhere", u"plot", PVX_PORT_CONFIG_UNREADABLE},
      {u"IP_FULL_QUEUE", u"plotsrv", u"other", PVX_PORT_CONFIG_UNREADABLE},
      {u"IP_LONGEST", host48, u"other", PVX_OK},
      {u"IP_LONGEST", u"elsewhere", queue32, PVX_OK},
      {u"IP_ADDRESS", u"192.168.001.010", u"other", PVX_OK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kittest::utf8(Wide(c.port)));
    NameBuffer name(c.port);
    EXPECT_EQ(Create(PVX_PORT_TCPIP, name, c.server, c.queue), c.expected);
  }
}

TEST_F(PortTest, NewTcpIpPortIsAddedInLprModeWithTheServerInItsField) {
  struct Case {
    const char16_t* server;
    const char16_t* hostField;
    const char16_t* ipField;
  } cases[] = {
      {u"192.168.001.010", u"", u"192.168.001.010"},  // zero-padded dotted form
      {u"192.168.1.10", u"192.168.1.10", u""},        // any other text is a host name
      {u"plotter.example.com", u"plotter.example.com", u""},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(kittest::utf8(Wide(c.server)));
    // Each case gets a port name of its own, IP_0 to IP_2, because an existing port would be
    // accepted without an AddPort request. The single digit is enough for ten cases.
    u16string port = u"IP_" + std::u16string(1, static_cast<char16_t>(u'0' + n++));
    NameBuffer name(port);
    ASSERT_EQ(Create(PVX_PORT_TCPIP, name, c.server, u"plotq"), PVX_OK);
    const auto* sent = LastRequest(u"AddPort");
    ASSERT_NE(sent, nullptr);
    EXPECT_EQ(sent->monitor, u"Standard TCP/IP Port");
    const auto& b = sent->input;
    // The size is asserted before the numbers are read, since a shorter record would let Dword
    // read past its end.
    ASSERT_EQ(b.size(), 964u);
    EXPECT_EQ(Text(b, 0), port);
    EXPECT_EQ(Dword(b, 128), 1u) << "version";
    EXPECT_EQ(Dword(b, 132), 2u) << "LPR protocol";
    EXPECT_EQ(Dword(b, 136), 964u) << "size";
    EXPECT_EQ(Dword(b, 140), 0u);
    EXPECT_EQ(Text(b, 144), u16string(c.hostField));
    EXPECT_EQ(Text(b, 242), u"") << "SNMP community";
    EXPECT_EQ(Dword(b, 308), 1u) << "double spool";
    EXPECT_EQ(Text(b, 312), u"plotq");
    EXPECT_EQ(Text(b, 378), u16string(c.ipField));
    // ASSERT rather than EXPECT, so one wrong byte ends the test instead of reporting up to 542 of
    // them.
    for (size_t i = 410; i < 952; ++i) ASSERT_EQ(b[i], 0) << "reserved byte " << i;
    EXPECT_EQ(Dword(b, 952), 515u);
    EXPECT_EQ(Dword(b, 956), 0u) << "SNMP off";
    EXPECT_EQ(Dword(b, 960), 0u);

    // Reads the port back from the spooler, which shows that the monitor acted on the record and
    // not just that it was sent.
    auto made = spool::tcpPort(machine(), port);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->protocol, 2u);
    EXPECT_EQ(made->queue, u"plotq");
    // A second call accepts the port it made.
    EXPECT_EQ(Create(PVX_PORT_TCPIP, name, c.server, u"plotq"), PVX_OK);
  }
}

TEST_F(PortTest, BuiltNamesAndTheirLimits) {
  // The lengths lie around the 64-character buffer, and substr(n) leaves 30 - n characters. LPR:
  // 48 + 1 + 14 + terminator = 64 fits, a 15-character queue does not. SMB: 2 + 48 + 1 + 12 +
  // terminator = 64 fits, 13 does not.
  const u16string s30(30, u's'), q30(30, u'q'), s48(48, u's');
  // The LPR and SMB cases succeed where the port is there already. For a missing one the call ends
  // with PVX_PORT_TYPE_UNSUPPORTED, and the built name is in the buffer all the same.
  spool::addLprPort(machine(), u"srv:plot", u"srv", u"plot");
  spool::addLocalPort(machine(), u"\\\\srv\\plot");
  struct Case {
    LONG type;
    // A given name counts for TCP/IP; for LPR and SMB the built name overwrites it, as the
    // "ignored" cases show.
    const char16_t* given;
    u16string server, queue;
    DWORD expected;
    u16string name;  // the buffer afterwards
  } cases[] = {
      {PVX_PORT_TCPIP, u"", u"srv", u"plot", PVX_OK, u"plot on srv"},
      {PVX_PORT_LPR, u"ignored", u"srv", u"plot", PVX_OK, u"srv:plot"},
      {PVX_PORT_SMB, u"ignored", u"srv", u"plot", PVX_OK, u"\\\\srv\\plot"},
      {PVX_PORT_LPR, u"", u"other", u"plot", PVX_PORT_TYPE_UNSUPPORTED, u"other:plot"},
      {PVX_PORT_SMB, u"", u"other", u"plot", PVX_PORT_TYPE_UNSUPPORTED, u"\\\\other\\plot"},
      // 30 + " on " + 29 + terminator = 64 fits; one more does not.
      {PVX_PORT_TCPIP, u"", s30, q30.substr(1), PVX_OK, q30.substr(1) + u" on " + s30},
      {PVX_PORT_TCPIP, u"", s30, q30, PVX_PORT_NAME_TOO_LONG, u""},
      {PVX_PORT_LPR, u"", s48, q30.substr(16), PVX_PORT_TYPE_UNSUPPORTED, s48 + u":" + q30.substr(16)},
      {PVX_PORT_LPR, u"", s48, q30.substr(15), PVX_PORT_NAME_TOO_LONG, u""},
      {PVX_PORT_SMB, u"", s48, q30.substr(18), PVX_PORT_TYPE_UNSUPPORTED, u"\\\\" + s48 + u"\\" + q30.substr(18)},
      {PVX_PORT_SMB, u"", s48, q30.substr(17), PVX_PORT_NAME_TOO_LONG, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " server " << c.server.size() << " queue "
                                    << c.queue.size());
    NameBuffer name(c.given);
    EXPECT_EQ(Create(c.type, name, c.server, c.queue), c.expected);
    // The buffer is left unchecked when the name is too long, so the empty `name` in those cases
    // is only a filler.
    if (c.expected != PVX_PORT_NAME_TOO_LONG) {
      EXPECT_EQ(S(name.text), c.name);
    }
  }
  EXPECT_TRUE(spool::tcpPort(machine(), u"plot on srv")) << "a built TCP/IP name is created like a given one";
}

TEST_F(PortTest, ArgumentErrors) {
  NameBuffer name(u"IP_1");
  const u16string s49(49, u's'), q33(33, u'q');
  // Called directly, since Create takes the buffer by reference and wraps both texts and so cannot
  // pass null.
  EXPECT_EQ(RynCreatePort(PVX_PORT_TCPIP, nullptr, Wide(u"srv"), Wide(u"q")), PVX_INVALID_ARGUMENT);
  EXPECT_EQ(RynCreatePort(PVX_PORT_TCPIP, name.text, nullptr, Wide(u"q")), PVX_INVALID_ARGUMENT);
  EXPECT_EQ(RynCreatePort(PVX_PORT_TCPIP, name.text, Wide(u"srv"), nullptr), PVX_INVALID_ARGUMENT);
  EXPECT_EQ(Create(PVX_PORT_TCPIP, name, u"", u"q"), PVX_INVALID_ARGUMENT);
  EXPECT_EQ(Create(PVX_PORT_TCPIP, name, u"srv", u""), PVX_INVALID_ARGUMENT);
  EXPECT_EQ(Create(PVX_PORT_TCPIP, name, s49, u"q"), PVX_INVALID_ARGUMENT);
  EXPECT_EQ(Create(PVX_PORT_TCPIP, name, u"srv", q33), PVX_INVALID_ARGUMENT);
  EXPECT_EQ(Create(PVX_PORT_TCPIP, name, s49.substr(1), q33.substr(1)), PVX_OK) << "48 and 32 characters fit";

  NameBuffer full;
  for (WCHAR& c : full.text) c = 'p';  // no terminator within 64 characters
  EXPECT_EQ(Create(PVX_PORT_TCPIP, full, u"srv", u"q"), PVX_PORT_NAME_TOO_LONG);
  // The unterminated name is reported ahead of the unknown type; with a proper name, type 7 gives
  // PVX_PORT_TYPE_UNSUPPORTED.
  EXPECT_EQ(Create(7, full, u"srv", u"q"), PVX_PORT_NAME_TOO_LONG);

  EXPECT_EQ(RynCreatePortExt(nullptr), PVX_INVALID_ARGUMENT);
  PVX_PORT_SETUP record{};
  record.Type = PVX_PORT_TCPIP;
  // The zeroed record leaves Queue and Name terminated, so the full Server array is the one thing
  // wrong with it.
  for (WCHAR& c : record.Server) c = 's';
  record.Queue[0] = 'q';
  EXPECT_EQ(RynCreatePortExt(&record), PVX_INVALID_ARGUMENT) << "server without a terminator";
}

// A printer's port text is a comma-separated list: no port is built, created or accepted under a
// name with a comma, and the caller's name buffer keeps what it held.
TEST_F(PortTest, NamesWithACommaAreRefusedBeforeAnythingIsMade) {
  // Set up directly in the spooler, since the export refuses to make it. Host and queue match the
  // case that names it, so without the comma rule the port would be accepted.
  spool::addTcpPort(machine(), u"a,b", u"srv", u"a,b");
  struct Case {
    LONG type;
    const char16_t* given;
    const char16_t *server, *queue;
    const char16_t* port;  // the port that must not exist afterwards
  } cases[] = {
      {PVX_PORT_TCPIP, u"", u"srv", u"c,d", u"c,d on srv"},
      {PVX_PORT_TCPIP, u"", u"s,rv", u"plot", u"plot on s,rv"},
      {PVX_PORT_TCPIP, u"IP,2", u"srv", u"plot", u"IP,2"},
      {PVX_PORT_TCPIP, u"a,b", u"srv", u"a,b", nullptr},  // exists already: not accepted either
      {PVX_PORT_LPR, u"", u"srv", u"a,b", nullptr},
      {PVX_PORT_SMB, u"", u"s,rv", u"plot", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
    NameBuffer name(c.given);
    EXPECT_EQ(Create(c.type, name, c.server, c.queue), PVX_INVALID_ARGUMENT);
    EXPECT_EQ(S(name.text), c.given);
    // Null marks the cases without a port to look for, among them the one whose port exists from
    // the start.
    if (c.port) EXPECT_FALSE(PortExists(c.port));
  }
  // Not even a configuration request went out for the existing a,b, so the refusal comes before a
  // monitor is asked.
  EXPECT_TRUE(machine().xcvRequests.empty());
}

TEST_F(PortTest, ExtBuildsTheNameIntoTheRecord) {
  PVX_PORT_SETUP record{};
  record.Type = PVX_PORT_TCPIP;
  // The counts include the terminator: nine characters and a zero for the address, four and a zero
  // for the queue. Name stays empty, which is what makes the export build one.
  std::memcpy(record.Server, Wide(u"192.0.2.7").get(), 10 * sizeof(WCHAR));
  std::memcpy(record.Queue, Wide(u"plot").get(), 5 * sizeof(WCHAR));
  ASSERT_EQ(RynCreatePortExt(&record), PVX_OK);
  EXPECT_EQ(S(record.Name), u"plot on 192.0.2.7");
  EXPECT_TRUE(spool::tcpPort(machine(), u"plot on 192.0.2.7"));
}

TEST_F(PortTest, NewPortNeedsTheTcpIpMonitorAndTheTcpIpType) {
  NameBuffer name(u"IP_NEW");
  EXPECT_EQ(Create(7, name, u"srv", u"q"), PVX_PORT_TYPE_UNSUPPORTED) << "a type outside 0 to 2";
  // Removing the registry key makes the monitor count as missing. It comes after the type check,
  // so that the unknown type is refused while the monitor is still registered.
  machine().registry.erase(spool::monitorKey(spool::kTcpMonitor));
  EXPECT_EQ(Create(PVX_PORT_TCPIP, name, u"srv", u"q"), PVX_TCPIP_MONITOR_MISSING);
  EXPECT_FALSE(PortExists(u"IP_NEW"));
}

TEST_F(PortTest, DeleteGoesThroughTheMonitorThatServesThePort) {
  spool::addTcpPort(machine(), u"IP_1", u"srv", u"q");
  spool::addLprPort(machine(), u"lpr:q", u"lpr", u"q");
  spool::setPortDescription(machine(), u"lpr:q", u"");  // LPR ports may carry no description
  spool::addLocalPort(machine(), u"C:\\out.prn");
  spool::addLocalPort(machine(), u"NUL2:");
  // With an empty and a German description in the set, the right monitor cannot be found from the
  // English wording.
  spool::setPortDescription(machine(), u"NUL2:", u"Lokaler Anschluss");

  struct Case {
    const char16_t* port;
    const char16_t* monitor;
  } cases[] = {{u"IP_1", u"Standard TCP/IP Port"},
               {u"lpr:q", u"LPR Port"},
               {u"C:\\out.prn", u"Local Port"},
               {u"NUL2:", u"Local Port"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(kittest::utf8(Wide(c.port)));
    // ASSERT, because after a failed deletion the last DeletePort could be that of the previous
    // case.
    ASSERT_EQ(RynDeletePort(Wide(c.port)), PVX_OK);
    EXPECT_FALSE(PortExists(c.port));
    const auto* sent = LastRequest(u"DeletePort");
    ASSERT_NE(sent, nullptr);
    EXPECT_EQ(sent->monitor, u16string(c.monitor));
    // The TCP/IP monitor takes a fixed record, the others the bare name. 64 two-byte characters,
    // 100 reserved bytes and two DWORDs make 236.
    if (u16string(c.monitor) == u"Standard TCP/IP Port") {
      ASSERT_EQ(sent->input.size(), 236u);
      EXPECT_EQ(Text(sent->input, 0), u16string(c.port));
      for (size_t i = 128; i < 228; ++i) ASSERT_EQ(sent->input[i], 0) << "reserved byte " << i;
      EXPECT_EQ(Dword(sent->input, 228), 1u) << "version";
      EXPECT_EQ(Dword(sent->input, 232), 0u);
    } else {
      u16string name(c.port);
      // lpr:q has five characters, so 2 * (5 + 1) = 12 bytes are expected.
      ASSERT_EQ(sent->input.size(), 2 * (name.size() + 1)) << "the name and its terminator";
      EXPECT_EQ(Text(sent->input, 0), name);
    }
  }
}

TEST_F(PortTest, DeleteRefusals) {
  spool::addTcpPort(machine(), u"IP_USED", u"srv", u"q");
  spool::addTcpPort(machine(), u"IP_POOL", u"srv", u"q2");
  // Its name is the beginning of IP_FREEX, which the pooled printer lists. A plain text search
  // would take it for a port in use, so the list has to be compared entry by entry.
  spool::addTcpPort(machine(), u"IP_FREE", u"srv", u"q3");
  spool::addMonitor(machine(), u"Ryntam Port Monitor", u"rynmon.dll");
  spool::addMonitorPort(machine(), u"Ryntam Port Monitor", u"RYN1");
  spool::setPortDescription(machine(), u"RYN1", u"Ryntam Port");
  AddPrinterOn(u"Single", u"IP_USED");
  AddPrinterOn(u"Pooled", u"IP_FREEX,IP_POOL");

  struct Case {
    const char16_t* port;
    DWORD expected;
  } cases[] = {
      {u"LPT1:", PVX_PORT_BUILT_IN},        {u"FILE:", PVX_PORT_BUILT_IN},
      {u"COM4:", PVX_PORT_BUILT_IN},        {u"IP_USED", PVX_PORT_IN_USE},
      {u"IP_POOL", PVX_PORT_IN_USE},  // the second port of a pooled printer is in use too
      {u"RYN1", PVX_PORT_MONITOR_UNAVAILABLE},
      {u"NOPE:", PVX_PORT_NOT_FOUND},       {u"ip_free", PVX_PORT_NOT_FOUND},  // exact names
      {u"", PVX_PORT_NOT_FOUND},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kittest::utf8(Wide(c.port)));
    EXPECT_EQ(RynDeletePort(Wide(c.port)), c.expected);
  }
  EXPECT_EQ(RynDeletePort(nullptr), PVX_PORT_NOT_FOUND);
  // The refusals must leave the ports in place, and IP_FREE is deleted afterwards as the
  // counterexample.
  EXPECT_TRUE(PortExists(u"IP_USED") && PortExists(u"IP_POOL") && PortExists(u"LPT1:"));
  EXPECT_EQ(RynDeletePort(Wide(u"IP_FREE")), PVX_OK) << "a port that only shares a prefix with a pooled one";
}

TEST_F(PortTest, MonitorRefusalsAreReported) {
  spool::addTcpPort(machine(), u"IP_1", u"srv", u"q");
  NameBuffer name(u"IP_2");
  // Which request fails decides the code: AddPort for a new port, DeletePort, or the configuration
  // query for an existing port. The failure is armed again before each of the three calls.
  machine().failCall("XcvDataW", ERROR_ACCESS_DENIED);
  EXPECT_EQ(Create(PVX_PORT_TCPIP, name, u"srv", u"q"), PVX_ADD_PORT_FAILED);
  machine().failCall("XcvDataW", ERROR_ACCESS_DENIED);
  EXPECT_EQ(RynDeletePort(Wide(u"IP_1")), PVX_DELETE_PORT_FAILED);
  machine().failCall("XcvDataW", ERROR_ACCESS_DENIED);
  // Assigning to `name` yields an lvalue, which the NameBuffer& parameter needs; a temporary would
  // not bind.
  EXPECT_EQ(Create(PVX_PORT_TCPIP, name = NameBuffer(u"IP_1"), u"other", u"q"), PVX_PORT_CONFIG_UNREADABLE);
  machine().tokenGroups = {"S-1-5-32-545"};  // not an administrator: the interface stays closed
  EXPECT_EQ(Create(PVX_PORT_TCPIP, name = NameBuffer(u"IP_3"), u"srv", u"q"), PVX_PORT_MONITOR_UNAVAILABLE);
  EXPECT_EQ(RynDeletePort(Wide(u"IP_1")), PVX_PORT_MONITOR_UNAVAILABLE);
}

TEST_F(PortTest, EveryFailedPlatformCallGivesADocumentedCodeAndLeaksNothing) {
  const DWORD createCodes[] = {PVX_OK,
                               PVX_PORT_EXISTS_DIFFERENT,
                               PVX_PORT_CONFIG_UNREADABLE,
                               PVX_TCPIP_MONITOR_MISSING,
                               PVX_PORT_MONITOR_UNAVAILABLE,
                               PVX_ADD_PORT_FAILED,
                               PVX_SYSTEM_ERROR};
  const DWORD deleteCodes[] = {PVX_OK, PVX_PORT_NOT_FOUND, PVX_PORT_MONITOR_UNAVAILABLE, PVX_DELETE_PORT_FAILED,
                               PVX_SYSTEM_ERROR};
  // Generic in the codes so that both arrays, which differ in size, keep their lengths for
  // std::begin and std::end.
  auto documented = [](DWORD code, const auto& codes) {
    return std::find(std::begin(codes), std::end(codes), code) != std::end(codes);
  };
  auto sweep = [&](const char* what, auto setUp, auto run, const auto& codes) {
    // Has no fixed upper bound, since the number of platform calls depends on the path. If an
    // undisturbed run makes five calls, rounds 1 to 5 fail one each, and round 6 completes and
    // ends the loop.
    for (int n = 1;; ++n) {
      SCOPED_TRACE(testing::Message() << what << ", failed call #" << n);
      // Rebuilds the ports first, because the previous round may have created or deleted one. It
      // runs before the count is taken and the fault is armed, so the setup is not part of the
      // sweep.
      setUp();
      int before = machine().callCount();
      machine().failNthCall(n, ERROR_NOT_ENOUGH_MEMORY);
      DWORD code = run();
      EXPECT_TRUE(documented(code, codes)) << std::hex << code;
      EXPECT_EQ(machine().leaks(), "");
      // Disarms a fault that was not reached, so that it cannot hit the next round's setup.
      machine().clearFaults();
      if (static_cast<int>(machine().callCount() - before) < n) break;  // the fault fell past the last call
    }
  };
  // Removing before adding brings both names to a known state: IP_NEW absent, IP_OLD present with
  // the same values each time.
  auto fresh = [&] {
    spool::removePort(machine(), u"IP_NEW");
    spool::removePort(machine(), u"IP_OLD");
    spool::addTcpPort(machine(), u"IP_OLD", u"srv", u"q");
  };
  NameBuffer name;
  sweep("new port", fresh, [&] { return Create(PVX_PORT_TCPIP, name = NameBuffer(u"IP_NEW"), u"srv", u"q"); },
        createCodes);
  // The queue matches while the host does not, so the run has to read the configuration before it
  // can accept the port.
  sweep("existing port", fresh,
        [&] { return Create(PVX_PORT_TCPIP, name = NameBuffer(u"IP_OLD"), u"other", u"q"); }, createCodes);
  sweep("delete", fresh, [&] { return RynDeletePort(Wide(u"IP_OLD")); }, deleteCodes);
}

}  // namespace
