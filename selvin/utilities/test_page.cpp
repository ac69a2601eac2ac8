// R_PrintTestPage: one page on a newly installed printer, or rendered through its driver into a
// file the user picks. The page shows the library's artwork, a bold title, a confirmation text and
// the printer's and driver's settings as the spooler reports them.
//
// The page counts as printed only when the whole document reached the spooler: a failure after
// the document started (a page that cannot be started or ended, text that cannot be measured or
// drawn, a document that cannot be ended) abandons the document and gives 0. Only the artwork is
// optional: without it the page is printed with its text alone.
#include "selvin/utilities/test_page.h"

#include "common/export_guard.h"
#include "common/handles.h"
#include "common/heap_text.h"
#include "common/versions.h"
#include "include/selvin.h"
#include "selvin/frame/conventions.h"

namespace selvin::testpage {
namespace {

// The save dialog. True with `file` set when the page goes into a file; false with `cancelled`
// set when the user cancelled; false otherwise when the dialog failed (the page then goes to the
// printer).
bool ChooseFile(HWND owner, char (&file)[kFileChars], bool* cancelled) {
  static const char kFilter[] = "*.*\0*.*\0";
  kit::CopyText(file, kFileChars, kDefaultFile);
  OPENFILENAMEA dialog{};
  dialog.lStructSize = sizeof(dialog);
  dialog.hwndOwner = owner;
  dialog.lpstrFilter = kFilter;
  dialog.lpstrFile = file;
  dialog.nMaxFile = kFileChars;
  dialog.Flags = OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_LONGNAMES;
  *cancelled = false;
  if (GetSaveFileNameA(&dialog)) return true;
  *cancelled = CommDlgExtendedError() == 0;
  file[0] = 0;
  return false;
}

// A spooler record read with two calls: the size, then the record. False when either call fails
// or memory runs out.
template <class Call>
bool ReadRecord(Call call, kit::HeapBlock& block) {
  DWORD needed = 0;
  if (call(nullptr, 0, &needed) || GetLastError() != ERROR_INSUFFICIENT_BUFFER || needed == 0) return false;
  block = kit::HeapBlock(needed);
  return block.valid() && call(block.as(), needed, &needed);
}

bool Present(const char* value) { return value && value[0]; }

// The "ProductVersion" string of the driver file; "" when it has none or memory runs out.
void ReadDriverVersion(const char* driverPath, kit::HeapText<char>& version) {
  DWORD capacity = 0;
  kit::GetFileVersionString<CHAR>(driverPath, "ProductVersion", nullptr, &capacity);
  if (capacity == 0 || !version.allocate(capacity)) return;
  if (!kit::GetFileVersionString<CHAR>(driverPath, "ProductVersion", version.get(), &capacity)) version.get()[0] = 0;
}

// A document that is abandoned unless it was ended.
class Document {
 public:
  explicit Document(HDC dc) : dc_(dc) {}
  ~Document() {
    if (open_) AbortDoc(dc_);
  }
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;
  bool start(const char* output) {
    DOCINFOA info{};
    info.cbSize = sizeof(info);
    info.lpszDocName = kDocumentName;
    info.lpszOutput = output;
    open_ = StartDocA(dc_, &info) > 0;
    return open_;
  }
  // Ends the page and the document; false (and the document abandoned) when either fails.
  bool finish() {
    if (EndPage(dc_) <= 0) return false;
    if (EndDoc(dc_) <= 0) return false;
    open_ = false;
    return true;
  }

