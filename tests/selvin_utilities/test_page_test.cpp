// R_PrintTestPage on the simulated machine: the page as the printer's device context recorded it,
// the save dialog, the artwork, every failure after the document started, and a fault sweep.
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "fixture_files.h"
#include "include/selvin.h"
#include "kit_test.h"
#include "platform/sim/user32/dialogs_store.h"
#include "platform/sim/gdi32/gdi_store.h"
#include "platform/sim/gdi32/render/page_render.h"
#include "selvin/utilities/test_page.h"

using kittest::KitTest;
namespace gdi = sim::gdi;
namespace sp = sim::spooler;

namespace {

// Prints the test page on a simulated machine and compares the recorded drawing operations with
// positions worked out by hand. `setUpMachine` must run before a print: it installs the driver,
// the printer and the library module that carries the artwork. The print leaves a job in the
// machine's drawing store, and the tests read its state, output name and page operations from
// there. Tests that need a different or damaged set-up mostly build a machine of their own and
// make it current with `ScopedMachine`; the others change the fixture's machine and clear their
// faults between cases.
constexpr char kPrinter[] = "Ryntam Plotter 500";
// Used twice: `setUpMachine` stores the driver file here, and the full page must print this folder
// in front of the dependent files' names.
constexpr char16_t kDriverFolder[] = u"C:\\WINDOWS\\system32\\spool\\drivers\\W32X86\\3\\";

// One expected line of the body: where it is drawn and what it says.
struct Line {
  int x, y;
  std::string text;
};

// Sets a machine up with a plotter, its x86 driver and the library's artwork.
void setUpMachine(sim::Machine& machine, bool full = true) {
  // With `full` false the driver file, the dependent files, the share name, the location and the
  // comment are all left out, which is what the sparse page test relies on.
  sp::Driver driver;
  driver.name = sim::fromAnsi(kPrinter);
  driver.environment = sp::kEnvX86;
  driver.driverPath = u"RYN500.DLL";
  driver.dataFile = u"RYN500.GPD";
  driver.configFile = u"RYN500UI.DLL";
  if (full) driver.dependentFiles = {u"RYN500.INI", u"RYNRES.DLL"};
  sp::addDriver(machine, driver);
  // The page's driver version depends on this file: with it the full page says 5.1 (build 3),
  // without it the text after the label is empty.
  if (full) machine.writeFile(std::u16string(kDriverFolder) + u"RYN500.DLL", kitfix::fixtureBytes("ryntam500.dll"));
  sp::Printer printer;
  printer.name = driver.name;
  printer.portName = u"LPT1:";
  printer.driverName = driver.name;
  if (full) {
    printer.shareName = u"Plotter500";
    printer.location = u"Office 2";
    printer.comment = u"Big one";
  }
  sp::addPrinter(machine, printer);
  // Static, so the resource file is read once per test process although the sweep sets up a new
  // machine for each failing call.
  static const sim::Module selvin = [] {
    sim::Module m;
    m.name = u"Selvin.dll";
    m.loadCount = 1;  // the host has the library loaded
    EXPECT_TRUE(sim::addResources(m, KIT_ARTWORK_RES));
    return m;
  }();
  ASSERT_FALSE(selvin.bitmaps.empty());
  // Each machine gets its own copy, so a test can clear the bitmaps or erase the module without
  // spoiling the artwork for later tests.
  machine.modules[selvin.name] = selvin;
}

class TestPageTest : public KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    setUpMachine(machine());
  }
  // Null as long as nothing was printed, which the tests take as proof that no document was
  // started.
  const gdi::Job* lastJob() { return machine().drawing().lastJob(sim::fromAnsi(kPrinter)); }
  // The text drawn on the only page of the last job, with positions.
  std::vector<Line> textLines() {
    std::vector<Line> out;
    const gdi::Job* job = lastJob();
    // A missing job or a second page gives an empty list, so a caller must check for that before
    // it removes the title from the front.
    if (!job || job->pages.size() != 1) return out;
    for (const gdi::Op& op : job->pages[0].ops)
      if (op.kind == gdi::Op::Text) out.push_back({op.x, op.y, op.text});
    return out;
  }
  // The device's default font at 600 dpi is Arial at 12 points: an em of 100 pixels in a cell of
  // 100 x 2288 / 2048 = 112 (the typeface's Windows ascent and descent over its em).
  static constexpr int kLine = 112;
  // 112 x 3 / 2 = 168, the height the title is expected to be drawn with; the same font is needed
  // to measure the title's width for centring.
  static gdi::Font titleFont() { return gdi::Font{kLine * 3 / 2, 900, ""}; }  // 1.5 x the default cell
  // The body's lines at 600 dpi with a 100-pixel margin: the cursor starts at the artwork's foot
  // (`top`) and each line moves first.
  static std::vector<Line> body(int top, const std::vector<std::pair<int, std::string>>& steps) {
    std::vector<Line> out;
    int y = top;
    for (const auto& [step, text] : steps) {
      // Steps are in lines, not pixels. From a top of 581 a step of 2 puts the first line at 581 +
      // 224 = 805, and another step of 2 puts the next at 1029.
      y += step * kLine;
      if (!text.empty()) out.push_back({100, y, text});
    }
    return out;
  }
  static void expectLines(const std::vector<Line>& got, const std::vector<Line>& want) {
    // Stops before the loop could read past the shorter list. It leaves this helper alone, so the
    // calling test carries on after a mismatch.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
      EXPECT_EQ(got[i].text, want[i].text) << "line " << i;
      EXPECT_EQ(got[i].x, want[i].x) << want[i].text;
      EXPECT_EQ(got[i].y, want[i].y) << want[i].text;
    }
  }
};

