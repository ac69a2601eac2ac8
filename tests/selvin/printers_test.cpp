// Selvin's printer creation, sharing and printer lists on the simulated machine: the tagged
// language text the helper program sees, the language table, the refusals made before anything is
// created, the list exports at their size edges, and fault sweeps.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "include/selvin.h"
#include "kit_test.h"
#include "platform/sim/winspool/driver_store.h"
#include "platform/sim/winspool/jobs_store.h"
#include "platform/sim/winspool/spooler_store.h"

using kittest::KitTest;
namespace sp = sim::spooler;

namespace {

// Must name the same path that registerHelper registers, in char16_t form. A path without a
// registered program makes R_AddPrinter fail with ERROR_FILE_NOT_FOUND after the printer already
// exists, as the Orphan case shows.
const char kHelper[] = "C:\\Kit\\RynTamGPM64.exe";
const char kDriver[] = "Ryn Plotter";
// What the printer's comment and location must hold for language DE (0x8) and host Host-7. The
// tags, "LANGUAGE=" and "HOSTNAME=" take 88 characters, "0x8" takes 3 and the host name takes the
// rest.
const char kTagged[] =
    "<RYNTAM_LANGUAGE>LANGUAGE=0x8</RYNTAM_LANGUAGE><RYNTAM_HOSTNAME>HOSTNAME=Host-7</RYNTAM_HOSTNAME>";

// Fixture for the printer tests. SetUp stores two drivers, so that lists filtered by driver have
// something to leave out. The tests then seed printers straight into the simulated spooler, call
// the R_ exports, and read the result back from the store or the registry. Only tests that call
// registerHelper have a helper program to start.
class SelvinPrintersTest : public KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    addDriver(u"Ryn Plotter");
    addDriver(u"Other Driver");
  }
  void addDriver(const char16_t* name, DWORD version = 3) {
    sp::Driver d;
    d.name = name;
    d.environment = sp::kEnvX64;
    d.version = version;
    d.driverPath = u"ryn.dll";
    sp::addDriver(machine(), d);
  }
  void addPrinter(const char16_t* name, const char16_t* driver, const char16_t* share = u"") {
    sp::Printer p;
    p.name = name;
    p.driverName = driver;
    p.portName = u"LPT1:";
    p.shareName = share;
    sp::addPrinter(machine(), p);
  }
  // Reads the simulated spooler's store directly, so a check made through it needs no spooler
  // handle. The result is empty when no such printer exists.
  std::optional<sp::Printer> printer(const char16_t* name) { return sp::findPrinter(machine(), name); }
  // What the helper program saw while it ran.
  struct HelperView {
    // The count is not reset between calls, while the texts are overwritten when a later run reads
    // them. A test that adds several printers therefore sees the total runs but the latest texts.
    int runs = 0;
    std::string commandLine, comment, location, defaultPrinter;
  } seen;
  void registerHelper() {
    machine().registerProgram(u"C:\\Kit\\RynTamGPM64.exe", [this] {
      ++seen.runs;
      seen.commandLine = GetCommandLineA();
      // The printer name is the last argument and is not quoted, so everything after the first "/p
      // " belongs to it, spaces included: "/hw 4660 /p New Plotter" gives "New Plotter".
      std::string name = seen.commandLine.substr(seen.commandLine.find("/p ") + 3);
      HANDLE h = nullptr;
      if (OpenPrinterA(name.data(), &h, nullptr)) {
        DWORD needed = 0;
        // The first call only measures: with no buffer it fails and leaves the byte count in
        // needed. The strings of the record lie in the same block, so they are copied into seen
        // before record goes away.
        GetPrinterA(h, 2, nullptr, 0, &needed);
        std::vector<BYTE> record(needed);
        if (GetPrinterA(h, 2, record.data(), needed, &needed)) {
          auto* info = reinterpret_cast<PRINTER_INFO_2A*>(record.data());
          seen.comment = info->pComment;
          seen.location = info->pLocation;
        }
        ClosePrinter(h);
      }
      char def[300] = {};
      DWORD chars = sizeof(def);
      if (GetDefaultPrinterA(def, &chars)) seen.defaultPrinter = def;
      // A nonzero exit code on purpose: the tests still expect 0 from R_AddPrinter, so the
      // helper's exit code is not taken as a failure.
      return 7;
    });
  }
  // Calls R_AddPrinter with the arguments these tests rarely vary. The hardware value 0x1234
  // reaches the helper in decimal, as 4660. Tests that need another port, a null name or another
  // helper path call the export directly.
  DWORD add(const char* name, const char* language, const char* host, DWORD attributes = 0x40,
            const char* server = "NULL", const char* driver = kDriver) {
    return R_AddPrinter(2, server, name, "LPT1:", driver, "WinPrint", language, attributes, host, 0x1234, kHelper);
  }
  // A missing value also reads as 0 here, so use hasLanguage to tell "not stored" from a stored
  // number.
  DWORD language(const char16_t* printerName) {
    auto value = machine().registry.getDword(sp::printerKey(printerName) + u"\\PrinterDriverData", u"Language");
    return value.value_or(0);
  }
  bool hasLanguage(const char16_t* printerName) {
    return machine().registry.getDword(sp::printerKey(printerName) + u"\\PrinterDriverData", u"Language").has_value();
  }
};

