// The difference between two machines in their printing state: one small machine per side, a
// table of changes made to the second one and the lines each must give, in order.
#include <gtest/gtest.h>

#include <functional>

#include "platform/sim/winspool/spooler_store.h"
#include "platform/sim/version/version_info.h"
#include "tools/machine_diff.h"

namespace {

using sim::Machine;
namespace spooler = sim::spooler;

// The Device value under this key holds "printer,winspool,port". The default printer cases rewrite
// that one string, and the expected lines show the name alone when the name differs, but the full
// string when just the port does.
const char16_t kWindowsKey[] = u"HKCU\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows";
// Used twice in Prepare: as the driver's recorded path and as the path of the file on disk. The
// record and the file are compared separately, so a change to one gives no line for the other.
const char16_t kDriverFile[] = u"C:\\WINDOWS\\system32\\spool\\drivers\\W32X86\\3\\rynplot.dll";

std::string Versioned(WORD build) {
  sim::VersionInfo info;
  info.file = {1, 0, 0, build};
  return sim::buildVersionBlock(info);
}

// The same printing state on both sides: a driver with its file, a TCP/IP port, a printer with
// printer data, the default printer and a published INF.
void Prepare(Machine& machine) {
  // The cases count on these defaults: "LPT2:" is removed in one of them, yet nothing else in
  // Prepare adds it.
  machine.installDefaults();
  spooler::Driver driver;
  driver.name = u"Ryntam Plotter 500";
  driver.driverPath = kDriverFile;
  spooler::addDriver(machine, driver);
  machine.writeFile(kDriverFile, Versioned(1));
  spooler::addTcpPort(machine, u"IP_192.0.2.10", u"192.0.2.10", u"lp");
  spooler::Printer printer;
  printer.name = u"Office Plotter";
  printer.portName = u"IP_192.0.2.10";
  printer.driverName = u"Ryntam Plotter 500";
  spooler::addPrinter(machine, printer);
  // Values in the PrinterDriverData subkey are reported by their bare name, here Queue, while
  // those of another subkey carry its name, as in DsSpooler\portName.
  machine.registry.setString(spooler::printerKey(u"Office Plotter") + u"\\PrinterDriverData", u"Queue", u"q1");
  machine.registry.setString(kWindowsKey, u"Device", u"Office Plotter,winspool,IP_192.0.2.10");
  machine.writeFile(u"C:\\WINDOWS\\INF\\oem1.inf", "[Version]\r\n");
}

// One row of the table. An empty `lines` is a real expectation: the change must give no line at
// all.
struct Case {
  const char* name;
  std::function<void(Machine&)> change;  // made to the machine after
  // The lines expected, in order; one ending in "*" is matched up to the star.
  std::vector<std::string> lines;
};

// Expected lines follow the order of the report, not of the edits: printers, ports and files come
// out sorted by name, and so do the values within one printer. A new row must list its lines that
// way.
const Case kCases[] = {
    {"nothing changed", [](Machine&) {}, {}},
    {"state that is not printing state",
     [](Machine& m) {
       // Each edit here touches something outside the comparison: an unrelated registry key, an
       // INF outside the Windows folder, the clock and a service's state.
       m.registry.setString(u"HKLM\\SOFTWARE\\Other", u"Setting", u"on");
       m.writeFile(u"C:\\Packages\\mox\\oemsetup.inf", "[Version]\r\n");
       m.advance(60000);
       m.services[u"Spooler"].state = 1;
     },
     {}},
    {"a printer removed", [](Machine& m) { spooler::removePrinter(m, u"Office Plotter"); },
     {"printer \"Office Plotter\": removed"}},
    {"a printer added, with its printer data",
     [](Machine& m) {
       spooler::Printer p;
       p.name = u"New One";
       p.portName = u"LPT1:";
       p.driverName = u"Ryntam Plotter 500";
       p.shareName = u"NewOne";
       spooler::addPrinter(m, p);
       m.registry.setString(spooler::printerKey(u"New One") + u"\\PrinterDriverData", u"Queue", u"q9");
     },
     {"printer \"New One\": added (port \"LPT1:\", driver \"Ryntam Plotter 500\", share \"NewOne\")",
      "printer data \"New One\": Queue (none) -> \"q9\""}},
    {"printer values: text, flags, binary",
     [](Machine& m) {
       // The lower-case key reaches the printer that Prepare made, so the lines still show the
       // stored spelling "Office Plotter" and no second printer appears.
       sim::u16 key = spooler::printerKey(u"office plotter");  // names match without regard to case
       m.registry.setString(key, u"Port", u"FILE:");
       m.registry.setDword(key, u"Attributes", 0x48);
       // Binary data is reported by its size and a hash. The expected line ends in a star so that
       // the test doesn't depend on the hash value.
       m.registry.setBinary(key, u"Security", {1, 0, 4, 0x80});
     },
     {"printer \"Office Plotter\": Attributes 0x40 -> 0x48", "printer \"Office Plotter\": Port \"IP_192.0.2.10\" -> \"FILE:\"",
      "printer \"Office Plotter\": Security (none) -> (4 bytes, hash *"}},
    {"printer data changed, removed, and in another subkey",
     [](Machine& m) {
       sim::u16 key = spooler::printerKey(u"Office Plotter");
       m.registry.setString(key + u"\\PrinterDriverData", u"Queue", u"q2");
       m.registry.setString(key + u"\\PrinterDriverData", u"Language", u"DE");
       m.registry.setMultiString(key + u"\\DsSpooler", u"portName", {u"LPT1:", u"LPT2:"});
     },
     {"printer data \"Office Plotter\": DsSpooler\\portName (none) -> [\"LPT1:\", \"LPT2:\"]",
      "printer data \"Office Plotter\": Language (none) -> \"DE\"",
      "printer data \"Office Plotter\": Queue \"q1\" -> \"q2\""}},
    {"the same text in another value type",
     [](Machine& m) {
       // The text stays "q1" and just the type goes from 1 to 2. Two equal texts would explain
       // nothing, so the line adds type and size: two UTF-16 characters and the terminator make 6
       // bytes.
       m.registry.setString(spooler::printerKey(u"Office Plotter") + u"\\PrinterDriverData", u"Queue", u"q1", 2);
     },
     {"printer data \"Office Plotter\": Queue \"q1\" (type 1, 6 bytes) -> \"q1\" (type 2, 6 bytes)"}},
    {"printer data removed",
     [](Machine& m) { m.registry.removeValue(spooler::printerKey(u"Office Plotter") + u"\\PrinterDriverData", u"Queue"); },
     {"printer data \"Office Plotter\": Queue \"q1\" -> (none)"}},
    {"ports added, removed and configured",
     [](Machine& m) {
       // An added port gives a single line naming its monitor. Its settings aren't listed one by
       // one, unlike the HostName change on the existing port below.
       spooler::addTcpPort(m, u"IP_192.0.2.20", u"192.0.2.20", u"plot");
       spooler::addLocalPort(m, u"C:\\out.prn");
       spooler::removePort(m, u"LPT2:");
       m.registry.setString(spooler::monitorPortsKey(spooler::kTcpMonitor) + u"\\IP_192.0.2.10", u"HostName",
                            u"192.0.2.99");
     },
     {"port \"C:\\out.prn\": added (Local Port)", "port \"IP_192.0.2.10\": HostName \"192.0.2.10\" -> \"192.0.2.99\"",
      "port \"IP_192.0.2.20\": added (Standard TCP/IP Port)", "port \"LPT2:\": removed"}},
    {"a port's description",
     [](Machine& m) { spooler::setPortDescription(m, u"IP_192.0.2.10", u"Plotter room"); },
     {"port \"IP_192.0.2.10\": (description) (none) -> \"Plotter room\""}},
    {"a monitor added", [](Machine& m) { spooler::addMonitor(m, u"Mox Port", u"moxmon.dll"); },
     {"monitor \"Mox Port\": added (moxmon.dll)"}},
    {"drivers added and changed",
     [](Machine& m) {
       spooler::Driver d;
       d.name = u"Ryn Mox 4200";
       d.environment = spooler::kEnvX64;
       // Just the driver's record is added. No file is written at this path, so no "file" line is
       // expected.
       d.driverPath = u"C:\\WINDOWS\\system32\\spool\\drivers\\x64\\3\\mox.dll";
       spooler::addDriver(m, d);
       // The old value prints as "" and not as (none), because the driver's record already holds
       // an empty Data File.
       m.registry.setString(spooler::driversKey(spooler::kEnvX86, 3) + u"\\Ryntam Plotter 500", u"Data File",
                            u"rynplot.gpd");
     },
     {"driver \"Ryn Mox 4200\" (Windows x64, version 3): added",
      "driver \"Ryntam Plotter 500\" (Windows NT x86, version 3): Data File \"\" -> \"rynplot.gpd\""}},
    {"the default printer changed",
     [](Machine& m) { m.registry.setString(kWindowsKey, u"Device", u"Studio,winspool,LPT1:"); },
     {"default printer: \"Office Plotter\" -> \"Studio\""}},
    {"the default printer's port alone changed",
     [](Machine& m) { m.registry.setString(kWindowsKey, u"Device", u"Office Plotter,winspool,LPT1:"); },
     {"default printer: \"Office Plotter,winspool,IP_192.0.2.10\" -> \"Office Plotter,winspool,LPT1:\""}},
    {"no default printer any more", [](Machine& m) { m.registry.removeValue(kWindowsKey, u"Device"); },
     {"default printer: \"Office Plotter\" -> (none)"}},
    {"driver files: a newer version, a new file, changed bytes, a removed INF",
     [](Machine& m) {
       m.writeFile(kDriverFile, Versioned(2));
       m.writeFile(u"C:\\WINDOWS\\system32\\spool\\drivers\\x64\\3\\mox.dll", Versioned(7));
       m.writeFile(u"C:\\WINDOWS\\system32\\CatRoot\\oem1.cat", "catalog");
       // Removes the file directly on the host's disk, through the path that the machine maps it
       // to.
       std::filesystem::remove(m.hostPath(u"C:\\WINDOWS\\INF\\oem1.inf"));
       // The text is 9 characters plus CR and LF, which gives the 11 bytes in the expected line.
       m.writeFile(u"C:\\WINDOWS\\INF\\oem2.inf", "[Version]\r\n");
     },
     {"file \"C:\\WINDOWS\\INF\\oem1.inf\": removed", "file \"C:\\WINDOWS\\INF\\oem2.inf\": added (11 bytes, hash *",
      "file \"C:\\WINDOWS\\system32\\CatRoot\\oem1.cat\": added (7 bytes, hash *",
      "file \"C:\\WINDOWS\\system32\\spool\\drivers\\W32X86\\3\\rynplot.dll\": version 1.0.0.1 -> 1.0.0.2",
      "file \"C:\\WINDOWS\\system32\\spool\\drivers\\x64\\3\\mox.dll\": added (*"}},
    {"a file's bytes alone changed",
     [](Machine& m) { m.writeFile(u"C:\\WINDOWS\\INF\\oem1.inf", "[VERSION]\r\n"); },
     {"file \"C:\\WINDOWS\\INF\\oem1.inf\": content hash *"}},
    {"a file's size changed, with no version",
     [](Machine& m) { m.writeFile(u"C:\\WINDOWS\\INF\\oem1.inf", "[Version]\r\nSignature=x\r\n"); },
     {"file \"C:\\WINDOWS\\INF\\oem1.inf\": size 11 -> 24"}},
};

// Compares the whole line unless `expected` ends in a star; then the text before the star must be
// a prefix. A line shorter than that prefix doesn't match, since compare then sees two different
// lengths.
bool Matches(const std::string& line, const std::string& expected) {
  // The check for empty must come first: back() on an empty string is undefined.
  if (!expected.empty() && expected.back() == '*')
    return line.compare(0, expected.size() - 1, expected, 0, expected.size() - 1) == 0;
  return line == expected;
}

TEST(MachineDiff, EachKindOfChangeGivesItsLinesInOrder) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // New machines for each row keep one row's change from showing up in the next. Both get the
    // same Prepare, so whatever differs comes from `change`.
    Machine before, after;
    Prepare(before);
    Prepare(after);
    c.change(after);
    std::vector<kittools::MachineChange> changes = kittools::DiffMachines(before, after);
    std::vector<std::string> lines;
    for (const auto& change : changes) lines.push_back(kittools::ChangeLine(change));
    // An ASSERT, because the loop below indexes c.lines by the positions of `lines`. On failure it
    // prints the lines received and ends the test, so later rows don't run.
    ASSERT_EQ(lines.size(), c.lines.size()) << ::testing::PrintToString(lines);
    for (size_t i = 0; i < lines.size(); ++i) EXPECT_TRUE(Matches(lines[i], c.lines[i])) << lines[i];
  }
}

