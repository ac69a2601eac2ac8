// A saved simulated machine is one folder that several host runs may want at once. A run holds
// an OS file lock on the folder's ".lock" file from load to save: exclusive for a run that changes
// the machine, shared for one that only reads it. The OS releases the lock when a run ends, however
// it ends, so a crashed run never leaves the folder locked. Only a run that changes the machine
// makes the lock file; a reader (--show, --what-if, --diff, --capture) writes nothing into the
// folder, and in a folder without the file it reads unlocked (a machine is saved by renaming a
// whole new machine.txt over the old one, so a reader never sees half of one).
#pragma once

#include <filesystem>
#include <string>

#include "platform/sim/core/host_os.h"

namespace kittools {

class MachineLock {
 public:
  enum class Kind { Shared, Exclusive };

  MachineLock() = default;
  MachineLock(const MachineLock&) = delete;
  MachineLock& operator=(const MachineLock&) = delete;

  // Locks `folder` (made when missing, for an exclusive lock). While another run holds it, says so once on stderr and
  // waits: without limit when `waitSeconds` is negative, else at most that long. False with a
  // sentence in `error` when the wait expired or the lock file cannot be opened.
  bool Acquire(const std::filesystem::path& folder, Kind kind, double waitSeconds, std::string& error);

 private:
  sim::hostos::FileLock lock_;
};

}  // namespace kittools