TEST_F(SelvinPrintersTest, AddPrinterTagsTheTextWhileTheHelperRunsAndClearsItAfter) {
  registerHelper();
  ASSERT_EQ(add("New Plotter", "DE", "Host-7"), 0u);
  EXPECT_EQ(seen.runs, 1);
  EXPECT_EQ(seen.commandLine, "/hw 4660 /p New Plotter");
  EXPECT_EQ(seen.comment, kTagged);
  EXPECT_EQ(seen.location, kTagged);
  auto p = printer(u"New Plotter");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->comment, u"");
  EXPECT_EQ(p->location, u"");
  EXPECT_EQ(p->datatype, u"RAW");
  EXPECT_EQ(p->shareName, u"");
  EXPECT_EQ(language(u"New Plotter"), 8u);
  char def[300] = {};
  DWORD chars = sizeof(def);
  // Passes when there is no default printer at all as well as when another one is the default. The
  // attributes were 0x40, without the 0x4 bit that asks for the new printer to become the default.
  EXPECT_FALSE(GetDefaultPrinterA(def, &chars) && std::string(def) == "New Plotter");

  // No language: no tagged text, even with a host name, and no "Language" value.
  ASSERT_EQ(add("Plain", "", "Host-7"), 0u);
  EXPECT_EQ(seen.comment, "");
  EXPECT_FALSE(hasLanguage(u"Plain"));
  // An empty host name keeps its tag.
  ASSERT_EQ(add("No Host", "FR", ""), 0u);
  EXPECT_EQ(seen.comment,
            "<RYNTAM_LANGUAGE>LANGUAGE=0x2</RYNTAM_LANGUAGE><RYNTAM_HOSTNAME>HOSTNAME=</RYNTAM_HOSTNAME>");
  // "null" is a server name, not the word for the local machine; the spooler creates the printer
  // on the machine it was asked (the local one) either way.
  EXPECT_EQ(add("Lower Null", "UK", "h", 0x40, "null"), 0u);
  EXPECT_TRUE(printer(u"Lower Null"));
}

// Needs an earlier default printer: the helper must still see "Old Default", and only after
// R_AddPrinter returns may the new name show. Setting the default before starting the helper would
// break the first of these checks.
TEST_F(SelvinPrintersTest, DefaultPrinterIsSetAfterTheHelperHasRun) {
  addPrinter(u"Old Default", u"Other Driver");
  ASSERT_TRUE(SetDefaultPrinterA("Old Default"));
  registerHelper();
  ASSERT_EQ(add("Becomes Default", "US", "h", 0x40 | 0x4), 0u);
  EXPECT_EQ(seen.defaultPrinter, "Old Default");
  char def[300] = {};
  DWORD chars = sizeof(def);
  ASSERT_TRUE(GetDefaultPrinterA(def, &chars));
  EXPECT_STREQ(def, "Becomes Default");
}

// Codes are matched whole and by case: "de" and "DEU" do not count as "DE" but fall back to the
// value for US, 0x4. The fallback is really written, since the "de" row follows KO and must turn
// 0x100000 into 0x4.
TEST_F(SelvinPrintersTest, LanguageCodesMapExactlyAndUnknownOnesMeanUs) {
  addPrinter(u"P", u"Other Driver");
  struct Case {
    const char* code;
    DWORD value;
  } cases[] = {{"UK", 0x1},     {"US", 0x4},       {"DE", 0x8},  {"ES", 0x200}, {"CT", 0x10000},
               {"JP", 0x20000}, {"RU", 0x80000},   {"KO", 0x100000},
               {"de", 0x4},     {"XX", 0x4},       {"DEU", 0x4}};
  for (const Case& c : cases) {
    EXPECT_EQ(R_ResetPrinterDefaultLanguage("P", c.code), 1u) << c.code;
    EXPECT_EQ(language(u"P"), c.value) << c.code;
  }
  // Nothing to store, or nowhere: 0 and nothing changes.
  EXPECT_EQ(R_ResetPrinterDefaultLanguage("P", ""), 0u);
  EXPECT_EQ(R_ResetPrinterDefaultLanguage("", "DE"), 0u);
  EXPECT_EQ(R_ResetPrinterDefaultLanguage(nullptr, "DE"), 0u);
  EXPECT_EQ(R_ResetPrinterDefaultLanguage("Missing", "DE"), 0u);
  // 0x4 is what the last row, "DEU", left behind. Had one of the refused calls stored DE, the
  // value would be 0x8.
  EXPECT_EQ(language(u"P"), 0x4u);
}

