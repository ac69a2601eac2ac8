/*
 * Draws a recorded page onto a white sheet the size of the device's physical paper and encodes
 * images as PNG files. renderPage builds a Canvas, which owns the pixels and does the conversion
 * from device units to image pixels, then replays the recorded operations on it in order and moves
 * the finished image out. Text and pictures both map the two edges of a target box to pixels and
 * walk the pixels between them, looking up the source cell for each. writePng stands apart from
 * the drawing: it takes any Image, packs its rows with zlib and wraps them in PNG chunks.
 */
#include "page_render.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>

#include "font5x7.h"

namespace sim::render {

namespace {

constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kInk = 0x101010;
constexpr uint32_t kMargin = 0xC8C8C8;

class Canvas {
 public:
  // Keeps a reference to the device, which must outlive the canvas. The image covers the physical
  // sheet, not just the printable area, and is at least one pixel each way: 4960 units at 600 dpi
  // drawn at 100 dpi give 826 pixels.
  Canvas(const gdi::Device& device, int dpi) : device_(device), dpi_(dpi) {
    image_.width = std::max(1, scaleX(device.physicalWidth()));
    image_.height = std::max(1, scaleY(device.physicalHeight()));
    image_.pixels.assign(size_t(image_.width) * size_t(image_.height), kWhite);
  }
  // Device coordinates of the printable area (0, 0 at the physical offsets) to image pixels.
  int x(int deviceX) const { return scaleX(deviceX + device_.offsetX); }
  int y(int deviceY) const { return scaleY(deviceY + device_.offsetY); }
  // Clips to the image, so callers may pass coordinates that run off the sheet.
  void put(int px, int py, uint32_t rgb) {
    if (px >= 0 && py >= 0 && px < image_.width && py < image_.height)
      image_.pixels[size_t(py) * size_t(image_.width) + size_t(px)] = rgb;
  }
  void outlinePrintableArea() {
    int x0 = x(0), y0 = y(0);
    // The far edges assume the same unprintable margin on both sides. With 5100 units at 600 dpi,
    // an offset of 100 and 100 dpi output, the outline runs from pixel 16 to 832; the 1 is taken
    // off because both ends are drawn.
    int x1 = scaleX(device_.physicalWidth() - device_.offsetX) - 1;
    int y1 = scaleY(device_.physicalHeight() - device_.offsetY) - 1;
    for (int px = x0; px <= x1; ++px) put(px, y0, kMargin), put(px, y1, kMargin);
    for (int py = y0; py <= y1; ++py) put(x0, py, kMargin), put(x1, py, kMargin);
  }
  // Moves the pixels out, so nothing may be drawn on the canvas afterwards.
  Image take() { return std::move(image_); }

