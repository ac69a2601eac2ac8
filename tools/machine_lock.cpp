#include "tools/machine_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace kittools {

MachineLock::~MachineLock() {
  if (fd_ >= 0) close(fd_);
}

bool MachineLock::Acquire(const std::filesystem::path& folder, Kind kind, double waitSeconds, std::string& error) {
  std::filesystem::path file = folder / ".lock";
  if (kind == Kind::Shared) {
    // A reader writes nothing into the folder: where no run has made the lock file yet, none
    // has changed the machine there, and there is nothing to wait for.
    fd_ = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0 && errno == ENOENT) return true;
  } else {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    fd_ = open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  }
  if (fd_ < 0) {
    error = "cannot open " + file.string() + ": " + std::strerror(errno);
    return false;
  }
  int operation = kind == Kind::Exclusive ? LOCK_EX : LOCK_SH;
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                           std::chrono::duration<double>(waitSeconds < 0 ? 0 : waitSeconds));
  bool told = false;
  for (;;) {
    if (flock(fd_, operation | LOCK_NB) == 0) return true;
    if (errno != EWOULDBLOCK && errno != EINTR) {
      error = "cannot lock " + file.string() + ": " + std::strerror(errno);
      return false;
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