const char kLine2[] = "If you can read this page, you have correctly installed your printer.";
const char kLine3[] = "The information below describes your printer driver and port settings.";
const char kLast[] = "This is the end of the print test page.";

TEST_F(TestPageTest, FullPrinterAt600Dpi) {
  ASSERT_EQ(R_PrintTestPage(kPrinter, 0, nullptr), 1u);
  const gdi::Job* job = lastJob();
  ASSERT_NE(job, nullptr);
  EXPECT_EQ(job->state, gdi::Job::Printed);
  EXPECT_EQ(job->document, u"RynPrintTestPage");
  EXPECT_EQ(job->output, u"");
  ASSERT_EQ(job->pages.size(), 1u);
  const auto& ops = job->pages[0].ops;
  ASSERT_GE(ops.size(), 2u);

  // W = 600 x 210 / 25.4 = 4960; the artwork is W / 10 = 496 wide and 577 x 496 / 594 = 481 high.
  ASSERT_EQ(ops[0].kind, gdi::Op::Picture);
  EXPECT_EQ(ops[0].x, 100);
  EXPECT_EQ(ops[0].y, 100);
  EXPECT_EQ(ops[0].width, 496);
  EXPECT_EQ(ops[0].height, 481);
  EXPECT_EQ(ops[0].picture->width, 594);
  EXPECT_EQ(ops[0].picture->height, 577);
  EXPECT_EQ(ops[0].rop, SRCCOPY);

  ASSERT_EQ(ops[1].kind, gdi::Op::Text);
  EXPECT_EQ(ops[1].text, "RYN PRINT TEST PAGE");
  EXPECT_EQ(ops[1].font.height, 168);
  EXPECT_EQ(ops[1].font.weight, 900);
  int titleWidth = gdi::textWidth(titleFont(), "RYN PRINT TEST PAGE");
  // The title is centred in the space right of the artwork: that space starts at 100 + 496 = 596
  // and is 4960 - 200 - 496 = 4264 wide, so its middle is 596 + 2132 = 2728, less half the title's
  // width.
  EXPECT_EQ(ops[1].x, 496 + 100 + (4960 - 200 - 496) / 2 - titleWidth / 2);
  EXPECT_EQ(ops[1].y, 100);

  std::vector<Line> lines = textLines();
  ASSERT_FALSE(lines.empty());
  lines.erase(lines.begin());  // the title
  std::u16string folder = kDriverFolder;
  // The top is the artwork's foot, 100 + 481 = 581. A step of 2 leaves one blank line, and the
  // details below the printer name follow at a step of 1.
  expectLines(lines, body(100 + 481, {{2, "Congratulations!"},
                                      {2, kLine2},
                                      {2, kLine3},
                                      {2, "Printer Name: Ryntam Plotter 500"},
                                      {1, "Printer Model: Ryntam Plotter 500"},
                                      {1, "Port Name: LPT1:"},
                                      {1, "Data format: RAW"},
                                      {1, "Share Name: Plotter500"},
                                      {1, "Location: Office 2"},
                                      {1, "Comment: Big one"},
                                      {1, "Driver Name: RYN500.DLL"},
                                      {1, "Driver Version: 5.1 (build 3)"},
                                      {1, "Data file: RYN500.GPD"},
                                      {1, "Config file: RYN500UI.DLL"},
                                      {1, "DependentFiles: "},
                                      {1, sim::toAnsi(folder) + "RYN500.INI"},
                                      {1, sim::toAnsi(folder) + "RYNRES.DLL"},
                                      {2, kLast}}));
  for (const gdi::Op& op : ops)
    if (op.kind == gdi::Op::Text && op.text != "RYN PRINT TEST PAGE") EXPECT_EQ(op.font.height, kLine) << op.text;
}

