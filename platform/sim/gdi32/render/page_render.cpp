/*
 * Draws a recorded page into an RGB image and converts such images to and from PNG files. A canvas
 * maps device coordinates to image pixels; the page's calls are replayed on it in recorded order,
 * so later ones cover earlier ones. Text is laid out in device pixels with the same functions that
 * measure it, and only then scaled to the image. The FreeType face is shared between calls, so
 * text drawing holds the drawing lock while it sets the size and loads glyphs.
 */
#include "page_render.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "../gdi_fonts.h"

namespace sim::render {

namespace {

constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kInk = 0x000000;
constexpr uint32_t kMargin = 0xC8C8C8;

// Owns the image but only refers to the device, which must outlive the canvas.
class Canvas {
 public:
  Canvas(const gdi::Device& device, int dpi) : device_(device), dpi_(dpi) {
    // At least one pixel each way, so a very low dpi still gives an image.
    image_.width = std::max(1, scaleX(device.physicalWidth()));
    image_.height = std::max(1, scaleY(device.physicalHeight()));
    image_.pixels.assign(size_t(image_.width) * size_t(image_.height), kWhite);
  }
  // Device coordinates of the printable area (0, 0 at the physical offsets) to image pixels.
  int x(int deviceX) const { return scaleX(deviceX + device_.offsetX); }
  // The offset is added before scaling: y 500 with offset 100 on a 600 dpi device lands on row 150
  // at 150 dpi.
  int y(int deviceY) const { return scaleY(deviceY + device_.offsetY); }
  // The same, without rounding.
  double fx(int deviceX) const { return double(deviceX + device_.offsetX) * dpi_ / device_.dpiX; }
  double fy(int deviceY) const { return double(deviceY + device_.offsetY) * dpi_ / device_.dpiY; }
  double pixelsPerDeviceX() const { return double(dpi_) / device_.dpiX; }
  double pixelsPerDeviceY() const { return double(dpi_) / device_.dpiY; }
  void put(int px, int py, uint32_t rgb) {
    // Pixels off the sheet are dropped, so callers need not clip.
    if (px >= 0 && py >= 0 && px < image_.width && py < image_.height)
      image_.pixels[size_t(py) * size_t(image_.width) + size_t(px)] = rgb;
  }
  // Lays `rgb` over the pixel with `coverage` (0..255).
  void blend(int px, int py, uint32_t rgb, unsigned coverage) {
    if (px < 0 || py < 0 || px >= image_.width || py >= image_.height || coverage == 0) return;
    uint32_t& p = image_.pixels[size_t(py) * size_t(image_.width) + size_t(px)];
    uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
      unsigned under = (p >> shift) & 0xFF, over = (rgb >> shift) & 0xFF;
      // Adding 127 rounds the division to nearest. Black at coverage 128 over white gives (255 *
      // 127 + 127) / 255 = 127, and coverage 255 gives exactly the new colour.
      out |= ((under * (255 - coverage) + over * coverage + 127) / 255) << shift;
    }
    p = out;
  }
  // Fills the device rectangle [x0, x1) x [y0, y1).
  void fill(int x0, int y0, int x1, int y1, uint32_t rgb) {
    // Both edges go through the same mapping, so rectangles that touch on the device neither
    // overlap nor leave a gap in the image.
    for (int py = y(y0); py < y(y1); ++py)
      for (int px = x(x0); px < x(x1); ++px) put(px, py, rgb);
  }
  void outlinePrintableArea() {
    int x0 = x(0), y0 = y(0);
    // Measured from the sheet's edge, hence scaleX and not x. The right margin is taken to be as
    // wide as the left one, and the -1 gives the last column inside.
    int x1 = scaleX(device_.physicalWidth() - device_.offsetX) - 1;
    int y1 = scaleY(device_.physicalHeight() - device_.offsetY) - 1;
    for (int px = x0; px <= x1; ++px) put(px, y0, kMargin), put(px, y1, kMargin);
    for (int py = y0; py <= y1; ++py) put(x0, py, kMargin), put(x1, py, kMargin);
  }
  // Moves the pixels out, so the canvas is not to be drawn on afterwards.
  Image take() { return std::move(image_); }

