// Drawing on the simulated machine: what each printer's device reports, the documents printed
// (one job per document, its pages recorded call by call), the bitmaps and fonts handed out, and
// the font model that measures text. No Win32 signatures here: gdi32.cpp serves the calls.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../core/machine.h"
#include "../winspool/devices_store.h"

namespace sim::gdi {

// What a printer's device reports is the spooler's (winspool/devices_store.h).
using Device = spooler::Device;

// A picture held by the machine: top-down rows of 0xRRGGBB pixels.
struct Bitmap {
  int width = 0;
  int height = 0;
  int bitsPerPixel = 0;  // as the source stored it (what GetObject reports)
  std::vector<uint32_t> pixels;
};

// A font as the device realises it: every size in device pixels.
struct Font {
  int height = 0;  // the cell height (tmHeight)
  int weight = 400;
  std::string face;  // as the program named it; "" is the device's default font, Arial
};

// Fonts are drawn from real typefaces (gdi_fonts.h): the metrics are the typeface's design
// metrics scaled to the cell height, and a character's advance is its advance width scaled and
// rounded to whole pixels, so a text's extent is the sum of what its characters advance the pen
// by when it is drawn (no kerning).
struct Metrics {
  int height, ascent, descent, internalLeading, externalLeading, averageWidth, maxWidth;
};
// The font that a logical font gives on `device`: a positive height is the cell height, a
// negative one the character (em) height, 0 the device's default of 12 points; a weight of 0 is
// normal. False, with a message in *error, when no font file can draw the face.
bool realise(LONG logicalHeight, int weight, const std::string& face, const Device& device, Font& out,
             std::string* error = nullptr);
// For a realised font; zeros when its typeface cannot be had.
Metrics metricsOf(const Font& realised);
double emOf(const Font& realised);  // the em height in device pixels, as the glyphs are drawn
int advanceOf(const Font& realised, unsigned char c);
int textWidth(const Font& realised, const std::string& text);
// Where `text` drawn at pen position 0 puts ink, in device pixels: [left, right); left >= right
// when it puts none.
struct Ink {
  double left, right;
};
Ink inkOf(const Font& realised, const std::string& text);

// One drawing call on a page.
struct Op {
  enum Kind { Text, Picture } kind = Text;
  int x = 0, y = 0;
  std::string text;  // Text: the characters drawn
  Font font;         // Text: the realised font
  int width = 0, height = 0;        // Picture: the destination size
  std::shared_ptr<Bitmap> picture;  // Picture: the source rectangle as it was copied
  uint32_t rop = 0;
};

struct Page {
  std::vector<Op> ops;
  bool ended = false;
};

// One document sent to a printer: a spooler job.
struct Job {
  DWORD id = 0;
  u16 printer;
  u16 document;
  u16 output;    // the file the job's output goes to; empty: the printer's port
  u16 datatype;
  enum State { Printing, Printed, Aborted } state = Printing;
  std::vector<Page> pages;
  Device device;
};

// A device context: a printer's, or a memory context with the bitmap selected into it.
struct Dc {
  bool memory = false;
  u16 printer;
  Device device;
  uintptr_t font = 0;    // the selected font object (a stock one at first)
  uintptr_t bitmap = 0;  // memory contexts: the selected bitmap (a stock 1 x 1 one at first)
  int job = -1;          // index into Store::jobs while a document is open
  bool inPage = false;
};

// A font or bitmap object handed out by CreateFontIndirect or LoadImage.
struct Object {
  enum Kind { FontObject, BitmapObject } kind = FontObject;
  Font font;
  LONG logicalHeight = 0;  // as the caller asked (LOGFONT.lfHeight)
  std::shared_ptr<Bitmap> bitmap;
  uintptr_t selectedInto = 0;  // the device context holding it, 0 when none
};

struct Store {
  explicit Store(spooler::Devices& devices) : devices(devices.byPrinter) {}
  std::map<u16, Device, NoCaseLess>& devices;  // by printer name; absent: the defaults (the spooler's table)
  std::vector<Job> jobs;                      // every document started, in order
  DWORD nextJobId = 1;
  // Stock objects (never counted, never deleted): the default font, the 1 x 1 bitmap.
  static constexpr uintptr_t kStockFont = 0x7F000001;
  static constexpr uintptr_t kStockBitmap = 0x7F000005;

  Device deviceOf(u16view printer) const;
  // The last job printed on `printer`, or null.
  const Job* lastJob(u16view printer) const;
};

// A readable form of a page's drawing calls, one line per call: what a job writes into its
// output file, and what a test can compare.
std::string describe(const Page& page);

}  // namespace sim::gdi