TEST_F(SelvinPrintersTest, AddPrinterRefusesWhatTheHelperOrDriverWouldMisreadBeforeCreating) {
  registerHelper();
  // Both sides of the host name limit. With language DE the tagged text is 91 characters plus the
  // host: 91 + 927 = 1018 is accepted, and 1019 is refused.
  std::string host927(927, 'h'), host928(928, 'h');
  // The refused names contain something that looks like a switch. As the name goes unquoted into
  // the helper's command line, "A /hw 1" could be read as another /hw argument. A host with an
  // angle bracket would disturb the tags around it.
  struct Case {
    const char* name;
    const char* host;
    DWORD result;
  } cases[] = {
      {"A /ul", "h", 87},          {"A /p B", "h", 87},     {"A /hw 1", "h", 87},  {"A /h x", "h", 87},
      {"A /mp x", "h", 87},        {"Fine", "<b>", 87},     {"Fine", "a>b", 87},   {"Fine", host928.c_str(), 87},
      {"Fine 927", host927.c_str(), 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(add(c.name, "DE", c.host), c.result) << c.name;
    // The printer must exist exactly when the call succeeded, which shows that the refusals come
    // before creation. The accepted row has its own name, "Fine 927", so it cannot hide a wrongly
    // created "Fine".
    EXPECT_EQ(printer(kittest::u16(c.name).c_str()).has_value(), c.result == 0) << c.name;
  }
  // Eight of the nine rows are refused and start no helper, so the single run belongs to "Fine
  // 927". That also makes seen.comment the longest accepted text.
  EXPECT_EQ(seen.runs, 1);
  EXPECT_EQ(seen.comment.size(), 88u + 3 + 927);
  EXPECT_EQ(R_AddPrinter(2, "NULL", nullptr, "LPT1:", kDriver, "WinPrint", "DE", 0, "h", 0, kHelper), 87u);
  EXPECT_EQ(R_AddPrinter(2, "NULL", "X", "LPT1:", kDriver, "WinPrint", "DE", 0, "h", 0, nullptr), 87u);
}

// Creation errors come back as the spooler gave them, for an unknown driver, an unknown port and a
// name already taken. Only the first "Twice" gets as far as the helper. A later failure does not
// roll the printer back.
TEST_F(SelvinPrintersTest, AddPrinterReportsTheFailingStepAndKeepsWhatWasCreated) {
  registerHelper();
  EXPECT_EQ(add("P1", "DE", "Host-7", 0x40, "NULL", "No Such Driver"), DWORD(ERROR_UNKNOWN_PRINTER_DRIVER));
  EXPECT_EQ(R_AddPrinter(2, "NULL", "P2", "NOPORT:", kDriver, "WinPrint", "DE", 0, "h", 0, kHelper),
            DWORD(ERROR_UNKNOWN_PORT));
  ASSERT_EQ(add("Twice", "", ""), 0u);
  EXPECT_EQ(add("Twice", "", ""), DWORD(ERROR_PRINTER_ALREADY_EXISTS));
  EXPECT_EQ(seen.runs, 1) << "no helper without a printer";

  // The helper cannot be started: the printer stays with its tagged text, nothing else is done.
  EXPECT_EQ(R_AddPrinter(2, "NULL", "Orphan", "LPT1:", kDriver, "WinPrint", "DE", 4, "Host-7", 0,
                         "C:\\Kit\\Missing.exe"),
            DWORD(ERROR_FILE_NOT_FOUND));
  auto p = printer(u"Orphan");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->comment, kittest::u16(kTagged));
  // Neither the language value nor the default printer is set, although the call asked for both
  // with "DE" and attribute 4. Those steps come after the helper has been started.
  EXPECT_FALSE(hasLanguage(u"Orphan"));
  char def[300] = {};
  DWORD chars = sizeof(def);
  EXPECT_FALSE(GetDefaultPrinterA(def, &chars) && std::string(def) == "Orphan");
}

