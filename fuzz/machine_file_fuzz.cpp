// Fuzzes the reader of a saved machine's machine.txt, which is outside input (machine folders are
// copied from servers): any text either loads or is refused with the file and line named, and
// never crashes, hangs or allocates past the file's bounds (numbers range-checked, queued jobs
// bounded).
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/sim/core/machine.h"

namespace {

void check(bool ok) {
  if (!ok) __builtin_trap();
}

const std::filesystem::path& Folder() {
  static const std::filesystem::path folder = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "machine-file-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    static std::string made = pattern;
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(made, ec);
    });
    return std::filesystem::path(pattern);
  }();
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::filesystem::path& folder = Folder();
  {
    std::ofstream out(folder / "machine.txt", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  std::string error;
  auto machine = sim::Machine::load(folder, &error);
  if (!machine) check(error.find("machine.txt") != std::string::npos);
  return 0;
}
