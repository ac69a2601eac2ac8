// dravo-host's workflows on the simulated machine: a queue listing read back and mapped to the
// printers it came from, --restore and --upgrade-in-place round trips over mixed queues (the
// listing the same document, byte for byte, before and after), queues that cannot be re-created
// reported and skipped, and every platform call of an upgrade in place failed in turn without a
// queue being lost.
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "dravo_test_util.h"
#include "package_fixture.h"
#include "platform/sim/winspool/spooler_store.h"
#include "tools/host_text.h"
#include "tools/queue_listing.h"
#include "tools/linked_queue_api.h"
#include "tools/restore.h"

using namespace dravotest;
namespace spool = sim::spooler;
using kittools::ListedQueue;
using kittools::QueueSetup;
using kittools::WideText;

namespace {

const WideText kListing = W("C:\\Lists\\queues.xml");

kittools::QueueApi Exports() { return kittools::LinkedQueueApi(); }

std::string Hex(DWORD code) {
  char text[16];
  std::snprintf(text, sizeof(text), "0x%lx", static_cast<unsigned long>(code));
  return text;
}

// A listing document as the kit writes it: UTF-16LE with its byte-order mark, CRLF lines.
std::string Document(const std::vector<std::string>& lines) {
  std::string out("\xFF\xFE", 2);
  for (const std::string& line : lines) {
    WideText wide = kittools::ToWide(line + "\r\n");
    out.append(reinterpret_cast<const char*>(wide.data()), wide.size() * sizeof(WCHAR));
  }
  return out;
}

// ---- The mapping, both ways, without a machine ----

// Every kind of port and printer setting: listing -> printer -> listing gives the element back.
TEST(QueueListingMapping, ListingAndPrinterAreInverses) {
  const std::vector<std::vector<std::string>> elements = {
      {"<queue name=\"Q1\">", "<printer nameid=\"P1\" shareid=\"S1\" languageid=\"DE\" attr=\"12\"/>",
       "<port nameid=\"IP_1\" type=\"TCPIP\" serverid=\"10.0.0.1\" queueid=\"lp\"/>", "</queue>"},
      {"<queue name=\"Q2\">", "<printer nameid=\"P2\" attr=\"!ERROR\"/>", "<port nameid=\"LPT1:\"/>", "</queue>"},
      {"<queue name=\"Q3\">", "<printer nameid=\"P3 &amp; &lt;co&gt;\" languageid=\"JP\" attr=\"4096\"/>",
       "<port nameid=\"srv1:q1\" type=\"LPR\" serverid=\"srv1\" queueid=\"q1\"/>", "</queue>"},
      {"<queue name=\"Q4\">", "<printer nameid=\"P4\" attr=\"4\"/>",
       "<port nameid=\"USB001\" type=\"LPR\" serverid=\"!ERROR\" queueid=\"!ERROR\"/>", "</queue>"},
      {"<queue name=\"Q5\">", "<printer nameid=\"P5\" shareid=\"S5\" attr=\"4104\"/>", "<port nameid=\"FILE:\"/>",
       "</queue>"},
  };
  for (const auto& element : elements) {
    std::vector<std::string> lines = {"<?xml version=\"1.0\" encoding=\"UTF-16\"?>", "<Queues>"};
    lines.insert(lines.end(), element.begin(), element.end());
    lines.push_back("</Queues>");
    std::vector<ListedQueue> queues;
    std::string error;
    ASSERT_TRUE(kittools::ReadListing(Document(lines), queues, error)) << error;
    ASSERT_EQ(queues.size(), 1u);
    QueueSetup setup;
    std::string reason;
    ASSERT_TRUE(kittools::SetupFromListing(queues[0], setup, reason)) << element[1] << ": " << reason;
    ListedQueue back = kittools::ListingFromSetup(setup);
    const ListedQueue& q = queues[0];
    EXPECT_EQ(back.queue, q.queue);
    EXPECT_EQ(back.printer, q.printer);
    EXPECT_EQ(back.share, q.share) << element[1];
    EXPECT_EQ(back.language, q.language) << element[1];
    EXPECT_EQ(back.attr, q.attr) << element[1];
    EXPECT_EQ(back.port, q.port);
    EXPECT_EQ(back.portType, q.portType) << element[2];
    EXPECT_EQ(back.server, q.server) << element[2];
    EXPECT_EQ(back.portQueue, q.portQueue) << element[2];
  }
}

// Values a printer cannot be made from: each queue is refused with its reason, never guessed.
TEST(QueueListingMapping, UnusableValuesAreRefusedWithTheirReason) {
  const std::string longName = "<printer nameid=\"" + std::string(220, 'n') + "\" attr=\"4\"/>";
  const struct {
    const char* printer;
    const char* port;
    const char* reason;  // a part of the reason
  } cases[] = {
      {"<printer nameid=\"!ERROR\" attr=\"4\"/>", "<port nameid=\"LPT1:\"/>", "printer name is \"!ERROR\""},
      {"<printer nameid=\"P\" shareid=\"!ERROR\" attr=\"8\"/>", "<port nameid=\"LPT1:\"/>", "share name is \"!ERROR\""},
      {"<printer nameid=\"P\" attr=\"8\"/>", "<port nameid=\"LPT1:\"/>", "share name is missing"},
      {"<printer nameid=\"P\" shareid=\"S\" attr=\"4\"/>", "<port nameid=\"LPT1:\"/>", "attr does not say shared"},
      {"<printer nameid=\"P\" languageid=\"!ERROR\" attr=\"4\"/>", "<port nameid=\"LPT1:\"/>", "language is \"!ERROR\""},
      {"<printer nameid=\"P\" languageid=\"PT\" attr=\"4\"/>", "<port nameid=\"LPT1:\"/>", "\"PT\" cannot be given"},
      {"<printer nameid=\"P\" attr=\"2\"/>", "<port nameid=\"LPT1:\"/>", "attr \"2\""},
      {"<printer nameid=\"P\" attr=\"-4\"/>", "<port nameid=\"LPT1:\"/>", "attr \"-4\""},
      {"<printer nameid=\"P\" attr=\"4\"/>", "<port nameid=\"!ERROR\"/>", "port name is \"!ERROR\""},
      {"<printer nameid=\"P\" attr=\"4\"/>", "<port nameid=\"IP_1\" type=\"TCPIP\" serverid=\"!ERROR\" queueid=\"!ERROR\"/>",
       "server is \"!ERROR\""},
      {"<printer nameid=\"P\" attr=\"4\"/>", "<port nameid=\"a:b\" type=\"LPR\" serverid=\"x\" queueid=\"b\"/>",
       "not its serverid and queueid"},
      {"<printer nameid=\"P\" attr=\"4\"/>", "<port nameid=\"NUL\"/>", "no type and is not a fixed"},
      {"<printer nameid=\"P\" attr=\"4\"/>", "<port nameid=\"X\" type=\"SMB\"/>", "type \"SMB\" is unknown"},
      {longName.c_str(), "<port nameid=\"LPT1:\"/>", "longer than 219"},
      {"<printer nameid=\"P\" attr=\"4\"/>", "", "no port element"},
      {"<printer nameid=\"P\" attr=\"4\"/><printer nameid=\"Q\" attr=\"4\"/>", "<port nameid=\"LPT1:\"/>",
       "two printer elements"},
  };
  for (const auto& c : cases) {
    std::string printer = c.printer;
    std::vector<std::string> lines = {"<Queues>", "<queue name=\"Q\">", printer, c.port, "</queue>", "</Queues>"};
    std::vector<ListedQueue> queues;
    std::string error;
    ASSERT_TRUE(kittools::ReadListing(Document(lines), queues, error)) << error;
    ASSERT_EQ(queues.size(), 1u);
    QueueSetup setup;
    std::string reason;
    EXPECT_FALSE(kittools::SetupFromListing(queues[0], setup, reason)) << printer << c.port;
    EXPECT_NE(reason.find(c.reason), std::string::npos) << printer << c.port << ": " << reason;
  }
}

TEST(QueueListingMapping, DocumentsThatAreNotListingsAreRefusedWhole) {
  std::vector<ListedQueue> queues;
  std::string error;
  EXPECT_FALSE(kittools::ReadListing(Document({"<Queues>", "<queue name=\"Q\">", "</Queues>"}), queues, error));
  EXPECT_NE(error.find("line 3"), std::string::npos) << error;
  EXPECT_FALSE(kittools::ReadListing(Document({"<Printers/>"}), queues, error));
  EXPECT_NE(error.find("not a queue listing"), std::string::npos) << error;
  EXPECT_FALSE(kittools::ReadListing("", queues, error));
  // An entity declared in a document type is never expanded.
  EXPECT_FALSE(kittools::ReadListing(
      Document({"<!DOCTYPE Queues [<!ENTITY a \"aaaaaaaaaa\">]>", "<Queues><queue name=\"&a;\"/></Queues>"}), queues,
      error));
  EXPECT_TRUE(kittools::ReadListing(Document({"<Queues>", "</Queues>"}), queues, error)) << error;
  EXPECT_TRUE(queues.empty());
}

// ---- On the machine ----

// `count` printers of the package, mixed: Standard TCP/IP, LPR, "LPT1:" and "FILE:" ports, five
// languages (none among them), shared and not, RAW-only ones, and the default printer.
void AddMixedQueues(sim::Machine& machine, int count, const WideText& folder) {
  for (int i = 0; i < count; ++i) {
    std::string n = std::to_string(i);
    std::string queue = "q" + n;
    WideText queueW = kittools::ToWide(queue);
    PVX_PRINTER_SETUP p{};
    auto put = [](auto& field, const std::string& text) {
      WideText w = kittools::ToWide(text);
      w.copy(field, w.size());
      field[w.size()] = 0;
    };
    put(p.PrinterName, "Plotter " + n);
    static const char* kLanguages[] = {"", "DE", "FR", "JP", "US"};
    put(p.Language, kLanguages[i % 5]);
    if (i % 3 == 0) {
      p.Flags |= PVX_FLAG_SHARED;
      put(p.ShareName, "Share" + n);
    }
    if (i % 7 == 3) p.Flags |= PVX_FLAG_RAW_ONLY;
    if (i == count / 2) p.Flags |= PVX_FLAG_DEFAULT;
    p.QueueName = queueW.data();
    DWORD code = 0;
    switch (i % 4) {
      case 0: {
        PVX_PORT_SETUP port{};
        port.Type = PVX_PORT_TCPIP;
        put(p.PortName, "IP_10.1." + std::to_string(i / 250) + "." + std::to_string(i % 250));
        put(port.Server, "10.1." + std::to_string(i / 250) + "." + std::to_string(i % 250));
        put(port.Queue, "lp" + n);
        code = AddPavlixPrinterExExt(&p, &port, folder.c_str());
        break;
      }
      case 1: {
        std::string server = "spool" + std::to_string(i % 3), printer = "plot" + n;
        spool::addLprPort(machine, kittools::ToWide(server + ":" + printer), kittools::ToWide(server),
                          kittools::ToWide(printer));
        put(p.PortName, server + ":" + printer);
        code = AddPavlixPrinterExt(&p, folder.c_str());
        break;
      }
      case 2: put(p.PortName, "LPT1:"); code = AddPavlixPrinterExt(&p, folder.c_str()); break;
      case 3: put(p.PortName, "FILE:"); code = AddPavlixPrinterExt(&p, folder.c_str()); break;
    }
    ASSERT_TRUE(code == PVX_OK || code == PVX_DRIVER_FILES_SET_ASIDE) << "printer " << i << ": " << Hex(code);
  }
}

sim::RegValue Text(const std::u16string& text) {
  sim::RegValue value{REG_SZ, {}};
  value.data.assign(reinterpret_cast<const BYTE*>(text.data()), reinterpret_cast<const BYTE*>(text.data() + text.size()));
  return value;
}

// The same mixed queues, the first added by the kit (which installs the driver) and the others
// written into the spooler as the kit writes them: a thousand adds would make the test slow.
void WriteMixedQueues(sim::Machine& machine, int count, const WideText& folder) {
  AddMixedQueues(machine, 1, folder);
  static const DWORD kLanguages[] = {0, 8, 2, 0x20000, 4};
  for (int i = 1; i < count; ++i) {
    std::u16string n = sim::widen(std::to_string(i));
    spool::Printer p;
    p.name = u"Plotter " + n;
    p.driverName = u"Ryn Mox 4200";
    p.attributes = PRINTER_ATTRIBUTE_LOCAL | (i % 3 == 0 ? PRINTER_ATTRIBUTE_SHARED : 0) |
                   (i % 7 == 3 ? PRINTER_ATTRIBUTE_RAW_ONLY : 0);
    if (i % 3 == 0) p.shareName = u"Share" + n;
    switch (i % 4) {
      case 0: {
        std::u16string address = u"10.1." + sim::widen(std::to_string(i / 250)) + u"." + sim::widen(std::to_string(i % 250));
        p.portName = u"IP_" + address;
        spool::addTcpPort(machine, p.portName, address, u"lp" + n);
        break;
      }
      case 1: {
        std::u16string server = u"spool" + sim::widen(std::to_string(i % 3));
        p.portName = server + u":plot" + n;
        spool::addLprPort(machine, p.portName, server, u"plot" + n);
        break;
      }
      case 2: p.portName = u"LPT1:"; break;
      case 3: p.portName = u"FILE:"; break;
    }
    spool::addPrinter(machine, p);
    auto& data = machine.registry.ensure(spool::printerKey(p.name) + u"\\PrinterDriverData").values;
    data[u"Queue"] = Text(u"q" + n);
    data[u"Server"] = Text(u"PLOTROOM");
    if (DWORD language = kLanguages[i % 5])
      data[u"Language"] = sim::RegValue{REG_DWORD, {BYTE(language), BYTE(language >> 8), BYTE(language >> 16), 0}};
  }
  if (count > 1) {
    std::u16string name = u"Plotter " + sim::widen(std::to_string(count / 2));
    ASSERT_TRUE(SetDefaultPrinterW(Wide(name)));
  }
}

class RestoreTest : public kittest::KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    // A 32-bit Windows 7 workstation: the x86 driver the kit installs is the printers' driver.
    machine().os.systemArchitecture = 0;
    machine().computerName = u"PLOTROOM";
    machine().writeFile(u"C:\\Lists\\keep", "");
    older_ = kitpkg::packageFolderW("mox3214");
    newer_ = kitpkg::packageFolderW("mox3215");
  }

  std::string Listing(const WideText& folder) {
    machine().writeFile(u"C:\\Lists\\now.xml", "");
    DeleteFileW(W("C:\\Lists\\now.xml"));
    EXPECT_EQ(ListPavlixQueues(folder.c_str(), W("C:\\Lists\\now.xml")), PVX_OK);
    return machine().readFile(u"C:\\Lists\\now.xml").value_or("(no listing)");
  }

  // Whether the newer package's driver is the one installed: the kit finds nothing to upgrade
  // with it, and the older package older than what is installed.
  bool NewerDriverInstalled() {
    return UpgradePavlixPrinterDriver(newer_.c_str()) == PVX_DRIVER_UP_TO_DATE &&
           UpgradePavlixPrinterDriver(older_.c_str()) == PVX_PACKAGE_OLDER;
  }

  static std::string Lines(const std::vector<kittools::X64DriverEntry>& entries) {
    std::string text;
    for (const auto& e : entries) text += e.text + "\n";
    return text;
  }

  WideText older_, newer_;
};