TEST_F(TestPageTest, SparsePrinterClosesUpAndPrintsTheDependentHeadingAlone) {
  // A new machine is needed because the fixture's own one already has the full printer.
  sim::Machine sparse;
  sparse.installDefaults();
  sim::ScopedMachine scope(sparse);
  setUpMachine(sparse, false);
  ASSERT_EQ(R_PrintTestPage(kPrinter, 0, nullptr), 1u);
  const gdi::Job* job = sparse.drawing().lastJob(sim::fromAnsi(kPrinter));
  ASSERT_NE(job, nullptr);
  std::vector<Line> lines;
  for (const gdi::Op& op : job->pages[0].ops)
    if (op.kind == gdi::Op::Text && op.text != "RYN PRINT TEST PAGE") lines.push_back({op.x, op.y, op.text});
  // The share name, location and comment are empty and take no step, so the driver name follows
  // directly on the data format. The heading for dependent files stays although none are listed.
  expectLines(lines, body(100 + 481, {{2, "Congratulations!"},
                                      {2, kLine2},
                                      {2, kLine3},
                                      {2, "Printer Name: Ryntam Plotter 500"},
                                      {1, "Printer Model: Ryntam Plotter 500"},
                                      {1, "Port Name: LPT1:"},
                                      {1, "Data format: RAW"},
                                      {1, "Driver Name: RYN500.DLL"},
                                      {1, "Driver Version: "},  // the driver file is missing
                                      {1, "Data file: RYN500.GPD"},
                                      {1, "Config file: RYN500UI.DLL"},
                                      {1, "DependentFiles: "},
                                      {2, kLast}}));
  EXPECT_EQ(sparse.leaks(), "");
}

TEST_F(TestPageTest, ALineOfMoreThan259CharactersLeavesAGap) {
  struct Case {
    // Length of label and comment together: "Comment: " has 9 characters, so 259 means a comment
    // of 250 and 260 one of 251.
    size_t total;
    bool drawn;
  } cases[] = {{259, true}, {260, false}};
  const std::string label = "Comment: ";
  for (const Case& c : cases) {
    std::string comment(c.total - label.size(), 'c');
    // The record is copied, changed and added again under the same name, so the print below sees
    // the new comment.
    sp::Printer p = *sp::findPrinter(machine(), sim::fromAnsi(kPrinter));
    p.comment = sim::fromAnsi(comment);
    sp::addPrinter(machine(), p);
    ASSERT_EQ(R_PrintTestPage(kPrinter, 0, nullptr), 1u) << c.total;
    std::vector<Line> lines = textLines();
    auto at = [&](const std::string& prefix) {
      for (const Line& l : lines)
        if (l.text.compare(0, prefix.size(), prefix) == 0) return l.y;
      // No line lies at a negative position here, so -1 can stand for a text that was not drawn.
      return -1;
    };
    EXPECT_EQ(at(label) != -1, c.drawn) << c.total;
    // Location to comment and comment to driver name are one step each, drawn or not; an empty
    // comment, by contrast, takes no step. If both lines were missing the difference would be 0
    // and the check would fail.
    EXPECT_EQ(at("Driver Name: ") - at("Location: "), 2 * kLine) << "the cursor moves for a line left out too";
  }
}

