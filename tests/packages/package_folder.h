// A package folder for tests, written through the machine under test: natively a folder of the
// simulated machine, under Wine a fresh folder below the temporary directory (removed again).
#pragma once

#include <fstream>
#include <string>
#include <vector>

#include "kit_test.h"

namespace kittest {

class PackageFolder {
 public:
  PackageFolder() {
#if KIT_ON_WINDOWS
    static int serial = 0;
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    folder_ = std::string(temp) + "kitpkg_" + std::to_string(GetCurrentProcessId()) + "_" + std::to_string(++serial);
    CreateDirectoryA(folder_.c_str(), nullptr);
    folder_ += "\\";
#else
    folder_ = "C:\\Packages\\x86\\";
#endif
  }
  ~PackageFolder() {
#if KIT_ON_WINDOWS
    for (const auto& f : files_) DeleteFileA(f.c_str());
    RemoveDirectoryA(folder_.c_str());
#endif
  }
  PackageFolder(const PackageFolder&) = delete;
  PackageFolder& operator=(const PackageFolder&) = delete;

  // The folder, with its trailing backslash.
  const std::string& path() const { return folder_; }
  std::basic_string<WCHAR> pathW() const { return wide(folder_); }
  std::string file(const std::string& name) const { return folder_ + name; }

  void write(const std::string& name, const std::string& bytes) {
    std::string p = file(name);
#if KIT_ON_WINDOWS
    std::ofstream(p, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    files_.push_back(p);
#else
    sim::Machine::current().writeFile(sim::fromAnsi(p), bytes);
#endif
  }
  // The text as UTF-16 little-endian with a byte-order mark (ASCII text only).
  void writeUtf16(const std::string& name, const std::string& text) {
    std::string bytes = "\xFF\xFE";
    for (char c : text) {
      bytes.push_back(c);
      bytes.push_back('\0');
    }
    write(name, bytes);
  }

  static std::basic_string<WCHAR> wide(const std::string& ascii) {
    return std::basic_string<WCHAR>(ascii.begin(), ascii.end());
  }

 private:
  std::string folder_;
  std::vector<std::string> files_;
};

}  // namespace kittest