// A clean run counts the simulated calls that one R_AddPrinter makes, then the same request is
// repeated with call 1, 2 and so on failing. This reaches error paths that no single named fault
// would cover.
TEST_F(SelvinPrintersTest, AddPrinterFaultSweep) {
  registerHelper();
  int before = machine().callCount();
  ASSERT_EQ(add("Swept", "DE", "Host-7", 0x44), 0u);
  int calls = machine().callCount() - before;
  for (int n = 1; n <= calls; ++n) {
    // Without this the next add would stop at ERROR_PRINTER_ALREADY_EXISTS and the later calls
    // would never be reached.
    sp::removePrinter(machine(), u"Swept");
    machine().failNthCall(n, ERROR_INVALID_FUNCTION);
    DWORD result = add("Swept", "DE", "Host-7", 0x44);
    machine().clearFaults();
    // A failed step reports its error; failures after the helper ran are not reported.
    EXPECT_TRUE(result == 0 || result == ERROR_INVALID_FUNCTION || result == 8) << "call " << n << ": " << result;
    // Only success says something definite about the printer. After an error it may or may not
    // exist, because a failure after creation leaves it in place.
    if (result == 0) EXPECT_TRUE(printer(u"Swept")) << "call " << n;
    EXPECT_EQ(machine().leaks(), "") << "call " << n;
  }
}

// ---- sharing ----

TEST_F(SelvinPrintersTest, SharingSetsTheWholeShareNameAndTheBit) {
  addPrinter(u"P", u"Other Driver");
  EXPECT_EQ(R_IsPrinterShared("P"), 0);
  // The size asks for the name; the name is taken whole even when the size is smaller.
  ASSERT_EQ(R_SetPrinterShared("P", 1, "PlotShare", 4), 0u);
  EXPECT_EQ(printer(u"P")->shareName, u"PlotShare");
  // The answer is the attribute bit itself, 8, and not 1. Callers have to compare with 0, and also
  // keep -1 apart, which reports a printer that could not be read.
  EXPECT_EQ(R_IsPrinterShared("P"), 8);
  // Size 0 keeps the share name and only clears the bit.
  ASSERT_EQ(R_SetPrinterShared("P", 0, "Ignored", 0), 0u);
  EXPECT_EQ(printer(u"P")->shareName, u"PlotShare");
  EXPECT_EQ(R_IsPrinterShared("P"), 0);
  EXPECT_EQ(printer(u"P")->attributes & 0x8, 0u);

  EXPECT_EQ(R_IsPrinterShared("Missing"), -1);
  EXPECT_EQ(R_SetPrinterShared("Missing", 1, "S", 2), DWORD(ERROR_INVALID_PRINTER_NAME));
  EXPECT_EQ(R_SetPrinterShared(nullptr, 1, "S", 2), 87u);
  EXPECT_EQ(R_SetPrinterShared("P", 1, nullptr, 2), 87u);

  // A failed write is reported: the share name's first, then the bit's.
  machine().failCall("SetPrinterA", ERROR_ACCESS_DENIED);
  EXPECT_EQ(R_SetPrinterShared("P", 1, "Other", 6), DWORD(ERROR_ACCESS_DENIED));
  EXPECT_EQ(printer(u"P")->shareName, u"PlotShare");
  // The last argument picks the second SetPrinterA call. The share name's write goes through, the
  // bit's write fails, and so the printer still counts as unshared.
  machine().failCall("SetPrinterA", ERROR_ACCESS_DENIED, 2);
  EXPECT_EQ(R_SetPrinterShared("P", 1, "Other", 6), DWORD(ERROR_ACCESS_DENIED));
  EXPECT_EQ(R_IsPrinterShared("P"), 0);
}

// ---- lists ----

DWORD Level1Bytes(DWORD flags) {
  DWORD needed = 0, returned = 0;
  // With no buffer the call only measures, so its result is ignored. When there is nothing to
  // list, needed comes back as 0.
  EnumPrintersA(flags, nullptr, 1, nullptr, 0, &needed, &returned);
  return needed;
}

