// Fuzzes ryngdicp's whole run for any command line, on a small simulated machine with one CAD
// installation (HDI 8.2, an older copy of the driver installed, registered below the Hardcopy
// key) and the kit's driver files in the current directory. The exit code must be one the
// program documents, the kit's files are never changed, a driver reported in place is the kit's
// own, and nothing is leaked. The installation is put back after each run.
#include <cctype>
#include <cstdint>
#include <string>

#include "hdicopy/ryngdicp.h"
#include "platform/sim/core/machine.h"
#include "platform/sim/version/version_info.h"
#include "platform/win32.h"

namespace {

void check(bool ok) {
  if (!ok) __builtin_trap();
}

const char16_t kInstalled[] = u"C:\\Acad\\drv\\ryngdi8.hdi";
const char16_t kKitDriver[] = u"C:\\Kit\\ryngdi82.hdi";

std::string VersionFile(WORD major, WORD minor, const char16_t* specialBuild) {
  sim::VersionInfo info;
  info.file = {major, minor, 0, 0};
  info.tables = {{u"040904b0", {{u"FileDescription", u"HDI"}}}};
  if (specialBuild) info.tables[0].strings.push_back({u"SpecialBuild", specialBuild});
  info.translations = {{0x0409, 1200}};
  return sim::buildVersionBlock(info);
}

void SetString(const char* path, const char* name, const std::string& value) {
  HKEY key = nullptr;
  RegCreateKeyExA(HKEY_LOCAL_MACHINE, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
  RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                 static_cast<DWORD>(value.size() + 1));
  RegCloseKey(key);
}

struct Fixture {
  sim::Machine machine;
  std::string kitDriver = VersionFile(1, 0, u"1.2.3.5");
  std::string olderDriver = VersionFile(1, 0, u"1.2.3.4");
  Fixture() {
    machine.installDefaults();
    sim::setCurrent(&machine);
    machine.writeFile(u"C:\\Acad\\hcreg7.dll", VersionFile(8, 2, nullptr));
    machine.writeFile(kInstalled, olderDriver);
    machine.writeFile(kKitDriver, kitDriver);
    machine.writeFile(u"C:\\Kit\\ryngdi7.hdi", kitDriver);
    SetString("Software\\Autodesk\\Hardcopy", "Autodesk\\AutoCAD\\R17", "");
    SetString("Software\\Autodesk\\AutoCAD\\R17", "ProductName", "AutoCAD");
    SetString("Software\\Autodesk\\AutoCAD\\R17", "ACADLocation", "C:\\Acad");
  }
};

Fixture& Fix() {
  static Fixture* fixture = new Fixture();
  return *fixture;
}

// The folder of the "/p" form read independently: the second run between double quotes (or the
// line's end) from "/p" on.
std::string FolderOf(const std::string& line, size_t at) {
  int piece = 0;
  size_t pos = at;
  while (pos < line.size()) {
    size_t quote = line.find('"', pos);
    size_t end = quote == std::string::npos ? line.size() : quote;
    if (end > pos && ++piece == 2) return line.substr(pos, end - pos);
    pos = end + 1;
  }
  return std::string();
}

bool SameNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Fixture& fix = Fix();
  sim::Machine& machine = fix.machine;
  std::string line(reinterpret_cast<const char*>(data), size);
  line = line.substr(0, line.find('\0'));
  machine.commandLine = sim::fromAnsi(line);
  machine.currentDirectory = u"C:\\Kit";

  int code = ryngdicp::run();

  size_t at = line.find("/p");
  if (at == std::string::npos) {
    check(code == 0 || code == ryngdicp::kExitAllHosts);
    // The one product is served only with the kit's driver in place.
    if (code == ryngdicp::kExitAllHosts) check(machine.readFile(kInstalled) == fix.kitDriver);
  } else {
    constexpr uint32_t kFlags = ryngdicp::kFlagHdi82 | ryngdicp::kFlagCopyFailed | ryngdicp::kFlagReplaceFailed |
                                ryngdicp::kFlagInPlace;
    check(code >= 0 && (static_cast<uint32_t>(code) & ~kFlags) == 0);
    if (SameNoCase(FolderOf(line, at), "C:\\Acad"))
      check(code == (ryngdicp::kFlagHdi82 | ryngdicp::kFlagInPlace) && machine.readFile(kInstalled) == fix.kitDriver);
  }
  check(machine.readFile(kKitDriver) == fix.kitDriver);
  check(machine.leaks().empty());
  machine.writeFile(kInstalled, fix.olderDriver);
  return 0;
}
