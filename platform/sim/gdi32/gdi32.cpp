// gdi32 calls of the simulated machine, and LoadImage (user32) for a module's bitmaps.
//
// A printer device context records every drawing call on the page it is in (gdi_store); a
// document is a job of the machine, and a job with an output file writes a readable form of its
// pages into that file when it ends. Memory device contexts hold one bitmap each, the source of
// StretchBlt. Fonts are realised from real typefaces (gdi_fonts.h): the metrics and extents
// given here are those of the glyphs that a picture of the page draws. Objects follow the
// documented rules: a bitmap is selected into one memory context at a time, and an object still
// selected into a context cannot be deleted (DeleteObject gives 0 and the object stays), so a
// caller that does not restore the previous object leaks it.
#include <algorithm>
#include <cstring>
#include <filesystem>

#include "platform/win32.h"
#include "gdi_store.h"
#include "../winspool/spooler.h"

using namespace sim;
using namespace sim::gdi;

namespace {

Store& store() { return m().drawing(); }

Dc* dcOf(HDC h) {
  auto* dc = m().handles.get<Dc>(reinterpret_cast<uintptr_t>(h), HandleKind::Dc);
  if (!dc) setError(ERROR_INVALID_HANDLE);
  return dc;
}

Object* objectOf(uintptr_t h) { return m().handles.get<Object>(h, HandleKind::GdiObject); }

bool isStock(uintptr_t h) { return h == Store::kStockFont || h == Store::kStockBitmap; }

std::shared_ptr<Bitmap> stockBitmap() {
  static auto one = std::make_shared<Bitmap>(Bitmap{1, 1, 1, {0xFFFFFF}});
  return one;
}

// The font selected into a context, as the device realises it; false (last error set) when no
// font file of this system draws it.
bool selectedFont(const Dc& dc, Font& out) {
  LONG height = 0;
  int weight = 0;
  std::string face;
  if (Object* o = objectOf(dc.font)) {
    height = o->logicalHeight;
    weight = o->font.weight;
    face = o->font.face;
  }
  if (realise(height, weight, face, dc.device, out)) return true;
  setError(ERROR_FILE_NOT_FOUND);
  return false;
}

std::shared_ptr<Bitmap> selectedBitmap(const Dc& dc) {
  if (Object* o = objectOf(dc.bitmap)) return o->bitmap;
  return stockBitmap();
}

Job* jobOf(Dc& dc) {
  if (dc.job < 0 || static_cast<size_t>(dc.job) >= store().jobs.size()) return nullptr;
  return &store().jobs[static_cast<size_t>(dc.job)];
}

// The page a printer context draws on; null (last error set) outside a page.
Page* pageOf(Dc& dc) {
  Job* job = jobOf(dc);
  if (dc.memory || !job || !dc.inPage || job->pages.empty()) {
    setError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return &job->pages.back();
}

void endJob(Dc& dc, Job::State state) {
  if (Job* job = jobOf(dc)) job->state = state;
  dc.job = -1;
  dc.inPage = false;
}

std::string jobOutput(const Job& job) {
  std::string out = "RYN-SIM-PRINT document \"" + toAnsi(job.document) + "\" printer \"" + toAnsi(job.printer) +
                    "\" dpi " + std::to_string(job.device.dpiX) + "x" + std::to_string(job.device.dpiY) + "\n";
  for (size_t i = 0; i < job.pages.size(); ++i) out += "page " + std::to_string(i + 1) + "\n" + describe(job.pages[i]);
  return out;
}

// ---- device-independent bitmaps (a bitmap resource: header, colour table, rows) ----
uint32_t le32(const std::string& b, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(b[at + static_cast<size_t>(i)]);
  return v;
}
uint16_t le16(const std::string& b, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | (static_cast<uint8_t>(b[at + 1]) << 8));
}

// Reads an uncompressed DIB of 1, 4, 8, 24 or 32 bits per pixel; null when it is damaged or of
// another kind.
std::shared_ptr<Bitmap> readDib(const std::string& dib) {
  constexpr size_t kInfoHeader = 40;
  constexpr int kMaxSide = 16384;
  if (dib.size() < kInfoHeader) return nullptr;
  uint32_t headerSize = le32(dib, 0);
  int32_t width = static_cast<int32_t>(le32(dib, 4));
  int32_t height = static_cast<int32_t>(le32(dib, 8));
  uint16_t bits = le16(dib, 14);
  uint32_t compression = le32(dib, 16);
  uint32_t colorsUsed = le32(dib, 32);
  if (headerSize < kInfoHeader || headerSize > dib.size() || compression != 0 /*BI_RGB*/) return nullptr;
  if (width <= 0 || width > kMaxSide || height == 0 || height > kMaxSide || height < -kMaxSide) return nullptr;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return nullptr;
  bool bottomUp = height > 0;
  int rows = bottomUp ? height : -height;
  size_t colors = bits <= 8 ? (colorsUsed ? colorsUsed : (1u << bits)) : 0;
  if (colors > 256) return nullptr;
  size_t table = headerSize, pixelsAt = table + colors * 4;
  size_t stride = ((size_t(width) * bits + 31) / 32) * 4;
  if (pixelsAt > dib.size() || (dib.size() - pixelsAt) / stride < size_t(rows)) return nullptr;
  auto color = [&](size_t index) -> uint32_t {
    if (index >= colors) return 0;
    size_t at = table + index * 4;
    return uint32_t(uint8_t(dib[at + 2])) << 16 | uint32_t(uint8_t(dib[at + 1])) << 8 | uint8_t(dib[at]);
  };
  auto bmp = std::make_shared<Bitmap>();
  bmp->width = width;
  bmp->height = rows;
  bmp->bitsPerPixel = bits;
  bmp->pixels.resize(size_t(width) * size_t(rows));
  for (int y = 0; y < rows; ++y) {
    size_t row = pixelsAt + stride * size_t(bottomUp ? rows - 1 - y : y);
    for (int x = 0; x < width; ++x) {
      uint32_t rgb;
      if (bits == 24 || bits == 32) {
        size_t at = row + size_t(x) * (bits / 8);
        rgb = uint32_t(uint8_t(dib[at + 2])) << 16 | uint32_t(uint8_t(dib[at + 1])) << 8 | uint8_t(dib[at]);
      } else {
        size_t bit = size_t(x) * bits;
        uint8_t byte = static_cast<uint8_t>(dib[row + bit / 8]);
        unsigned shift = 8 - bits - unsigned(bit % 8);
        rgb = color((byte >> shift) & ((1u << bits) - 1));
      }
      bmp->pixels[size_t(y) * size_t(width) + size_t(x)] = rgb;
    }
  }
  return bmp;
}

std::shared_ptr<Bitmap> resized(const Bitmap& from, int width, int height) {
  auto out = std::make_shared<Bitmap>();
  out->width = width;
  out->height = height;
  out->bitsPerPixel = from.bitsPerPixel;
  out->pixels.resize(size_t(width) * size_t(height));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      out->pixels[size_t(y) * size_t(width) + size_t(x)] =
          from.pixels[size_t(int64_t(y) * from.height / height) * size_t(from.width) +
                      size_t(int64_t(x) * from.width / width)];
  return out;
}

HGDIOBJ give(Object object) {
  return reinterpret_cast<HGDIOBJ>(m().handles.open(HandleKind::GdiObject, std::make_shared<Object>(std::move(object))));
}

}  // namespace

