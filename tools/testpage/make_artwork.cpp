// Writes the stand-in artwork of the test page: a 594 x 577 bitmap with 256 colours (the size and
// depth of the product's picture), drawn by this program so that no binary is kept in the tree.
// Usage: make_artwork <output.bmp>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {
constexpr int kWidth = 594;
constexpr int kHeight = 577;

void le(std::string& out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Palette: 0..191 a blue-to-teal ramp, 192..255 a ramp from orange to white.
uint32_t paletteEntry(int i) {
  auto mix = [](int a, int b, int t, int n) { return a + (b - a) * t / n; };
  if (i < 192) return uint32_t(mix(18, 30, i, 191)) << 16 | uint32_t(mix(42, 170, i, 191)) << 8 | uint32_t(mix(110, 180, i, 191));
  int t = i - 192;
  return uint32_t(mix(240, 255, t, 63)) << 16 | uint32_t(mix(130, 255, t, 63)) << 8 | uint32_t(mix(20, 255, t, 63));
}

// The picture: a ramp from top to bottom, a plotter's pen trace (a sine band) and a ring.
int pixel(int x, int y) {
  int value = y * 191 / (kHeight - 1);
  double cx = kWidth * 0.5, cy = kHeight * 0.42, r = std::hypot(x - cx, y - cy);
  if (r > 150 && r < 168) return 255;
  double wave = kHeight * 0.78 + 40 * std::sin(x / 40.0);
  if (std::fabs(y - wave) < 7) return 200 + (x * 40 / kWidth);
  return value;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_artwork <output.bmp>\n");
    return 2;
  }
  const int stride = (kWidth + 3) / 4 * 4;
  const uint32_t pixelsAt = 14 + 40 + 256 * 4;
  std::string bmp = "BM";
  le(bmp, pixelsAt + uint32_t(stride) * kHeight, 4);
  le(bmp, 0, 4);
  le(bmp, pixelsAt, 4);
  le(bmp, 40, 4);  // BITMAPINFOHEADER
  le(bmp, kWidth, 4);
  le(bmp, kHeight, 4);  // bottom-up rows
  le(bmp, 1, 2);
  le(bmp, 8, 2);
  le(bmp, 0, 4);  // BI_RGB
  le(bmp, uint32_t(stride) * kHeight, 4);
  le(bmp, 3780, 4);
  le(bmp, 3780, 4);
  le(bmp, 256, 4);
  le(bmp, 0, 4);
  for (int i = 0; i < 256; ++i) le(bmp, paletteEntry(i), 4);
  std::vector<char> row(size_t(stride), 0);
  for (int y = kHeight - 1; y >= 0; --y) {
    for (int x = 0; x < kWidth; ++x) row[size_t(x)] = static_cast<char>(pixel(x, y));
    bmp.append(row.data(), row.size());
  }
  FILE* f = std::fopen(argv[1], "wb");
  if (!f) return 1;
  bool ok = std::fwrite(bmp.data(), 1, bmp.size(), f) == bmp.size();
  return std::fclose(f) == 0 && ok ? 0 : 1;
}