// A capture keeps a driver file as its version block with its real size recorded: the real file
// of that size and version is the same file; another size is a change, and no hash is shown.
TEST(MachineDiff, ACapturedStandInComparesBySizeAndVersion) {
  const char16_t kData[] = u"C:\\WINDOWS\\system32\\spool\\drivers\\W32X86\\3\\rynplot.gpd";
  struct Then {
    std::string bytes;
    std::vector<std::string> lines;
  };
  // The recorded size is 30: 30 bytes must give no line, and 31 bytes must give the size line
  // alone.
  for (const Then& then : {Then{std::string(30, 'g'), {}},
                           Then{std::string(31, 'g'), {"file \"C:\\WINDOWS\\system32\\spool\\drivers\\W32X86\\3\\rynplot.gpd\": size 30 -> 31"}}}) {
    Machine before, after;
    Prepare(before);
    Prepare(after);
    // The file has no content, so its real size is 0. The first row passes only if the recorded 30
    // is compared instead, and if the differing bytes aren't reported as a content change.
    before.writeFile(kData, "");
    ASSERT_TRUE(before.recordSize(kData, 30));
    after.writeFile(kData, then.bytes);
    std::vector<std::string> lines;
    for (const auto& change : kittools::DiffMachines(before, after)) lines.push_back(kittools::ChangeLine(change));
    EXPECT_EQ(lines, then.lines);
  }
}