 private:
  // The product is formed in 64 bits so that large coordinates do not overflow before the
  // division, which truncates.
  int scaleX(int v) const { return static_cast<int>(int64_t(v) * dpi_ / device_.dpiX); }
  int scaleY(int v) const { return static_cast<int>(int64_t(v) * dpi_ / device_.dpiY); }
  const gdi::Device& device_;
  int dpi_;
  Image image_;
};

// op.x and op.y are the top left of the text cell. The cursor advances in device units and is
// converted per glyph, so rounding to pixels does not add up along the line.
void drawText(Canvas& canvas, const gdi::Op& op) {
  const gdi::Metrics metrics = gdi::metricsOf(op.font);
  const bool bold = op.font.weight >= 600;
  int cursor = op.x;
  for (unsigned char c : op.text) {
    // Every glyph keeps the font's proportions, centred on its advance: narrow characters
    // overlap their neighbours' boxes, but only their lit columns are drawn.
    int advance = gdi::advanceOf(op.font, c);
    int top = op.y + metrics.internalLeading, bottom = op.y + metrics.ascent;
    // A box 70 units tall is 40 wide; with an advance of 20 and the cursor at 100 the centre is
    // 110 and the box spans 90 to 130.
    int glyphWidth = (bottom - top) * 4 / 7, centre = cursor + advance / 2;
    int x0 = canvas.x(centre - glyphWidth / 2), x1 = canvas.x(centre - glyphWidth / 2 + glyphWidth);
    int y0 = canvas.y(top), y1 = canvas.y(bottom);
    cursor += advance;
    // Glyphs that shrink to nothing are skipped after the cursor has moved, so later characters
    // keep their place.
    if (x1 <= x0 || y1 <= y0) continue;
    const uint8_t* glyph = glyphOf(c);
    // Bold lights a pixel also when the one stroke pixels to its left is lit, thickening strokes
    // to the right by an eighth of the box: 16 pixels give 2.
    int stroke = bold ? std::max(1, (x1 - x0) / 8) : 0;
    for (int py = y0; py < y1; ++py) {
      int row = (py - y0) * 7 / (y1 - y0);
      for (int px = x0; px < x1; ++px) {
        auto lit = [&](int sx) {
          // Without this test the bold lookup left of the box would divide to column 0 or a
          // negative column.
          if (sx < x0) return false;
          int col = (sx - x0) * 5 / (x1 - x0);
          return ((glyph[row] >> (4 - col)) & 1) != 0;
        };
        if (lit(px) || (stroke && lit(px - stroke))) canvas.put(px, py, kInk);
      }
    }
  }
}

// The caller has checked that op.picture is set. Source pixels are copied unchanged, so the bitmap
// must use the image's own layout. A source 3 wide in a box of 6 pixels reads columns 0, 0, 1, 1,
// 2, 2.
void drawPicture(Canvas& canvas, const gdi::Op& op) {
  const gdi::Bitmap& from = *op.picture;
  int x0 = canvas.x(op.x), x1 = canvas.x(op.x + op.width);
  int y0 = canvas.y(op.y), y1 = canvas.y(op.y + op.height);
  if (x1 <= x0 || y1 <= y0 || from.width <= 0 || from.height <= 0) return;
  for (int py = y0; py < y1; ++py) {
    int sy = static_cast<int>(int64_t(py - y0) * from.height / (y1 - y0));
    for (int px = x0; px < x1; ++px) {
      int sx = static_cast<int>(int64_t(px - x0) * from.width / (x1 - x0));
      canvas.put(px, py, from.pixels[size_t(sy) * size_t(from.width) + size_t(sx)]);
    }
  }
}

void be32(std::string& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((v >> shift) & 0xFF));
}

// The length counts the data alone, while the checksum covers the four type letters and the data.
void chunk(std::string& out, const char* type, const std::string& data) {
  be32(out, static_cast<uint32_t>(data.size()));
  std::string body = std::string(type, 4) + data;
  out += body;
  be32(out, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
}

}  // namespace

Image renderPage(const gdi::Page& page, const gdi::Device& device, int dpi) {
  Canvas canvas(device, dpi);
  // Drawn first, so page content covers the outline where they meet.
  canvas.outlinePrintableArea();
  for (const gdi::Op& op : page.ops) {
    if (op.kind == gdi::Op::Text)
      drawText(canvas, op);
    else if (op.picture)
      drawPicture(canvas, op);
  }
  return canvas.take();
}

bool writePng(const Image& image, const std::string& path) {
  std::string raw;
  raw.reserve(size_t(image.height) * (size_t(image.width) * 3 + 1));
  for (int y = 0; y < image.height; ++y) {
    raw.push_back(0);  // no filter
    for (int x = 0; x < image.width; ++x) {
      uint32_t rgb = image.at(x, y);
      raw.push_back(static_cast<char>(rgb >> 16));
      raw.push_back(static_cast<char>(rgb >> 8));
      raw.push_back(static_cast<char>(rgb));
    }
  }
  // packedSize goes in as the capacity of the buffer and comes back as the bytes used, hence the
  // resize below.
  uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
  std::string packed(packedSize, '\0');
  if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(raw.data()),
                static_cast<uLong>(raw.size()), Z_BEST_COMPRESSION) != Z_OK)
    return false;
  packed.resize(packedSize);

  std::string png("\x89PNG\r\n\x1a\n", 8);
  std::string header;
  be32(header, static_cast<uint32_t>(image.width));
  be32(header, static_cast<uint32_t>(image.height));
  // The explicit length is needed because the literal contains zero bytes.
  header += std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB, deflate, no filter, no interlace
  chunk(png, "IHDR", header);
  chunk(png, "IDAT", packed);
  chunk(png, "IEND", "");
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(png.data(), 1, png.size(), f) == png.size();
  // Closing flushes buffered data, so a failure there also counts as a failed write.
  return std::fclose(f) == 0 && ok;
}

}  // namespace sim::render