class RestoreRoundTrip : public RestoreTest, public ::testing::WithParamInterface<int> {};

// List, upgrade in place with a newer package: the same listing, the newer driver.
TEST_P(RestoreRoundTrip, UpgradeInPlaceKeepsEveryQueue) {
  WriteMixedQueues(machine(), GetParam(), older_);
  std::string before = Listing(older_);
  kittools::UpgradeRun run = kittools::UpgradeInPlace(Exports(), newer_, kListing, Hex);
  ASSERT_TRUE(run.ok) << run.failedStep << "\n" << Lines(run.entries);
  EXPECT_EQ(run.restore.recreated, static_cast<size_t>(GetParam()));
  EXPECT_EQ(machine().readFile(u"C:\\Lists\\queues.xml"), before) << "the listing the upgrade kept";
  EXPECT_EQ(Listing(newer_), before);
  EXPECT_TRUE(NewerDriverInstalled());
}

// List, delete all, restore: the same listing.
TEST_P(RestoreRoundTrip, ListDeleteAllRestore) {
  WriteMixedQueues(machine(), GetParam(), older_);
  std::string before = Listing(older_);
  machine().writeFile(u"C:\\Lists\\queues.xml", before);
  ASSERT_EQ(DeleteAllPavlixPrinters(older_.c_str()), PVX_OK);
  ASSERT_TRUE(spool::printers(machine()).empty());
  kittools::RestoreRun run = kittools::RestoreFromListing(Exports(), older_, kListing, Hex);
  ASSERT_TRUE(run.ok) << Lines(run.entries);
  EXPECT_EQ(run.Summary(), "restore: " + std::to_string(GetParam()) + " re-created, 0 skipped, 0 failed");
  EXPECT_EQ(Listing(older_), before);
}

