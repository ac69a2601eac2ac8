// The renderer's bitmap font: printable ASCII, 5 columns by 7 rows, one byte a row with the
// leftmost column in bit 4.
#pragma once

#include <cstdint>

namespace sim::render {
// The seven rows of `c`; characters outside 0x20..0x7E read as '?'.
const uint8_t* glyphOf(unsigned char c);
}  // namespace sim::render