// ---------------------------------------------------------------- device contexts

HDC WINAPI CreateDCA(LPCSTR driver, LPCSTR device, LPCSTR output, const DEVMODEA* init) {
  if (faulted("CreateDCA") || spooler::spoolerDown()) return nullptr;
  auto printer = spooler::findPrinter(m(), textOf(device));
  if (!printer) {
    setError(ERROR_INVALID_PRINTER_NAME);
    return nullptr;
  }
  auto dc = std::make_shared<Dc>();
  dc->printer = printer->name;
  dc->device = store().deviceOf(printer->name);
  // The device mode's resolution, when it names one, is the resolution the device prints at.
  if (init && (init->dmFields & DM_PRINTQUALITY) && init->dmPrintQuality > 0) dc->device.dpiX = init->dmPrintQuality;
  if (init && (init->dmFields & DM_YRESOLUTION) && init->dmYResolution > 0) dc->device.dpiY = init->dmYResolution;
  dc->font = Store::kStockFont;
  return reinterpret_cast<HDC>(m().handles.open(HandleKind::Dc, dc));
}

HDC WINAPI CreateCompatibleDC(HDC source) {
  if (faulted("CreateCompatibleDC")) return nullptr;
  auto dc = std::make_shared<Dc>();
  if (source) {
    Dc* from = dcOf(source);
    if (!from) return nullptr;
    dc->device = from->device;
    dc->printer = from->printer;
  } else {
    dc->device.dpiX = dc->device.dpiY = 96;  // the screen
  }
  dc->device.offsetX = dc->device.offsetY = 0;
  dc->memory = true;
  dc->font = Store::kStockFont;
  dc->bitmap = Store::kStockBitmap;
  return reinterpret_cast<HDC>(m().handles.open(HandleKind::Dc, dc));
}