// Covers both size rules. An empty filter lists everything and needs the spooler's own level-1
// byte count, while a driver name needs a fixed 220 bytes a printer. One byte less gives -1 in
// either case.
TEST_F(SelvinPrintersTest, LocalPrinterListsAtTheirSizeEdges) {
  EXPECT_EQ(R_IsPrinter(), 0);
  char untouched[8] = "keep";
  // On a machine without printers the answer is 0 and the buffer is not even terminated, so a
  // caller cannot rely on finding an empty string there.
  EXPECT_EQ(R_LocalPrintersEnum(untouched, sizeof(untouched), ""), 0);
  EXPECT_STREQ(untouched, "keep");

  addPrinter(u"A", u"Ryn Plotter");
  addPrinter(u"B", u"Other Driver");
  addPrinter(u"C", u"Ryn Plotter");
  std::vector<char> buffer(2000, '#');

  // All printers: the spooler's level-1 byte count, exactly.
  DWORD bytes = Level1Bytes(PRINTER_ENUM_LOCAL);
  EXPECT_EQ(R_LocalPrintersEnum(buffer.data(), bytes, ""), 3);
  EXPECT_STREQ(buffer.data(), "A\nB\nC\n");
  buffer.assign(2000, '#');
  EXPECT_EQ(R_LocalPrintersEnum(buffer.data(), bytes - 1, ""), -1);
  EXPECT_EQ(buffer[0], '#');

  // One driver's printers: 220 bytes a printer of the machine.
  EXPECT_EQ(R_LocalPrintersEnum(buffer.data(), 3 * 220, kDriver), 2);
  // The requirement counts B as well, although the filter drops it: three printers need 660 bytes
  // even though the text "A\nC\n" is only 4 characters long.
  EXPECT_STREQ(buffer.data(), "A\nC\n");
  EXPECT_EQ(R_LocalPrintersEnum(buffer.data(), 3 * 220 - 1, kDriver), -1);
  EXPECT_EQ(R_LocalPrintersEnum(nullptr, 0, kDriver), 2) << "size 0 counts";
  EXPECT_EQ(R_LocalPrintersEnum(buffer.data(), 3 * 220, "Unused Driver"), 0);
  // Unlike the machine without printers, a filter that matches nothing does write: the buffer
  // becomes an empty string.
  EXPECT_STREQ(buffer.data(), "");
  // A null filter is an error. Only the empty string stands for "all printers".
  EXPECT_EQ(R_LocalPrintersEnum(buffer.data(), 3 * 220, nullptr), -1);
  EXPECT_EQ(R_IsPrinter(), 3);

  // The fault is armed again before each call under test, once for the list and once for the plain
  // count, as both depend on EnumPrintersA.
  machine().failCall("EnumPrintersA", ERROR_ACCESS_DENIED);
  EXPECT_EQ(R_LocalPrintersEnum(buffer.data(), 3 * 220, kDriver), -1);
  machine().failCall("EnumPrintersA", ERROR_ACCESS_DENIED);
  EXPECT_EQ(R_IsPrinter(), -1);
  machine().failCall("HeapAlloc", ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_EQ(R_LocalPrintersEnum(buffer.data(), bytes, ""), -1);
}

TEST_F(SelvinPrintersTest, AListNeverPassesTheCallersSize) {
  // A name of 220 characters needs 222 bytes with its line feed and the terminator: the
  // per-printer allowance alone would let it run past a buffer of 220.
  std::u16string longName(220, u'L');
  addPrinter(longName.c_str(), u"Ryn Plotter");
  std::vector<char> buffer(400, '#');
  EXPECT_EQ(R_LocalPrintersEnum(buffer.data(), 220, kDriver), -1);
  // Bytes from 220 on lie beyond the size that was passed, so they must still hold the fill
  // character even though the call failed.
  for (size_t i = 220; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], '#') << i;
  EXPECT_EQ(R_LocalPrintersEnum(buffer.data(), 222, kDriver), 1);
  EXPECT_EQ(std::string(buffer.data()), std::string(220, 'L') + "\n");
}

// The local printer shares its driver with one connection, so it would show up in the filtered
// list if local printers were mixed in. Connections are listed as \\server\share.
TEST_F(SelvinPrintersTest, ConnectionsAreListedAndCountedByDriver) {
  addPrinter(u"Local", u"Ryn Plotter");
  sp::addConnection(machine(), u"S1", u"Shared1", u"Ryn Plotter");
  sp::addConnection(machine(), u"S2", u"Shared2", u"Other Driver");
  std::vector<char> buffer(2000, '#');
  EXPECT_EQ(R_ConnectedPrintersEnum(buffer.data(), Level1Bytes(PRINTER_ENUM_CONNECTIONS), ""), 2);
  EXPECT_STREQ(buffer.data(), "\\\\S1\\Shared1\n\\\\S2\\Shared2\n");
  EXPECT_EQ(R_ConnectedPrintersEnum(buffer.data(), 2 * 220, kDriver), 1);
  EXPECT_STREQ(buffer.data(), "\\\\S1\\Shared1\n");
  EXPECT_EQ(R_AreConnectedPrinters(kDriver), 1);
  EXPECT_EQ(R_AreConnectedPrinters("Other Driver"), 1);
  EXPECT_EQ(R_AreConnectedPrinters("None"), 0);
  // R_IsPrinter takes both kinds together: one local printer and two connections.
  EXPECT_EQ(R_IsPrinter(), 3);
  machine().failCall("EnumPrintersA", ERROR_ACCESS_DENIED);
  EXPECT_EQ(R_AreConnectedPrinters(kDriver), -1);
}