INSTANTIATE_TEST_SUITE_P(Queues, RestoreRoundTrip, ::testing::Values(1, 100, 1000));

// A queue with "!ERROR" where a value is needed, and a printer name already in use: each is
// skipped with its reason, the others are re-created, and the run is not a success.
TEST_F(RestoreTest, QueuesThatCannotBeRecreatedAreSkippedWithTheirReason) {
  AddMixedQueues(machine(), 4, older_);
  std::string listing = Listing(older_);
  ASSERT_EQ(DeleteAllPavlixPrinters(older_.c_str()), PVX_OK);
  // Plotter 1 loses its share name; Plotter 2 is there again before the restore.
  std::u16string text(reinterpret_cast<const char16_t*>(listing.data() + 2), (listing.size() - 2) / 2);
  const std::u16string shared = u"nameid=\"Plotter 0\" shareid=\"Share0\"";
  size_t at = text.find(shared);
  ASSERT_NE(at, std::u16string::npos);
  text.replace(at, shared.size(), u"nameid=\"Plotter 0\" shareid=\"!ERROR\"");
  std::string edited("\xFF\xFE", 2);
  edited.append(reinterpret_cast<const char*>(text.data()), text.size() * 2);
  machine().writeFile(u"C:\\Lists\\queues.xml", edited);
  PVX_PRINTER_SETUP p{};
  WideText queue = W("other");
  std::u16string name = u"Plotter 2";
  name.copy(reinterpret_cast<char16_t*>(p.PrinterName), name.size());
  std::u16string port = u"FILE:";
  port.copy(reinterpret_cast<char16_t*>(p.PortName), port.size());
  p.QueueName = queue.data();
  ASSERT_EQ(AddPavlixPrinterExt(&p, older_.c_str()), PVX_OK);

  kittools::RestoreRun run = kittools::RestoreFromListing(Exports(), older_, kListing, Hex);
  EXPECT_FALSE(run.ok);
  EXPECT_EQ(run.Summary(), "restore: 2 re-created, 2 skipped, 0 failed");
  std::string lines = Lines(run.entries);
  EXPECT_NE(lines.find("Plotter 0: skipped: the share name is \"!ERROR\"\n"), std::string::npos) << lines;
  EXPECT_NE(lines.find("Plotter 2: skipped: the printer name is already in use\n"), std::string::npos) << lines;
  EXPECT_NE(lines.find("Plotter 3: AddPavlixPrinterExt: 0x10001\n"), std::string::npos) << lines;
  EXPECT_FALSE(spool::findPrinter(machine(), u"Plotter 0"));
  ASSERT_TRUE(spool::findPrinter(machine(), u"Plotter 3"));
}

