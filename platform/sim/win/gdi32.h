// gdi32 surface of the simulated machine: printer and memory device contexts, documents and
// pages, fonts, bitmaps and the drawing the test page needs; with the device mode record the
// spooler hands to CreateDC, and LoadImage (user32) for a module's bitmap.
//
// Written from the public Win32 documentation. Coordinates are device pixels (MM_TEXT).
#pragma once

#include "base.h"

// ---- device mode (DEVMODE) ----
#define CCHDEVICENAME 32
#define CCHFORMNAME 32
#define DM_ORIENTATION 0x00000001L
#define DM_PAPERSIZE 0x00000002L
#define DM_COPIES 0x00000100L
#define DM_PRINTQUALITY 0x00000400L
#define DM_YRESOLUTION 0x00002000L
#define DM_FORMNAME 0x00010000L
#define DMPAPER_A4 9
#define DMORIENT_PORTRAIT 1
// DocumentProperties modes.
#define DM_UPDATE 1
// These modes are a set apart from the dmFields bits above, although the values overlap: DM_COPY
// and DM_PAPERSIZE are both 2.
#define DM_COPY 2
#define DM_PROMPT 4
#define DM_MODIFY 8
#define DM_OUT_BUFFER DM_COPY
#define DM_IN_PROMPT DM_PROMPT
// DM_IN_BUFFER | DM_OUT_BUFFER (8 | 2 = 10) has the driver merge the caller's device mode into its
// own and write the result back; mode 0 only asks for the buffer size.
#define DM_IN_BUFFER DM_MODIFY
#define IDOK 1

typedef struct _POINTL {
  LONG x;
  LONG y;
} POINTL, *PPOINTL;

// Holds everything after the device name, so the ANSI and wide records cannot drift apart; Name is
// the character type of dmFormName. A // comment inside the body would swallow the lines joined to
// it by the backslashes.
#define KIT_DEVMODE_FIELDS(Name)      \
  WORD dmSpecVersion;                 \
  WORD dmDriverVersion;               \
  WORD dmSize;                        \
  WORD dmDriverExtra;                 \
  DWORD dmFields;                     \
  union {                             \
    struct {                          \
      short dmOrientation;            \
      short dmPaperSize;              \
      short dmPaperLength;            \
      short dmPaperWidth;             \
      short dmScale;                  \
      short dmCopies;                 \
      short dmDefaultSource;          \
      short dmPrintQuality;           \
    };                                \
    struct {                          \
      POINTL dmPosition;              \
      DWORD dmDisplayOrientation;     \
      DWORD dmDisplayFixedOutput;     \
    };                                \
  };                                  \
  short dmColor;                      \
  short dmDuplex;                     \
  short dmYResolution;                \
  short dmTTOption;                   \
  short dmCollate;                    \
  Name dmFormName[CCHFORMNAME];       \
  WORD dmLogPixels;                   \
  DWORD dmBitsPerPel;                 \
  DWORD dmPelsWidth;                  \
  DWORD dmPelsHeight;                 \
  union {                             \
    DWORD dmDisplayFlags;             \
    DWORD dmNup;                      \
  };                                  \
  DWORD dmDisplayFrequency;           \
  DWORD dmICMMethod;                  \
  DWORD dmICMIntent;                  \
  DWORD dmMediaType;                  \
  DWORD dmDitherType;                 \
  DWORD dmReserved1;                  \
  DWORD dmReserved2;                  \
  DWORD dmPanningWidth;               \
  DWORD dmPanningHeight;

// The member order and widths are the binary layout shared with drivers: 156 bytes here, 220 in
// the wide form. A driver's private data (dmDriverExtra bytes) follows the public part, so a copy
// must take dmSize + dmDriverExtra bytes, not sizeof.
struct _devicemodeA {
  BYTE dmDeviceName[CCHDEVICENAME];
  KIT_DEVMODE_FIELDS(BYTE)
};
struct _devicemodeW {
  WCHAR dmDeviceName[CCHDEVICENAME];
  KIT_DEVMODE_FIELDS(WCHAR)
};
#undef KIT_DEVMODE_FIELDS
typedef struct _devicemodeA DEVMODEA, *PDEVMODEA, *LPDEVMODEA;
typedef struct _devicemodeW DEVMODEW, *PDEVMODEW, *LPDEVMODEW;

// ---- documents ----
typedef struct _DOCINFOA {
  int cbSize;
  LPCSTR lpszDocName;
  // Null prints to the device the context was made for; a file name sends the output to that file
  // instead.
  LPCSTR lpszOutput;
  LPCSTR lpszDatatype;
  DWORD fwType;
} DOCINFOA, *LPDOCINFOA;

// The document and page calls report success with a value above 0, so callers test for <= 0 rather
// than for zero alone.
#define SP_ERROR (-1)

