// Fuzzes the kit's INF readers on a package whose oemsetup.inf the simulated machine keeps in
// memory (no host file is written per input): the models of both widths, each model's install
// section, its copy list and source folders, Selvin's ANSI exports over the same text, and the
// package identity. Every answer must be documented, stay inside its buffer and release every
// handle and block.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "common/inf_reader.h"
#include "include/selvin.h"
#include "platform/sim/kernel32/files_memory.h"
#include "platform/sim/core/machine.h"

namespace {

void check(bool ok) {
  if (!ok) __builtin_trap();
}

constexpr char kGuard = 0x5A;
const char kFolder[] = "C:\\Pkg\\";
const WCHAR kWideFolder[] = W("C:\\Pkg\\");

struct Fixture {
  sim::Machine machine;
  sim::MemoryFiles files{machine};
  Fixture() {
    machine.installDefaults();
    sim::setCurrent(&machine);
    // The readers must see the file kept in memory, or every input would test a missing INF.
    files.put(u"C:\\Pkg\\oemsetup.inf",
              "[Version]\nSignature=\"$Windows NT$\"\n[Manufacturer]\nR=Ryn,NTamd64\n[Ryn]\nM=S\n[Ryn.NTamd64]\nM=S\n");
    std::vector<std::basic_string<WCHAR>> models;
    DWORD count = 0;
    check(kit::EnumPackageModels<WCHAR>(&models, &count, kWideFolder) == PVX_OK && count == 1);
  }
};

Fixture& Fix() {
  static Fixture* fixture = new Fixture();
  return *fixture;
}

// How far each input is read. Models past the first few, a second model through the ANSI
// exports, and files past the first two of a copy list go through the same readers on the same
// kind of line: reading them costs every input time and reaches no code the first ones do not.
// Any model line can be first, so the fuzzer still tries every kind of line at each place.
constexpr size_t kModelsRead = 3;
constexpr size_t kAnsiModelsRead = 1;
constexpr size_t kFoldersRead = 2;

// The target's own checks are left out of the coverage feedback: a comparison of theirs, made
// on every byte of every buffer, would only cost time on every run and steer nothing. (Kept
// out of line, so that no instrumented caller takes them in.)
#define KIT_FUZZ_NOT_COVERED __attribute__((no_sanitize("coverage"), noinline))

// A buffer of `room` bytes (at most 260) followed by guard bytes that no reader may touch: every
// byte past the room up to the array's end, and ASan's redzone after it.
struct Guarded {
  explicit Guarded(size_t room) : room(room) { std::memset(bytes, kGuard, sizeof(bytes)); }
  char* get() { return bytes; }
  KIT_FUZZ_NOT_COVERED bool intact() const {
    for (size_t i = room; i < sizeof(bytes); ++i)
      if (bytes[i] != kGuard) return false;
    return true;
  }
  bool terminated() const { return std::memchr(bytes, 0, room) != nullptr; }
  size_t room;
  char bytes[260 + 16];
};

void WideReaders(std::vector<std::basic_string<WCHAR>>& models) {
  DWORD count = 0;
  DWORD r = kit::EnumPackageModels<WCHAR>(&models, &count, kWideFolder);
  check(r == PVX_OK || r == PVX_INF_NOT_FOUND || r == PVX_INF_INVALID || r == PVX_SYSTEM_ERROR);
  if (r == PVX_OK) check(count == models.size() && count <= kit::kMaxModels);
  for (size_t m = 0; m < models.size() && m < kModelsRead; ++m) {
    const auto& model = models[m];
    WCHAR section[64];
    if (kit::GetModelInstallSection<WCHAR>(nullptr, kit::Architecture::X64, model.c_str(), section, 64,
                                           kWideFolder) != PVX_OK)
      continue;
    check(kit::TextLength(section) < 64);
    std::vector<std::basic_string<WCHAR>> files, folders;
    if (kit::CollectCopyFiles<WCHAR>(nullptr, section, &files, &folders, &count, kWideFolder) == PVX_OK) {
      check(files.size() == folders.size() && count == files.size());
      for (const auto& file : files) check(kit::IsPlainFileName(file.c_str(), file.size()));
    }
  }
}

// A model name as Selvin's callers pass it: each character that has no byte becomes '?'.
KIT_FUZZ_NOT_COVERED std::string Narrow(const std::basic_string<WCHAR>& model) {
  std::string ansi(model.size(), '?');
  for (size_t i = 0; i < model.size(); ++i)
    if (model[i] < 0x100) ansi[i] = static_cast<char>(model[i]);
  return ansi;
}

void AnsiExports(const std::vector<std::basic_string<WCHAR>>& models, size_t room) {
  for (const char* environment : {"Windows NT x86", "Windows x64"}) {
    Guarded names(room);
    DWORD r = R_GetModelName(names.get(), environment, static_cast<DWORD>(room), kFolder);
    check(names.intact());
    if (r == 0) check(names.terminated());
  }
  for (size_t m = 0; m < models.size() && m < kAnsiModelsRead; ++m) {
    const auto& model = models[m];
    std::string ansi = Narrow(model);
    Guarded section(room);
    DWORD r = R_GetInstallSectionName(nullptr, "Windows x64", ansi.c_str(), section.get(), static_cast<DWORD>(room),
                                      kFolder);
    check(section.intact());
    if (r != 0) continue;
    check(section.terminated());
    Guarded list(room);
    DWORD size = static_cast<DWORD>(room);
    R_GetCopyFiles(nullptr, section.get(), list.get(), &size, kFolder);
    check(list.intact() && (room == 0 || list.terminated()));
    Guarded unilg(room);
    size = static_cast<DWORD>(room);
    R_GetUnilgFiles(nullptr, section.get(), unilg.get(), &size, kFolder);
    check(unilg.intact() && (room == 0 || unilg.terminated()));
    // The source folder of each listed file.
    const char* p = list.get();
    for (size_t i = 0; i < kFoldersRead && room && *p; ++i) {
      const char* end = std::strchr(p, '\n');
      if (!end) break;
      std::string file(p, end);
      Guarded folder(260);
      if (R_GetFileSrcDir64(folder.get(), file.c_str(), kFolder) == 0) check(folder.terminated());
      check(folder.intact());
      p = end + 1;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Fixture& fix = Fix();
  fix.files.put(u"C:\\Pkg\\oemsetup.inf", std::string(reinterpret_cast<const char*>(data), size));

  std::vector<std::basic_string<WCHAR>> models;
  WideReaders(models);
  size_t room = size ? data[size / 2] % 128 : 40;
  AnsiExports(models, room);

  kit::PackageIdentity id;
  kit::ReadPackageIdentity(W("C:\\Pkg\\oemsetup.inf"), &id);
  check(!id.DriverDate[kit::kIdentityTextChars - 1] && !id.DriverVersion[kit::kIdentityTextChars - 1]);
  check(fix.machine.leaks().empty());
  // What this input allocated (the file and its parse) goes with it: a run that frees all it
  // allocated spares libFuzzer's leak search, which would otherwise rerun every input.
  fix.files.remove(u"C:\\Pkg\\oemsetup.inf");
  return 0;
}