// An upgrade whose listing holds a queue that could not be re-created deletes nothing.
TEST_F(RestoreTest, UpgradeInPlaceDeletesNothingItCannotBringBack) {
  AddMixedQueues(machine(), 3, older_);
  // Plotter 1 has no queue name: the listing leaves it out.
  machine().registry.ensure(spool::printerKey(u"Plotter 1") + u"\\PrinterDriverData").values.erase(u"Queue");
  std::string before = Listing(older_);
  kittools::UpgradeRun run = kittools::UpgradeInPlace(Exports(), newer_, kListing, Hex);
  EXPECT_FALSE(run.ok);
  EXPECT_FALSE(run.deleted);
  EXPECT_EQ(run.failedStep, "the listing");
  EXPECT_NE(Lines(run.entries).find("Plotter 1: not in the listing"), std::string::npos) << Lines(run.entries);
  EXPECT_EQ(spool::printers(machine()).size(), 3u);
  EXPECT_EQ(UpgradePavlixPrinterDriver(older_.c_str()), PVX_DRIVER_UP_TO_DATE) << "the older driver stays";
}

// With no printer of the package the kit writes no listing: an older file at the listing's path
// is not taken for it.
TEST_F(RestoreTest, UpgradeInPlaceWithoutQueuesReadsNoOlderListing) {
  AddMixedQueues(machine(), 1, older_);
  std::string stale = Listing(older_);
  ASSERT_EQ(DeletePavlixPrinter(W("Plotter 0"), older_.c_str()), PVX_OK);
  machine().writeFile(u"C:\\Lists\\queues.xml", stale);
  kittools::UpgradeRun run = kittools::UpgradeInPlace(Exports(), newer_, kListing, Hex);
  EXPECT_TRUE(run.ok) << Lines(run.entries);
  EXPECT_EQ(run.restore.Summary(), "restore: 0 re-created, 0 skipped, 0 failed");
  EXPECT_TRUE(spool::printers(machine()).empty());
  EXPECT_TRUE(NewerDriverInstalled());
}