// A print job runs CreateDC, StartDoc, then StartPage and EndPage around each page, then EndDoc
// and DeleteDC. A null init takes the device's default settings.
HDC WINAPI CreateDCA(LPCSTR driver, LPCSTR device, LPCSTR output, const DEVMODEA* init);
// The new memory context holds a 1 by 1 monochrome bitmap until a real one is selected into it.
HDC WINAPI CreateCompatibleDC(HDC dc);
BOOL WINAPI DeleteDC(HDC dc);
int WINAPI StartDocA(HDC dc, const DOCINFOA* info);
int WINAPI StartPage(HDC dc);
int WINAPI EndPage(HDC dc);
int WINAPI EndDoc(HDC dc);
int WINAPI AbortDoc(HDC dc);

// ---- device capabilities ----
#define TECHNOLOGY 2
#define HORZRES 8
#define VERTRES 10
#define LOGPIXELSX 88
#define LOGPIXELSY 90
#define PHYSICALWIDTH 110
#define PHYSICALHEIGHT 111
// Drawing starts at the corner of the printable area, not of the sheet, so a position measured
// from the paper's edge needs this offset subtracted: 300 pixels from the edge with an offset of
// 75 is drawn at x = 225.
#define PHYSICALOFFSETX 112
#define PHYSICALOFFSETY 113
#define DT_RASDISPLAY 1
#define DT_RASPRINTER 2
int WINAPI GetDeviceCaps(HDC dc, int index);

// ---- objects ----
#define HGDI_ERROR ((HGDIOBJ)(LONG_PTR)-1)
#define LF_FACESIZE 32
#define FW_DONTCARE 0
#define FW_NORMAL 400
#define FW_BOLD 700
#define FW_HEAVY 900

typedef struct tagLOGFONTA {
  // A negative height asks for the character height without internal leading, a positive one for
  // the whole cell. Points convert as -(points * LOGPIXELSY / 72): 12 points at 600 dpi give -100.
  LONG lfHeight;
  LONG lfWidth;
  LONG lfEscapement;
  LONG lfOrientation;
  LONG lfWeight;
  BYTE lfItalic;
  BYTE lfUnderline;
  BYTE lfStrikeOut;
  BYTE lfCharSet;
  BYTE lfOutPrecision;
  BYTE lfClipPrecision;
  BYTE lfQuality;
  BYTE lfPitchAndFamily;
  CHAR lfFaceName[LF_FACESIZE];
} LOGFONTA, *PLOGFONTA, *LPLOGFONTA;

typedef struct tagTEXTMETRICA {
  // Equals tmAscent + tmDescent; tmExternalLeading is not included, so the step from one line to
  // the next is tmHeight + tmExternalLeading.
  LONG tmHeight;
  LONG tmAscent;
  LONG tmDescent;
  LONG tmInternalLeading;
  LONG tmExternalLeading;
  LONG tmAveCharWidth;
  LONG tmMaxCharWidth;
  LONG tmWeight;
  LONG tmOverhang;
  LONG tmDigitizedAspectX;
  LONG tmDigitizedAspectY;
  BYTE tmFirstChar;
  BYTE tmLastChar;
  BYTE tmDefaultChar;
  BYTE tmBreakChar;
  BYTE tmItalic;
  BYTE tmUnderlined;
  BYTE tmStruckOut;
  BYTE tmPitchAndFamily;
  BYTE tmCharSet;
} TEXTMETRICA, *PTEXTMETRICA, *LPTEXTMETRICA;

typedef struct tagBITMAP {
  LONG bmType;
  LONG bmWidth;
  LONG bmHeight;
  LONG bmWidthBytes;
  WORD bmPlanes;
  WORD bmBitsPixel;
  // GetObject fills this in only for a DIB section; for other bitmaps it is null.
  LPVOID bmBits;
} BITMAP, *PBITMAP, *LPBITMAP;

HFONT WINAPI CreateFontIndirectA(const LOGFONTA* font);
// Returns the object that was selected before. Callers keep it and select it back before deleting
// their own, because an object still selected into a context must not be deleted.
HGDIOBJ WINAPI SelectObject(HDC dc, HGDIOBJ object);
BOOL WINAPI DeleteObject(HGDIOBJ object);
int WINAPI GetObjectA(HANDLE object, int size, LPVOID out);

// ---- text and pictures ----
#define SRCCOPY 0x00CC0020u
BOOL WINAPI GetTextMetricsA(HDC dc, LPTEXTMETRICA metrics);
BOOL WINAPI GetTextExtentPoint32A(HDC dc, LPCSTR text, int count, LPSIZE size);
BOOL WINAPI TextOutA(HDC dc, int x, int y, LPCSTR text, int count);
BOOL WINAPI StretchBlt(HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY,
                       int sourceWidth, int sourceHeight, DWORD rop);

// ---- images of a module (user32) ----
#define IMAGE_BITMAP 0
#define LR_DEFAULTCOLOR 0x00000000
#define LR_LOADFROMFILE 0x00000010
#define LR_DEFAULTSIZE 0x00000040
#define LR_CREATEDIBSECTION 0x00002000
HANDLE WINAPI LoadImageA(HINSTANCE instance, LPCSTR name, UINT type, int width, int height, UINT flags);
