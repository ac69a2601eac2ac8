// Writes the two pictures of Selvin's resources into a folder, so that the repository holds no
// binary image: logo.bmp (the maker's logo that the test page draws: 594 x 577 pixels, 256
// colours) and attention.ico (the 32 x 32, 16-colour icon of the wizard's attention notes).
//
// Usage: resource_art <output folder>
// Built and run on the build host; it uses the standard library only.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

void put16(Bytes& b, unsigned v) {
  b.push_back(v & 0xFF);
  b.push_back((v >> 8) & 0xFF);
}
void put32(Bytes& b, uint32_t v) {
  put16(b, v & 0xFFFF);
  put16(b, v >> 16);
}

struct Rgb {
  uint8_t r, g, b;
};

// BITMAPINFOHEADER: the header of a device-independent bitmap, in a .bmp file and in an icon.
void putInfoHeader(Bytes& b, int width, int height, int bits, uint32_t imageSize, uint32_t colours) {
  put32(b, 40);
  put32(b, static_cast<uint32_t>(width));
  put32(b, static_cast<uint32_t>(height));
  put16(b, 1);
  put16(b, static_cast<unsigned>(bits));
  put32(b, 0);  // BI_RGB
  put32(b, imageSize);
  put32(b, 2835);  // 72 dpi
  put32(b, 2835);
  put32(b, colours);
  put32(b, 0);
}

void putPalette(Bytes& b, const std::vector<Rgb>& palette) {
  for (const Rgb& c : palette) {
    b.push_back(c.b);
    b.push_back(c.g);
    b.push_back(c.r);
    b.push_back(0);
  }
}

bool writeFile(const std::string& path, const Bytes& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

// The logo: a teal disc with a light ring and three bars, above a bar that carries the name's
// initials as blocks. Palette: 0..127 white to teal, 128..255 teal to near black.
Bytes logo() {
  constexpr int kWidth = 594, kHeight = 577;
  std::vector<Rgb> palette(256);
  const Rgb white{255, 255, 255}, teal{0, 128, 128}, dark{8, 24, 32};
  auto mix = [](Rgb a, Rgb b, double t) {
    return Rgb{static_cast<uint8_t>(a.r + (b.r - a.r) * t), static_cast<uint8_t>(a.g + (b.g - a.g) * t),
               static_cast<uint8_t>(a.b + (b.b - a.b) * t)};
  };
  for (int i = 0; i < 128; ++i) palette[i] = mix(white, teal, i / 127.0);
  for (int i = 0; i < 128; ++i) palette[128 + i] = mix(teal, dark, i / 127.0);

  std::vector<uint8_t> pixels(size_t(kWidth) * kHeight, 0);
  auto at = [&](int x, int y) -> uint8_t& { return pixels[size_t(y) * kWidth + x]; };
  const double cx = kWidth / 2.0, cy = 230, radius = 200;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      double d = std::hypot(x - cx, y - cy);
      if (d <= radius) {
        at(x, y) = static_cast<uint8_t>(127 + 100 * (1 - d / radius));  // deeper towards the centre
        if (d > radius - 18 && d < radius - 8) at(x, y) = 20;           // light ring
      }
    }
  }
  for (int bar = 0; bar < 3; ++bar) {  // three bars across the disc
    int top = static_cast<int>(cy) - 80 + bar * 60;
    for (int y = top; y < top + 30; ++y)
      for (int x = static_cast<int>(cx) - 130 + bar * 20; x < static_cast<int>(cx) + 130 - bar * 20; ++x)
        at(x, y) = 0;
  }
  for (int y = 470; y < 540; ++y)  // the name bar
    for (int x = 40; x < kWidth - 40; ++x) at(x, y) = 255;
  for (int block = 0; block < 9; ++block) {  // light blocks along the bar
    int x0 = 70 + block * 52;
    for (int y = 485; y < 525; ++y)
      for (int x = x0; x < x0 + 36; ++x) at(x, y) = static_cast<uint8_t>(block % 2 ? 40 : 0);
  }

  const int stride = (kWidth + 3) & ~3;
  const uint32_t imageSize = static_cast<uint32_t>(stride) * kHeight;
  const uint32_t offset = 14 + 40 + 256 * 4;
  Bytes b;
  b.push_back('B');
  b.push_back('M');
  put32(b, offset + imageSize);
  put32(b, 0);
  put32(b, offset);
  putInfoHeader(b, kWidth, kHeight, 8, imageSize, 256);
  putPalette(b, palette);
  for (int y = kHeight - 1; y >= 0; --y) {  // bottom-up rows
    for (int x = 0; x < kWidth; ++x) b.push_back(at(x, y));
    for (int pad = kWidth; pad < stride; ++pad) b.push_back(0);
  }
  return b;
}