// The set of queue elements of a listing: what the machine holds, whatever the spooler's order.
std::multiset<std::u16string> QueueElements(const std::string& listing) {
  std::u16string text(reinterpret_cast<const char16_t*>(listing.data() + 2), (listing.size() - 2) / 2);
  std::multiset<std::u16string> elements;
  for (size_t at = 0; (at = text.find(u"<queue ", at)) != std::u16string::npos;) {
    size_t end = text.find(u"</queue>", at);
    elements.insert(text.substr(at, end - at));
    at = end;
  }
  return elements;
}

// Every platform call of an upgrade in place failed in turn, on a machine with one queue of each
// kind: at the end every queue of the first listing is there with its settings, and nothing
// leaked.
TEST_F(RestoreTest, FaultSweepOverUpgradeInPlace) {
  checkLeaks_ = false;
  int calls = 0;
  for (int n = 1;; ++n) {
    sim::Machine fresh;
    fresh.installDefaults();
    fresh.os.systemArchitecture = 0;
    fresh.computerName = u"PLOTROOM";
    sim::ScopedMachine scope(fresh);
    fresh.writeFile(u"C:\\Lists\\keep", "");
    WideText older = kitpkg::packageFolderW("mox3214"), newer = kitpkg::packageFolderW("mox3215");
    // TCP/IP and shared; LPR with a language; LPT1: the default; FILE: shared and RAW only.
    AddMixedQueues(fresh, 4, older);
    ASSERT_EQ(ListPavlixQueues(older.c_str(), W("C:\\Lists\\first.xml")), PVX_OK);
    std::string first = fresh.readFile(u"C:\\Lists\\first.xml").value_or("");
    ASSERT_EQ(QueueElements(first).size(), 4u);

    fresh.recordCalls(true);
    fresh.failNthCall(n, ERROR_ACCESS_DENIED);
    int before = fresh.callCount();
    kittools::UpgradeRun run = kittools::UpgradeInPlace(Exports(), newer, kListing, Hex);
    int made = fresh.callCount() - before;
    std::string failed = n <= made ? fresh.callLog()[static_cast<size_t>(n - 1)] : "none";
    fresh.clearFaults();
    EXPECT_EQ(fresh.leaks(), "") << "call " << n << " (" << failed << ")";

    DeleteFileW(W("C:\\Lists\\last.xml"));
    ASSERT_EQ(ListPavlixQueues(newer.c_str(), W("C:\\Lists\\last.xml")), PVX_OK)
        << "call " << n << " (" << failed << ")\n" << Lines(run.entries);
    std::string last = fresh.readFile(u"C:\\Lists\\last.xml").value_or("");
    EXPECT_EQ(QueueElements(last), QueueElements(first))
        << "call " << n << " (" << failed << "), failed step " << run.failedStep << "\n" << Lines(run.entries);
    if (n > made) {
      EXPECT_TRUE(run.ok) << "with no fault the upgrade succeeds\n" << Lines(run.entries);
      calls = made;
      break;
    }
    if (HasFailure()) break;
  }
  EXPECT_GT(calls, 100);
}

}  // namespace
