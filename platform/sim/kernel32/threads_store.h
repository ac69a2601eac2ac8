// Threads of the simulated machine: a thread that the kit starts (CreateThread) runs on a host
// thread of its own, but only one simulated thread runs at a time and control passes only at a
// wait (Sleep, WaitForSingleObject, a dialog waiting for its next message). A waiting thread
// whose time runs out first is the one that goes on; when no thread can go on, the virtual clock
// jumps to the earliest time limit. Runs are therefore the same every time, and long waits cost
// no real time.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "../win/base.h"

namespace sim {
class Machine;
}

namespace sim::threads {

// The thread id of the test's own thread; started threads count up from the next id by 4.
constexpr DWORD kFirstThreadId = 0x100000;

// A message posted to a window of a thread.
struct Message {
  uintptr_t window = 0;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
};

enum class WaitResult { kReady, kTimedOut, kDeadlock };

class Scheduler {
 public:
  explicit Scheduler(Machine& machine);
  // Threads still waiting are ended at their wait (their stacks unwind); then all are joined.
  ~Scheduler();
  Scheduler(const Scheduler&) = delete;
  Scheduler& operator=(const Scheduler&) = delete;

  // A new thread that runs `body` at its first turn; its exit code is what `body` returns.
  DWORD start(std::function<DWORD()> body);
  DWORD current() const;
  // True while a started thread has not ended.
  bool busy() const;
  bool exists(DWORD id) const;
  bool ended(DWORD id) const;
  DWORD exitCode(DWORD id) const;  // STILL_ACTIVE (259) while it runs

  // The calling thread waits until `ready` holds (evaluated while no thread runs) or `timeoutMs`
  // passes (INFINITE: no limit). kDeadlock when no thread could ever go on.
  WaitResult wait(std::function<bool()> ready, DWORD timeoutMs);
  // Waits for the thread to end.
  WaitResult join(DWORD id, DWORD timeoutMs);

  // Messages posted to the windows of a thread, oldest first.
  void post(DWORD thread, const Message& message);
  std::optional<Message> take(DWORD thread);
  bool hasMessage(DWORD thread) const;

 private:
  struct Thread {
    DWORD id = 0;
    bool started = false;  // has had its first turn
    bool ended = false;
    DWORD exitCode = 259;  // STILL_ACTIVE
    bool waiting = false;
    std::function<bool()> ready;
    uint64_t deadline = UINT64_MAX;
    DWORD lastError = 0;
    std::deque<Message> messages;
    std::thread host;
  };
  struct Abort {};

  bool canGo(const Thread& t) const;
  // Gives the turn to another thread that can go on, moving the clock when none can at once;
  // false when no thread ever could.
  bool handOff(std::unique_lock<std::mutex>& lock, DWORD from);
  void awaitTurn(std::unique_lock<std::mutex>& lock, Thread& self);

  Machine& machine_;
  mutable std::mutex mutex_;
  std::condition_variable turn_;
  std::map<DWORD, std::unique_ptr<Thread>> threads_;
  DWORD current_ = kFirstThreadId;
  DWORD nextId_ = kFirstThreadId + 4;
  bool stopping_ = false;
};

// The machine's scheduler (made at first use).
Scheduler& of(Machine& machine);
// Sleep on the virtual clock: other threads may run meanwhile. False when no started thread is
// alive, so that the caller just moves the clock.
bool sleep(Machine& machine, DWORD ms);
// WaitForSingleObject on a handle that CreateThread gave out (kernel32_threads.cpp); nothing for
// any other handle.
std::optional<DWORD> waitForThreadHandle(HANDLE handle, DWORD ms);

}  // namespace sim::threads