// Deleting a context ends a document it still has open (as aborted) and lets go of the objects
// selected into it, which can then be deleted.
BOOL WINAPI DeleteDC(HDC h) {
  Dc* dc = dcOf(h);
  if (!dc) return FALSE;
  if (dc->job >= 0) endJob(*dc, Job::Aborted);
  for (uintptr_t o : {dc->font, dc->bitmap})
    if (Object* obj = objectOf(o)) obj->selectedInto = 0;
  m().handles.close(reinterpret_cast<uintptr_t>(h), HandleKind::Dc);
  return TRUE;
}

int WINAPI GetDeviceCaps(HDC h, int index) {
  if (faulted("GetDeviceCaps")) return 0;
  Dc* dc = dcOf(h);
  if (!dc) return 0;
  const Device& d = dc->device;
  switch (index) {
    case TECHNOLOGY: return dc->memory && dc->printer.empty() ? DT_RASDISPLAY : DT_RASPRINTER;
    case LOGPIXELSX: return d.dpiX;
    case LOGPIXELSY: return d.dpiY;
    case PHYSICALOFFSETX: return dc->memory ? 0 : d.offsetX;
    case PHYSICALOFFSETY: return dc->memory ? 0 : d.offsetY;
    case PHYSICALWIDTH: return dc->memory ? 0 : d.physicalWidth();
    case PHYSICALHEIGHT: return dc->memory ? 0 : d.physicalHeight();
    case HORZRES: return d.physicalWidth() - 2 * d.offsetX;
    case VERTRES: return d.physicalHeight() - 2 * d.offsetY;
    default: return 0;
  }
}

// ---------------------------------------------------------------- documents and pages

int WINAPI StartDocA(HDC h, const DOCINFOA* info) {
  if (faulted("StartDocA")) return SP_ERROR;
  Dc* dc = dcOf(h);
  if (!dc) return SP_ERROR;
  if (!info || dc->memory || dc->job >= 0) {
    setError(ERROR_INVALID_PARAMETER);
    return SP_ERROR;
  }
  Job job;
  job.printer = dc->printer;
  job.document = textOf(info->lpszDocName);
  job.datatype = textOf(info->lpszDatatype);
  job.device = dc->device;
  if (info->lpszOutput) {
    // Printing to a file: the folder must exist; the file is written when the document ends.
    job.output = m().fullPath(textOf(info->lpszOutput));
    std::filesystem::path host = job.output.empty() ? std::filesystem::path() : m().hostPath(job.output);
    std::error_code ec;
    if (host.empty() || !std::filesystem::is_directory(host.parent_path(), ec)) {
      setError(ERROR_PATH_NOT_FOUND);
      return SP_ERROR;
    }
  }
  job.id = store().nextJobId++;
  store().jobs.push_back(job);
  dc->job = static_cast<int>(store().jobs.size() - 1);
  return static_cast<int>(job.id);
}

int WINAPI StartPage(HDC h) {
  if (faulted("StartPage")) return SP_ERROR;
  Dc* dc = dcOf(h);
  if (!dc) return SP_ERROR;
  Job* job = jobOf(*dc);
  if (!job || dc->inPage) {
    setError(ERROR_INVALID_PARAMETER);
    return SP_ERROR;
  }
  job->pages.emplace_back();
  dc->inPage = true;
  return 1;
}

int WINAPI EndPage(HDC h) {
  if (faulted("EndPage")) return SP_ERROR;
  Dc* dc = dcOf(h);
  if (!dc) return SP_ERROR;
  Page* page = pageOf(*dc);
  if (!page) return SP_ERROR;
  page->ended = true;
  dc->inPage = false;
  return 1;
}

int WINAPI EndDoc(HDC h) {
  if (faulted("EndDoc")) return SP_ERROR;
  Dc* dc = dcOf(h);
  if (!dc) return SP_ERROR;
  Job* job = jobOf(*dc);
  if (!job) {
    setError(ERROR_INVALID_PARAMETER);
    return SP_ERROR;
  }
  if (!job->output.empty()) m().writeFile(job->output, jobOutput(*job));
  endJob(*dc, Job::Printed);
  return 1;
}

// Ends the open document without printing it. A releasing call: never failed by a fault plan.
int WINAPI AbortDoc(HDC h) {
  Dc* dc = dcOf(h);
  if (!dc) return SP_ERROR;
  if (!jobOf(*dc)) {
    setError(ERROR_INVALID_PARAMETER);
    return SP_ERROR;
  }
  endJob(*dc, Job::Aborted);
  return 1;
}

