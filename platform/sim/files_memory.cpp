#include "files_memory.h"

namespace sim {

namespace {
std::map<const Machine*, const MemoryFiles*>& registered() {
  static std::map<const Machine*, const MemoryFiles*> stores;
  return stores;
}
}  // namespace

MemoryFiles::MemoryFiles(Machine& machine) : machine_(machine) { registered()[&machine] = this; }

MemoryFiles::~MemoryFiles() { registered().erase(&machine_); }

bool MemoryFiles::put(u16view windowsPath, std::string bytes) {
  if (windowsPath.size() < 3 || windowsPath[1] != u':' || windowsPath[2] != u'\\') return false;
  u16 full = machine_.fullPath(windowsPath);
  if (full.empty()) return false;
  files_[full] = MemoryFile{std::move(bytes), nullptr};
  return true;
}

void MemoryFiles::remove(u16view windowsPath) { files_.erase(machine_.fullPath(windowsPath)); }

const MemoryFile* MemoryFiles::find(u16view fullPath) const {
  auto it = files_.find(fullPath);
  return it == files_.end() ? nullptr : &it->second;
}

const MemoryFiles* memoryFilesOf(const Machine& machine) {
  auto& stores = registered();
  if (stores.empty()) return nullptr;
  auto it = stores.find(&machine);
  return it == stores.end() ? nullptr : it->second;
}

}  // namespace sim
