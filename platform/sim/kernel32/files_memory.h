// Files a machine keeps in memory instead of under its files root, for a caller that gives one
// file new contents many thousand times a second (a fuzzer): nothing is written to or read from
// the host.
//
// While a MemoryFiles object lives, the machine's readFile, the setup API's INF reader
// (SetupOpenInfFile) and the version reader (GetFileVersionInfoSize, GetFileVersionInfo) find
// its files before the host's; the other file calls (CreateFile,
// FindFirstFile, GetFileAttributes, ...) do not see them. One object per machine at a time.
//
//   sim::MemoryFiles memory(machine);
//   memory.put(u"C:\\Pkg\\oemsetup.inf", text);
//   SetupOpenInfFileW(W("C:\\Pkg\\oemsetup.inf"), ...);  // reads `text`
#pragma once

#include <map>
#include <memory>
#include <string>

#include "../core/machine.h"

namespace sim {

struct MemoryFile {
  std::string bytes;
  // What a reader made of the bytes (the setup API's parse of an INF), kept until the file gets
  // new bytes, so that opening the same file again costs no second parse.
  mutable std::shared_ptr<const void> parsed;
};

class MemoryFiles {
 public:
  explicit MemoryFiles(Machine& machine);
  ~MemoryFiles();
  MemoryFiles(const MemoryFiles&) = delete;
  MemoryFiles& operator=(const MemoryFiles&) = delete;

  // Gives the file at `windowsPath` (absolute, on a drive) these bytes; false for another path.
  bool put(u16view windowsPath, std::string bytes);
  void remove(u16view windowsPath);
  // The file at a full path, or null when this store does not hold it.
  const MemoryFile* find(u16view fullPath) const;
  // The file at any path the machine can make full (relative to its current folder), or null.
  const MemoryFile* findPath(u16view windowsPath) const;

 private:
  Machine& machine_;
  std::map<u16, MemoryFile, NoCaseLess> files_;
};

// The memory files of `machine`, or null when it has none.
const MemoryFiles* memoryFilesOf(const Machine& machine);

}  // namespace sim
