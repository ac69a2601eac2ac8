// What the simulated machine and its hosts take from the system they are built on and run on: a
// file lock, a fresh temporary folder, and the conversion of paths to and from UTF-8 text. One
// side per kind of system (host_os_posix.cpp, host_os_windows.cpp); nothing else in the simulated
// machine or its hosts calls that system for the lock and the folder. Files themselves go through
// std::filesystem and the C++ streams, always as bytes (std::ios::binary), so that a machine
// folder written on one system reads the same on the other.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace sim::hostos {

// An operating-system lock on one file, shared or exclusive, held until the object goes; the
// system releases it when the process ends, however it ends.
class FileLock {
 public:
  enum class Kind { Shared, Exclusive };
  enum class Result { Locked, Busy, Missing, Failed };

  FileLock() = default;
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // Opens `file` (made when missing if `create`) and tries once to lock it. Missing: there is no
  // such file and `create` is false. Busy: another process holds a lock that excludes this one
  // (the file stays open, so the next call only retries the lock). Failed: with a sentence in
  // `error`.
  Result TryLock(const std::filesystem::path& file, Kind kind, bool create, std::string& error);

 private:
  void Close();
  intptr_t handle_ = -1;
};

// A new, empty folder of the user's temporary folder, named `prefix` and something unique; empty
// with a sentence in `error` when none can be made.
std::filesystem::path MakeTempFolder(const std::string& prefix, std::string& error);

// A path from text in UTF-8 (the hosts' command lines and the machine file are UTF-8), and back.
std::filesystem::path PathFromUtf8(const std::string& text);
std::string Utf8OfPath(const std::filesystem::path& path);

}  // namespace sim::hostos
