// A capture of a machine's printing state, written as a machine folder that the simulated machine
// loads: machine.txt (the format line, the system, the token, the spooler's services, the print
// registry, each printer's job count) and files/ (the published third-party INF files and the
// spool folders' driver files). It only reads the machine it runs on: the real system on
// Windows, the current simulated machine elsewhere.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace kittools {

struct CaptureOptions {
  // Copy the driver files' contents; without it a driver file holds only its version resource
  // (or nothing) and machine.txt keeps its real size.
  bool withFiles = false;
};

struct LeftOut {
  std::string what;  // a key, value, file or step
  std::string why;   // "error 5", ...
};

struct CaptureRun {
  enum class Status {
    Written,      // the folder holds the capture (see leftOut for what it lacks)
    FolderInUse,  // the folder exists and is not empty (or is not a folder): nothing written
    CannotWrite,  // the folder or a file in it could not be written
  };
  Status status = Status::Written;
  std::string error;  // for FolderInUse and CannotWrite
  std::vector<LeftOut> leftOut;
  size_t keys = 0, files = 0, printers = 0;
};

// Captures this machine into `folder`, which must not exist or be empty.
CaptureRun CaptureMachine(const std::filesystem::path& folder, const CaptureOptions& options);

}  // namespace kittools
