#include "threads_store.h"

#include "../core/machine.h"

namespace sim {
threads::Scheduler& Machine::threads() {
  if (!threads_) threads_ = std::make_shared<threads::Scheduler>(*this);
  return *threads_;
}
}  // namespace sim

namespace sim::threads {

Scheduler::Scheduler(Machine& machine) : machine_(machine) {
  auto main = std::make_unique<Thread>();
  main->id = kFirstThreadId;
  main->started = true;
  threads_[main->id] = std::move(main);
}

Scheduler::~Scheduler() {
  std::unique_lock<std::mutex> lock(mutex_);
  stopping_ = true;
  turn_.notify_all();
  lock.unlock();
  for (auto& [id, t] : threads_)
    if (t->host.joinable()) t->host.join();
}

DWORD Scheduler::current() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return current_;
}

bool Scheduler::busy() const {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto& [id, t] : threads_)
    if (id != kFirstThreadId && !t->ended) return true;
  return false;
}

bool Scheduler::exists(DWORD id) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return threads_.count(id) != 0;
}

bool Scheduler::ended(DWORD id) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = threads_.find(id);
  return it != threads_.end() && it->second->ended;
}

DWORD Scheduler::exitCode(DWORD id) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = threads_.find(id);
  return it == threads_.end() ? 0 : it->second->exitCode;
}

bool Scheduler::canGo(const Thread& t) const {
  if (t.ended) return false;
  if (!t.started) return true;
  if (!t.waiting) return false;
  return machine_.now() >= t.deadline || (t.ready && t.ready());
}

bool Scheduler::handOff(std::unique_lock<std::mutex>&, DWORD from) {
  for (;;) {
    // Round robin from the thread after `from`, so that every thread gets its turn.
    auto start = threads_.upper_bound(from);
    for (size_t i = 0; i < threads_.size(); ++i) {
      if (start == threads_.end()) start = threads_.begin();
      if (canGo(*start->second)) {
        current_ = start->first;
        turn_.notify_all();
        return true;
      }
      ++start;
    }
    uint64_t earliest = UINT64_MAX;
    for (auto& [id, t] : threads_)
      if (!t->ended && t->waiting && t->deadline < earliest) earliest = t->deadline;
    if (earliest == UINT64_MAX) return false;
    if (earliest > machine_.now()) machine_.advance(earliest - machine_.now());
  }
}

void Scheduler::awaitTurn(std::unique_lock<std::mutex>& lock, Thread& self) {
  turn_.wait(lock, [&] { return current_ == self.id || stopping_; });
  if (stopping_) throw Abort{};
}

WaitResult Scheduler::wait(std::function<bool()> ready, DWORD timeoutMs) {
  std::unique_lock<std::mutex> lock(mutex_);
  Thread& self = *threads_.at(current_);
  self.ready = std::move(ready);
  self.deadline = timeoutMs == INFINITE ? UINT64_MAX : machine_.now() + timeoutMs;
  self.waiting = true;
  self.lastError = machine_.lastError;
  WaitResult result = WaitResult::kReady;
  for (;;) {
    if (self.ready && self.ready()) break;
    if (machine_.now() >= self.deadline) {
      result = WaitResult::kTimedOut;
      break;
    }
    // Another thread goes first when one can; otherwise the clock moves on.
    self.waiting = true;
    bool someoneElse = false;
    for (auto& [id, t] : threads_)
      if (id != self.id && canGo(*t)) someoneElse = true;
    if (!someoneElse) {
      uint64_t earliest = UINT64_MAX;
      for (auto& [id, t] : threads_)
        if (!t->ended && t->waiting && t->deadline < earliest) earliest = t->deadline;
      if (earliest == UINT64_MAX) {
        result = WaitResult::kDeadlock;
        break;
      }
      machine_.advance(earliest - machine_.now());
      continue;
    }
    handOff(lock, self.id);
    awaitTurn(lock, self);
  }
  self.waiting = false;
  self.ready = nullptr;
  self.deadline = UINT64_MAX;
  machine_.lastError = self.lastError;
  return result;
}

WaitResult Scheduler::join(DWORD id, DWORD timeoutMs) {
  return wait(
      [this, id] {
        auto it = threads_.find(id);
        return it == threads_.end() || it->second->ended;
      },
      timeoutMs);
}

DWORD Scheduler::start(std::function<DWORD()> body) {
  std::unique_lock<std::mutex> lock(mutex_);
  auto t = std::make_unique<Thread>();
  Thread& self = *t;
  self.id = nextId_;
  nextId_ += 4;
  threads_[self.id] = std::move(t);
  self.host = std::thread([this, &self, body = std::move(body)] {
    std::unique_lock<std::mutex> lock(mutex_);
    try {
      awaitTurn(lock, self);
      self.started = true;
      machine_.lastError = 0;
      lock.unlock();
      DWORD code = body();
      lock.lock();
      self.exitCode = code;
    } catch (const Abort&) {
      if (!lock.owns_lock()) lock.lock();
    }
    self.ended = true;
    self.waiting = false;
    if (!stopping_ && !handOff(lock, self.id)) {
      // Nobody can go on: the first thread finds out at its wait.
      current_ = kFirstThreadId;
      turn_.notify_all();
    }
  });
  return self.id;
}

void Scheduler::post(DWORD thread, const Message& message) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = threads_.find(thread);
  if (it != threads_.end() && !it->second->ended) it->second->messages.push_back(message);
}

std::optional<Message> Scheduler::take(DWORD thread) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = threads_.find(thread);
  if (it == threads_.end() || it->second->messages.empty()) return std::nullopt;
  Message message = it->second->messages.front();
  it->second->messages.pop_front();
  return message;
}

bool Scheduler::hasMessage(DWORD thread) const {
  // Called from wait conditions, which run with the scheduler locked.
  auto it = threads_.find(thread);
  return it != threads_.end() && !it->second->messages.empty();
}

Scheduler& of(Machine& machine) { return machine.threads(); }

bool sleep(Machine& machine, DWORD ms) {
  Scheduler& scheduler = of(machine);
  if (!scheduler.busy()) return false;
  scheduler.wait(nullptr, ms);
  return true;
}

}  // namespace sim::threads
