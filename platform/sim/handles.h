// Handle accounting of the simulated machine.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "win/base.h"

namespace sim {

// Stored with each handle and compared on lookup, so a number used as the wrong kind finds
// nothing.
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
    auto it = live_.find(handle);
    if (it == live_.end() || it->second.kind != kind) return nullptr;
    // The cast is unchecked: T must be the type that was stored under this kind.
    return static_cast<T*>(it->second.object.get());
  }
  bool close(uintptr_t handle, HandleKind kind);
  // Calls f(handle, object) for each open handle of a kind.
  template <class T, class F>
  void each(HandleKind kind, F f) {
    // f must not remove entries from live_, since erasing the current one would invalidate the
    // loop's iterator.
    for (auto& [handle, entry] : live_)
      if (entry.kind == kind) f(handle, *static_cast<T*>(entry.object.get()));
  }
  bool isOpen(uintptr_t handle) const { return live_.count(handle) != 0; }
  size_t count() const { return live_.size(); }
  size_t count(HandleKind kind) const;
  std::string describe() const;

 private:
  struct Entry {
    HandleKind kind;
    // Typed as void so one table holds every kind; the shared pointer still remembers how to
    // destroy the object it was created for.
    std::shared_ptr<void> object;
  };
  uintptr_t next_ = 0x1000;
  std::map<uintptr_t, Entry> live_;
};

}  // namespace sim
