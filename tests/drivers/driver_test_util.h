// Helpers for the driver and package tests on the simulated machine.
#pragma once

#include <string>
#include <vector>

#include "dravo/packages/drivers.h"
#include "kit_test.h"
#include "platform/sim/winspool/driver_store.h"

namespace drivertest {

using WText = std::basic_string<WCHAR>;

inline WText Wd(const std::string& ascii) { return WText(ascii.begin(), ascii.end()); }

inline const char16_t kX86Folder[] = u"C:\\WINDOWS\\system32\\spool\\drivers\\W32X86";
inline const char16_t kX64Folder[] = u"C:\\WINDOWS\\system32\\spool\\drivers\\x64";
inline const char kModel[] = "Ryn Mox 4200";

// Names of the installed drivers of an environment with their versions, "name/3".
inline std::vector<std::string> installed(sim::Machine& machine, const char16_t* environment) {
  std::vector<std::string> out;
  for (const auto& d : sim::spooler::drivers(machine, environment))
    out.push_back(sim::narrow(d.name) + "/" + std::to_string(d.version));
  return out;
}

}  // namespace drivertest
