#include "sample_plotter.h"

#include <fstream>
#include <sstream>
#include <string>

#include "platform/sim/winspool/spooler_store.h"
#include "platform/win32.h"

namespace testpage {

namespace {
// A file that cannot be opened gives an empty string, just as an empty file does; the caller
// treats both as a failure.
std::string readHostFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}
}  // namespace

bool setUpSamplePlotter(sim::Machine& machine) {
  machine.installDefaults();
  namespace sp = sim::spooler;
  sp::addTcpPort(machine, u"IP_192.0.2.10", u"192.0.2.10", u"plot");
  sp::Driver driver;
  driver.name = sim::fromAnsi(kSamplePrinter);
  driver.environment = sp::kEnvX86;
  driver.driverPath = u"RYN500.DLL";
  driver.dataFile = u"RYN500.GPD";
  driver.configFile = u"RYN500UI.DLL";
  driver.dependentFiles = {u"RYN500.INI", u"RYNRES.DLL", u"RYNTAMID.DLL"};
  driver.defaultDataType = u"RAW";
  sp::addDriver(machine, driver);
  std::string library = readHostFile(KIT_DRIVER_FIXTURE);
  if (library.empty()) return false;
  machine.writeFile(u"C:\\WINDOWS\\system32\\spool\\drivers\\W32X86\\3\\RYN500.DLL", library);
  sp::Printer printer;
  printer.name = sim::fromAnsi(kSamplePrinter);
  printer.shareName = u"Plotter500";
  printer.portName = u"IP_192.0.2.10";
  printer.driverName = driver.name;
  printer.location = u"Design office, second floor";
  printer.comment = u"Installed by the Ryntam kit";
  // Sharing is added to the attributes a new Printer starts with, not put in their place.
  printer.attributes |= PRINTER_ATTRIBUTE_SHARED;
  sp::addPrinter(machine, printer);

  sim::Module selvin;
  selvin.name = u"Selvin.dll";
  selvin.loadCount = 1;  // the host has the library loaded
  if (!sim::addResources(selvin, KIT_ARTWORK_RES)) return false;
  machine.modules[selvin.name] = selvin;
  return true;
}

}  // namespace testpage
