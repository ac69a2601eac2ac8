// Fonts of the simulated machine: the faces asked for by name are drawn from metric-compatible
// typefaces, and what GetTextMetrics and GetTextExtentPoint32 give is theirs.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/sim/gdi32/gdi_fonts.h"
#include "platform/sim/gdi32/gdi_store.h"
#include "platform/sim/core/machine.h"
#include "platform/sim/winspool/spooler_store.h"
#include "platform/win32.h"

namespace {

namespace fonts = sim::gdi::fonts;
namespace fs = std::filesystem;

// Names match whatever their case, and weight picks the file: 599 still gives Regular, 600 is the
// first to give Bold. An empty name is served like Arial, while a name with no match of its own
// falls to DejaVu Sans, even one that begins with a known name, as "Arial Black" does.
TEST(Fonts, FacesAreDrawnFromTheirMetricCompatibleFiles) {
  struct Case {
    const char* face;
    int weight;
    const char* file;
    const char* family;
  } cases[] = {
      {"Arial", 400, "LiberationSans-Regular.ttf", "Liberation Sans"},
      {"ARIAL", 599, "LiberationSans-Regular.ttf", "Liberation Sans"},
      {"Arial", 600, "LiberationSans-Bold.ttf", "Liberation Sans"},
      {"", 900, "LiberationSans-Bold.ttf", "Liberation Sans"},  // the device's default font
      {"Times New Roman", 400, "LiberationSerif-Regular.ttf", "Liberation Serif"},
      {"courier new", 700, "LiberationMono-Bold.ttf", "Liberation Mono"},
      {"Tahoma", 400, "DejaVuSans.ttf", "DejaVu Sans"},  // any other face
      {"Arial Black", 900, "DejaVuSans-Bold.ttf", "DejaVu Sans"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fonts::fileFor(c.face, c.weight), c.file) << c.face << " " << c.weight;
    std::string error;
    const fonts::Typeface* typeface = fonts::typefaceFor(c.face, c.weight, &error);
    ASSERT_NE(typeface, nullptr) << error;
    EXPECT_EQ(typeface->family, c.family) << c.face;
    EXPECT_EQ(typeface->bold, c.weight >= 600) << c.face;
  }
}

TEST(Fonts, AFileIsFoundInAFolderOrBelowItAndTheFirstFolderWins) {
  // The process id keeps test processes running at the same time out of each other's folders.
  const fs::path root = fs::temp_directory_path() / ("sim-fonts-" + std::to_string(::getpid()));
  fs::create_directories(root / "a" / "deep" / "er");
  fs::create_directories(root / "b");
  // The temporary stream closes at the end of the statement, so the file is on disk before the
  // search. One byte will do, as the search goes by name and not by content.
  std::ofstream(root / "a" / "deep" / "er" / "Face.ttf") << "x";
  std::ofstream(root / "b" / "Face.ttf") << "x";
  // Folder a is listed first, but its copy lies two levels down, so b's direct copy wins: the
  // folders' own files are tried across the whole list before any subfolder.
  EXPECT_EQ(fonts::findFile("Face.ttf", {(root / "a").string(), (root / "b").string()}),
            (root / "b" / "Face.ttf").string())
      << "a folder's own files come before any subfolder";
  EXPECT_EQ(fonts::findFile("Face.ttf", {(root / "a").string()}), (root / "a" / "deep" / "er" / "Face.ttf").string());
  // A folder that doesn't exist is passed over, and a file found nowhere gives an empty path.
  EXPECT_EQ(fonts::findFile("Other.ttf", {(root / "a").string(), (root / "missing").string()}), "");
  fs::remove_all(root);
}

TEST(Fonts, KitFontDirIsLookedInFirst) {
  ::setenv("KIT_FONT_DIR", "/first:/second", 1);
  std::vector<std::string> folders = fonts::searchFolders();
  ::unsetenv("KIT_FONT_DIR");
  // Fatal, because the lines below index up to 2.
  ASSERT_GE(folders.size(), 3u);
  EXPECT_EQ(folders[0], "/first");
  EXPECT_EQ(folders[1], "/second");
  EXPECT_EQ(folders[2], "/usr/share/fonts/truetype/liberation2");
}

// Printer contexts at 600 dpi measure with the typeface the font names, at the size it asks for.
class FontMetricsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    machine_.installDefaults();
    sim::spooler::Driver driver;
    driver.name = u"Plotter";
    driver.driverPath = u"PLOT.DLL";
    sim::spooler::addDriver(machine_, driver);
    sim::spooler::Printer printer;
    printer.name = u"Plotter";
    printer.portName = u"LPT1:";
    printer.driverName = u"Plotter";
    sim::spooler::addPrinter(machine_, printer);
    dc_ = CreateDCA("Plotter", "Plotter", nullptr, nullptr);
    ASSERT_NE(dc_, nullptr);
  }
  // Runs even when SetUp stopped at a failed assertion, so the context may still be null.
  void TearDown() override {
    if (dc_) DeleteDC(dc_);
  }
  // The metrics and the extent of `text` in a font of `height` and `weight` named `face`.
  void measure(const char* face, LONG height, LONG weight, const char* text, TEXTMETRICA& tm, SIZE& size) {
    LOGFONTA lf{};
    lf.lfHeight = height;
    lf.lfWeight = weight;
    // Cuts a name that is too long to fit and still ends it with a NUL.
    std::snprintf(lf.lfFaceName, sizeof(lf.lfFaceName), "%s", face);
    HGDIOBJ font = CreateFontIndirectA(&lf);
    HGDIOBJ previous = SelectObject(dc_, font);
    ASSERT_NE(previous, nullptr);
    EXPECT_TRUE(GetTextMetricsA(dc_, &tm));
    EXPECT_TRUE(GetTextExtentPoint32A(dc_, text, static_cast<int>(std::strlen(text)), &size));
    // The font has to be out of the context before it is deleted, so the previous one goes back
    // first.
    SelectObject(dc_, previous);
    DeleteObject(font);
  }
  sim::Machine machine_;
  // Declared after machine_, so it is built on a finished machine and ends before that machine is
  // destroyed.
  sim::ScopedMachine scope_{machine_};
  HDC dc_ = nullptr;
};