 private:
  // The product is formed in 64 bits to avoid overflow, and the division drops the fraction: 7
  // device pixels at 600 dpi become 1 at 150.
  int scaleX(int v) const { return static_cast<int>(int64_t(v) * dpi_ / device_.dpiX); }
  int scaleY(int v) const { return static_cast<int>(int64_t(v) * dpi_ / device_.dpiY); }
  const gdi::Device& device_;
  int dpi_;
  Image image_;
};

// Draws each character's outline, anti-aliased, at the pen position the font's advance widths
// give: the text takes exactly the extent that GetTextExtentPoint32 measured for it. The cell
// behind the text is filled with white first, as an opaque TextOut does.
void drawText(Canvas& canvas, const gdi::Op& op) {
  namespace fonts = gdi::fonts;
  const fonts::Typeface* typeface = fonts::typefaceFor(op.font.face, op.font.weight);
  // Nothing is drawn in this case, not even the white cell.
  if (!typeface || op.text.empty()) return;
  const gdi::Metrics metrics = gdi::metricsOf(op.font);
  canvas.fill(op.x, op.y, op.x + gdi::textWidth(op.font, op.text), op.y + metrics.height, kWhite);
  const double em = gdi::emOf(op.font);
  // Taken before the size is set, because size and loaded glyph live in the shared face: another
  // thread's text could replace either one midway.
  std::lock_guard<std::mutex> hold(fonts::drawingLock());
  FT_Face face = typeface->face;
  // Sizes are in 64ths of a point, and at 72 dpi a point is one pixel. An em of 100 device pixels
  // at 600 dpi, drawn at 150, is 25 pixels, passed as 1600. Each axis has its own scale, for
  // devices whose dpiX and dpiY differ.
  if (FT_Set_Char_Size(face, std::lround(em * canvas.pixelsPerDeviceX() * 64),
                       std::lround(em * canvas.pixelsPerDeviceY() * 64), 72, 72) != 0)
    return;
  // The recorded y is the top of the cell, so the ascent leads down to the baseline.
  const double baseline = canvas.fy(op.y + metrics.ascent);
  const int row = static_cast<int>(std::floor(baseline));
  int pen = op.x;
  for (unsigned char c : op.text) {
    const double origin = canvas.fx(pen);
    // Advanced before the glyph is loaded, so a character that cannot be drawn still takes up its
    // width. The pen stays in whole device pixels, which keeps image rounding from adding up along
    // the text.
    pen += gdi::advanceOf(op.font, c);
    if (FT_Load_Glyph(face, typeface->glyphs[c].index, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0 ||
        face->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
      continue;
    // The outline moved by the origin's fraction of a pixel (FreeType's y axis points up).
    const int column = static_cast<int>(std::floor(origin));
    // An origin of 10.25 gives column 10 and a shift of 16/64 to the right; a baseline of 20.5
    // gives row 20 and a shift of 32/64 down.
    FT_Outline_Translate(&face->glyph->outline, std::lround((origin - column) * 64), -std::lround((baseline - row) * 64));
    if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0) continue;
    const FT_Bitmap& bitmap = face->glyph->bitmap;
    // bitmap_top counts upwards from the baseline, image rows downwards, hence the subtraction.
    const int left = column + face->glyph->bitmap_left, top = row - face->glyph->bitmap_top;
    for (unsigned y = 0; y < bitmap.rows; ++y)
      for (unsigned x = 0; x < bitmap.width; ++x)
        canvas.blend(left + int(x), top + int(y), kInk, bitmap.buffer[int(y) * bitmap.pitch + int(x)]);
  }
}

void drawPicture(Canvas& canvas, const gdi::Op& op) {
  const gdi::Bitmap& from = *op.picture;
  int x0 = canvas.x(op.x), x1 = canvas.x(op.x + op.width);
  int y0 = canvas.y(op.y), y1 = canvas.y(op.y + op.height);
  // An empty or negative target draws nothing, which also keeps the divisions below from dividing
  // by zero.
  if (x1 <= x0 || y1 <= y0 || from.width <= 0 || from.height <= 0) return;
  for (int py = y0; py < y1; ++py) {
    // Two source rows over four target rows are read as 0, 0, 1, 1. The quotient stays below the
    // source height because py stays below y1.
    int sy = static_cast<int>(int64_t(py - y0) * from.height / (y1 - y0));
    for (int px = x0; px < x1; ++px) {
      int sx = static_cast<int>(int64_t(px - x0) * from.width / (x1 - x0));
      canvas.put(px, py, from.pixels[size_t(sy) * size_t(from.width) + size_t(sx)]);
    }
  }
}

}  // namespace

Image renderPage(const gdi::Page& page, const gdi::Device& device, int dpi) {
  Canvas canvas(device, dpi);
  // Drawn first, so the page's own calls can cover the outline.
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
  // libpng reads as many bytes as width and height call for, so the pixel count has to match them.
  if (image.width <= 0 || image.height <= 0 || image.pixels.size() != size_t(image.width) * size_t(image.height))
    return false;
  std::vector<png_byte> rgb;
  rgb.reserve(image.pixels.size() * 3);
  for (uint32_t p : image.pixels)
    for (int shift = 16; shift >= 0; shift -= 8) rgb.push_back(static_cast<png_byte>(p >> shift));
  png_image png;
  // libpng expects the structure zeroed, with the version set, before its first call.
  std::memset(&png, 0, sizeof(png));
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.width);
  png.height = static_cast<png_uint_32>(image.height);
  png.format = PNG_FORMAT_RGB;
  bool ok = png_image_write_to_file(&png, path.c_str(), 0, rgb.data(), 0, nullptr) != 0;
  png_image_free(&png);
  return ok;
}

bool readPng(const std::string& path, Image& out) {
  png_image png;
  std::memset(&png, 0, sizeof(png));
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) return false;
  // Set after the header is read and before the buffer is sized: PNG_IMAGE_SIZE depends on it, and
  // it makes libpng convert other colour types.
  png.format = PNG_FORMAT_RGB;
  std::vector<png_byte> rgb(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, rgb.data(), 0, nullptr)) {
    png_image_free(&png);
    return false;
  }
  // The output is first touched here, so a failed read leaves it unchanged.
  out.width = static_cast<int>(png.width);
  out.height = static_cast<int>(png.height);
  out.pixels.resize(size_t(out.width) * size_t(out.height));
  for (size_t i = 0; i < out.pixels.size(); ++i)
    out.pixels[i] = uint32_t(rgb[i * 3]) << 16 | uint32_t(rgb[i * 3 + 1]) << 8 | rgb[i * 3 + 2];
  return true;
}

}  // namespace sim::render
