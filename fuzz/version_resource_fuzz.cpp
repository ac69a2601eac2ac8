// Fuzzes version resources: the simulated machine's reader, the kit's own version reading (the
// string and translation readers of both widths, Selvin's two ANSI exports, four-part versions)
// and the HDI installer's text rules. Any bytes as a file (bare version block or PE image) must
// give a documented failure or answers that lie inside the buffer, and leave no handle or block
// behind.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "common/versions.h"
#include "hdicopy/ryngdicp.h"
#include "include/selvin.h"
#include "platform/sim/core/machine.h"
#include "platform/sim/kernel32/files_memory.h"
#include "platform/sim/version/version_info.h"
#include "platform/win32.h"

namespace {
// One machine for the whole run; the input's file is kept in memory, so no host file is
// written or read per input.
struct Fixture {
  sim::Machine machine;
  sim::MemoryFiles files{machine};
  Fixture() {
    machine.installDefaults();
    sim::setCurrent(&machine);
  }
};

Fixture& Fix() {
  static Fixture* fixture = new Fixture();
  return *fixture;
}
sim::Machine& Machine() { return Fix().machine; }

void check(bool ok) {
  if (!ok) __builtin_trap();
}

constexpr char kGuard = 0x5A;

// The kit's readers on the file at `path`: every text they give lies in its buffer and is
// terminated there; a buffer too small gets the documented needed size and nothing past it.
void KitReaders(const std::string& bytes, size_t room) {
  static const char kPath[] = "C:\\V\\file.dll";
  static const WCHAR kWidePath[] = W("C:\\V\\file.dll");
  Fix().files.put(u"C:\\V\\file.dll", bytes);

  for (const WCHAR* name : {W("FileVersion"), W("SpecialBuild"), W("")}) {
    WCHAR text[kit::kVersionTextChars + 2];
    for (auto& c : text) c = 0x5A5A;
    DWORD capacity = static_cast<DWORD>(room % (kit::kVersionTextChars + 1));
    DWORD given = capacity;
    if (kit::GetFileVersionString(kWidePath, name, text, &capacity)) {
      check(capacity == given);
      size_t n = 0;
      while (n < given && text[n]) ++n;
      check(n < given);
      int32_t numbers[4];
      if (kit::ParseFourPartVersion(text, numbers))
        for (int32_t v : numbers) check(v > 0);
    } else {
      check(capacity == 0 || capacity > given);
    }
    for (size_t i = given; i < kit::kVersionTextChars + 2; ++i) check(text[i] == 0x5A5A);
  }
  DWORD language = 0x5A5A5A5A;
  if (!kit::GetFileLanguage(kWidePath, &language)) check(language == 0);

  std::vector<char> buffer(room % 64 + 8, kGuard);
  DWORD capacity = static_cast<DWORD>(room % 64);
  DWORD given = capacity;
  if (R_GetDllVersionInfo(kPath, "FileVersion", buffer.data(), &capacity)) {
    check(std::memchr(buffer.data(), 0, given) != nullptr);
  } else {
    check(capacity == 0 || capacity > given);
  }
  for (size_t i = given; i < buffer.size(); ++i) check(buffer[i] == kGuard);
  language = 0x5A5A5A5A;
  if (!R_GetDllLanguage(kPath, &language)) check(language == 0);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  sim::Machine* machine = &Machine();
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
  KitReaders(bytes, size ? data[size - 1] : 0);
  check(machine->leaks().empty());
  // The input's file goes with it, so that the input frees all it allocated.
  Fix().files.remove(u"C:\\V\\file.dll");
  return 0;
}