TEST_F(SelvinPrintersTest, ShareNamesSkipUnsharedPrintersAndCheckTheSize) {
  char untouched[8] = "keep";
  EXPECT_EQ(R_ShareNamesEnum(untouched, sizeof(untouched)), 0u);
  EXPECT_STREQ(untouched, "keep");
  addPrinter(u"A", u"Ryn Plotter", u"ShareA");
  addPrinter(u"B", u"Ryn Plotter");
  addPrinter(u"C", u"Ryn Plotter", u"ShareC");
  std::vector<char> buffer(400, '#');
  // The return value is an error code, not a count, so 0 means success here although two names are
  // written. The size rule is 80 bytes a printer with the unshared B included, which makes 240;
  // 239 gives 122.
  EXPECT_EQ(R_ShareNamesEnum(buffer.data(), 3 * 80), 0u);
  EXPECT_STREQ(buffer.data(), "ShareA\nShareC\n");
  EXPECT_EQ(R_ShareNamesEnum(buffer.data(), 3 * 80 - 1), 122u);
  machine().failCall("HeapAlloc", ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_EQ(R_ShareNamesEnum(buffer.data(), 3 * 80), 8u);
  machine().failCall("EnumPrintersA", ERROR_ACCESS_DENIED);
  EXPECT_EQ(R_ShareNamesEnum(buffer.data(), 3 * 80), DWORD(ERROR_ACCESS_DENIED));
}

TEST_F(SelvinPrintersTest, DriversOfOneVersionWithinTheCallersSize) {
  // A second version in the same environment, so that the version argument has something to filter
  // out.
  addDriver(u"Old Driver", 2);
  // count starts at 9 so that the 0 expected below must have been written by the call.
  DWORD needed = 0, count = 9;
  char untouched[8] = "keep";
  // SetUp stores its drivers for x64 only, so this environment is empty. That is a success: the
  // result is 1 with a count of 0 and the buffer left alone.
  EXPECT_EQ(R_DriversEnum("Windows NT x86", 3, untouched, sizeof(untouched), &needed, &count), 1u);
  EXPECT_STREQ(untouched, "keep");
  EXPECT_EQ(count, 0u);

  // Not the order in which SetUp added them. sizeof counts the terminator as well: 13 + 12
  // characters and 1 make 26, the smallest size that succeeds.
  const char want[] = "Other Driver\nRyn Plotter\n";
  std::vector<char> buffer(400, '#');
  ASSERT_EQ(R_DriversEnum("Windows x64", 3, buffer.data(), sizeof(want), &needed, &count), 1u);
  EXPECT_STREQ(buffer.data(), want);
  EXPECT_EQ(count, 2u);
  DWORD spoolerBytes = 0, returned = 0;
  EnumPrinterDriversA(nullptr, const_cast<LPSTR>("Windows x64"), 2, nullptr, 0, &spoolerBytes, &returned);
  // needed reports the spooler's level-2 record size and not the 26 bytes of text, so it is no
  // measure of the buffer the caller has to supply.
  EXPECT_EQ(needed, spoolerBytes);
  EXPECT_EQ(R_DriversEnum("Windows x64", 2, buffer.data(), 400, &needed, &count), 1u);
  EXPECT_STREQ(buffer.data(), "Old Driver\n");

  buffer.assign(400, '#');
  EXPECT_EQ(R_DriversEnum("Windows x64", 3, buffer.data(), sizeof(want) - 1, &needed, &count), 0u);
  EXPECT_STREQ(buffer.data(), "");
  // With a size of 25 the byte at index 25 is the first one outside the buffer and must keep its
  // fill. Inside, the failed call leaves an empty string and a count of 0.
  EXPECT_EQ(buffer[sizeof(want) - 1], '#');
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(R_DriversEnum("Windows x64", 3, buffer.data(), 400, nullptr, &count), 0u);
  machine().failCall("EnumPrinterDriversA", ERROR_ACCESS_DENIED);
  EXPECT_EQ(R_DriversEnum("Windows x64", 3, buffer.data(), 400, &needed, &count), 0u);
  machine().failCall("HeapAlloc", ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_EQ(R_DriversEnum("Windows x64", 3, buffer.data(), 400, &needed, &count), 0u);
}


TEST_F(SelvinPrintersTest, ListsThatGrowBetweenTheSpoolersCallsAreMeasuredAgain) {
  addPrinter(u"Plotter A", u"Ryn Plotter", u"PlotA");
  addPrinter(u"Plotter B", u"Other Driver");
  std::vector<char> buffer(4000);
  DWORD needed = 0, count = 0;
  // Each list read as the installer reads it; the text it wrote and its answer.
  struct Case {
    const char* name;
    const char* function;  // the spooler call whose reading call fails with a short buffer
    std::function<long long()> call;
  } cases[] = {
      {"R_IsPrinter", "EnumPrintersA", [] { return (long long)R_IsPrinter(); }},
      {"R_LocalPrintersEnum all", "EnumPrintersA",
       [&] { return (long long)R_LocalPrintersEnum(buffer.data(), 4000, ""); }},
      {"R_LocalPrintersEnum by driver", "EnumPrintersA",
       [&] { return (long long)R_LocalPrintersEnum(buffer.data(), 4000, "Ryn Plotter"); }},
      {"R_ShareNamesEnum", "EnumPrintersA", [&] { return (long long)R_ShareNamesEnum(buffer.data(), 4000); }},
      {"R_DriversEnum", "EnumPrinterDriversA",
       [&] { return (long long)R_DriversEnum("Windows x64", 3, buffer.data(), 4000, &needed, &count); }},
      {"R_MonitorsEnum", "EnumMonitorsA", [&] { return (long long)R_MonitorsEnum(buffer.data(), 4000); }},
  };
  for (const Case& c : cases) {
    buffer.assign(4000, '#');
    long long want = c.call();
    // strnlen is needed because R_IsPrinter writes no text: the buffer then stays 4000 fill
    // characters with no terminator to stop at.
    std::string wantText(buffer.data(), strnlen(buffer.data(), buffer.size()));
    buffer.assign(4000, '#');
    // The first call measures and the second one reads. Failing the second with a short buffer
    // looks like a list that grew in between, and the export must start over and reach the same
    // answer and text.
    machine().failCall(c.function, ERROR_INSUFFICIENT_BUFFER, 2);
    EXPECT_EQ(c.call(), want) << c.name;
    machine().clearFaults();
    EXPECT_EQ(std::string(buffer.data(), strnlen(buffer.data(), buffer.size())), wantText) << c.name;
    // A list that keeps growing is given up after a few rounds, never read without end.
    machine().failAlways(c.function, ERROR_INSUFFICIENT_BUFFER);
    EXPECT_NE(c.call(), want) << c.name;
    machine().clearFaults();
    EXPECT_EQ(machine().leaks(), "") << c.name;
  }
}

// ---- deletion ----

std::string DefaultPrinter() {
  char name[300] = {};
  DWORD chars = sizeof(name);
  // An empty string stands for "no default printer", which lets the tests compare names directly.
  return GetDefaultPrinterA(name, &chars) ? name : "";
}

// With the Wow6432Node key absent and mode 1, only a job whose status has 0x8 or 0x10 blocks
// deletion, so 0x18 blocks while 0x1 and 0x4 do not. In mode 2, or with the key present, any job
// blocks.
TEST_F(SelvinPrintersTest, DeletionIsBlockedByJobsAsTheModeAndSystemSay) {
  struct Case {
    bool system32;
    DWORD mode;
    DWORD status;  // of the one job; NONE for no job
    DWORD result;
  };
  // A marker outside the statuses used here. 0 could not serve, since one row has a real job with
  // status 0.
  const DWORD none = 0xFFFFFFFF;
  Case cases[] = {
      {true, 1, none, 0},   {true, 1, 0x1, 0},     {true, 1, 0x8, 3009}, {true, 1, 0x10, 3009},
      {true, 1, 0x18, 3009}, {true, 1, 0x4, 0},    {true, 2, 0x1, 3009}, {true, 2, none, 0},
      {false, 1, 0x1, 3009}, {false, 0, 0x0, 3009}, {false, 1, none, 0},
  };
  int n = 0;
  for (const Case& c : cases) {
    if (c.system32)
      machine().registry.erase(u"HKLM\\SOFTWARE\\Wow6432Node");
    else
      machine().registry.ensure(u"HKLM\\SOFTWARE\\Wow6432Node");
    std::u16string name = u"Busy " + kittest::u16(std::to_string(++n).c_str());
    addPrinter(name.c_str(), u"Ryn Plotter");
    if (c.status != none) {
      // The job under test comes second, so a check that looked at the first job alone would miss
      // the 0x8 and 0x10 rows.
      sim::jobs::add(machine(), name, u"Older");  // a plain job ahead of it
      sim::jobs::add(machine(), name, u"Doc", c.status);
    }
    DWORD result = R_DeletePrinter(kittest::utf8(reinterpret_cast<const WCHAR*>(name.c_str())).c_str(), c.mode);
    // The plain job ahead blocks only the any-job test.
    DWORD expected = c.result;
    if (c.status != none && (c.mode == 2 || !c.system32)) expected = 3009;
    EXPECT_EQ(result, expected) << "case " << n;
    // A deleted printer that still has a job goes when the job ends; until then it is pending.
    auto left = printer(name.c_str());
    // Success does not mean the printer is gone at once. In the row with mode 1 and status 0x1 its
    // jobs remain, so it may still be found, but only as pending deletion.
    EXPECT_EQ(left && !(left->status & PRINTER_STATUS_PENDING_DELETION), expected != 0) << "case " << n;
    for (const auto& job : sim::jobs::of(machine(), name)) sim::jobs::remove(machine(), job.id);
    sp::removePrinter(machine(), name);
  }
}

TEST_F(SelvinPrintersTest, DeletionRepairsTheDefaultOnlyWhenItWasTheDefaultOrNoneRemains) {
  addPrinter(u"A", u"Ryn Plotter");
  addPrinter(u"B", u"Ryn Plotter");
  addPrinter(u"C", u"Ryn Plotter");
  ASSERT_TRUE(SetDefaultPrinterA("B"));
  ASSERT_EQ(R_DeletePrinter("C", 2), 0u);
  EXPECT_EQ(DefaultPrinter(), "B") << "another printer stays the default";
  ASSERT_EQ(R_DeletePrinter("B", 2), 0u);
  EXPECT_EQ(DefaultPrinter(), "A");
  // This removes the last printer. With none left to take over as default, the deletion must still
  // report success.
  ASSERT_EQ(R_DeletePrinter("A", 2), 0u);

  EXPECT_EQ(R_DeletePrinter("Missing", 2), DWORD(ERROR_INVALID_PRINTER_NAME));
  EXPECT_EQ(R_DeletePrinter(nullptr, 2), 87u);
  addPrinter(u"Guarded", u"Ryn Plotter");
  // Leaves out S-1-5-32-544, the Administrators group. Deletion is then denied and the printer has
  // to survive.
  machine().tokenGroups = {"S-1-5-32-545", "S-1-1-0"};
  EXPECT_EQ(R_DeletePrinter("Guarded", 2), DWORD(ERROR_ACCESS_DENIED));
  EXPECT_TRUE(printer(u"Guarded"));
}

TEST_F(SelvinPrintersTest, APrinterStillHeldIsNotMadeTheDefault) {
  addPrinter(u"A", u"Ryn Plotter");
  addPrinter(u"B", u"Ryn Plotter");
  ASSERT_TRUE(SetDefaultPrinterA("A"));
  HANDLE held = nullptr;
  ASSERT_TRUE(OpenPrinterA(const_cast<LPSTR>("A"), &held, nullptr));
  ASSERT_EQ(R_DeletePrinter("A", 2), 0u);
  EXPECT_EQ(DefaultPrinter(), "B") << "A waits for its last handle, and is no default";
  // Must come before the last check: the open handle is what keeps the deleted printer in the
  // store.
  ClosePrinter(held);
  EXPECT_FALSE(printer(u"A"));
}

// Runs the sweep along two paths on the 32-bit rule. In mode 1 the job with status 0x1 does not
// block and the deletion goes through; in mode 2 it blocks with 3009. "Keep" gives the default
// printer somewhere to move.
TEST_F(SelvinPrintersTest, DeletePrinterFaultSweep) {
  for (DWORD mode : {1u, 2u}) {
    machine().registry.erase(u"HKLM\\SOFTWARE\\Wow6432Node");
    addPrinter(u"Keep", u"Ryn Plotter");
    addPrinter(u"Gone", u"Ryn Plotter");
    SetDefaultPrinterA("Gone");
    sim::jobs::add(machine(), u"Gone", u"Paused", 0x1);
    int before = machine().callCount();
    DWORD expected = mode == 2 ? 3009u : 0u;
    ASSERT_EQ(R_DeletePrinter("Gone", mode), expected);
    int calls = machine().callCount() - before;
    for (int n = 1; n <= calls; ++n) {
      // The previous round may have deleted the printer, left it pending or left it whole. Jobs,
      // printer, default and job are rebuilt in this order so that call n falls on the same step
      // as in the counted run.
      for (const auto& j : sim::jobs::of(machine(), u"Gone")) sim::jobs::remove(machine(), j.id);
      sp::removePrinter(machine(), u"Gone");
      addPrinter(u"Gone", u"Ryn Plotter");
      SetDefaultPrinterA("Gone");
      sim::jobs::add(machine(), u"Gone", u"Paused", 0x1);
      machine().failNthCall(n, ERROR_INVALID_FUNCTION);
      DWORD result = R_DeletePrinter("Gone", mode);
      machine().clearFaults();
      EXPECT_TRUE(result == 0 || result == expected || result == ERROR_INVALID_FUNCTION || result == 8)
          << "mode " << mode << " call " << n << ": " << result;
      // One direction only: an error must never be reported for a printer that has already been
      // removed.
      if (result != 0) EXPECT_TRUE(printer(u"Gone")) << "call " << n;
      EXPECT_EQ(machine().leaks(), "") << "mode " << mode << " call " << n;
    }
    for (const auto& j : sim::jobs::of(machine(), u"Gone")) sim::jobs::remove(machine(), j.id);
    sp::removePrinter(machine(), u"Gone");
    sp::removePrinter(machine(), u"Keep");
  }
}

}  // namespace
