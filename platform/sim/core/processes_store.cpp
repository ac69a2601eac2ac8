// The process table: running processes, their automatic restarts and the record of what ended.
#include "processes_store.h"

#include <algorithm>

namespace sim {

u16 fileNameOfPath(u16view path) {
  size_t slash = path.find_last_of(u"\\/");
  return u16(slash == u16view::npos ? path : path.substr(slash + 1));
}

DWORD ProcessTable::add(LiveProcess process) {
  if (process.id == 0) {
    process.id = nextId_;
    nextId_ += 4;
  }
  running_.push_back(std::move(process));
  return running_.back().id;
}

LiveProcess* ProcessTable::find(DWORD id) {
  for (auto& p : running_)
    if (p.id == id) return &p;
  return nullptr;
}

bool ProcessTable::end(DWORD id, DWORD exitCode, uint64_t nowMs) {
  auto it = std::find_if(running_.begin(), running_.end(), [&](const LiveProcess& p) { return p.id == id; });
  if (it == running_.end()) return false;
  ended.push_back(EndedProcess{it->id, it->image, exitCode, nowMs});
  if (it->restartsAfterMs) {
    LiveProcess again = *it;
    again.id = 0;
    pending_.push_back(PendingStart{again, nowMs + *it->restartsAfterMs});
  }
  running_.erase(it);
  return true;
}

void ProcessTable::restartDue(uint64_t nowMs) {
  for (auto it = pending_.begin(); it != pending_.end();) {
    if (it->atMs <= nowMs) {
      add(it->process);
      it = pending_.erase(it);
    } else {
      ++it;
    }
  }
}

size_t ProcessTable::countNamed(u16view fileName) const {
  return static_cast<size_t>(std::count_if(running_.begin(), running_.end(), [&](const LiveProcess& p) {
    return equalNoCase(fileNameOfPath(p.image), fileName);
  }));
}

}  // namespace sim
