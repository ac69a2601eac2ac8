// Handle accounting of the simulated machine.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "../win/base.h"

namespace sim {

enum class HandleKind {
  RegKey,
  Printer,
  ServiceManager,
  Service,
  Inf,
  Module,
  Find,
  File,
  Process,
  Thread,
  Token,
  Dc,
  GdiObject,
  Event,
  Other
};
const char* handleKindName(HandleKind kind);

class Handles {
 public:
  uintptr_t open(HandleKind kind, std::shared_ptr<void> object);
  template <class T>
  T* get(uintptr_t handle, HandleKind kind) {
    const Entry* e = find(handle);
    if (!e || e->kind != kind) return nullptr;
    return static_cast<T*>(e->object.get());
  }
  bool close(uintptr_t handle, HandleKind kind);
  // Calls f(handle, object) for each open handle of a kind, oldest first. f opens and closes none.
  template <class T, class F>
  void each(HandleKind kind, F f) {
    for (auto& entry : live_)
      if (entry.kind == kind) f(entry.handle, *static_cast<T*>(entry.object.get()));
  }
  bool isOpen(uintptr_t handle) const { return find(handle) != nullptr; }
  size_t count() const { return live_.size(); }
  size_t count(HandleKind kind) const;
  std::string describe() const;

 private:
  struct Entry {
    uintptr_t handle;
    HandleKind kind;
    std::shared_ptr<void> object;
  };
  const Entry* find(uintptr_t handle) const;
  uintptr_t next_ = 0x1000;
  // Ordered by handle: a new handle is always the highest, so opening appends, and a program
  // that opens and closes a handle per call reuses the same room instead of allocating.
  std::vector<Entry> live_;
};

}  // namespace sim
