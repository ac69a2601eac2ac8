// Shows each dialog template of a library, one at a time, as the wizard's host shows its pages,
// and saves what the screen shows of the dialog as a 24-bit .bmp:
// <folder>/dialog-<id>-<language>.bmp; then writes <folder>/index.html, one page that shows every
// picture (as .png, which scripts/render-dialogs.sh converts them to) with its id, language and
// size. For people to look at the wizard's pages (the script runs it under Wine on a virtual X
// display); nothing compares the pictures.
//
// The host reads the banner directive (static 1200, "@10550,10551;...") and hides it, and draws
// its banner bitmaps in the banner area (static 52) behind the page's title and subtitle
// (statics 50 and 51, the title in bold). Here the banner area is a plain white band: the
// bitmaps belong to the host, not to the library. The picture is the dialog's client area.
//
// Usage: dialog_shot.exe <library> <output folder>
// Built by scripts/render-dialogs.sh with the mingw-w64 compiler; Windows API only.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

struct DialogId {
  WORD id;
  WORD language;
};

// What the index shows of a saved dialog.
struct Shot {
  DialogId dialog;
  int unitsWidth, unitsHeight;  // the template's size in dialog units
  int width, height;            // the picture's, in pixels
  std::wstring caption;
};

constexpr int kBannerArea = 52, kBannerDirective = 1200, kTitle = 50, kSubtitle = 51;
const COLORREF kBanner = RGB(255, 255, 255);
HBRUSH bannerBrush = nullptr;
HFONT titleFont = nullptr;

BOOL CALLBACK onLanguage(HMODULE, LPCWSTR, LPCWSTR name, WORD language, LONG_PTR param) {
  reinterpret_cast<std::vector<DialogId>*>(param)->push_back({LOWORD(reinterpret_cast<ULONG_PTR>(name)), language});
  return TRUE;
}

BOOL CALLBACK onName(HMODULE module, LPCWSTR type, LPWSTR name, LONG_PTR param) {
  if (IS_INTRESOURCE(name)) EnumResourceLanguagesW(module, type, name, onLanguage, param);
  return TRUE;
}

bool onBanner(HWND control) {
  int id = GetDlgCtrlID(control);
  return id == kBannerArea || id == kTitle || id == kSubtitle;
}

INT_PTR CALLBACK dialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      if (HWND directive = GetDlgItem(window, kBannerDirective)) ShowWindow(directive, SW_HIDE);
      if (HWND title = GetDlgItem(window, kTitle)) {
        if (titleFont) DeleteObject(titleFont);
        titleFont = nullptr;
        LOGFONTW lf = {};
        HFONT font = reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0));
        if (font && GetObjectW(font, sizeof(lf), &lf) == sizeof(lf)) {
          lf.lfWeight = FW_BOLD;
          titleFont = CreateFontIndirectW(&lf);
          if (titleFont) SendMessageW(title, WM_SETFONT, reinterpret_cast<WPARAM>(titleFont), FALSE);
        }
      }
      return TRUE;
    case WM_CTLCOLORSTATIC:
      // Only a page with the wizard's banner area has its title and subtitle on the band.
      if (GetDlgItem(window, kBannerArea) && onBanner(reinterpret_cast<HWND>(lParam))) {
        SetBkColor(reinterpret_cast<HDC>(wParam), kBanner);
        return reinterpret_cast<INT_PTR>(bannerBrush);
      }
      return FALSE;
    default:
      return FALSE;
  }
}

// The size of a dialog template (DIALOG or DIALOGEX) in dialog units.
void templateSize(const void* tmpl, int* width, int* height) {
  const WORD* w = static_cast<const WORD*>(tmpl);
  bool extended = w[0] == 1 && w[1] == 0xFFFF;
  // DIALOGEX: version, signature, help id, extended style, style, item count, x, y, cx, cy;
  // DIALOG: style, extended style, item count, x, y, cx, cy.
  const short* size = reinterpret_cast<const short*>(w + (extended ? 11 : 7));
  *width = size[0];
  *height = size[1];
}

