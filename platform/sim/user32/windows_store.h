// Windows of the simulated machine: top-level windows in z-order (the newest on top) and their
// child windows, each with its class, text, owning thread and process. Enough for a program to
// find a dialog by class and caption, walk its children and fill an edit field; messages posted
// to a window go to its thread (threads_store.h).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "../core/text.h"
#include "../win/base.h"

namespace sim {
class Machine;
}

namespace sim::windows {

struct Window {
  uintptr_t id = 0;
  u16 className;
  u16 text;
  uintptr_t parent = 0;  // 0 for a top-level window
  DWORD thread = 0;
  DWORD process = 0;
  bool visible = true;
  int controlId = 0;
  std::vector<uintptr_t> children;  // in creation order (GW_CHILD gives the first)
};

class Desktop {
 public:
  // A new window on top of the others (or the last child of `parent`); returns its handle value.
  uintptr_t create(const Window& window);
  void destroy(uintptr_t id);  // with its children
  Window* find(uintptr_t id);
  // Top-level windows, the topmost first.
  const std::vector<uintptr_t>& topLevel() const { return zOrder_; }
  // Every message the simulated windows received from SendMessage (WM_SETTEXT and others).
  struct Received {
    uintptr_t window;
    UINT message;
    WPARAM wParam;
    u16 text;
  };
  std::vector<Received> received;

 private:
  std::map<uintptr_t, Window> windows_;
  std::vector<uintptr_t> zOrder_;
  uintptr_t next_ = 0x20000;
};

Desktop& of(Machine& machine);

}  // namespace sim::windows
