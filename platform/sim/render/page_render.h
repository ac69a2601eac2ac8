// Pictures of recorded pages: a page that a printer device context of the simulated machine
// recorded, drawn into an image that a person can look at, and written as a PNG file.
//
// Text is drawn with the renderer's own 5 x 7 bitmap font, each character stretched into the box
// the machine's font model gives it; pictures are scaled nearest-neighbour. The printable area
// is outlined in grey.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/sim/gdi_store.h"

namespace sim::render {

struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;  // top-down rows of 0xRRGGBB
  uint32_t at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

// The whole sheet of `device` at `dpi` pixels per inch, with `page` drawn on it.
Image renderPage(const gdi::Page& page, const gdi::Device& device, int dpi);

// Writes `image` as an 8-bit RGB PNG; false when the file cannot be written.
bool writePng(const Image& image, const std::string& path);

}  // namespace sim::render
