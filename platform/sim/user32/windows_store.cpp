/*
 * Stores windows in a map by id, while their order lives in the z-order list or in the parent's
 * children. Creating and destroying update both, so a listed id can always be found.
 */
#include "windows_store.h"

#include <algorithm>

#include "../core/machine.h"

namespace sim {
windows::Desktop& Machine::windows() {
  if (!windows_) windows_ = std::make_shared<windows::Desktop>();
  return *windows_;
}
}  // namespace sim

namespace sim::windows {

uintptr_t Desktop::create(const Window& window) {
  Window w = window;
  w.id = next_;
  next_ += 4;
  w.children.clear();
  if (w.parent) {
    Window* parent = find(w.parent);
    if (!parent) return 0;
    parent->children.push_back(w.id);
  } else {
    zOrder_.insert(zOrder_.begin(), w.id);
  }
  windows_[w.id] = w;
  return w.id;
}

void Desktop::destroy(uintptr_t id) {
  Window* w = find(id);
  if (!w) return;
  // Iterates over a copy, since destroying a child erases its id from w->children. The map keeps w
  // itself valid until its own entry is erased last.
  std::vector<uintptr_t> children = w->children;
  for (uintptr_t child : children) destroy(child);
  if (Window* parent = find(w->parent)) {
    auto& c = parent->children;
    c.erase(std::remove(c.begin(), c.end(), id), c.end());
  }
  zOrder_.erase(std::remove(zOrder_.begin(), zOrder_.end(), id), zOrder_.end());
  windows_.erase(id);
}

Window* Desktop::find(uintptr_t id) {
  auto it = windows_.find(id);
  return it == windows_.end() ? nullptr : &it->second;
}

Desktop& of(Machine& machine) { return machine.windows(); }

}  // namespace sim::windows