std::string utf8(const std::wstring& text) {
  if (text.empty()) return "";
  int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), int(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(size_t(n > 0 ? n : 0), '\0');
  if (n > 0) WideCharToMultiByte(CP_UTF8, 0, text.c_str(), int(text.size()), &out[0], n, nullptr, nullptr);
  return out;
}

std::string html(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

const char* languageName(WORD language) {
  switch (language) {
    case 2048: return "neutral (English texts)";
    case 1033: return "English (United States)";
    case 1041: return "Japanese";
    case 2052: return "Chinese (Simplified)";
    case 1028: return "Chinese (Traditional)";
    case 1042: return "Korean";
    default: return "other";
  }
}

std::string pictureName(const DialogId& d, const char* extension) {
  return "dialog-" + std::to_string(d.id) + "-" + std::to_string(d.language) + extension;
}

// One page with every picture, a section per language in the order the library lists them.
bool writeIndex(const std::string& path, const std::string& library, const std::vector<Shot>& shots) {
  std::string page =
      "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Dialogs of " + html(library) +
      "</title>\n<style>body{font-family:sans-serif;background:#eee;margin:1em}"
      "figure{display:inline-block;vertical-align:top;margin:0 1.5em 1.5em 0}"
      "figcaption{font-size:90%;margin-top:.3em}img{display:block;box-shadow:0 1px 4px #888}</style>"
      "</head><body>\n<h1>Dialogs of " + html(library) + "</h1>\n<p>" + std::to_string(shots.size()) +
      " dialogs, as the wizard shows them (the host's banner bitmaps drawn as a plain band).</p>\n";
  std::vector<WORD> languages;
  for (const Shot& s : shots) {
    bool seen = false;
    for (WORD l : languages) seen = seen || l == s.dialog.language;
    if (!seen) languages.push_back(s.dialog.language);
  }
  for (WORD language : languages) {
    page += "<h2>" + std::to_string(language) + " &middot; " + languageName(language) + "</h2>\n";
    for (const Shot& s : shots) {
      if (s.dialog.language != language) continue;
      std::string name = pictureName(s.dialog, ".png");
      page += "<figure id=\"d" + std::to_string(s.dialog.id) + "-" + std::to_string(language) + "\"><img src=\"" +
              name + "\" width=\"" + std::to_string(s.width) + "\" height=\"" + std::to_string(s.height) +
              "\" alt=\"dialog " + std::to_string(s.dialog.id) + "\"><figcaption><b>" + std::to_string(s.dialog.id) +
              "</b> &middot; " + std::to_string(language) + " " + languageName(language) + " &middot; " +
              std::to_string(s.unitsWidth) + " &times; " + std::to_string(s.unitsHeight) + " dialog units (" +
              std::to_string(s.width) + " &times; " + std::to_string(s.height) + " pixels)<br>" +
              html(utf8(s.caption)) + "</figcaption></figure>\n";
    }
  }
  page += "</body></html>\n";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(page.data(), 1, page.size(), f) == page.size();
  return std::fclose(f) == 0 && ok;
}

void pump() {
  MSG msg;
  for (int round = 0; round < 20; ++round) {
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    Sleep(10);
  }
}

bool saveBitmap(const std::string& path, HDC screen, const RECT& r) {
  const int width = r.right - r.left, height = r.bottom - r.top;
  if (width <= 0 || height <= 0) return false;
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = height;  // bottom-up, as a .bmp file stores it
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  bool ok = memory && bitmap;
  if (ok) {
    HGDIOBJ old = SelectObject(memory, bitmap);
    ok = BitBlt(memory, 0, 0, width, height, screen, r.left, r.top, SRCCOPY) != FALSE;
    GdiFlush();
    SelectObject(memory, old);
  }
  if (ok) {
    const DWORD stride = (DWORD(width) * 3 + 3) & ~3u, imageSize = stride * DWORD(height);
    BITMAPFILEHEADER file = {};
    file.bfType = 0x4D42;
    file.bfOffBits = sizeof(file) + sizeof(info.bmiHeader);
    file.bfSize = file.bfOffBits + imageSize;
    FILE* f = std::fopen(path.c_str(), "wb");
    ok = f && std::fwrite(&file, sizeof(file), 1, f) == 1 && std::fwrite(&info.bmiHeader, sizeof(info.bmiHeader), 1, f) == 1 &&
         std::fwrite(bits, 1, imageSize, f) == imageSize;
    if (f && std::fclose(f) != 0) ok = false;
  }
  if (bitmap) DeleteObject(bitmap);
  if (memory) DeleteDC(memory);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: dialog_shot.exe <library> <output folder>\n");
    return 2;
  }
  HMODULE module = LoadLibraryA(argv[1]);
  if (!module) {
    std::fprintf(stderr, "dialog_shot: cannot load %s (error %lu)\n", argv[1], GetLastError());
    return 1;
  }
  std::vector<DialogId> dialogs;
  EnumResourceNamesW(module, MAKEINTRESOURCEW(5) /* RT_DIALOG */, onName, reinterpret_cast<LONG_PTR>(&dialogs));
  bannerBrush = CreateSolidBrush(kBanner);
  std::vector<Shot> shots;
  HDC screen = GetDC(nullptr);
  for (const DialogId& d : dialogs) {
    HRSRC found = FindResourceExW(module, MAKEINTRESOURCEW(5), MAKEINTRESOURCEW(d.id), d.language);
    HGLOBAL data = found ? LoadResource(module, found) : nullptr;
    auto* tmpl = data ? static_cast<LPCDLGTEMPLATEW>(LockResource(data)) : nullptr;
    HWND window = tmpl ? CreateDialogIndirectParamW(module, tmpl, nullptr, dialogProc, 0) : nullptr;
    if (!window) {
      std::fprintf(stderr, "dialog_shot: dialog %u (%u) cannot be created (error %lu)\n", d.id, d.language, GetLastError());
      continue;
    }
    SetWindowPos(window, HWND_TOPMOST, 20, 20, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
    pump();
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW | RDW_FRAME);
    pump();
    // The dialog itself: no window manager runs on the virtual display, so nothing draws the
    // frame and caption around it (the index gives the caption).
    RECT r;
    GetClientRect(window, &r);
    MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&r), 2);
    Shot shot{d, 0, 0, r.right - r.left, r.bottom - r.top, L""};
    templateSize(tmpl, &shot.unitsWidth, &shot.unitsHeight);
    wchar_t caption[256] = L"";
    GetWindowTextW(window, caption, 256);
    shot.caption = caption;
    std::string path = std::string(argv[2]) + "\\" + pictureName(d, ".bmp");
    if (saveBitmap(path, screen, r))
      shots.push_back(shot);
    else
      std::fprintf(stderr, "dialog_shot: %s cannot be written\n", path.c_str());
    DestroyWindow(window);
    pump();
  }
  ReleaseDC(nullptr, screen);
  FreeLibrary(module);
  if (titleFont) DeleteObject(titleFont);
  DeleteObject(bannerBrush);
  std::string library = argv[1];
  library = library.substr(library.find_last_of("\\/") + 1);
  std::string index = std::string(argv[2]) + "\\index.html";
  if (!writeIndex(index, library, shots)) {
    std::fprintf(stderr, "dialog_shot: %s cannot be written\n", index.c_str());
    return 1;
  }
  std::printf("dialog_shot: %zu of %zu dialogs saved, index.html written\n", shots.size(), dialogs.size());
  return shots.size() == dialogs.size() && !shots.empty() ? 0 : 1;
}
