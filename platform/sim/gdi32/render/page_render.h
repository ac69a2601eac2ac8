// Pictures of recorded pages: a page that a printer device context of the simulated machine
// recorded, drawn into an image that a person can look at, and written as a PNG file.
//
// Text is drawn anti-aliased with FreeType from the typefaces the machine measures it with
// (gdi_fonts.h), so the picture shows the layout that the program computed; pictures are scaled
// nearest-neighbour. The printable area is outlined in grey. PNG files are read and written with
// libpng.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "../gdi_store.h"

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

// Reads a PNG file into `out` (any colour type, as 8-bit RGB); false when it cannot be read.
bool readPng(const std::string& path, Image& out);

}  // namespace sim::render
