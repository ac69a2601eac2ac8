// A scratch folder for tests that set up files through Win32 calls alone: on the simulated
// machine a folder of the fresh machine, under Wine a folder of the prefix's drive C that is
// removed again (read-only files included) when the test ends.
//
// Under Wine a folder that was a child process's current directory stays busy for a moment
// after the child has ended, so it may outlive the test; each test therefore names its own
// folder, and the next run of that test removes what is left.
#pragma once

#include <string>

#include "platform/win32.h"

namespace kittest {

class ScratchFolder {
 public:
  explicit ScratchFolder(const char* name) {
    path_ = std::string("C:\\kittest-") + name;
    removeTree(path_);
    CreateDirectoryA(path_.c_str(), nullptr);
  }
  ~ScratchFolder() {
    SetCurrentDirectoryA("C:\\");
    removeTree(path_);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::string& path() const { return path_; }
  // path() + "\\" + relative
  std::string operator/(const std::string& relative) const { return path_ + "\\" + relative; }

  static void removeTree(const std::string& folder) {
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA((folder + "\\*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
      do {
        std::string name = data.cFileName;
        if (name == "." || name == "..") continue;
        std::string child = folder + "\\" + name;
        SetFileAttributesA(child.c_str(), FILE_ATTRIBUTE_NORMAL);
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
          removeTree(child);
        else
          DeleteFileA(child.c_str());
      } while (FindNextFileA(find, &data));
      FindClose(find);
    }
    RemoveDirectoryA(folder.c_str());
  }

 private:
  std::string path_;
};

// Writes `bytes` to `path` through CreateFile/WriteFile; false when any step fails.
inline bool writeFileA(const std::string& path, const std::string& bytes) {
  HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  BOOL ok = WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(h);
  return ok && written == bytes.size();
}

// The bytes of `path`, or "<missing>".
inline std::string readFileA(const std::string& path) {
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return "<missing>";
  std::string out;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(h, buffer, sizeof(buffer), &got, nullptr) && got) out.append(buffer, got);
  CloseHandle(h);
  return out;
}

}  // namespace kittest
