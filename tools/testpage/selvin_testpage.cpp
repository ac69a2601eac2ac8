// selvin-testpage: prints Selvin's test page on a sample printer of the simulated machine and
// writes a picture of the page.
// Usage: selvin-testpage [<picture.png>]   (default: testpage.png)
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "include/selvin.h"
#include "platform/sim/gdi_store.h"
#include "platform/sim/machine.h"
#include "platform/sim/render/page_render.h"
#include "platform/sim/spooler_store.h"

namespace {
constexpr char kPrinter[] = "Ryntam Plotter 500";
constexpr int kPictureDpi = 100;

std::string readHostFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A workstation with one shared plotter on a TCP/IP port, its x86 driver, and the library loaded.
bool setUp(sim::Machine& machine) {
  machine.installDefaults();
  namespace sp = sim::spooler;
  sp::addTcpPort(machine, u"IP_192.0.2.10", u"192.0.2.10", u"plot");
  sp::Driver driver;
  driver.name = sim::fromAnsi(kPrinter);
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
  printer.name = sim::fromAnsi(kPrinter);
  printer.shareName = u"Plotter500";
  printer.portName = u"IP_192.0.2.10";
  printer.driverName = driver.name;
  printer.location = u"Design office, second floor";
  printer.comment = u"Installed by the Ryntam kit";
  printer.attributes |= PRINTER_ATTRIBUTE_SHARED;
  sp::addPrinter(machine, printer);

  sim::Module selvin;
  selvin.name = u"Selvin.dll";
  selvin.loadCount = 1;  // the host has the library loaded
  if (!sim::addResources(selvin, KIT_ARTWORK_RES)) return false;
  machine.modules[selvin.name] = selvin;
  return true;
}
}  // namespace

int main(int argc, char** argv) {
  std::string out = argc > 1 ? argv[1] : "testpage.png";
  sim::Machine machine;
  sim::ScopedMachine scope(machine);
  if (!setUp(machine)) {
    std::fprintf(stderr, "selvin-testpage: the sample machine cannot be set up\n");
    return 1;
  }
  DWORD result = R_PrintTestPage(kPrinter, 0, nullptr);
  const sim::gdi::Job* job = machine.drawing().lastJob(sim::fromAnsi(kPrinter));
  std::printf("R_PrintTestPage(\"%s\", 0, NULL) = %u\n", kPrinter, static_cast<unsigned>(result));
  if (result != 1 || !job || job->pages.empty()) {
    std::fprintf(stderr, "selvin-testpage: no page was printed\n");
    return 1;
  }
  std::printf("%s", sim::gdi::describe(job->pages.front()).c_str());
  if (!sim::render::writePng(sim::render::renderPage(job->pages.front(), job->device, kPictureDpi), out)) {
    std::fprintf(stderr, "selvin-testpage: %s cannot be written\n", out.c_str());
    return 1;
  }
  std::printf("test page picture (%d dpi): %s\n", kPictureDpi, out.c_str());
  return 0;
}
