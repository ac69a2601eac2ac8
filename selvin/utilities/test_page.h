// The test page: its fixed texts and the arithmetic of its layout, shared by R_PrintTestPage and
// its tests.
#pragma once

#include "platform/win32.h"
#include "selvin/frame/ansi_names.h"

namespace selvin::testpage {

constexpr char kDocumentName[] = "RynPrintTestPage";
constexpr char kTitle[] = "RYN PRINT TEST PAGE";
constexpr char kLineProbe[] = "Congratulations!";  // measures the height of one text line
constexpr char kLibraryName[] = "Selvin.dll";      // the artwork lives in the library itself
constexpr UINT kArtworkId = 8002;
constexpr LONG kTitleWeight = 900;
constexpr char kDefaultFile[] = "*.prn";
constexpr size_t kFileChars = MAX_PATH;
// A line holds its label and value in a path-sized buffer: longer ones are left out (the cursor
// still moves).
constexpr size_t kMaxLineChars = MAX_PATH - 1;

// The width of an A4 sheet in device pixels at `dpi`, truncated toward zero.
inline int PageWidth(int dpi) { return static_cast<int>(dpi * 210 / 25.4); }

// The artwork's height when it is drawn `width` pixels wide, scaled as its width is (single
// precision, truncated toward zero).
inline int ArtworkHeight(int width, LONG bitmapWidth, LONG bitmapHeight) {
  float factor = static_cast<float>(width) / static_cast<float>(bitmapWidth);
  return static_cast<int>(static_cast<float>(bitmapHeight) * factor);
}

// The title's left edge: centred in the printable width to the right of the artwork.
inline int TitleX(int pageWidth, int offX, int titleWidth) {
  return pageWidth / 10 + offX + (pageWidth - 2 * offX - pageWidth / 10) / 2 - titleWidth / 2;
}

// The part of a path after its last backslash, or the whole path; "" for null.
inline const char* FileNameOf(const char* path) { return selvin::AfterLastBackslash(path); }

}  // namespace selvin::testpage
