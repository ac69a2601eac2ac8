// The picture of the test page: the title's ink where the title's measured extent puts it, and the
// whole page as its reference picture shows it.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "include/selvin.h"
#include "platform/sim/gdi32/gdi_store.h"
#include "platform/sim/core/machine.h"
#include "platform/sim/gdi32/render/page_render.h"
#include "platform/win32.h"
#include "sample_plotter.h"

namespace {

namespace gdi = sim::gdi;
using testpage::kPictureDpi;
using testpage::kSamplePrinter;

constexpr char kTitle[] = "RYN PRINT TEST PAGE";

class TestPagePictureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testpage::setUpSamplePlotter(machine_));
    ASSERT_EQ(R_PrintTestPage(kSamplePrinter, 0, nullptr), 1u);
    job_ = machine_.drawing().lastJob(sim::fromAnsi(kSamplePrinter));
    ASSERT_NE(job_, nullptr);
    ASSERT_EQ(job_->pages.size(), 1u);
  }
  sim::render::Image picture() const { return sim::render::renderPage(job_->pages[0], job_->device, kPictureDpi); }
  // Device pixels of the printable area to picture pixels, without rounding.
  double pictureX(double x) const { return (x + job_->device.offsetX) * kPictureDpi / job_->device.dpiX; }
  double pictureY(double y) const { return (y + job_->device.offsetY) * kPictureDpi / job_->device.dpiY; }

  sim::Machine machine_;
  sim::ScopedMachine scope_{machine_};
  const gdi::Job* job_ = nullptr;
};

// At least half covered by the (black) text.
bool inked(uint32_t rgb) { return (rgb >> 16) <= 0x80 && ((rgb >> 8) & 0xFF) <= 0x80 && (rgb & 0xFF) <= 0x80; }

TEST_F(TestPagePictureTest, TheTitlesInkIsWhereItsMeasuredExtentPutsIt) {
  const gdi::Op* title = nullptr;
  for (const gdi::Op& op : job_->pages[0].ops)
    if (op.kind == gdi::Op::Text && op.text == kTitle) title = &op;
  ASSERT_NE(title, nullptr);

  // The title measured as the page measures it: in the printer's context, in a heavy font one and
  // a half times the default cell.
  HDC dc = CreateDCA(kSamplePrinter, kSamplePrinter, nullptr, nullptr);
  ASSERT_NE(dc, nullptr);
  TEXTMETRICA normal{};
  ASSERT_TRUE(GetTextMetricsA(dc, &normal));
  LOGFONTA lf{};
  lf.lfHeight = normal.tmHeight * 3 / 2;
  lf.lfWeight = FW_HEAVY;
  HGDIOBJ font = CreateFontIndirectA(&lf);
  HGDIOBJ previous = SelectObject(dc, font);
  ASSERT_NE(previous, nullptr);
  SIZE extent{};
  TEXTMETRICA heavy{};
  ASSERT_TRUE(GetTextExtentPoint32A(dc, kTitle, static_cast<int>(sizeof(kTitle) - 1), &extent));
  ASSERT_TRUE(GetTextMetricsA(dc, &heavy));
  SelectObject(dc, previous);
  DeleteObject(font);
  DeleteDC(dc);
  EXPECT_EQ(extent.cy, title->font.height);

  // Where ink is due: from the first letter's left side bearing to the extent's end less the last
  // letter's right side bearing; down to the baseline (capitals only).
  const double firstBearing = gdi::inkOf(title->font, "R").left;
  const double lastBearing = gdi::advanceOf(title->font, 'E') - gdi::inkOf(title->font, "E").right;
  const double left = pictureX(title->x + firstBearing);
  const double right = pictureX(title->x + extent.cx - lastBearing);
  const double baseline = pictureY(title->y + heavy.tmAscent);

  // The ink in the title's cell, right of the artwork.
  sim::render::Image image = picture();
  const int artworkRight = static_cast<int>(std::ceil(pictureX(job_->pages[0].ops[0].x + job_->pages[0].ops[0].width)));
  int inkLeft = image.width, inkRight = -1, inkBottom = -1;
  for (int y = static_cast<int>(pictureY(title->y)); y < static_cast<int>(std::ceil(pictureY(title->y + extent.cy))); ++y)
    for (int x = artworkRight; x < image.width; ++x)
      if (inked(image.at(x, y))) {
        inkLeft = std::min(inkLeft, x);
        inkRight = std::max(inkRight, x + 1);
        inkBottom = std::max(inkBottom, y + 1);
      }
  ASSERT_GE(inkRight, 0) << "the title is drawn";
  EXPECT_NEAR(inkLeft, left, 1.0);
  EXPECT_NEAR(inkRight, right, 1.0);
  EXPECT_NEAR(inkBottom, baseline, 1.0);
}

// A change of layout, of font or of drawing shows as pixels that differ clearly from the reference
// picture; anti-aliasing that differs a little between FreeType versions does not. When the page
// is meant to change, the picture this test writes beside its build folder is the new reference.
TEST_F(TestPagePictureTest, ThePageLooksLikeItsReferencePicture) {
  const std::string reference = std::string(KIT_PICTURES_DIR) + "/testpage.png";
  sim::render::Image want;
  ASSERT_TRUE(sim::render::readPng(reference, want)) << reference;
  sim::render::Image got = picture();
  // The picture as written and read back: what `make demo` shows.
  const std::string written = std::string(KIT_PICTURES_OUT) + "/testpage-actual.png";
  ASSERT_TRUE(sim::render::writePng(got, written));
  ASSERT_TRUE(sim::render::readPng(written, got));
  ASSERT_EQ(got.width, want.width);
  ASSERT_EQ(got.height, want.height);

  constexpr int kClearly = 64;     // a channel differing by more than this
  constexpr int kAllowed = 100;    // pixels; one misplaced line of text makes several hundred
  int differing = 0, firstX = -1, firstY = -1;
  for (int y = 0; y < got.height; ++y)
    for (int x = 0; x < got.width; ++x) {
      uint32_t a = got.at(x, y), b = want.at(x, y);
      for (int shift = 0; shift <= 16; shift += 8)
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > kClearly) {
          if (differing++ == 0) firstX = x, firstY = y;
          break;
        }
    }
  EXPECT_LE(differing, kAllowed) << "pixels that differ clearly from " << reference << ", the first at (" << firstX
                                 << ", " << firstY << "); this picture is " << written
                                 << " (copy it over the reference when the change is meant)";
}

TEST(PagePictureFiles, AWrittenPictureReadsBackTheSameAndAMissingOneIsAnError) {
  sim::render::Image image;
  image.width = 3;
  image.height = 2;
  image.pixels = {0xFF0000, 0x00FF00, 0x0000FF, 0x000000, 0x808080, 0xFFFFFF};
  const std::string path = std::string(KIT_PICTURES_OUT) + "/three-by-two.png";
  ASSERT_TRUE(sim::render::writePng(image, path));
  sim::render::Image back;
  ASSERT_TRUE(sim::render::readPng(path, back));
  EXPECT_EQ(back.width, 3);
  EXPECT_EQ(back.height, 2);
  EXPECT_EQ(back.pixels, image.pixels);
  EXPECT_FALSE(sim::render::readPng(std::string(KIT_PICTURES_OUT) + "/no-such.png", back));
  EXPECT_FALSE(sim::render::writePng(image, std::string(KIT_PICTURES_OUT) + "/no-such-folder/x.png"));
}

}  // namespace
