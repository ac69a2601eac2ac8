// The machine itself: the current machine, memory blocks, fault plans, the virtual clock and
// what a new machine holds.
#include "machine.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>

namespace fs = std::filesystem;

namespace sim {

namespace {
Machine* g_current = nullptr;
std::unique_ptr<Machine> g_default;

fs::path makeTempRoot() {
  std::random_device rd;
  fs::path base = fs::temp_directory_path();
  for (;;) {
    fs::path p = base / ("winsim-" + std::to_string(rd()) + std::to_string(rd()));
    std::error_code ec;
    if (fs::create_directory(p, ec)) return p;
  }
}
}  // namespace

Machine::Machine() : root_(makeTempRoot()), ownsRoot_(true) { fs::create_directories(filesRoot()); }

Machine::Machine(const fs::path& folder) : root_(folder), ownsRoot_(false) {
  fs::create_directories(filesRoot());
}

Machine::~Machine() {
  threads_.reset();  // threads still waiting end before the rest of the machine goes
  if (g_current == this) g_current = nullptr;
  // A stage marked complete is the folder's (its next load moves it in), not the machine's.
  std::error_code ec;
  if (ownsRoot_ && !fs::exists(root_ / ".complete", ec)) fs::remove_all(root_, ec);
}

Machine& Machine::current() {
  if (g_current) return *g_current;
  if (!g_default) {
    g_default = std::make_unique<Machine>();
    g_default->installDefaults();
  }
  return *g_default;
}

unsigned machineAnsiCodePage() { return Machine::current().os.ansiCodePage; }

void setCurrent(Machine* machine) { g_current = machine; }

ScopedMachine::ScopedMachine(Machine& machine) : previous_(g_current) { g_current = &machine; }
ScopedMachine::~ScopedMachine() { g_current = previous_; }

size_t BlockSet::slotOf(const void* block) const {
  // Fibonacci hashing of the address; the low bits are the same for every block (alignment).
  uint64_t h = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(block) >> 4) * 0x9E3779B97F4A7C15ull;
  return static_cast<size_t>(h >> 32) & (slots_.size() - 1);
}

bool BlockSet::insert(void* block) {
  if ((count_ + 1) * 2 > slots_.size()) {
    std::vector<void*> old;
    try {
      old.assign(slots_.empty() ? 64 : slots_.size() * 2, nullptr);
    } catch (...) {
      return false;
    }
    old.swap(slots_);
    for (void* b : old)
      if (b) {
        size_t i = slotOf(b);
        while (slots_[i]) i = (i + 1) & (slots_.size() - 1);
        slots_[i] = b;
      }
  }
  size_t mask = slots_.size() - 1;
  size_t i = slotOf(block);
  while (slots_[i]) {
    if (slots_[i] == block) return true;
    i = (i + 1) & mask;
  }
  slots_[i] = block;
  ++count_;
  return true;
}

bool BlockSet::erase(void* block) {
  if (!block || slots_.empty()) return false;
  size_t mask = slots_.size() - 1;
  size_t i = slotOf(block);
  while (slots_[i] != block) {
    if (!slots_[i]) return false;
    i = (i + 1) & mask;
  }
  // Shift back the entries after the hole that would no longer be found past it.
  for (size_t j = (i + 1) & mask; slots_[j]; j = (j + 1) & mask) {
    size_t home = slotOf(slots_[j]);
    // The entry at j may move to i when its home is not cyclically within (i, j].
    if (((j - home) & mask) >= ((j - i) & mask)) {
      slots_[i] = slots_[j];
      i = j;
    }
  }
  slots_[i] = nullptr;
  --count_;
  return true;
}

void* Machine::allocate(size_t bytes, bool zero) {
  void* p = std::malloc(bytes ? bytes : 1);
  if (!p) return nullptr;
  if (zero) std::memset(p, 0, bytes ? bytes : 1);
  // The heap never throws: a block the accounting cannot record is an allocation that failed.
  if (!blocks_.insert(p)) {
    std::free(p);
    return nullptr;
  }
  return p;
}

bool Machine::release(void* block) {
  if (!blocks_.erase(block)) return false;
  std::free(block);
  return true;
}

void Machine::failCall(const std::string& function, DWORD error, int nth) {
  faults_.push_back(FaultPlan{function, nth, error, false, 0});
}

void Machine::failAlways(const std::string& function, DWORD error) {
  faults_.push_back(FaultPlan{function, 1, error, true, 0});
}

void Machine::growCall(const std::string& function, DWORD extra, int nth) {
  FaultPlan plan{function, nth, 0, false, 0};
  plan.grow = extra;
  faults_.push_back(plan);
}

void Machine::failNthCall(int nth, DWORD error) { faults_.push_back(FaultPlan{"", nth, error, false, 0}); }

std::optional<DWORD> Machine::enter(const char* function) {
  ++calls_;
  if (recording_) callLog_.push_back(function);
  std::optional<DWORD> result;
  growth_ = 0;
  for (auto& plan : faults_) {
    if (!plan.function.empty() && plan.function != function) continue;
    ++plan.seen;
    const uint64_t nth = plan.nth > 0 ? static_cast<uint64_t>(plan.nth) : 0;
    if (plan.seen != nth && !(plan.always && plan.seen >= nth)) continue;
    if (plan.grow)
      growth_ = plan.grow;
    else
      result = plan.error;
  }
  return result;
}

bool faulted(const char* function) {
  if (auto e = m().enter(function)) {
    m().lastError = *e;
    return true;
  }
  return false;
}

std::string Machine::leaks() const {
  std::string out = handles.describe();
  if (!blocks_.empty()) out += std::to_string(blocks_.size()) + " memory block(s); ";
  return out;
}

DWORD JobQueue::add(u16view printer, u16view document, DWORD status, u16view computer) {
  PrintJob job;
  job.id = nextId++;
  job.printer = u16(printer);
  job.document = u16(document);
  job.machineName = u"\\\\" + u16(computer);
  job.status = status;
  jobs.push_back(job);
  return job.id;
}

}  // namespace sim
