#include "tools/selvin_machine.h"

#if !KIT_ON_WINDOWS
#include <filesystem>
#include <fstream>
#include <iterator>

#include "helper/rtgpm.h"
#include "platform/sim/dialogs_store.h"
#include "platform/sim/driver_store.h"
#include "platform/sim/inf_store.h"
#include "platform/sim/port_dialogs_store.h"
#include "platform/sim/gdi_store.h"
#include "platform/sim/render/page_render.h"
#include "platform/sim/spooler_store.h"
#include "tools/selvin_exports.h"

namespace selvinhost {

namespace {

constexpr int kPictureDpi = 100;

// A 64-bit Windows 10 22H2 workstation on which the 32-bit library runs under WOW64: the built-in
// ports, two TCP/IP ports, and two plotters whose driver is installed for both environments.
void MakeSampleMachine(sim::Machine& machine) {
  sim::OsInfo& os = machine.os;
  os.major = 10;
  os.minor = 0;
  os.build = 19045;
  os.csdVersion = u"";
  os.servicePackMajor = 0;
  os.systemArchitecture = PROCESSOR_ARCHITECTURE_AMD64;
  os.process32 = true;
  machine.installDefaults();
  machine.computerName = u"PLOTROOM";
  namespace sp = sim::spooler;
  for (const auto& [environment, folder] : {std::pair<const char16_t*, const char16_t*>{sp::kEnvX86, u"W32X86"},
                                            std::pair<const char16_t*, const char16_t*>{sp::kEnvX64, u"x64"}}) {
    sp::Driver plotter;
    plotter.name = u"Ryntam Plotter 500";
    plotter.environment = environment;
    plotter.driverPath = sim::u16(u"C:\\WINDOWS\\system32\\spool\\drivers\\") + folder + u"\\3\\rynplot.dll";
    sp::addDriver(machine, plotter);
  }
  sp::addTcpPort(machine, u"IP_192.0.2.10", u"192.0.2.10", u"lp");
  sp::addTcpPort(machine, u"IP_192.0.2.11", u"192.0.2.11", u"plot");
  auto add = [&](const char16_t* name, const char16_t* share, const char16_t* port) {
    sp::Printer printer;
    printer.name = name;
    printer.shareName = share;
    printer.portName = port;
    printer.driverName = u"Ryntam Plotter 500";
    printer.attributes = PRINTER_ATTRIBUTE_LOCAL | (*share ? PRINTER_ATTRIBUTE_SHARED : 0);
    sp::addPrinter(machine, printer);
  };
  add(u"Office Plotter", u"OfficePlot", u"IP_192.0.2.10");
  add(u"Studio Plotter", u"", u"IP_192.0.2.11");
}

}  // namespace

std::unique_ptr<sim::Machine> OpenMachine(const std::string& folder, bool fresh, bool& made, std::string& error) {
  made = false;
  std::error_code ec;
  if (!std::filesystem::exists(std::filesystem::path(folder) / "machine.txt", ec)) {
    if (!fresh) {
      error = "no machine in " + folder + " (give --new-machine to make a sample machine there)";
      return nullptr;
    }
    auto machine = std::make_unique<sim::Machine>(folder);
    MakeSampleMachine(*machine);
    made = true;
    return machine;
  }
  auto machine = sim::Machine::load(folder, &error);
  if (!machine) error = "cannot load the machine: " + error;
  return machine;
}

void InstallLibrary(sim::Machine& machine) {
  // A loaded machine has no libraries of its own system yet (the save keeps state, not code):
  // the spooler's library that Selvin binds at run time, the local monitor's modules and the
  // setup library.
  if (!machine.modules.count(u"winspool.drv")) {
    sim::spooler::registerSpoolerLibrary(machine);
    sim::portdialogs::installMonitorModules(machine);
  }
  if (!machine.modules.count(u"setupapi.dll")) sim::infstore::installDefaults(machine);
  const sim::u16 folder = sim::widen(kSimLibraryFolder);
  sim::Module selvin;
  selvin.name = u"Selvin.dll";
  selvin.path = folder + u"Selvin.dll";
  selvin.loadCount = 1;  // the host has the library loaded
#ifdef SELVIN_RES
  // Without its resources the test page is printed without the artwork.
  sim::addResources(selvin, SELVIN_RES);
#endif
  machine.modules[selvin.name] = selvin;
  for (const char16_t* program : {u"RynTamGPM86.exe", u"RynTamGPM64.exe"}) {
    sim::u16 image = folder + program;
    machine.registerProgram(image, [] { return rtgpm::Run(); });
    sim::ProgramTraits traits;
    traits.is64Bit = sim::u16(program).find(u"64") != sim::u16::npos;
    machine.processTable.traits[image] = traits;
  }
}

bool CopyPackage(sim::Machine& machine, const std::string& hostFolder, std::string& windowsFolder) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path source(hostFolder);
  if (!fs::is_directory(source, ec)) return false;
  fs::path absolute = fs::absolute(source, ec).lexically_normal();
  std::string name = absolute.filename().string();
  if (name.empty()) name = absolute.parent_path().filename().string();
  sim::u16 inside = u"C:\\Packages\\" + sim::widen(name) + u"\\";
  for (auto it = fs::recursive_directory_iterator(source, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (!it->is_regular_file()) continue;
    std::ifstream in(it->path(), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) return false;
    std::string relative = it->path().lexically_relative(source).generic_string();
    for (char& c : relative)
      if (c == '/') c = '\\';
    machine.writeFile(inside + sim::widen(relative), bytes);
  }
  if (ec) return false;
  windowsFolder = sim::narrow(inside);
  return true;
}

void AnswerSaveDialog(sim::Machine& machine, const std::string& windowsPath) {
  // The user picks the file in its folder, making the folder in the dialog when it is new.
  std::filesystem::path host = machine.hostPath(sim::widen(windowsPath));
  std::error_code ec;
  if (!host.empty()) std::filesystem::create_directories(host.parent_path(), ec);
  machine.dialogs().chooseFile(sim::widen(windowsPath));
}

std::string PictureOfLastPage(sim::Machine& machine, const std::string& printer, const std::string& windowsPath) {
  const sim::gdi::Job* job = machine.drawing().lastJob(sim::fromAnsi(printer));
  if (!job || job->pages.empty()) return "";
  std::filesystem::path host = machine.hostPath(sim::widen(windowsPath));
  if (host.empty()) return "";
  std::error_code ec;
  std::filesystem::create_directories(host.parent_path(), ec);
  if (!sim::render::writePng(sim::render::renderPage(job->pages.front(), job->device, kPictureDpi), host.string()))
    return "";
  return std::filesystem::absolute(host, ec).string();
}

}  // namespace selvinhost
#endif