// A negative height is the em, a positive one the whole cell. For -100 the cell is 2288 * 100 /
// 2048 = 111.7, so 112, the ascent 90.5, so 91, and the internal leading 112 - 100 = 12.
// Backwards, a cell of 112 gives an em of 100.25, so 100, and the same font.
TEST_F(FontMetricsTest, ACharacterHeightAndAnEqualCellHeightGiveTheSameFont) {
  // Arial's cell is its Windows ascent and descent, 1854 + 434 = 2288 units of an em of 2048.
  struct Case {
    LONG height;
    int cell, ascent, internalLeading;
  } cases[] = {{-100, 112, 91, 12}, {112, 112, 91, 12}, {-50, 56, 45, 6}, {-1, 1, 1, 0}};
  for (const Case& c : cases) {
    TEXTMETRICA tm{};
    SIZE size{};
    measure("Arial", c.height, FW_NORMAL, "x", tm, size);
    EXPECT_EQ(tm.tmHeight, c.cell) << c.height;
    EXPECT_EQ(tm.tmAscent, c.ascent) << c.height;
    EXPECT_EQ(tm.tmDescent, c.cell - c.ascent) << c.height;
    EXPECT_EQ(tm.tmInternalLeading, c.internalLeading) << c.height;
    EXPECT_EQ(size.cy, c.cell) << c.height;
  }
  // A font too large to draw is the largest that can be, and a long text's extent stays positive.
  TEXTMETRICA tm{};
  SIZE size{};
  // At the capped cell of 65535 the em is about 58660 and a W about 55366 wide; 40000 of them pass
  // 2.2 billion, more than a signed 32-bit extent holds.
  const std::string text(40000, 'W');
  measure("Arial", -2147483647 - 1, FW_NORMAL, text.c_str(), tm, size);
  EXPECT_EQ(tm.tmHeight, 0xFFFF);
  EXPECT_GT(size.cx, 0);
}

// W is 1933 wide in three of these fonts, so it is the i that tells Arial's regular from its bold.
// "Wi" is the plain sum of its advances, with no kerning.
TEST_F(FontMetricsTest, EachFaceMeasuresWithItsOwnWidths) {
  // At an em of 2048 pixels, an advance is the typeface's advance width in font units.
  struct Case {
    const char* face;
    LONG weight;
    const char* text;
    int width;
  } cases[] = {
      {"Arial", FW_NORMAL, "W", 1933},           {"Arial", FW_NORMAL, "i", 455},
      {"Arial", FW_BOLD, "W", 1933},             {"Arial", FW_BOLD, "i", 569},
      {"Times New Roman", FW_NORMAL, "W", 1933}, {"Times New Roman", FW_NORMAL, "i", 569},
      {"Courier New", FW_NORMAL, "W", 1229},     {"Courier New", FW_NORMAL, "i", 1229},
      {"Arial", FW_NORMAL, "Wi", 1933 + 455},    {"Arial", FW_NORMAL, "", 0},
  };
  for (const Case& c : cases) {
    TEXTMETRICA tm{};
    SIZE size{};
    measure(c.face, -2048, c.weight, c.text, tm, size);
    EXPECT_EQ(size.cx, c.width) << c.face << " " << c.weight << " \"" << c.text << "\"";
  }
  TEXTMETRICA mono{};
  SIZE size{};
  measure("Courier New", -2048, FW_NORMAL, "", mono, size);
  // In a fixed-pitch face the average and the widest character are equal.
  EXPECT_EQ(mono.tmAveCharWidth, 1229);
  EXPECT_EQ(mono.tmMaxCharWidth, 1229);
}

}  // namespace