 private:
  HDC dc_;
  bool open_ = false;
};

// Draws the artwork at (offX, offY), `width` pixels wide; returns its height, or -1 when there is
// no artwork to draw.
int DrawArtwork(HDC dc, int offX, int offY, int width) {
  kit::ScopedGdiObject bitmap;  // declared first: deleted after the memory context lets go of it
  kit::ScopedDc memory(CreateCompatibleDC(dc));
  if (!memory) return -1;
  HMODULE self = GetModuleHandleA(kLibraryName);
  if (!self) return -1;
  bitmap.reset(LoadImageA(self, MAKEINTRESOURCEA(kArtworkId), IMAGE_BITMAP, 0, 0,
                          LR_CREATEDIBSECTION | LR_DEFAULTSIZE));
  if (!bitmap) return -1;
  HGDIOBJ previous = SelectObject(memory.get(), bitmap.get());
  if (!previous) return -1;
  BITMAP info{};
  int height = -1;
  if (GetObjectA(bitmap.get(), sizeof(info), &info) == sizeof(info) && info.bmWidth > 0 && info.bmHeight > 0 &&
      width > 0) {
    int scaled = ArtworkHeight(width, info.bmWidth, info.bmHeight);
    if (scaled > 0 && StretchBlt(dc, offX, offY, width, scaled, memory.get(), 0, 0, info.bmWidth, info.bmHeight,
                                 SRCCOPY))
      height = scaled;
  }
  SelectObject(memory.get(), previous);
  return height;
}

// Draws the title in a heavy font one and a half times the default height, centred to the right
// of the artwork. `font` holds the title font until the printer's context is gone.
bool DrawTitle(HDC dc, int pageWidth, int offX, int offY, kit::ScopedGdiObject& font) {
  TEXTMETRICA metrics{};
  if (!GetTextMetricsA(dc, &metrics)) return false;
  LOGFONTA title{};
  title.lfHeight = static_cast<LONG>(metrics.tmHeight * 1.5);
  title.lfWeight = kTitleWeight;
  font.reset(CreateFontIndirectA(&title));
  if (!font) return false;
  HGDIOBJ previous = SelectObject(dc, font.get());
  if (!previous) return false;
  SIZE extent{};
  const int length = static_cast<int>(sizeof(kTitle) - 1);
  bool drawn = GetTextExtentPoint32A(dc, kTitle, length, &extent) &&
               TextOutA(dc, TitleX(pageWidth, offX, extent.cx), offY, kTitle, length);
  if (!SelectObject(dc, previous)) return false;
  font.reset();
  return drawn;
}

// The body: each line moves the cursor first, then is drawn there as its label and value.
class Body {
 public:
  Body(HDC dc, int y) : dc_(dc), y_(y) {}
  // Moves by (dx, dy) and draws label + value; a line too long for its buffer is left out.
  bool line(int dx, int dy, const char* label, const char* value = nullptr) {
    x_ += dx;
    y_ += dy;
    char text[kMaxLineChars + 1];
    size_t length = kit::TextLength(label) + kit::TextLength(value);
    if (length > kMaxLineChars) return true;
    kit::CopyText(text, sizeof(text), label ? label : "");
    kit::AppendText(text, sizeof(text), value ? value : "");
    return TextOutA(dc_, x_, y_, text, static_cast<int>(length)) != FALSE;
  }

