// Shows each dialog template of a library, one at a time, and saves what the screen shows of it
// as a 24-bit .bmp: <folder>/dialog-<id>-<language>.bmp. For people to look at the wizard's
// pages (scripts/render-dialogs.sh runs it under Wine on a virtual X display); nothing compares
// the pictures.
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

BOOL CALLBACK onLanguage(HMODULE, LPCWSTR, LPCWSTR name, WORD language, LONG_PTR param) {
  reinterpret_cast<std::vector<DialogId>*>(param)->push_back({LOWORD(reinterpret_cast<ULONG_PTR>(name)), language});
  return TRUE;
}

BOOL CALLBACK onName(HMODULE module, LPCWSTR type, LPWSTR name, LONG_PTR param) {
  if (IS_INTRESOURCE(name)) EnumResourceLanguagesW(module, type, name, onLanguage, param);
  return TRUE;
}

INT_PTR CALLBACK dialogProc(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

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
  int saved = 0;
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
    RECT r;
    GetWindowRect(window, &r);
    std::string path = std::string(argv[2]) + "\\dialog-" + std::to_string(d.id) + "-" + std::to_string(d.language) + ".bmp";
    if (saveBitmap(path, screen, r))
      ++saved;
    else
      std::fprintf(stderr, "dialog_shot: %s cannot be written\n", path.c_str());
    DestroyWindow(window);
    pump();
  }
  ReleaseDC(nullptr, screen);
  FreeLibrary(module);
  std::printf("dialog_shot: %d of %zu dialogs saved\n", saved, dialogs.size());
  return saved == int(dialogs.size()) && saved > 0 ? 0 : 1;
}