TEST_F(TestPageTest, PrintToAChosenFile) {
  machine().writeFile(u"C:\\Output\\keep.txt", "");
  machine().dialogs().chooseFile(u"C:\\Output\\page.prn");
  ASSERT_EQ(R_PrintTestPage(kPrinter, 1, reinterpret_cast<HWND>(0x1234)), 1u);

  ASSERT_EQ(machine().dialogs().saveShown.size(), 1u);
  const sim::SaveDialogShown& shown = machine().dialogs().saveShown[0];
  EXPECT_EQ(shown.owner, 0x1234u);
  // A dialog filter comes in pairs of a description and a pattern; here both have the same text.
  EXPECT_EQ(shown.filter, (std::vector<std::u16string>{u"*.*", u"*.*"}));
  EXPECT_EQ(shown.initialFile, u"*.prn");
  // Counts the terminator, so a chosen path can have 259 characters.
  EXPECT_EQ(shown.maxFile, 260u);
  EXPECT_EQ(shown.flags, 0x00200006u);
  EXPECT_FALSE(shown.hasTitle || shown.hasInitialDir || shown.hasDefaultExtension);

  const gdi::Job* job = lastJob();
  ASSERT_NE(job, nullptr);
  EXPECT_EQ(job->state, gdi::Job::Printed);
  EXPECT_EQ(job->output, u"C:\\Output\\page.prn");
  auto file = machine().readFile(u"C:\\Output\\page.prn");
  ASSERT_TRUE(file.has_value()) << "the driver's output goes into the chosen file";
  EXPECT_NE(file->find("\"Congratulations!\""), std::string::npos);
}

TEST_F(TestPageTest, CancelPrintsNothingWhileADialogErrorFallsBackToThePrinter) {
  // The cancelled case has to come first: after the second print `lastJob` is no longer null and
  // could not show that nothing was printed.
  machine().dialogs().cancelSave();
  EXPECT_EQ(R_PrintTestPage(kPrinter, 1, nullptr), 0u);
  EXPECT_EQ(lastJob(), nullptr) << "a cancelled dialog prints nothing";

  machine().dialogs().failSave(FNERR_INVALIDFILENAME);
  EXPECT_EQ(R_PrintTestPage(kPrinter, 1, nullptr), 1u);
  const gdi::Job* job = lastJob();
  ASSERT_NE(job, nullptr);
  EXPECT_EQ(job->state, gdi::Job::Printed);
  EXPECT_EQ(job->output, u"") << "after a dialog error the page goes to the printer";
}

TEST_F(TestPageTest, WithoutArtworkTheBodyStartsOnePixelAboveTheMargin) {
  struct Case {
    const char* what;
    // Runs after `setUpMachine`, so it can take away or break what that has just put in place.
    std::function<void(sim::Machine&)> arrange;
  } cases[] = {
      {"no bitmap 8002", [](sim::Machine& m) { m.modules[u"Selvin.dll"].bitmaps.clear(); }},
      {"library not loaded under its name", [](sim::Machine& m) { m.modules.erase(u"Selvin.dll"); }},
      {"no memory context", [](sim::Machine& m) { m.failCall("CreateCompatibleDC", ERROR_NOT_ENOUGH_MEMORY); }},
      {"no image", [](sim::Machine& m) { m.failCall("LoadImageA", ERROR_NOT_ENOUGH_MEMORY); }},
      {"bitmap size unreadable", [](sim::Machine& m) { m.failCall("GetObjectA", ERROR_INVALID_HANDLE); }},
      {"bitmap cannot be selected", [](sim::Machine& m) { m.failCall("SelectObject", ERROR_INVALID_PARAMETER); }},
  };
  for (const Case& c : cases) {
    // A new machine for each case, since some cases remove the bitmaps or the module for good.
    sim::Machine other;
    other.installDefaults();
    sim::ScopedMachine scope(other);
    setUpMachine(other);
    c.arrange(other);
    ASSERT_EQ(R_PrintTestPage(kPrinter, 0, nullptr), 1u) << c.what;
    const gdi::Job* job = other.drawing().lastJob(sim::fromAnsi(kPrinter));
    ASSERT_NE(job, nullptr) << c.what;
    // Starts at -1 so that a page without this line fails the position check.
    int pictures = 0, congratulations = -1;
    for (const gdi::Op& op : job->pages[0].ops) {
      if (op.kind == gdi::Op::Picture) ++pictures;
      if (op.text == "Congratulations!") congratulations = op.y;
    }
    EXPECT_EQ(pictures, 0) << c.what;
    // The cursor starts at 99 and moves two lines: 99 + 224 = 323, against 805 when the artwork is
    // there.
    EXPECT_EQ(congratulations, 100 - 1 + 2 * kLine) << c.what;
    EXPECT_EQ(other.leaks(), "") << c.what;
  }
}