TEST(MachineDiff, TextAndJsonOfTheSameRecords) {
  Machine before, after;
  Prepare(before);
  Prepare(after);
  EXPECT_EQ(kittools::ChangesText(kittools::DiffMachines(before, after)), "changes: 0\n");
  spooler::removePrinter(after, u"Office Plotter");
  // The name is what stands before the first comma, here with quotes and a line feed in it. The
  // text output must escape them, as \" and \x0a, to keep each change on one line.
  after.registry.setString(kWindowsKey, u"Device", u"Line \"2\"\n,winspool,LPT1:");
  // Compared once, so the text and the JSON below are two renderings of the same records.
  auto changes = kittools::DiffMachines(before, after);
  EXPECT_EQ(kittools::ChangesText(changes),
            "changes: 2\n"
            "  printer \"Office Plotter\": removed\n"
            "  default printer: \"Office Plotter\" -> \"Line \\\"2\\\"\\x0a\"\n");
  nlohmann::ordered_json json = kittools::ChangesJson(changes);
  ASSERT_EQ(json.size(), 2u);
  // Comparing the dump also fixes the order of the keys, which ordered_json keeps as inserted. A
  // removal carries null on both sides.
  EXPECT_EQ(json[0].dump(), R"({"kind":"printer","object":"Office Plotter","change":"removed","before":null,"after":null})");
  EXPECT_EQ(json[1]["kind"], "default printer");
  EXPECT_EQ(json[1]["change"], "changed");
  // The quotes are part of the string: the JSON holds the value in the quoted form that the text
  // prints.
  EXPECT_EQ(json[1]["before"], "\"Office Plotter\"");
}

}  // namespace
