// Handle accounting: every handle the machine gives out, until it is closed.
#include "handles.h"

#include <algorithm>
#include <map>

namespace sim {


// Keeps the table of open handles, each with a kind and a shared reference to its object. Opening
// appends an entry with a new number, lookups search by number, and closing removes the entry and
// drops the table's reference. What is still in the table can be counted by kind, and
// Machine::leaks reports it as text.
const char* handleKindName(HandleKind kind) {
  switch (kind) {
    case HandleKind::RegKey: return "registry key";
    case HandleKind::Printer: return "printer";
    case HandleKind::ServiceManager: return "service manager";
    case HandleKind::Service: return "service";
    case HandleKind::Inf: return "INF";
    case HandleKind::Module: return "module";
    case HandleKind::Find: return "find";
    case HandleKind::File: return "file";
    case HandleKind::Process: return "process";
    case HandleKind::Thread: return "thread";
    case HandleKind::Token: return "token";
    case HandleKind::Dc: return "device context";
    case HandleKind::GdiObject: return "GDI object";
    case HandleKind::Event: return "event";
    case HandleKind::Other: return "other";
  }
  return "?";
}

// Numbers run 0x1000, 0x1004, 0x1008 and are not given out again after a close, so a stale handle
// does not reach a newer object.
uintptr_t Handles::open(HandleKind kind, std::shared_ptr<void> object) {
  uintptr_t h = next_;
  next_ += 4;
  live_.push_back(Entry{h, kind, std::move(object)});
  return h;
}

const Handles::Entry* Handles::find(uintptr_t handle) const {
  auto it = std::lower_bound(live_.begin(), live_.end(), handle,
                             [](const Entry& e, uintptr_t h) { return e.handle < h; });
  return it != live_.end() && it->handle == handle ? &*it : nullptr;
}

bool Handles::close(uintptr_t handle, HandleKind kind) {
  const Entry* e = find(handle);
  // A handle of another kind is left open, so a caller may try several kinds in turn.
  if (!e || e->kind != kind) return false;
  // The object goes after the table is whole again: its end may close other handles.
  auto at = live_.begin() + (e - live_.data());
  std::shared_ptr<void> object = std::move(at->object);
  live_.erase(at);
  return true;
}

size_t Handles::count(HandleKind kind) const {
  return static_cast<size_t>(std::count_if(live_.begin(), live_.end(), [&](const Entry& e) { return e.kind == kind; }));
}

// The map sorts by kind name, giving for example "1 file handle(s); 2 service handle(s); ", and an
// empty text when nothing is open.
std::string Handles::describe() const {
  std::map<std::string, int> byKind;
  for (const auto& e : live_) byKind[handleKindName(e.kind)]++;
  std::string out;
  for (const auto& [k, n] : byKind) out += std::to_string(n) + " " + k + " handle(s); ";
  return out;
}

}  // namespace sim
