/*
 * Measures text from a fixed table of character widths, each a share of the cell height, without
 * any typeface. The realise step replaces missing sizes and weights first; advances, text widths
 * and metrics then follow from height and weight alone. The drawing and dialog stores are made on
 * first use and kept by the machine.
 */
#include "gdi_store.h"

#include <cstring>

#include "dialogs_store.h"

namespace sim {

gdi::Store& Machine::drawing() {
  if (!drawing_) drawing_ = std::make_shared<gdi::Store>();
  return *drawing_;
}

Dialogs& Machine::dialogs() {
  if (!dialogs_) dialogs_ = std::make_shared<Dialogs>();
  return *dialogs_;
}

}  // namespace sim

namespace sim::gdi {

namespace {
constexpr int kDefaultPoints = 12;
constexpr int kPointsPerInch = 72;

// A character's advance in thousandths of the cell height.
int shareOf(unsigned char c) {
  // Order matters: the narrow and wide letters must be picked out before the general ranges, or
  // 'i' would get 480 instead of 230.
  if (c == ' ') return 250;
  if (std::strchr("il.,:;'!|Ij`", c)) return 230;
  if (std::strchr("ftr()[]-/\\\"", c)) return 330;
  if (std::strchr("mwMW@%", c)) return 800;
  if (c >= 'A' && c <= 'Z') return 620;
  if (c >= '0' && c <= '9') return 500;
  if (c >= 'a' && c <= 'z') return 480;
  return 500;
}
}  // namespace

Font realise(const Font& font, const Device& device) {
  Font out = font;
  // Negative heights are also replaced by the default, which is 100 pixels at 600 dpi.
  if (out.height <= 0) out.height = device.dpiY * kDefaultPoints / kPointsPerInch;
  if (out.weight <= 0) out.weight = 400;
  return out;
}

int advanceOf(const Font& f, unsigned char c) {
  int boldTenths = f.weight >= 600 ? 11 : 10;
  // For 'x' at height 100 this is 48, and 52 in bold (52.8 with the fraction dropped).
  return static_cast<int>(int64_t(f.height) * shareOf(c) * boldTenths / 10000);
}

int textWidth(const Font& f, const std::string& text) {
  int width = 0;
  for (unsigned char c : text) width += advanceOf(f, c);
  return width;
}

Metrics metricsOf(const Font& f) {
  Metrics m{};
  m.height = f.height;
  m.ascent = f.height * 4 / 5;
  // Taken as the remainder, so a height of 101 splits into 80 and 21 with nothing lost.
  m.descent = f.height - m.ascent;
  m.internalLeading = f.height / 6;
  m.averageWidth = advanceOf(f, 'x');
  m.maxWidth = advanceOf(f, 'W');
  return m;
}

Device Store::deviceOf(u16view printer) const {
  auto it = devices.find(printer);
  return it == devices.end() ? Device() : it->second;
}

const Job* Store::lastJob(u16view printer) const {
  // Runs from the newest job back, so the first match is the latest.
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
