// user32 surface of the simulated machine. Grows with what the kit calls.
#pragma once

#include "base.h"

// ---- messages ----
#define HWND_BROADCAST ((HWND)(ULONG_PTR)0xffff)
#define WM_WININICHANGE 0x001A
#define WM_SETTINGCHANGE WM_WININICHANGE
#define SMTO_NORMAL 0x0000
#define SMTO_BLOCK 0x0001
#define SMTO_ABORTIFHUNG 0x0002

LRESULT WINAPI SendMessageTimeoutA(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT flags,
                                   UINT timeoutMs, PDWORD_PTR result);
LRESULT WINAPI SendMessageTimeoutW(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT flags,
                                   UINT timeoutMs, PDWORD_PTR result);

// ---- windows (windows_store.h) ----
// Top-level windows are searched topmost first; class names match without regard to case,
// window texts exactly. A handle that names no window gives ERROR_INVALID_WINDOW_HANDLE.
#define ERROR_INVALID_WINDOW_HANDLE 1400L
#define WM_SETTEXT 0x000C
#define WM_GETTEXT 0x000D
#define WM_CLOSE 0x0010
#define WM_COMMAND 0x0111
#define IDOK 1
#define IDCANCEL 2
#define SW_HIDE 0
#define SW_SHOW 5
#define GW_HWNDNEXT 2
#define GW_CHILD 5
HWND WINAPI FindWindowA(LPCSTR className, LPCSTR windowName);
HWND WINAPI FindWindowExA(HWND parent, HWND after, LPCSTR className, LPCSTR windowName);
BOOL WINAPI ShowWindow(HWND window, int command);
HWND WINAPI GetWindow(HWND window, UINT relation);
int WINAPI GetClassNameA(HWND window, LPSTR className, int size);
LRESULT WINAPI SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
BOOL WINAPI PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
DWORD WINAPI GetWindowThreadProcessId(HWND window, LPDWORD processId);
BOOL WINAPI IsWindow(HWND window);
// ---- end of windows ----
