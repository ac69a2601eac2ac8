// The typefaces behind the simulated machine's fonts: the face names that Windows programs ask
// for, drawn from font files of this system with FreeType.
//
// Arial, Times New Roman and Courier New (and an empty face name, the device's default, which is
// Arial) are drawn with the Liberation fonts, whose glyphs have the same advance widths and
// vertical metrics; any other face with DejaVu. Bold is the bold file of the family, chosen from
// weight 600 up. Font files are looked for in the folders Debian installs them into, then in
// every folder under /usr/share/fonts and /usr/local/share/fonts; fontconfig is not needed.
// KIT_FONT_DIR (folders separated by ':') is looked in first.
//
// A typeface, once loaded, stays for the life of the process; measuring needs no lock, drawing
// with `Typeface::face` holds `drawingLock()`.
#pragma once

#include <mutex>
#include <string>
#include <vector>

struct FT_FaceRec_;

namespace sim::gdi::fonts {

// A font file, loaded: its design metrics in font units and what the cp1252 characters map to.
struct Typeface {
  std::string family;  // as the font file names itself ("Liberation Sans")
  std::string path;
  bool bold = false;
  int unitsPerEm = 0;
  int winAscent = 0, winDescent = 0;     // the cell above and below the baseline
  int hheaAscent = 0, hheaDescent = 0;   // hheaDescent below the baseline is negative
  int lineGap = 0;
  int averageWidth = 0, maxAdvance = 0;
  struct Glyph {
    unsigned index = 0;  // 0: the font has no glyph for the character
    int advance = 0;
    int xMin = 0, xMax = 0;  // the ink, relative to the pen (xMax <= xMin: no ink)
  };
  Glyph glyphs[256];  // by cp1252 byte
  FT_FaceRec_* face = nullptr;
};

// The font file name (without folder) that draws `face` at `weight`: LiberationSans-Bold.ttf for
// ("Arial", 700). Face names compare without regard to case.
std::string fileFor(const std::string& face, int weight);

// The folders font files are looked for in, in order (KIT_FONT_DIR's first).
std::vector<std::string> searchFolders();

// The first `file` found in `folders`, each searched first itself, then through its subfolders;
// "" when there is none.
std::string findFile(const std::string& file, const std::vector<std::string>& folders);

// The typeface that draws `face` at `weight`; null, with a message that names the missing file,
// the folders searched and the package to install, when its file cannot be found or read.
const Typeface* typefaceFor(const std::string& face, int weight, std::string* error = nullptr);

// Held while a Typeface's FreeType face is used to draw: FreeType faces are not shared between
// threads.
std::mutex& drawingLock();

}  // namespace sim::gdi::fonts
