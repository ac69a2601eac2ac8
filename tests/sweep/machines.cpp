/*
 * Builds simulated machines in layers: copyPackage writes the package files, base adds ports, a
 * foreign default printer and connections, and populated creates two printers through the
 * library's own AddPavlixPrinter. That call and SetDefaultPrinterW take no machine argument, so
 * the machine passed in has to be the current one. The order matters, since each layer uses what
 * the one below has made.
 */
#include "machines.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "include/dravo.h"
#include "platform/sim/winspool/driver_store.h"

namespace fs = std::filesystem;

namespace sweepmachines {

const char kPackageA[] = "C:\\Packages\\mox3215\\";
const char16_t kPackageW[] = u"C:\\Packages\\mox3215\\";
const char kModelA[] = "Ryn Mox 4200";
const char16_t kModelW[] = u"Ryn Mox 4200";

namespace {
std::basic_string<WCHAR> w(const char16_t* s) {
  std::basic_string<WCHAR> out;
  for (; *s; ++s) out.push_back(static_cast<WCHAR>(*s));
  return out;
}
}  // namespace

void copyPackage(sim::Machine& machine) {
  // Read from the build tree once.
  static const std::vector<std::pair<std::string, std::string>> files = [] {
    std::vector<std::pair<std::string, std::string>> out;
    const fs::path root = std::string(KIT_PACKAGE_DIR) + "/mox3215";
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
      if (!entry.is_regular_file()) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      std::ostringstream bytes;
      // For an empty file this insertion sets the stream's fail bit, but str() still returns the
      // correct empty content.
      bytes << in.rdbuf();
      std::string relative = entry.path().lexically_relative(root).generic_string();
      // Turns the generic form into a Windows path: "a/b.dll" becomes "a\b.dll", ready to follow
      // kPackageA, which ends in a backslash.
      for (char& c : relative)
        if (c == '/') c = '\\';
      out.emplace_back(relative, bytes.str());
    }
    return out;
  }();
  for (const auto& [name, bytes] : files) machine.writeFile(sim::fromAnsi(kPackageA + name), bytes);
}

void base(sim::Machine& machine) {
  namespace spool = sim::spooler;
  machine.os.systemArchitecture = 0;  // a 32-bit system: the kit installs the x86 driver
  machine.computerName = u"PLOTROOM";
  copyPackage(machine);
  spool::addTcpPort(machine, u"IP_LAB", u"192.0.2.10", u"plot");
  spool::addTcpPort(machine, u"IP_OFFICE", u"192.0.2.11", u"office");
  spool::addTcpPort(machine, u"IP_SPARE", u"192.0.2.12", u"spare");
  spool::addLprPort(machine, u"lprsrv:q1", u"lprsrv", u"q1");
  spool::Driver other;
  other.name = u"Other Laser";
  spool::addDriver(machine, other);
  spool::Printer laser;
  laser.name = u"Laser";
  laser.portName = u"LPT1:";
  laser.driverName = u"Other Laser";
  spool::addPrinter(machine, laser);
  // Comes after addPrinter, because the default has to name an existing printer.
  SetDefaultPrinterW(const_cast<WCHAR*>(w(u"Laser").c_str()));
  spool::addConnection(machine, u"S1", u"P1", kModelW);
  spool::addConnection(machine, u"S2", u"P2", u"Other Laser");
}

void populated(sim::Machine& machine) {
  base(machine);
  auto pkg = w(kPackageW);
  // Uses IP_LAB from base, and as the first add it also brings in the package's driver.
  AddPavlixPrinter(w(u"Lab Plotter").c_str(), w(u"LABPLOT").c_str(), w(u"IP_LAB").c_str(), PVX_FLAG_SHARED,
                   w(u"DE").c_str(), w(u"plotsrv").c_str(), w(u"plot").c_str(), w(u"").c_str(), pkg.c_str());
  AddPavlixPrinter(w(u"Office Plotter").c_str(), w(u"").c_str(), w(u"IP_OFFICE").c_str(), 0, w(u"").c_str(),
                   w(u"plotsrv").c_str(), w(u"office").c_str(), w(u"").c_str(), pkg.c_str());
}

}  // namespace sweepmachines
