#include "tools/sample_machine.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>
#include <vector>

#include "platform/sim/winspool/spooler_store.h"

namespace kittools {

void MakeSampleMachine(sim::Machine& machine, SampleSystem system) {
  sim::OsInfo& os = machine.os;
  if (system == SampleSystem::Win10x64) {
    // Windows 10 22H2.
    os.major = 10;
    os.minor = 0;
    os.build = 19045;
    os.csdVersion = u"";
    os.servicePackMajor = 0;
    os.systemArchitecture = PROCESSOR_ARCHITECTURE_AMD64;
  } else {
    // Windows 7 SP1, 32-bit.
    os.systemArchitecture = PROCESSOR_ARCHITECTURE_INTEL;
  }
  os.process32 = true;  // the kit is a 32-bit library
  machine.installDefaults();
  machine.computerName = u"PLOTROOM";
  std::vector<std::pair<const char16_t*, const char16_t*>> environments = {{u"Windows NT x86", u"W32X86"}};
  if (system == SampleSystem::Win10x64) environments.push_back({u"Windows x64", u"x64"});
  for (const auto& [environment, folder] : environments) {
    sim::spooler::Driver plotter;
    plotter.name = u"Ryntam Plotter 500";
    plotter.environment = environment;
    // For the x64 entry this gives C:\WINDOWS\system32\spool\drivers\x64\3\rynplot.dll; the x86
    // entry has W32X86 in place of x64.
    plotter.driverPath = sim::u16(u"C:\\WINDOWS\\system32\\spool\\drivers\\") + folder + u"\\3\\rynplot.dll";
    sim::spooler::addDriver(machine, plotter);
  }
  sim::spooler::addTcpPort(machine, u"IP_192.0.2.10", u"192.0.2.10", u"lp");
  sim::spooler::addTcpPort(machine, u"IP_192.0.2.11", u"192.0.2.11", u"plot");
  auto add = [&](const char16_t* name, const char16_t* share, const char16_t* port, bool shared) {
    sim::spooler::Printer printer;
    printer.name = name;
    printer.shareName = share;
    printer.portName = port;
    printer.driverName = u"Ryntam Plotter 500";
    printer.attributes = PRINTER_ATTRIBUTE_LOCAL | (shared ? PRINTER_ATTRIBUTE_SHARED : 0);
    sim::spooler::addPrinter(machine, printer);
  };
  add(u"Office Plotter", u"OfficePlot", u"IP_192.0.2.10", true);
  add(u"Studio Plotter", u"", u"IP_192.0.2.11", false);
  add(u"Proof Printer", u"Proofs", u"LPT1:", true);
}

bool CopyPackageIntoMachine(sim::Machine& machine, const std::string& hostFolder, sim::u16& inside) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path source(hostFolder);
  if (!fs::is_directory(source, ec)) return false;
  fs::path absolute = fs::absolute(source, ec).lexically_normal();
  std::string name = absolute.filename().string();
  // A path that ends in a separator, such as pkg/, has an empty filename after normalising; its
  // parent path then gives pkg.
  if (name.empty()) name = absolute.parent_path().filename().string();
  inside = u"C:\\Packages\\" + sim::widen(name) + u"\\";
  // The package with its subfolders (amd64\ holds the x64 driver's files).
  for (auto it = fs::recursive_directory_iterator(source, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (!it->is_regular_file()) continue;
    std::ifstream in(it->path(), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A file that cannot be opened sets the fail bit without end of file. The copy stops there,
    // and files already written stay in the machine.
    if (!in.good() && !in.eof()) return false;
    std::string relative = it->path().lexically_relative(source).generic_string();
    for (char& c : relative)
      if (c == '/') c = '\\';
    machine.writeFile(inside + sim::widen(relative), bytes);
  }
  // An error while walking the folders ends the loop as well, and shows only here.
  return !ec;
}

}  // namespace kittools
