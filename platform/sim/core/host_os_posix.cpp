// The POSIX side of host_os.h: flock, mkdtemp, and paths that are bytes already.
#include "host_os.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace sim::hostos {

// Locks a file through a descriptor that the object keeps from the first successful open until it
// goes, and makes temporary folders. A busy lock leaves the descriptor open, so repeated TryLock
// calls go straight to flock.
FileLock::~FileLock() { Close(); }

void FileLock::Close() {
  // Closing the descriptor also gives up the flock lock.
  if (handle_ >= 0) close(static_cast<int>(handle_));
  handle_ = -1;
}

FileLock::Result FileLock::TryLock(const std::filesystem::path& file, Kind kind, bool create, std::string& error) {
  if (handle_ < 0) {
    int fd = create ? open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644) : open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      if (errno == ENOENT && !create) return Result::Missing;
      error = "cannot open " + file.string() + ": " + std::strerror(errno);
      return Result::Failed;
    }
    handle_ = fd;
  }
  if (flock(static_cast<int>(handle_), (kind == Kind::Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0)
    return Result::Locked;
  // A signal that interrupts the call counts as busy too, since a later try may succeed.
  if (errno == EWOULDBLOCK || errno == EINTR) return Result::Busy;
  error = "cannot lock " + file.string() + ": " + std::strerror(errno);
  return Result::Failed;
}

std::filesystem::path MakeTempFolder(const std::string& prefix, std::string& error) {
  std::error_code ec;
  std::string pattern = (std::filesystem::temp_directory_path(ec) / (prefix + "-XXXXXX")).string();
  // `ec` is tested first, so no folder is made when the temporary path is unknown. mkdtemp
  // replaces the X characters inside `pattern`, which then holds the real name.
  if (ec || !mkdtemp(pattern.data())) {
    error = "cannot make a temporary folder: " + (ec ? ec.message() : std::string(std::strerror(errno)));
    return {};
  }
  return pattern;
}

std::filesystem::path PathFromUtf8(const std::string& text) { return std::filesystem::path(text); }

std::string Utf8OfPath(const std::filesystem::path& path) { return path.string(); }

}  // namespace sim::hostos