// ---------------------------------------------------------------- objects

HFONT WINAPI CreateFontIndirectA(const LOGFONTA* lf) {
  if (faulted("CreateFontIndirectA")) return nullptr;
  if (!lf) {
    setError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  Object o;
  o.kind = Object::FontObject;
  o.logicalHeight = lf->lfHeight;
  o.font.weight = lf->lfWeight;
  o.font.face.assign(lf->lfFaceName, strnlen(lf->lfFaceName, LF_FACESIZE));
  return reinterpret_cast<HFONT>(give(std::move(o)));
}

HGDIOBJ WINAPI SelectObject(HDC h, HGDIOBJ object) {
  if (faulted("SelectObject")) return nullptr;
  Dc* dc = dcOf(h);
  if (!dc) return nullptr;
  uintptr_t v = reinterpret_cast<uintptr_t>(object);
  Object* o = objectOf(v);
  bool font = v == Store::kStockFont || (o && o->kind == Object::FontObject);
  bool bitmap = v == Store::kStockBitmap || (o && o->kind == Object::BitmapObject);
  if (!font && !bitmap) {
    setError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  uintptr_t& slot = font ? dc->font : dc->bitmap;
  // A bitmap goes only into a memory context, and into one at a time.
  if (bitmap && (!dc->memory || (o && o->selectedInto && o->selectedInto != reinterpret_cast<uintptr_t>(h)))) {
    setError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  uintptr_t previous = slot;
  if (Object* old = objectOf(previous)) old->selectedInto = 0;
  slot = v;
  if (o) o->selectedInto = reinterpret_cast<uintptr_t>(h);
  return reinterpret_cast<HGDIOBJ>(previous);
}

// A releasing call: never failed by a fault plan. 0 for an object still selected into a context.
BOOL WINAPI DeleteObject(HGDIOBJ object) {
  uintptr_t v = reinterpret_cast<uintptr_t>(object);
  if (isStock(v)) return TRUE;
  Object* o = objectOf(v);
  if (!o || o->selectedInto) {
    setError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  m().handles.close(v, HandleKind::GdiObject);
  return TRUE;
}

int WINAPI GetObjectA(HANDLE object, int size, LPVOID out) {
  if (faulted("GetObjectA")) return 0;
  uintptr_t v = reinterpret_cast<uintptr_t>(object);
  Object* o = objectOf(v);
  std::shared_ptr<Bitmap> bmp = v == Store::kStockBitmap ? stockBitmap() : o && o->bitmap ? o->bitmap : nullptr;
  if (bmp) {
    if (!out) return sizeof(BITMAP);
    if (size < static_cast<int>(sizeof(BITMAP))) {
      setError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    BITMAP b{};
    b.bmWidth = bmp->width;
    b.bmHeight = bmp->height;
    b.bmWidthBytes = ((bmp->width * bmp->bitsPerPixel + 15) / 16) * 2;
    b.bmPlanes = 1;
    b.bmBitsPixel = static_cast<WORD>(bmp->bitsPerPixel);
    b.bmBits = bmp->pixels.data();
    std::memcpy(out, &b, sizeof(b));
    return sizeof(BITMAP);
  }
  if (v == Store::kStockFont || (o && o->kind == Object::FontObject)) {
    if (!out) return sizeof(LOGFONTA);
    if (size < static_cast<int>(sizeof(LOGFONTA))) {
      setError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    LOGFONTA lf{};
    if (o) {
      lf.lfHeight = o->logicalHeight;
      lf.lfWeight = o->font.weight;
      std::memcpy(lf.lfFaceName, o->font.face.data(), std::min<size_t>(o->font.face.size(), LF_FACESIZE - 1));
    }
    std::memcpy(out, &lf, sizeof(lf));
    return sizeof(LOGFONTA);
  }
  setError(ERROR_INVALID_HANDLE);
  return 0;
}

// ---------------------------------------------------------------- text and pictures

BOOL WINAPI GetTextMetricsA(HDC h, LPTEXTMETRICA tm) {
  if (faulted("GetTextMetricsA")) return FALSE;
  Dc* dc = dcOf(h);
  if (!dc) return FALSE;
  if (!tm) {
    setError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Font f;
  if (!selectedFont(*dc, f)) return FALSE;
  Metrics mt = metricsOf(f);
  *tm = TEXTMETRICA{};
  tm->tmHeight = mt.height;
  tm->tmAscent = mt.ascent;
  tm->tmDescent = mt.descent;
  tm->tmInternalLeading = mt.internalLeading;
  tm->tmExternalLeading = mt.externalLeading;
  tm->tmAveCharWidth = mt.averageWidth;
  tm->tmMaxCharWidth = mt.maxWidth;
  tm->tmWeight = f.weight;
  tm->tmDigitizedAspectX = dc->device.dpiX;
  tm->tmDigitizedAspectY = dc->device.dpiY;
  tm->tmFirstChar = 0x20;
  tm->tmLastChar = 0xFF;
  tm->tmDefaultChar = '?';
  tm->tmBreakChar = ' ';
  return TRUE;
}

BOOL WINAPI GetTextExtentPoint32A(HDC h, LPCSTR text, int count, LPSIZE size) {
  if (faulted("GetTextExtentPoint32A")) return FALSE;
  Dc* dc = dcOf(h);
  if (!dc) return FALSE;
  if (!size || count < 0 || (!text && count > 0)) {
    setError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Font f;
  if (!selectedFont(*dc, f)) return FALSE;
  size->cx = textWidth(f, std::string(text ? text : "", static_cast<size_t>(count)));
  size->cy = f.height;
  return TRUE;
}

BOOL WINAPI TextOutA(HDC h, int x, int y, LPCSTR text, int count) {
  if (faulted("TextOutA")) return FALSE;
  Dc* dc = dcOf(h);
  if (!dc) return FALSE;
  if (count < 0 || (!text && count > 0)) {
    setError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Page* page = pageOf(*dc);
  if (!page) return FALSE;
  Op op;
  if (!selectedFont(*dc, op.font)) return FALSE;
  op.kind = Op::Text;
  op.x = x;
  op.y = y;
  op.text.assign(text ? text : "", static_cast<size_t>(count));
  page->ops.push_back(std::move(op));
  return TRUE;
}

BOOL WINAPI StretchBlt(HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY,
                       int sourceWidth, int sourceHeight, DWORD rop) {
  if (faulted("StretchBlt")) return FALSE;
  Dc* to = dcOf(dest);
  Dc* from = to ? dcOf(source) : nullptr;
  if (!to || !from) return FALSE;
  std::shared_ptr<Bitmap> bmp = selectedBitmap(*from);
  if (!from->memory || width <= 0 || height <= 0 || sourceWidth <= 0 || sourceHeight <= 0 || sourceX < 0 ||
      sourceY < 0 || sourceX + sourceWidth > bmp->width || sourceY + sourceHeight > bmp->height) {
    setError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Page* page = pageOf(*to);
  if (!page) return FALSE;
  auto part = std::make_shared<Bitmap>();
  part->width = sourceWidth;
  part->height = sourceHeight;
  part->bitsPerPixel = bmp->bitsPerPixel;
  for (int row = 0; row < sourceHeight; ++row) {
    auto begin = bmp->pixels.begin() + (sourceY + row) * bmp->width + sourceX;
    part->pixels.insert(part->pixels.end(), begin, begin + sourceWidth);
  }
  Op op;
  op.kind = Op::Picture;
  op.x = x;
  op.y = y;
  op.width = width;
  op.height = height;
  op.picture = part;
  op.rop = rop;
  page->ops.push_back(std::move(op));
  return TRUE;
}

// ---------------------------------------------------------------- images of a module

HANDLE WINAPI LoadImageA(HINSTANCE instance, LPCSTR name, UINT type, int width, int height, UINT flags) {
  if (faulted("LoadImageA")) return nullptr;
  if (type != IMAGE_BITMAP || (flags & LR_LOADFROMFILE) || !IS_INTRESOURCE(name) || width < 0 || height < 0) {
    setError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  Module* mod = moduleOf(instance);
  if (!mod) {
    setError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return nullptr;
  }
  if (mod->bitmaps.empty()) {
    setError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return nullptr;
  }
  auto it = mod->bitmaps.find(static_cast<UINT>(reinterpret_cast<uintptr_t>(name)));
  if (it == mod->bitmaps.end()) {
    setError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  std::shared_ptr<Bitmap> bmp = readDib(it->second);
  if (!bmp) {
    setError(ERROR_INVALID_DATA);
    return nullptr;
  }
  // A size of 0 keeps the resource's own size (with LR_DEFAULTSIZE, as without it for bitmaps).
  if ((width || height) && (width != bmp->width || height != bmp->height))
    bmp = resized(*bmp, width ? width : bmp->width, height ? height : bmp->height);
  Object o;
  o.kind = Object::BitmapObject;
  o.bitmap = bmp;
  return give(std::move(o));
}
