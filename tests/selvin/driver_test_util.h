// Helpers for the Selvin driver tests: small package folders written through the Win32 surface
// (the simulated machine natively, the Wine prefix's drive C: under Wine), removed again.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "kit_test.h"

namespace selvintest {

// A folder made of the given parts under C:\ (for example {"kst", "a", "b"}), created on the way
// and removed with its files when the object goes.
class ScratchFolder {
 public:
  explicit ScratchFolder(std::vector<std::string> parts) {
    std::string path = "C:";
    for (const auto& p : parts) {
      path += "\\" + p;
      CreateDirectoryA(path.c_str(), nullptr);
      made_.push_back(path);
    }
    folder_ = path + "\\";
  }
  ~ScratchFolder() {
    for (const auto& f : files_) {
      SetFileAttributesA(f.c_str(), FILE_ATTRIBUTE_NORMAL);
      DeleteFileA(f.c_str());
    }
    for (auto it = made_.rbegin(); it != made_.rend(); ++it) RemoveDirectoryA(it->c_str());
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  // The folder with its trailing backslash.
  const std::string& path() const { return folder_; }
  // Writes `text` to the file `name` of the folder.
  std::string write(const std::string& name, const std::string& text) {
    std::string file = folder_ + name;
    HANDLE h = CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(h, INVALID_HANDLE_VALUE) << file;
    if (h == INVALID_HANDLE_VALUE) return file;
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr));
    CloseHandle(h);
    files_.push_back(file);
    return file;
  }
  // A subfolder to remove with this one (created by the test itself).
  void adopt(const std::string& folder) { made_.insert(made_.begin() + made_.size(), folder); }

 private:
  std::string folder_;
  std::vector<std::string> made_;
  std::vector<std::string> files_;
};

inline bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

}  // namespace selvintest
