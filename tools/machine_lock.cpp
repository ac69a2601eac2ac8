#include "tools/machine_lock.h"

#include <chrono>
#include <cstdio>
#include <thread>

namespace kittools {

bool MachineLock::Acquire(const std::filesystem::path& folder, Kind kind, double waitSeconds, std::string& error) {
  using sim::hostos::FileLock;
  std::filesystem::path file = folder / ".lock";
  // A reader writes nothing into the folder: where no run has made the lock file yet, none has
  // changed the machine there, and there is nothing to wait for.
  bool create = kind == Kind::Exclusive;
  if (create) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
  }
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                           std::chrono::duration<double>(waitSeconds < 0 ? 0 : waitSeconds));
  bool told = false;
  for (;;) {
    switch (lock_.TryLock(file, create ? FileLock::Kind::Exclusive : FileLock::Kind::Shared, create, error)) {
      case FileLock::Result::Locked:
      case FileLock::Result::Missing:
        return true;
      case FileLock::Result::Failed:
        return false;
      case FileLock::Result::Busy:
        break;
    }
    if (waitSeconds >= 0 && Clock::now() >= deadline) {
      char seconds[32];
      std::snprintf(seconds, sizeof(seconds), "%g", waitSeconds);
      error = "the machine in " + folder.string() + " is still in use by another run after " + seconds + " s (--wait)";
      return false;
    }
    if (!told) {
      std::fprintf(stderr, "waiting for another run to finish with the machine in %s\n", folder.string().c_str());
      told = true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace kittools