 private:
  HDC dc_;
  int x_ = 0;
  int y_;
};

bool DrawBody(HDC dc, int offX, int top, int h, const PRINTER_INFO_2A& printer, const DRIVER_INFO_3A& driver) {
  kit::HeapText<char> version;
  ReadDriverVersion(driver.pDriverPath, version);
  Body body(dc, top);
  bool ok = body.line(offX, 2 * h, "Congratulations!") &&
            body.line(0, 2 * h, "If you can read this page, you have correctly installed your printer.") &&
            body.line(0, 2 * h, "The information below describes your printer driver and port settings.");
  // The printer's facts: a value the spooler leaves empty gives no line, and the next closes up.
  struct Fact {
    const char* label;
    const char* value;
    int steps;
  } facts[] = {
      {"Printer Name: ", printer.pPrinterName, 2}, {"Printer Model: ", printer.pDriverName, 1},
      {"Port Name: ", printer.pPortName, 1},       {"Data format: ", printer.pDatatype, 1},
      {"Share Name: ", printer.pShareName, 1},     {"Location: ", printer.pLocation, 1},
      {"Comment: ", printer.pComment, 1},
  };
  for (const Fact& fact : facts)
    if (ok && Present(fact.value)) ok = body.line(0, fact.steps * h, fact.label, fact.value);
  ok = ok && body.line(0, h, "Driver Name: ", FileNameOf(driver.pDriverPath)) &&
       body.line(0, h, "Driver Version: ", version.c_str()) &&
       body.line(0, h, "Data file: ", FileNameOf(driver.pDataFile)) &&
       body.line(0, h, "Config file: ", FileNameOf(driver.pConfigFile)) && body.line(0, h, "DependentFiles: ");
  // The dependent files: NUL-terminated paths, the list ended by an empty one.
  for (const char* file = driver.pDependentFiles; ok && file && *file; file += kit::TextLength(file) + 1)
    ok = body.line(0, h, nullptr, file);
  return ok && body.line(0, 2 * h, "This is the end of the print test page.");
}

DWORD PrintTestPage(LPCSTR printerName, DWORD printToFile, HWND owner) {
  if (kit::IsEmpty(printerName)) return kFlagFalse;
  char file[kFileChars] = "";
  if (printToFile) {
    bool cancelled = false;
    if (!ChooseFile(owner, file, &cancelled) && cancelled) return kFlagFalse;
  }

  kit::ScopedPrinter printer;
  if (!OpenPrinterA(const_cast<LPSTR>(printerName), printer.put(), nullptr)) return kFlagFalse;
  kit::HeapBlock printerInfo, driverInfo;
  if (!ReadRecord([&](LPBYTE b, DWORD n, DWORD* need) { return GetPrinterA(printer.get(), 2, b, n, need); },
                  printerInfo) ||
      !ReadRecord(
          [&](LPBYTE b, DWORD n, DWORD* need) { return GetPrinterDriverA(printer.get(), nullptr, 3, b, n, need); },
          driverInfo))
    return kFlagFalse;
  const auto& info = *printerInfo.as<PRINTER_INFO_2A>();
  const auto& driver = *driverInfo.as<DRIVER_INFO_3A>();
  LPSTR name = const_cast<LPSTR>(printerName);
  LONG modeSize = DocumentPropertiesA(nullptr, printer.get(), name, nullptr, nullptr, 0);
  if (modeSize <= 0) return kFlagFalse;
  kit::HeapBlock mode(static_cast<size_t>(modeSize));
  if (!mode.valid() ||
      DocumentPropertiesA(nullptr, printer.get(), name, mode.as<DEVMODEA>(), nullptr, DM_OUT_BUFFER) != IDOK)
    return kFlagFalse;

  kit::ScopedGdiObject titleFont;  // declared before the context: deleted once the context is gone
  kit::ScopedDc dc(CreateDCA(driver.pName, printerName, nullptr, mode.as<DEVMODEA>()));
  if (!dc) return kFlagFalse;
  Document document(dc.get());
  if (!document.start(file[0] ? file : nullptr)) return kFlagFalse;

  const int offX = GetDeviceCaps(dc.get(), PHYSICALOFFSETX);
  const int offY = GetDeviceCaps(dc.get(), PHYSICALOFFSETY);
  const int dpi = GetDeviceCaps(dc.get(), LOGPIXELSX);
  if (StartPage(dc.get()) <= 0) return kFlagFalse;
  const int pageWidth = PageWidth(dpi);
  const int artworkHeight = DrawArtwork(dc.get(), offX, offY, pageWidth / 10);
  if (!DrawTitle(dc.get(), pageWidth, offX, offY, titleFont)) return kFlagFalse;
  SIZE line{};
  if (!GetTextExtentPoint32A(dc.get(), kLineProbe, static_cast<int>(sizeof(kLineProbe) - 1), &line)) return kFlagFalse;
  if (!DrawBody(dc.get(), offX, offY + artworkHeight, line.cy, info, driver)) return kFlagFalse;
  return Flag(document.finish());
}

}  // namespace
}  // namespace selvin::testpage

extern "C" DWORD WINAPI R_PrintTestPage(LPCSTR printerName, DWORD printToFile, HWND owner) {
  return kit::Guarded<DWORD>(selvin::kFlagFalse, [&]() -> DWORD {
    return selvin::testpage::PrintTestPage(printerName, printToFile, owner);
  });
}
