/*
 * Holds file contents in a map per machine and lets readers reach it through a static registry
 * keyed by the machine's address. The constructor enters the object there and the destructor takes
 * it out, so memoryFilesOf finds a store only while it lives. Paths are made full before they
 * reach the map, unless alreadyFull shows that this step can be skipped; find expects a full path.
 * Nothing here takes a lock.
 */
#include "files_memory.h"

namespace sim {

namespace {
std::map<const Machine*, const MemoryFiles*>& registered() {
  static std::map<const Machine*, const MemoryFiles*> stores;
  return stores;
}

// A path that is already full: a drive, then parts that are neither empty, "." nor "..", with
// backslashes only. Its full path is itself (names match without regard to case).
bool alreadyFull(u16view p) {
  if (p.size() < 4 || p[1] != u':' || p[2] != u'\\' || p.back() == u'\\') return false;
  char16_t drive = upperAscii(p[0]);
  if (drive < u'A' || drive > u'Z') return false;
  for (size_t i = 2; i < p.size(); ++i) {
    if (p[i] == u'/') return false;
    if (p[i] != u'\\') continue;
    // Reading p[i + 1] stays in range because a path ending in a backslash was refused above.
    if (p[i + 1] == u'\\') return false;
    if (p[i + 1] == u'.' && (i + 2 == p.size() || p[i + 2] == u'\\' ||
                             (p[i + 2] == u'.' && (i + 3 == p.size() || p[i + 3] == u'\\'))))
      return false;
  }
  return true;
}
}  // namespace

MemoryFiles::MemoryFiles(Machine& machine) : machine_(machine) { registered()[&machine] = this; }

MemoryFiles::~MemoryFiles() { registered().erase(&machine_); }

bool MemoryFiles::put(u16view windowsPath, std::string bytes) {
  if (windowsPath.size() < 3 || windowsPath[1] != u':' || windowsPath[2] != u'\\') return false;
  auto known = alreadyFull(windowsPath) ? files_.find(windowsPath) : files_.end();
  if (known != files_.end()) {
    // Replaces the whole entry, so the parsed result made from the old bytes is dropped with them.
    known->second = MemoryFile{std::move(bytes), nullptr};
    return true;
  }
  u16 full = machine_.fullPath(windowsPath);
  if (full.empty()) return false;
  files_[full] = MemoryFile{std::move(bytes), nullptr};
  return true;
}

void MemoryFiles::remove(u16view windowsPath) {
  auto it = alreadyFull(windowsPath) ? files_.find(windowsPath) : files_.find(machine_.fullPath(windowsPath));
  if (it != files_.end()) files_.erase(it);
}

const MemoryFile* MemoryFiles::find(u16view fullPath) const {
  auto it = files_.find(fullPath);
  return it == files_.end() ? nullptr : &it->second;
}

const MemoryFile* MemoryFiles::findPath(u16view windowsPath) const {
  // Spares the work of making the path full when there is nothing to find.
  if (files_.empty()) return nullptr;
  if (alreadyFull(windowsPath)) return find(windowsPath);
  return find(machine_.fullPath(windowsPath));
}

const MemoryFiles* memoryFilesOf(const Machine& machine) {
  auto& stores = registered();
  if (stores.empty()) return nullptr;
  auto it = stores.find(&machine);
  return it == stores.end() ? nullptr : it->second;
}

}  // namespace sim
