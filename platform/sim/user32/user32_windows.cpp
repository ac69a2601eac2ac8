// Window calls of the simulated machine (windows_store.h): finding windows, walking children,
// hiding, class names, and the messages a program sends or posts to another thread's dialog.
#include <cstring>

#include "platform/win32.h"
#include "../core/machine.h"
#include "../kernel32/threads_store.h"
#include "windows_store.h"

using namespace sim;

namespace {

// Sets the last error for an unknown handle, so callers just return their failure value. The
// pointer leads into the desktop's map and holds until that window is destroyed.
windows::Window* windowOf(HWND handle) {
  windows::Window* w = windows::of(m()).find(reinterpret_cast<uintptr_t>(handle));
  if (!w) setError(ERROR_INVALID_WINDOW_HANDLE);
  return w;
}

HWND handleOf(uintptr_t id) { return reinterpret_cast<HWND>(id); }

// A null filter accepts every window. Class names compare without regard to case, while the window
// text must match exactly.
bool matches(const windows::Window& w, LPCSTR className, LPCSTR windowName) {
  if (className && !equalNoCase(w.className, fromAnsi(className))) return false;
  if (windowName && w.text != fromAnsi(windowName)) return false;
  return true;
}

}  // namespace

HWND WINAPI FindWindowExA(HWND parent, HWND after, LPCSTR className, LPCSTR windowName) {
  if (faulted("FindWindowExA")) return nullptr;
  auto& desktop = windows::of(m());
  std::vector<uintptr_t> candidates;
  if (parent) {
    windows::Window* p = windowOf(parent);
    if (!p) return nullptr;
    candidates = p->children;
  } else {
    candidates = desktop.topLevel();
  }
  size_t i = 0;
  // The search resumes behind `after`: with candidates A, B, C and after = B, the loop stops at 1
  // and the search starts at 2. If `after` is not among the candidates, i ends beyond the size,
  // nothing is searched and the call fails as not found.
  if (after) {
    while (i < candidates.size() && candidates[i] != reinterpret_cast<uintptr_t>(after)) ++i;
    ++i;
  }
  for (; i < candidates.size(); ++i)
    if (matches(*desktop.find(candidates[i]), className, windowName)) return handleOf(candidates[i]);
  setError(ERROR_FILE_NOT_FOUND);
  return nullptr;
}

HWND WINAPI FindWindowA(LPCSTR className, LPCSTR windowName) {
  return FindWindowExA(nullptr, nullptr, className, windowName);
}

// Returns the previous visibility, not success. An unknown handle also gives FALSE, and since find
// is used directly, the last error stays unchanged.
BOOL WINAPI ShowWindow(HWND window, int command) {
  if (faulted("ShowWindow")) return FALSE;
  windows::Window* w = windows::of(m()).find(reinterpret_cast<uintptr_t>(window));
  if (!w) return FALSE;
  BOOL wasVisible = w->visible;
  w->visible = command != SW_HIDE;
  return wasVisible;
}

HWND WINAPI GetWindow(HWND window, UINT relation) {
  if (faulted("GetWindow")) return nullptr;
  auto& desktop = windows::of(m());
  windows::Window* w = windowOf(window);
  if (!w) return nullptr;
  if (relation == GW_CHILD) return w->children.empty() ? nullptr : handleOf(w->children.front());
  if (relation != GW_HWNDNEXT) {
    setError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Top-level windows follow z-order, children their creation order. The parent lookup needs no
  // null check because destroying a parent destroys its children first.
  const std::vector<uintptr_t>& siblings = w->parent ? desktop.find(w->parent)->children : desktop.topLevel();
  // Stops one short of the end, so the last sibling yields null with no error set. Writing i + 1
  // also avoids wrapping below zero on an empty list.
  for (size_t i = 0; i + 1 < siblings.size(); ++i)
    if (siblings[i] == w->id) return handleOf(siblings[i + 1]);
  return nullptr;
}

int WINAPI GetClassNameA(HWND window, LPSTR className, int size) {
  if (faulted("GetClassNameA")) return 0;
  windows::Window* w = windowOf(window);
  if (!w) return 0;
  if (!className || size <= 0) {
    setError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::string name = toAnsi(w->className);
  // The size includes the terminating zero: with size 5, "Button" is cut to "Butt" and 4 is
  // returned.
  size_t n = std::min(name.size(), static_cast<size_t>(size - 1));
  std::memcpy(className, name.data(), n);
  className[n] = 0;
  return static_cast<int>(n);
}

// Handled at once on the calling thread, whereas PostMessageA queues for the window's own thread.
// Messages other than the two text ones change nothing and return 0, but are still recorded.
LRESULT WINAPI SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (faulted("SendMessageA")) return 0;
  windows::Window* w = windowOf(window);
  if (!w) return 0;
  windows::Desktop::Received received{w->id, message, wParam, u16()};
  LRESULT result = 0;
  if (message == WM_SETTEXT) {
    u16 text = lParam ? fromAnsi(reinterpret_cast<const char*>(lParam)) : u16();
    w->text = text;
    received.text = text;
    // Testing wParam for zero first keeps wParam - 1 below from wrapping to a huge count.
    result = TRUE;
  } else if (message == WM_GETTEXT && lParam && wParam) {
    std::string text = toAnsi(w->text);
    size_t n = std::min(text.size(), static_cast<size_t>(wParam - 1));
    std::memcpy(reinterpret_cast<char*>(lParam), text.data(), n);
    reinterpret_cast<char*>(lParam)[n] = 0;
    result = static_cast<LRESULT>(n);
  }
  windows::of(m()).received.push_back(received);
  return result;
}

BOOL WINAPI PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (faulted("PostMessageA")) return FALSE;
  windows::Window* w = windowOf(window);
  if (!w) return FALSE;
  // lParam is passed on as a bare value; no text behind it is copied here, unlike WM_SETTEXT in
  // SendMessageA.
  threads::of(m()).post(w->thread, threads::Message{w->id, message, wParam, lParam});
  return TRUE;
}

DWORD WINAPI GetWindowThreadProcessId(HWND window, LPDWORD processId) {
  if (faulted("GetWindowThreadProcessId")) return 0;
  windows::Window* w = windowOf(window);
  if (!w) return 0;
  // Written only for a known window; on failure the caller's variable keeps its old value.
  if (processId) *processId = w->process;
  return w->thread;
}

BOOL WINAPI IsWindow(HWND window) { return windows::of(m()).find(reinterpret_cast<uintptr_t>(window)) != nullptr; }
