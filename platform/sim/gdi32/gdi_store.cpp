/*
 * Turns a logical font request into a cell height in device pixels, and measures text by scaling
 * the typeface's design units to that height. The realise step comes first: the measuring
 * functions take the height and weight in the font as settled. A font carries only its face name,
 * weight and height, so measuring looks the typeface up again and gives zeros when there is none.
 * The rest finds a printer's device and latest job, and writes a page's calls out as text.
 */
#include "gdi_store.h"

#include <algorithm>
#include <cmath>

#include "gdi_fonts.h"

namespace sim {

gdi::Store& Machine::drawing() {
  // Made on first use. The store keeps a reference to the table that printerDevices() returns, so
  // that table must outlive it.
  if (!drawing_) drawing_ = std::make_shared<gdi::Store>(printerDevices());
  return *drawing_;
}


}  // namespace sim

namespace sim::gdi {

namespace {
constexpr int kDefaultPoints = 12;
constexpr int kPointsPerInch = 72;
constexpr int kMaxHeight = 0xFFFF;

const fonts::Typeface* typefaceOf(const Font& f) { return fonts::typefaceFor(f.face, f.weight); }

// Device pixels per font unit.
double scaleOf(const fonts::Typeface& t, const Font& f) {
  // With winAscent 1800, winDescent 500 and a height of 115, one font unit is 0.05 pixels.
  return double(f.height) / double(t.winAscent + t.winDescent);
}

int scaled(int units, double scale) { return static_cast<int>(std::lround(units * scale)); }
}  // namespace

bool realise(LONG logicalHeight, int weight, const std::string& face, const Device& device, Font& out,
             std::string* error) {
  Font f;
  // Settled here because later lookups use the stored weight and must reach the same font file.
  f.weight = weight > 0 ? weight : 400;
  f.face = face;
  const fonts::Typeface* t = fonts::typefaceFor(f.face, f.weight, error);
  if (!t) return false;
  // Widened before the sign is changed, since the lowest LONG has no positive counterpart in 32
  // bits.
  int64_t em = logicalHeight < 0 ? -int64_t(logicalHeight) : 0;
  // At 600 dpi the default is 600 * 12 / 72 = 100 pixels of em height.
  if (logicalHeight == 0) em = int64_t(device.dpiY) * kDefaultPoints / kPointsPerInch;
  // An em height grows to its cell: em 100, a cell of 2300 units and 2000 units per em give 115.
  double cell = logicalHeight > 0 ? double(logicalHeight) : double(em) * (t->winAscent + t->winDescent) / t->unitsPerEm;
  // Glyphs are drawn at most kMaxHeight pixels high; a larger font is that size.
  f.height = static_cast<int>(std::min<double>(std::llround(cell), kMaxHeight));
  // Reached only on success, so a failed call leaves the caller's font as it was.
  out = f;
  return true;
}

Metrics metricsOf(const Font& f) {
  Metrics m{};
  const fonts::Typeface* t = typefaceOf(f);
  if (!t) return m;
  const double scale = scaleOf(*t, f);
  m.height = f.height;
  m.ascent = scaled(t->winAscent, scale);
  // The remainder, not a second rounding, so ascent and descent add up to the height exactly.
  m.descent = f.height - m.ascent;
  m.internalLeading = f.height - static_cast<int>(std::lround(emOf(f)));
  // The line gap the typeface asks for beyond its cell.
  int gap = t->lineGap - ((t->winAscent + t->winDescent) - (t->hheaAscent - t->hheaDescent));
  // The gap is negative when the win cell exceeds the hhea height plus the line gap; it then
  // counts as 0.
  m.externalLeading = std::max(0, scaled(gap, scale));
  m.averageWidth = scaled(t->averageWidth, scale);
  m.maxWidth = scaled(t->maxAdvance, scale);
  return m;
}

double emOf(const Font& f) {
  const fonts::Typeface* t = typefaceOf(f);
  return t ? scaleOf(*t, f) * t->unitsPerEm : 0;
}

int advanceOf(const Font& f, unsigned char c) {
  const fonts::Typeface* t = typefaceOf(f);
  return t ? scaled(t->glyphs[c].advance, scaleOf(*t, f)) : 0;
}

int textWidth(const Font& f, const std::string& text) {
  int64_t width = 0;
  // The unsigned type keeps bytes above 127 as indexes 128 to 255 into the glyph table.
  for (unsigned char c : text) width += advanceOf(f, c);
  return static_cast<int>(std::min<int64_t>(width, INT32_MAX));
}

Ink inkOf(const Font& f, const std::string& text) {
  Ink ink{0, 0};
  const fonts::Typeface* t = typefaceOf(f);
  if (!t) return ink;
  const double scale = scaleOf(*t, f);
  bool any = false;
  int pen = 0;
  for (unsigned char c : text) {
    const fonts::Typeface::Glyph& g = t->glyphs[c];
    // A glyph without ink, such as a space, moves the pen but does not widen the bounds.
    if (g.xMax > g.xMin) {
      double left = pen + g.xMin * scale, right = pen + g.xMax * scale;
      // The first inked glyph sets the bounds outright; merging it with the initial 0 would report
      // ink at the pen's start where there is none.
      ink.left = any ? std::min(ink.left, left) : left;
      ink.right = any ? std::max(ink.right, right) : right;
      any = true;
    }
    pen += scaled(g.advance, scale);
  }
  return ink;
}

Device Store::deviceOf(u16view printer) const {
  auto it = devices.find(printer);
  return it == devices.end() ? Device() : it->second;
}

// Searches from the newest job back. The pointer is into the jobs vector, so adding a job can
// invalidate it.
const Job* Store::lastJob(u16view printer) const {
  for (auto it = jobs.rbegin(); it != jobs.rend(); ++it)
    if (equalNoCase(it->printer, printer)) return &*it;
  return nullptr;
}

std::string describe(const Page& page) {
  std::string out;
  for (const Op& op : page.ops) {
    if (op.kind == Op::Text) {
      out += "text " + std::to_string(op.x) + " " + std::to_string(op.y) + " height " +
             std::to_string(op.font.height) + " weight " + std::to_string(op.font.weight) + " \"" + op.text + "\"\n";
    } else {
      out += "picture " + std::to_string(op.x) + " " + std::to_string(op.y) + " " + std::to_string(op.width) + "x" +
             std::to_string(op.height) + " from " + std::to_string(op.picture->width) + "x" +
             std::to_string(op.picture->height) + "\n";
    }
  }
  return out;
}

}  // namespace sim::gdi