TEST_F(TestPageTest, AFailureAfterTheDocumentStartedAbandonsItAndGivesZero) {
  // Unlike the artwork's calls, these are essential to the page: a failure in one must abort the
  // job instead of printing a page with something missing.
  const char* calls[] = {"StartPage", "EndPage", "EndDoc", "TextOutA", "GetTextExtentPoint32A", "GetTextMetricsA",
                         "CreateFontIndirectA"};
  for (const char* call : calls) {
    machine().failCall(call, ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_EQ(R_PrintTestPage(kPrinter, 0, nullptr), 0u) << call;
    // Cleared before the next round, so that a round tests one failing call and not a mixture.
    machine().clearFaults();
    const gdi::Job* job = lastJob();
    ASSERT_NE(job, nullptr) << call;
    EXPECT_EQ(job->state, gdi::Job::Aborted) << call << ": the lost page is not reported as printed";
    EXPECT_EQ(machine().leaks(), "") << call;
  }
}

TEST_F(TestPageTest, NothingIsPrintedWhenThePrinterOrItsDriverCannotBeHad) {
  struct Case {
    const char* what;
    const char* printer;
    // Null where the printer's name alone must make the print fail.
    const char* failing;
  } cases[] = {
      {"unknown printer", "No Such Printer", nullptr},
      {"empty name", "", nullptr},
      {"null name", nullptr, nullptr},
      {"printer record", kPrinter, "GetPrinterA"},
      {"driver record", kPrinter, "GetPrinterDriverA"},
      {"device mode", kPrinter, "DocumentPropertiesA"},
      {"device context", kPrinter, "CreateDCA"},
      {"document", kPrinter, "StartDocA"},
  };
  for (const Case& c : cases) {
    // Keeps failing until the faults are cleared, so a function that is called more than once, say
    // for a size and then for the data, cannot succeed on the second call.
    if (c.failing) machine().failAlways(c.failing, ERROR_ACCESS_DENIED);
    EXPECT_EQ(R_PrintTestPage(c.printer, 0, nullptr), 0u) << c.what;
    machine().clearFaults();
    EXPECT_EQ(lastJob(), nullptr) << c.what;
  }
  // A printer whose driver has no x86 build: the 32-bit library cannot print through it.
  sp::Printer p = *sp::findPrinter(machine(), sim::fromAnsi(kPrinter));
  // No driver of this name was added to the machine, so the printer is found but its driver is
  // not.
  p.driverName = u"Not Installed";
  sp::addPrinter(machine(), p);
  EXPECT_EQ(R_PrintTestPage(kPrinter, 0, nullptr), 0u);
  EXPECT_EQ(lastJob(), nullptr);
}

TEST_F(TestPageTest, GeometryFollowsTheDeviceResolution) {
  struct Case {
    // Fractions are dropped at each step, and the height is taken from the width already cut. At
    // 360 dpi the page is 2976 wide, the artwork 297 (from 297.6) and its height 577 x 297 / 594 =
    // 288; the uncut width would give 289.
    int dpi, pageWidth, artworkWidth, artworkHeight;
  } cases[] = {{600, 4960, 496, 481}, {300, 2480, 248, 240}, {360, 2976, 297, 288}, {1200, 9921, 992, 963}};
  for (const Case& c : cases) {
    // The two offsets differ, so a mix-up of x and y would show in the artwork's position.
    machine().drawing().devices[sim::fromAnsi(kPrinter)] = gdi::Device{c.dpi, c.dpi, 50, 70};
    ASSERT_EQ(R_PrintTestPage(kPrinter, 0, nullptr), 1u) << c.dpi;
    EXPECT_EQ(selvin::testpage::PageWidth(c.dpi), c.pageWidth);
    const gdi::Op& art = lastJob()->pages[0].ops[0];
    ASSERT_EQ(art.kind, gdi::Op::Picture);
    EXPECT_EQ(art.x, 50);
    EXPECT_EQ(art.y, 70);
    EXPECT_EQ(art.width, c.artworkWidth) << c.dpi;
    EXPECT_EQ(art.height, c.artworkHeight) << c.dpi;
  }
}

TEST(TestPageText, DriverFileNamesAreTheTextAfterTheLastBackslash) {
  struct Case {
    const char* path;
    const char* name;
  } cases[] = {{"C:\\WINDOWS\\system32\\spool\\drivers\\W32X86\\3\\RYN500.DLL", "RYN500.DLL"},
               {"RYN500.DLL", "RYN500.DLL"},
               {"C:\\folder\\", ""},
               {"", ""},
               {nullptr, ""}};
  // A null path must not be streamed as a C string, hence the word in its place. The rows show
  // that a path ending in a backslash and a null path both give an empty name, not a null pointer.
  for (const Case& c : cases) EXPECT_STREQ(selvin::testpage::FileNameOf(c.path), c.name) << (c.path ? c.path : "null");
}

// Each platform call of a print, failed in turn (to the printer and into a file): the result is 1
// exactly when the job was printed, and nothing is left behind.
TEST_F(TestPageTest, FaultSweep) {
  for (DWORD toFile : {0u, 1u}) {
    int calls = 0;
    {
      sim::Machine clean;
      clean.installDefaults();
      sim::ScopedMachine scope(clean);
      setUpMachine(clean);
      if (toFile) clean.dialogs().chooseFile(u"C:\\page.prn");
      // Taken after the set-up, so `calls` covers the print alone and the sweep reaches its last
      // call.
      int before = clean.callCount();
      ASSERT_EQ(R_PrintTestPage(kPrinter, toFile, nullptr), 1u);
      calls = clean.callCount() - before;
    }
    ASSERT_GT(calls, 20);
    for (int n = 1; n <= calls; ++n) {
      sim::Machine swept;
      swept.installDefaults();
      sim::ScopedMachine scope(swept);
      setUpMachine(swept);
      if (toFile) swept.dialogs().chooseFile(u"C:\\page.prn");
      // Armed after the set-up, so that n counts the calls of the print and not those that prepare
      // the machine.
      swept.failNthCall(n, ERROR_NOT_ENOUGH_MEMORY);
      swept.recordCalls(true);
      DWORD result = R_PrintTestPage(kPrinter, toFile, nullptr);
      // The log starts at 0 and n at 1. The name goes into the failure messages, as a bare number
      // says little about which call broke; "?" covers a run that made fewer than n calls.
      std::string failed = n <= static_cast<int>(swept.callLog().size()) ? swept.callLog()[size_t(n - 1)] : "?";
      const gdi::Job* job = swept.drawing().lastJob(sim::fromAnsi(kPrinter));
      // A print that fails before the document starts leaves no job, which counts as not printed.
      bool printed = job && job->state == gdi::Job::Printed;
      EXPECT_TRUE(result == 0 || result == 1) << failed;
      // Compared in both directions, because some failures are harmless: without its artwork the
      // page is still printed and the result must be 1.
      EXPECT_EQ(result == 1, printed) << "call " << n << " (" << failed << ") failed";
      EXPECT_EQ(swept.leaks(), "") << "call " << n << " (" << failed << ") failed";
    }
  }
}

TEST_F(TestPageTest, ThePictureOfThePageShowsTheArtworkAndTheText) {
  ASSERT_EQ(R_PrintTestPage(kPrinter, 0, nullptr), 1u);
  const gdi::Job* job = lastJob();
  ASSERT_NE(job, nullptr);
  // The page was recorded at 600 dpi and is drawn here at 100, so six device pixels become one in
  // the image.
  sim::render::Image image = sim::render::renderPage(job->pages[0], job->device, 100);
  EXPECT_EQ(image.width, 826);   // A4 at 100 dpi
  // 297 mm x 100 / 25.4 = 1169.3, cut to whole pixels.
  EXPECT_EQ(image.height, 1169);
  // The artwork's top-left corner (device 100, 100 plus the 100-pixel offsets: 200 / 6 = 33).
  EXPECT_NE(image.at(35, 35), 0xFFFFFFu);
  int inked = 0;  // pixels at least half covered by black text
  // A colour that is a multiple of 0x010101 has equal red, green and blue, so 0x404040 counts,
  // while 0x400000 is as dark but coloured and does not.
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) inked += image.at(x, y) <= 0x808080u && image.at(x, y) % 0x010101 == 0;
  EXPECT_GT(inked, 1000) << "the text is drawn";
  std::string png = (std::filesystem::temp_directory_path() / "selvin_test_page_test.png").string();
  ASSERT_TRUE(sim::render::writePng(image, png));
  std::ifstream in(png, std::ios::binary);
  // Filled with zeros, so a file shorter than 8 bytes cannot match the signature.
  char head[8] = {};
  in.read(head, 8);
  // The length is given because `head` has no terminator.
  EXPECT_EQ(std::string(head, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  std::filesystem::remove(png);
}

}  // namespace