// The attention icon: a yellow warning triangle with a black edge and exclamation mark.
Bytes attentionIcon() {
  constexpr int kSize = 32;
  const std::vector<Rgb> vga = {{0, 0, 0},     {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
                                {0, 0, 128},   {128, 0, 128}, {0, 128, 128}, {192, 192, 192},
                                {128, 128, 128}, {255, 0, 0}, {0, 255, 0},   {255, 255, 0},
                                {0, 0, 255},   {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
  constexpr uint8_t kBlack = 0, kYellow = 11;
  std::vector<int> colour(kSize * kSize, -1);  // -1: transparent
  for (int y = 2; y < 30; ++y) {
    double half = (y - 2) * 15.0 / 27.0;  // the triangle widens from the apex at (16, 2)
    for (int x = 0; x < kSize; ++x) {
      double dx = std::fabs(x + 0.5 - 16.0);
      if (dx > half + 0.5) continue;
      bool edge = dx > half - 1.5 || y >= 28;
      colour[y * kSize + x] = edge ? kBlack : kYellow;
    }
  }
  for (int y = 10; y < 21; ++y)
    for (int x = 15; x < 17; ++x) colour[y * kSize + x] = kBlack;
  for (int y = 23; y < 25; ++y)
    for (int x = 15; x < 17; ++x) colour[y * kSize + x] = kBlack;

  const uint32_t xorSize = kSize * kSize / 2, andSize = kSize * 4;
  Bytes image;
  putInfoHeader(image, kSize, kSize * 2, 4, xorSize + andSize, 16);  // height counts both masks
  putPalette(image, vga);
  for (int y = kSize - 1; y >= 0; --y)
    for (int x = 0; x < kSize; x += 2) {
      int a = colour[y * kSize + x], b = colour[y * kSize + x + 1];
      image.push_back(static_cast<uint8_t>(((a < 0 ? 0 : a) << 4) | (b < 0 ? 0 : b)));
    }
  for (int y = kSize - 1; y >= 0; --y)
    for (int byte = 0; byte < 4; ++byte) {
      uint8_t bits = 0;
      for (int bit = 0; bit < 8; ++bit)
        if (colour[y * kSize + byte * 8 + bit] < 0) bits |= static_cast<uint8_t>(0x80 >> bit);
      image.push_back(bits);
    }

  Bytes b;
  put16(b, 0);  // reserved
  put16(b, 1);  // icon
  put16(b, 1);  // one image
  b.push_back(kSize);
  b.push_back(kSize);
  b.push_back(16);  // colours
  b.push_back(0);
  put16(b, 1);  // planes
  put16(b, 4);  // bits per pixel
  put32(b, static_cast<uint32_t>(image.size()));
  put32(b, 6 + 16);  // the image follows the one directory entry
  b.insert(b.end(), image.begin(), image.end());
  return b;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: resource_art <output folder>\n");
    return 2;
  }
  const std::string dir = argv[1];
  if (!writeFile(dir + "/logo.bmp", logo()) || !writeFile(dir + "/attention.ico", attentionIcon())) {
    std::fprintf(stderr, "resource_art: cannot write into %s\n", dir.c_str());
    return 1;
  }
  return 0;
}
