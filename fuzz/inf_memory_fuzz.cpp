// Fuzzes INF text through the simulated setup API and the package reader of both widths: any
// bytes as "oemsetup.inf" must give documented results, stay inside every buffer and release
// every handle and block.
#include <cstdint>
#include <string>
#include <vector>

#include "common/inf_reader.h"
#include "include/selvin.h"
#include "platform/sim/machine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static sim::Machine* machine = [] {
    auto* m = new sim::Machine();
    m->installDefaults();
    sim::setCurrent(m);
    return m;
  }();
  machine->writeFile(u"C:\\Pkg\\oemsetup.inf", std::string(reinterpret_cast<const char*>(data), size));

  std::vector<std::basic_string<WCHAR>> models;
  DWORD count = 0;
  DWORD r = kit::EnumPackageModels<WCHAR>(&models, &count, W("C:\\Pkg\\"));
  if (r == PVX_OK && (count != models.size() || count > kit::kMaxModels)) __builtin_trap();
  for (const auto& model : models) {
    WCHAR section[64];
    if (kit::GetModelInstallSection<WCHAR>(nullptr, kit::Architecture::X64, model.c_str(), section, 64,
                                           W("C:\\Pkg\\")) == PVX_OK) {
      std::vector<std::basic_string<WCHAR>> files, folders;
      if (kit::CollectCopyFiles<WCHAR>(nullptr, section, &files, &folders, &count, W("C:\\Pkg\\")) == PVX_OK &&
          (files.size() != folders.size() || count != files.size()))
        __builtin_trap();
      char ansiSection[64];
      for (int i = 0; i < 64; ++i) ansiSection[i] = static_cast<char>(section[i]);
      char list[48];
      DWORD listSize = sizeof(list);
      R_GetCopyFiles(nullptr, ansiSection, list, &listSize, "C:\\Pkg\\");
      if (kit::TextLength(list) >= sizeof(list)) __builtin_trap();
    }
  }
  char names[40];
  r = R_GetModelName(names, "Windows NT x86", sizeof(names), "C:\\Pkg\\");
  if (r == 0 && kit::TextLength(names) >= sizeof(names)) __builtin_trap();
  kit::PackageIdentity id;
  kit::ReadPackageIdentity(W("C:\\Pkg\\oemsetup.inf"), &id);
  if (id.DriverDate[kit::kIdentityTextChars - 1] || id.DriverVersion[kit::kIdentityTextChars - 1]) __builtin_trap();
  if (!machine->leaks().empty()) __builtin_trap();
  return 0;
}
