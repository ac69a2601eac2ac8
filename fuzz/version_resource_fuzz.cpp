// Fuzzes the version resource reader of the simulated machine and the HDI installer's text
// rules: any bytes as a file (bare version block or PE image) must give a documented failure or
// answers that lie inside the buffer, and leave no handle or block behind.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "hdicopy/ryngdicp.h"
#include "platform/sim/machine.h"
#include "platform/sim/version_info.h"
#include "platform/win32.h"

namespace {
void check(bool ok) {
  if (!ok) __builtin_trap();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static sim::Machine* machine = [] {
    auto* m = new sim::Machine();
    m->installDefaults();
    sim::setCurrent(m);
    return m;
  }();
  std::string bytes(reinterpret_cast<const char*>(data), size);
  std::vector<BYTE> block;
  DWORD error = 0;
  // The reader itself, without the file system: the file calls add only the path to it.
  if (sim::versionBuffer(bytes, &block, &error)) {
    const BYTE* begin = block.data();
    const BYTE* end = begin + block.size();
    for (const char* query : {"\\", "\\VarFileInfo\\Translation", "\\StringFileInfo\\040904b0\\SpecialBuild",
                              "\\StringFileInfo", "\\StringFileInfo\\040904b0"}) {
      LPVOID p = nullptr;
      UINT len = 0;
      if (!VerQueryValueA(block.data(), query, &p, &len)) continue;
      const BYTE* at = static_cast<const BYTE*>(p);
      check(at >= begin && at + len <= end);
      if (std::strstr(query, "SpecialBuild"))
        check(std::memchr(at, 0, static_cast<size_t>(end - at)) != nullptr);  // text is terminated
      WCHAR wide[64];
      for (size_t i = 0; query[i] && i < 63; ++i) wide[i] = static_cast<WCHAR>(query[i]), wide[i + 1] = 0;
      if (VerQueryValueW(block.data(), wide, &p, &len)) check(static_cast<const BYTE*>(p) >= begin);
    }
  } else {
    check(error == ERROR_BAD_FORMAT || error == ERROR_RESOURCE_DATA_NOT_FOUND ||
          error == ERROR_RESOURCE_TYPE_NOT_FOUND || error == ERROR_INVALID_DATA);
  }
  std::string text(bytes.begin(), bytes.end());
  std::string folder;
  ryngdicp::folderArgument(text, &folder);
  check(folder.size() <= text.size());
  ryngdicp::parseBuildNumber(text);
  check(machine->leaks().empty());
  return 0;
}
