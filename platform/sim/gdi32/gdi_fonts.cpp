#include "gdi_fonts.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>

namespace sim::gdi::fonts {

namespace {

namespace fs = std::filesystem;

struct Family {
  const char* names;  // the face names it draws, separated by '|'
  const char* regular;
  const char* bold;
  const char* package;
};

// Liberation's fonts have the advance widths and the vertical metrics of the faces they stand for.
const Family kFamilies[] = {
    {"|arial|helvetica|liberation sans|", "LiberationSans-Regular.ttf", "LiberationSans-Bold.ttf", "fonts-liberation2"},
    {"|times new roman|times|liberation serif|", "LiberationSerif-Regular.ttf", "LiberationSerif-Bold.ttf",
     "fonts-liberation2"},
    {"|courier new|courier|liberation mono|", "LiberationMono-Regular.ttf", "LiberationMono-Bold.ttf",
     "fonts-liberation2"},
    {"|dejavu serif|", "DejaVuSerif.ttf", "DejaVuSerif-Bold.ttf", "fonts-dejavu-core"},
    {"|dejavu sans mono|", "DejaVuSansMono.ttf", "DejaVuSansMono-Bold.ttf", "fonts-dejavu-core"},
};
// Every other face.
const Family kFallback = {"", "DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "fonts-dejavu-core"};

constexpr int kBoldFrom = 600;  // FW_SEMIBOLD

std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

const Family& familyOf(const std::string& face) {
  // An empty name is the device's default font.
  std::string key = "|" + lower(face.empty() ? std::string("Arial") : face) + "|";
  for (const Family& f : kFamilies)
    if (std::string(f.names).find(key) != std::string::npos) return f;
  return kFallback;
}

const char* packageOf(const std::string& file) {
  for (const Family& f : kFamilies)
    if (file == f.regular || file == f.bold) return f.package;
  return kFallback.package;
}

// Characters 0x80..0x9F of Windows' Western code page (1252); 0: none.
const char16_t kCp1252High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                  0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

char32_t unicodeOf(unsigned char c) { return c >= 0x80 && c < 0xA0 ? kCp1252High[c - 0x80] : c; }

// Every font loaded, by path, and the files that could not be had, by file name with the reason.
struct Cache {
  std::mutex lock;
  FT_Library library = nullptr;
  std::map<std::string, std::unique_ptr<Typeface>> loaded;  // by path
  std::map<std::string, const Typeface*> byFile;            // by file name, once found
  std::map<std::string, std::string> failed;
  ~Cache() {
    for (auto& [path, typeface] : loaded) FT_Done_Face(typeface->face);
    if (library) FT_Done_FreeType(library);
  }
};

Cache& cache() {
  static Cache c;
  return c;
}

std::unique_ptr<Typeface> load(FT_Library library, const std::string& path, std::string* error) {
  FT_Face face = nullptr;
  if (FT_New_Face(library, path.c_str(), 0, &face) != 0) {
    *error = path + " is not a font file FreeType can read";
    return nullptr;
  }
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  const auto* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA));
  if (!FT_IS_SCALABLE(face) || !os2 || !hhea || face->units_per_EM == 0 || os2->usWinAscent + os2->usWinDescent == 0) {
    FT_Done_Face(face);
    *error = path + " is not a TrueType font with Windows metrics";
    return nullptr;
  }
  auto t = std::make_unique<Typeface>();
  t->face = face;
  t->path = path;
  t->family = face->family_name ? face->family_name : "";
  t->bold = (face->style_flags & FT_STYLE_FLAG_BOLD) != 0;
  t->unitsPerEm = face->units_per_EM;
  t->winAscent = os2->usWinAscent;
  t->winDescent = os2->usWinDescent;
  t->hheaAscent = hhea->Ascender;
  t->hheaDescent = hhea->Descender;
  t->lineGap = hhea->Line_Gap;
  t->averageWidth = os2->xAvgCharWidth;
  t->maxAdvance = hhea->advance_Width_Max;
  FT_Select_Charmap(face, FT_ENCODING_UNICODE);
  for (int c = 0; c < 256; ++c) {
    Typeface::Glyph& g = t->glyphs[c];
    char32_t u = unicodeOf(static_cast<unsigned char>(c));
    g.index = u ? FT_Get_Char_Index(face, u) : 0;
    // A character the font lacks is drawn and measured as its missing-glyph box.
    if (FT_Load_Glyph(face, g.index, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) continue;
    g.advance = static_cast<int>(face->glyph->metrics.horiAdvance);
    g.xMin = static_cast<int>(face->glyph->metrics.horiBearingX);
    g.xMax = g.xMin + static_cast<int>(face->glyph->metrics.width);
  }
  return t;
}

}  // namespace

std::string fileFor(const std::string& face, int weight) {
  const Family& f = familyOf(face);
  return weight >= kBoldFrom ? f.bold : f.regular;
}

std::vector<std::string> searchFolders() {
  std::vector<std::string> out;
  if (const char* extra = std::getenv("KIT_FONT_DIR")) {
    std::string list = extra;
    for (size_t at = 0; at <= list.size();) {
      size_t end = list.find(':', at);
      if (end == std::string::npos) end = list.size();
      if (end > at) out.push_back(list.substr(at, end - at));
      at = end + 1;
    }
  }
  for (const char* folder : {"/usr/share/fonts/truetype/liberation2", "/usr/share/fonts/truetype/liberation",
                             "/usr/share/fonts/truetype/dejavu", "/usr/share/fonts", "/usr/local/share/fonts"})
    out.push_back(folder);
  return out;
}

std::string findFile(const std::string& file, const std::vector<std::string>& folders) {
  std::error_code ec;
  for (const std::string& folder : folders) {
    fs::path direct = fs::path(folder) / file;
    if (fs::is_regular_file(direct, ec)) return direct.string();
  }
  for (const std::string& folder : folders) {
    if (!fs::is_directory(folder, ec)) continue;
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
    for (; !ec && it != end; it.increment(ec))
      if (it->path().filename() == file && it->is_regular_file(ec)) return it->path().string();
  }
  return "";
}

const Typeface* typefaceFor(const std::string& face, int weight, std::string* error) {
  const std::string file = fileFor(face, weight);
  Cache& c = cache();
  std::lock_guard<std::mutex> hold(c.lock);
  auto known = c.byFile.find(file);
  if (known != c.byFile.end()) return known->second;
  auto failed = c.failed.find(file);
  if (failed != c.failed.end()) {
    if (error) *error = failed->second;
    return nullptr;
  }
  std::string why;
  std::vector<std::string> folders = searchFolders();
  std::string path = findFile(file, folders);
  if (path.empty()) {
    why = "no font file " + file + " for " + (face.empty() ? std::string("the default font (Arial)") : "the face \"" + face + "\"") +
          " in";
    for (const std::string& folder : folders) why += " " + folder;
    why += std::string(" (or their subfolders): install the Debian package ") + packageOf(file) +
           " (scripts/install-deps.sh native)";
  } else {
    auto it = c.loaded.find(path);
    if (it != c.loaded.end()) return c.byFile[file] = it->second.get();
    if (!c.library && FT_Init_FreeType(&c.library) != 0) {
      c.library = nullptr;
      why = "FreeType cannot start";
    } else if (auto t = load(c.library, path, &why)) {
      return c.byFile[file] = c.loaded.emplace(path, std::move(t)).first->second.get();
    }
  }
  // Said once, where a person sees it: every later call fails the same way.
  std::fprintf(stderr, "simulated machine: %s\n", why.c_str());
  c.failed.emplace(file, why);
  if (error) *error = why;
  return nullptr;
}

std::mutex& drawingLock() {
  static std::mutex lock;
  return lock;
}

}  // namespace sim::gdi::fonts
