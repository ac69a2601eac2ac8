// dravo-host: the reference command-line installer host.
//
// It takes an installer command line, hands it to ParseCommandLine, shows the mode and the
// fields filled, runs the export the mode selects, and prints every result code by its name.
// Off Windows it works on a saved simulated machine (--new-machine makes a sample one); on
// Windows it loads Dravo.dll. Exit status: 0 when every call succeeded, 1 when one failed, 2 when
// the host could not run (usage, a machine that cannot be loaded or saved).
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/win32.h"
#include "include/dravo.h"
#include "tools/result_names.h"
#include "tools/x64_driver.h"
#include "dravo/printers/port_records.h"
#if !KIT_ON_WINDOWS
#include "platform/sim/machine.h"
#include "platform/sim/spooler_store.h"
#endif

namespace {

// The exports the host calls, resolved from Dravo.dll on Windows and linked in elsewhere.
struct DravoApi {
  decltype(&ParseCommandLine) parse = nullptr;
  decltype(&IsPrinterNameInUse) printerInUse = nullptr;
  decltype(&IsShareNameInUse) shareInUse = nullptr;
  decltype(&IsPrintPortAlreadyExisting) portExists = nullptr;
  decltype(&AddPavlixPrinterExt) addPrinter = nullptr;
  decltype(&AddPavlixPrinterExExt) addPrinterWithPort = nullptr;
  decltype(&RynCreatePortExt) createPort = nullptr;
  decltype(&ModifyPavlixPrinterExt) modifyPrinter = nullptr;
  decltype(&DeletePavlixPrinter) deletePrinter = nullptr;
  decltype(&DeletePavlixPrinterEx) deletePrinterAndPort = nullptr;
  decltype(&DeleteAllPavlixPrinters) deleteAll = nullptr;
  decltype(&DeleteAllPavlixPrintersEx) deleteAllAndPorts = nullptr;
  decltype(&ListPavlixQueues) listQueues = nullptr;
  decltype(&UpgradePavlixPrinterDriver) upgradeDriver = nullptr;
  decltype(&R_GetTargetEnvironmentA) targetEnvironment = nullptr;
  decltype(&R_UpgradePrinterDriverA) installDriver = nullptr;

  bool Load(std::string& error) {
#if KIT_ON_WINDOWS
    HMODULE dll = LoadLibraryW(W("Dravo.dll"));
    if (!dll) {
      error = "cannot load Dravo.dll (error " + std::to_string(GetLastError()) + ")";
      return false;
    }
    auto get = [&](auto& slot, const char* name) {
      slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(reinterpret_cast<void*>(GetProcAddress(dll, name)));
      if (!slot) error += std::string(error.empty() ? "" : ", ") + "Dravo.dll lacks " + name;
    };
    get(parse, "ParseCommandLine");
    get(printerInUse, "IsPrinterNameInUse");
    get(shareInUse, "IsShareNameInUse");
    get(portExists, "IsPrintPortAlreadyExisting");
    get(addPrinter, "AddPavlixPrinterExt");
    get(addPrinterWithPort, "AddPavlixPrinterExExt");
    get(createPort, "RynCreatePortExt");
    get(modifyPrinter, "ModifyPavlixPrinterExt");
    get(deletePrinter, "DeletePavlixPrinter");
    get(deletePrinterAndPort, "DeletePavlixPrinterEx");
    get(deleteAll, "DeleteAllPavlixPrinters");
    get(deleteAllAndPorts, "DeleteAllPavlixPrintersEx");
    get(listQueues, "ListPavlixQueues");
    get(upgradeDriver, "UpgradePavlixPrinterDriver");
    get(targetEnvironment, "R_GetTargetEnvironmentA");
    get(installDriver, "R_UpgradePrinterDriverA");
    return error.empty();
#else
    parse = &ParseCommandLine;
    printerInUse = &IsPrinterNameInUse;
    shareInUse = &IsShareNameInUse;
    portExists = &IsPrintPortAlreadyExisting;
    addPrinter = &AddPavlixPrinterExt;
    addPrinterWithPort = &AddPavlixPrinterExExt;
    createPort = &RynCreatePortExt;
    modifyPrinter = &ModifyPavlixPrinterExt;
    deletePrinter = &DeletePavlixPrinter;
    deletePrinterAndPort = &DeletePavlixPrinterEx;
    deleteAll = &DeleteAllPavlixPrinters;
    deleteAllAndPorts = &DeleteAllPavlixPrintersEx;
    listQueues = &ListPavlixQueues;
    upgradeDriver = &UpgradePavlixPrinterDriver;
    targetEnvironment = &R_GetTargetEnvironmentA;
    installDriver = &R_UpgradePrinterDriverA;
    return true;
#endif
  }
};

std::basic_string<WCHAR> ToWide(const std::string& utf8) {
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
  std::basic_string<WCHAR> out(n > 0 ? static_cast<size_t>(n) : 1, 0);
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, out.data(), n);
  out.resize(out.size() - 1);
  return out;
}

std::string ToUtf8(const WCHAR* text) {
  if (!text) return "(null)";
  int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return "";
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
  out.resize(out.size() - 1);
  return out;
}

std::string Describe(DWORD code) {
  char hex[16];
  std::snprintf(hex, sizeof(hex), "0x%lx", static_cast<unsigned long>(code));
  const char* name = kittools::NameOfResult(code);
  return name ? std::string(name) + " (" + hex + ")" : std::string("Windows error ") + std::to_string(code);
}

std::string ModeNames(DWORD mode) {
  static const struct {
    DWORD bits;
    const char* name;
  } kModes[] = {{PVX_MODE_DELETE_ALL, "PVX_MODE_DELETE_ALL"}, {PVX_MODE_ADD, "PVX_MODE_ADD"},
                {PVX_MODE_MODIFY, "PVX_MODE_MODIFY"},         {PVX_MODE_DELETE, "PVX_MODE_DELETE"},
                {PVX_MODE_V, "PVX_MODE_V"},                   {PVX_MODE_CREATE_PORT, "PVX_MODE_CREATE_PORT"},
                {PVX_MODE_TP, "PVX_MODE_TP"},                 {PVX_MODE_TD, "PVX_MODE_TD"},
                {PVX_MODE_G, "PVX_MODE_G"},                   {PVX_MODE_CHECK_PORT, "PVX_MODE_CHECK_PORT"},
                {PVX_MODE_CHECK_PRINTER, "PVX_MODE_CHECK_PRINTER"}, {PVX_MODE_CHECK_SHARE, "PVX_MODE_CHECK_SHARE"},
                {PVX_MODE_LIST, "PVX_MODE_LIST"}};
  std::string out;
  DWORD rest = mode;
  for (const auto& m : kModes)
    if ((rest & m.bits) == m.bits && m.bits) {
      out += (out.empty() ? "" : " | ") + std::string(m.name);
      rest &= ~m.bits;
    }
  if (rest) out += (out.empty() ? "" : " | ") + std::to_string(rest);
  return out.empty() ? "none" : out;
}

void PrintField(const char* name, const WCHAR* value) {
  if (value && value[0]) std::printf("  %-12s \"%s\"\n", name, ToUtf8(value).c_str());
}

void PrintRecords(DWORD mode, const PVX_PRINTER_SETUP& p, const PVX_PORT_SETUP& port, const WCHAR* target,
                  const WCHAR* list) {
  std::printf("fields:\n");
  PrintField("target", target);
  PrintField("PrinterName", p.PrinterName);
  PrintField("ShareName", p.ShareName);
  PrintField("PortName", p.PortName);
  PrintField("Language", p.Language);
  PrintField("ServerName", p.ServerName);
  PrintField("QueueName", p.QueueName);
  PrintField("DriverName", p.DriverName);
  if (mode & (PVX_MODE_ADD | PVX_MODE_MODIFY)) std::printf("  %-12s 0x%lx\n", "Flags", static_cast<unsigned long>(p.Flags));
  if (mode & PVX_MODE_CREATE_PORT) {
    static const char* kTypes[] = {"SMB", "TCPIP", "LPR"};
    std::printf("  %-12s %s\n", "port.Type", port.Type >= 0 && port.Type <= 2 ? kTypes[port.Type] : "?");
  }
  PrintField("port.Name", port.Name);
  PrintField("port.Server", port.Server);
  PrintField("port.Queue", port.Queue);
  PrintField("list file", list);
}

// Success codes: PVX_OK, and PVX_DRIVER_FILES_SET_ASIDE (the operation completed).
bool Succeeded(DWORD code) { return code == PVX_OK || code == PVX_DRIVER_FILES_SET_ASIDE; }

bool Report(const char* name, DWORD code) {
  std::printf("%s: %s\n", name, Describe(code).c_str());
  return Succeeded(code);
}

// Where a list file named by the command line lies on this computer's file system.
std::string ListFileLocation(const WCHAR* list) {
#if KIT_ON_WINDOWS
  WCHAR full[MAX_PATH];
  DWORD n = GetFullPathNameW(list, MAX_PATH, full, nullptr);
  return n && n < MAX_PATH ? ToUtf8(full) : ToUtf8(list);
#else
  std::filesystem::path host = sim::Machine::current().hostPath(sim::u16(list));
  return host.empty() ? std::string("(not a path on a drive of the machine)") : host.string();
#endif
}

// What the host does beyond the parser's records: the package folder, and whether the removal
// modes delete the printers' ports too.
struct HostOptions {
  std::basic_string<WCHAR> folder;
  bool withPorts = false;
};

// True when the mode adds or modifies a printer (the checks come first, as in RunSelected).
bool ChangesPrinter(DWORD mode) {
  if (mode & (PVX_MODE_CHECK_PORT | PVX_MODE_CHECK_PRINTER | PVX_MODE_CHECK_SHARE)) return false;
  return (mode & (PVX_MODE_ADD | PVX_MODE_MODIFY)) != 0;
}

// On 64-bit Windows, the package's x64 driver, installed before the kit's printer operations
// (which install the x86 driver for 32-bit clients). Prints each step; false when one failed.
bool InstallX64Driver(const DravoApi& api, const std::basic_string<WCHAR>& folder, const WCHAR* model) {
  kittools::X64DriverApi calls{api.targetEnvironment, api.installDriver};
  kittools::X64DriverStep step =
      kittools::InstallX64DriverWhenNeeded(calls, folder, model ? model : W(""), Describe);
  for (const std::string& line : step.lines) std::printf("%s\n", line.c_str());
  return step.ok;
}

// On 64-bit Windows, the package's x64 driver removed once the kit removed its printers and x86
// driver. Prints each step; false when one failed.
bool RemoveX64Driver(const DravoApi& api, const std::basic_string<WCHAR>& folder) {
  kittools::X64DriverApi calls{api.targetEnvironment, api.installDriver};
  kittools::X64DriverStep step = kittools::RemoveX64DriverWhenNeeded(calls, folder, Describe);
  for (const std::string& line : step.lines) std::printf("%s\n", line.c_str());
  return step.ok;
}

// Runs the export the mode selects; false when an export failed.
bool RunSelected(const DravoApi& api, DWORD mode, PVX_PRINTER_SETUP& p, PVX_PORT_SETUP& port, const WCHAR* target,
                 const WCHAR* list, const HostOptions& options) {
  const WCHAR* folder = options.folder.c_str();
  if (mode & PVX_MODE_CHECK_PORT) {
    std::printf("IsPrintPortAlreadyExisting(\"%s\") = %d\n", ToUtf8(p.PortName).c_str(), api.portExists(p.PortName));
  } else if (mode & PVX_MODE_CHECK_PRINTER) {
    std::printf("IsPrinterNameInUse(\"%s\") = %d\n", ToUtf8(p.PrinterName).c_str(), api.printerInUse(p.PrinterName));
  } else if (mode & PVX_MODE_CHECK_SHARE) {
    std::printf("IsShareNameInUse(\"%s\") = %d\n", ToUtf8(p.ShareName).c_str(), api.shareInUse(p.ShareName));
  } else if ((mode & PVX_MODE_ADD) && (mode & PVX_MODE_CREATE_PORT)) {
    bool ok = Report("AddPavlixPrinterExExt", api.addPrinterWithPort(&p, &port, folder));
    PrintField("port used", p.PortName);
    return ok;
  } else if (mode & PVX_MODE_ADD) {
    return Report("AddPavlixPrinterExt", api.addPrinter(&p, folder));
  } else if (mode & PVX_MODE_MODIFY) {
    return Report("ModifyPavlixPrinterExt", api.modifyPrinter(target, &p, folder));
  } else if (mode & PVX_MODE_DELETE) {
    if (options.withPorts) return Report("DeletePavlixPrinterEx", api.deletePrinterAndPort(target, folder));
    return Report("DeletePavlixPrinter", api.deletePrinter(target, folder));
  } else if ((mode & PVX_MODE_DELETE_ALL) == PVX_MODE_DELETE_ALL) {
    bool ok = options.withPorts ? Report("DeleteAllPavlixPrintersEx", api.deleteAllAndPorts(folder))
                                : Report("DeleteAllPavlixPrinters", api.deleteAll(folder));
    // The kit removed the x86 driver with the printers; the x64 driver the host installed goes too.
    return ok && RemoveX64Driver(api, options.folder);
  } else if (mode & PVX_MODE_LIST) {
    bool ok = Report("ListPavlixQueues", api.listQueues(folder, list));
    std::printf("list file: %s\n", ListFileLocation(list).c_str());
    return ok;
  } else if ((mode & PVX_MODE_CREATE_PORT) && !(mode & (PVX_MODE_MODIFY | PVX_MODE_DELETE | PVX_MODE_DELETE_ALL))) {
    bool ok = Report("RynCreatePortExt", api.createPort(&port));
    PrintField("port.Name", port.Name);
    return ok;
  } else {
    std::printf("next: nothing the kit runs for this mode; the host decides\n");
  }
  return true;
}

// ---- --show: the machine's printers, ports and drivers as plain tables ----

// A spooler enumeration into a vector (two calls: the size, then the records).
template <class Call>
std::vector<BYTE> Enumerate(Call call, DWORD& count) {
  DWORD needed = 0;
  count = 0;
  std::vector<BYTE> buffer;
  if (!call(nullptr, 0, &needed, &count) && GetLastError() != ERROR_INSUFFICIENT_BUFFER) return buffer;
  buffer.resize(needed + 16);
  if (!call(buffer.data(), static_cast<DWORD>(buffer.size()), &needed, &count)) count = 0;
  return buffer;
}

std::string PrinterData(HANDLE printer, const WCHAR* name) {
  DWORD type = 0, needed = 0;
  BYTE data[1024] = {};
  if (GetPrinterDataW(printer, const_cast<LPWSTR>(name), &type, data, sizeof(data), &needed) != ERROR_SUCCESS)
    return "";
  if (type == REG_DWORD && needed == 4) {
    DWORD v;
    std::memcpy(&v, data, 4);
    char text[16];
    std::snprintf(text, sizeof(text), "0x%lx", static_cast<unsigned long>(v));
    return text;
  }
  if (type == REG_SZ) {
    std::basic_string<WCHAR> text(reinterpret_cast<const WCHAR*>(data), needed / sizeof(WCHAR));
    while (!text.empty() && text.back() == 0) text.pop_back();
    return ToUtf8(text.c_str());
  }
  return "(" + std::to_string(needed) + " bytes)";
}

void ShowPrinters() {
  DWORD count = 0;
  auto buffer = Enumerate(
      [](LPBYTE b, DWORD size, LPDWORD needed, LPDWORD returned) {
        return EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, b, size, needed, returned);
      },
      count);
  std::printf("printers (%lu):\n", static_cast<unsigned long>(count));
  std::printf("  %-22s %-14s %-22s %-20s %-10s %s\n", "name", "share", "port", "driver", "attributes", "printer data");
  const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data());
  for (DWORD i = 0; i < count; ++i) {
    const PRINTER_INFO_2W& p = info[i];
    std::string data;
    HANDLE printer = nullptr;
    if (OpenPrinterW(p.pPrinterName, &printer, nullptr)) {
      for (const WCHAR* name : {W("Language"), W("Server"), W("Queue")}) {
        std::string value = PrinterData(printer, name);
        if (!value.empty()) data += (data.empty() ? "" : ", ") + ToUtf8(name) + "=" + value;
      }
      ClosePrinter(printer);
    }
    char attributes[16];
    std::snprintf(attributes, sizeof(attributes), "0x%lx", static_cast<unsigned long>(p.Attributes));
    std::printf("  %-22s %-14s %-22s %-20s %-10s %s\n", ToUtf8(p.pPrinterName).c_str(),
                p.pShareName ? ToUtf8(p.pShareName).c_str() : "", ToUtf8(p.pPortName).c_str(),
                ToUtf8(p.pDriverName).c_str(), attributes, data.c_str());
  }
}

// The host and queue of a Standard TCP/IP port, asked of its monitor.
std::string TcpPortTarget(const WCHAR* port) {
  std::basic_string<WCHAR> name = ToWide(",XcvPort ") + port;
  PRINTER_DEFAULTSW defaults = {nullptr, nullptr, SERVER_ACCESS_ADMINISTER};
  HANDLE xcv = nullptr;
  if (!OpenPrinterW(name.data(), &xcv, &defaults)) return "";
  dravo::ConfigInfoData1 request = {};
  request.Version = 1;
  dravo::PortData1 answer = {};
  DWORD needed = 0, status = 1;
  BOOL ok = XcvDataW(xcv, W("GetConfigInfo"), reinterpret_cast<PBYTE>(&request), sizeof(request),
                     reinterpret_cast<PBYTE>(&answer), sizeof(answer), &needed, &status);
  ClosePrinter(xcv);
  if (!ok || status != 0) return "";
  answer.HostAddress[48] = answer.IpAddress[15] = answer.Queue[32] = 0;
  const WCHAR* host = answer.HostAddress[0] ? answer.HostAddress : answer.IpAddress;
  return "host " + ToUtf8(host) + ", queue " + ToUtf8(answer.Queue) +
         (answer.Protocol == dravo::kTcpProtocolLpr ? " (LPR)" : " (RAW)");
}

void ShowPorts() {
  DWORD count = 0;
  auto buffer = Enumerate(
      [](LPBYTE b, DWORD size, LPDWORD needed, LPDWORD returned) {
        return EnumPortsW(nullptr, 2, b, size, needed, returned);
      },
      count);
  std::printf("ports (%lu):\n", static_cast<unsigned long>(count));
  std::printf("  %-22s %-22s %s\n", "name", "monitor", "target");
  const auto* info = reinterpret_cast<const PORT_INFO_2W*>(buffer.data());
  for (DWORD i = 0; i < count; ++i) {
    std::string monitor = info[i].pMonitorName ? ToUtf8(info[i].pMonitorName) : "";
    std::string target = monitor == "Standard TCP/IP Port" ? TcpPortTarget(info[i].pPortName) : "";
    std::printf("  %-22s %-22s %s\n", ToUtf8(info[i].pPortName).c_str(), monitor.c_str(), target.c_str());
  }
}

void ShowDrivers() {
  std::printf("drivers:\n");
  std::printf("  %-22s %-16s %-8s %s\n", "name", "environment", "version", "driver file");
  for (const WCHAR* environment : {W("Windows NT x86"), W("Windows x64")}) {
    DWORD count = 0;
    auto buffer = Enumerate(
        [environment](LPBYTE b, DWORD size, LPDWORD needed, LPDWORD returned) {
          return EnumPrinterDriversW(nullptr, const_cast<LPWSTR>(environment), 2, b, size, needed, returned);
        },
        count);
    const auto* info = reinterpret_cast<const DRIVER_INFO_2W*>(buffer.data());
    for (DWORD i = 0; i < count; ++i)
      std::printf("  %-22s %-16s %-8lu %s\n", ToUtf8(info[i].pName).c_str(), ToUtf8(environment).c_str(),
                  static_cast<unsigned long>(info[i].cVersion), ToUtf8(info[i].pDriverPath).c_str());
  }
}

void Show() {
  ShowPrinters();
  ShowPorts();
  ShowDrivers();
}

// The systems a sample machine can be: today's 64-bit Windows 10 workstation, where the 32-bit
// kit runs under WOW64 and printers need x64 drivers, and the older 32-bit Windows 7 one.
enum class SampleSystem { Win10x64, Win7x86 };

bool ParseSampleSystem(const std::string& name, SampleSystem& system) {
  if (name == "win10-x64") system = SampleSystem::Win10x64;
  else if (name == "win7-x86") system = SampleSystem::Win7x86;
  else return false;
  return true;
}

#if !KIT_ON_WINDOWS
// A workstation with the built-in ports, two TCP/IP ports and three printers whose driver is
// installed in every environment the system prints through.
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
#endif

int Usage() {
  std::fprintf(stderr,
               "usage: dravo-host [--machine DIR] [--new-machine] [--os SYSTEM] [--package DIR] [--mode N]\n"
               "                  [--with-ports] [--upgrade-driver] [--show] [\"<installer command line>\"]\n"
               "  --machine DIR   the saved simulated machine to work on (default .demo/machine)\n"
               "  --new-machine   make a sample machine in DIR when none is saved there\n"
               "  --os SYSTEM     the sample machine's system: win10-x64 (default; a 64-bit Windows 10\n"
               "                  22H2 workstation, the kit under WOW64) or win7-x86 (32-bit Windows 7 SP1)\n"
               "  --package DIR   the driver package folder (oemsetup.inf and the driver files)\n"
               "  --mode N        the value the mode variable holds before the call (for /v)\n"
               "  --with-ports    the removal modes (/u) delete each removed printer's port too\n"
               "  --upgrade-driver  bring the package's driver up to date (UpgradePavlixPrinterDriver)\n"
               "  --show          list the printers, ports and drivers (after the command line, if any)\n"
               "On 64-bit Windows the host installs the package's x64 driver (R_UpgradePrinterDriverA) before\n"
               "it adds or modifies a printer or upgrades the driver.\n"
               "exit status: 0 when every call succeeded (PVX_OK, PVX_DRIVER_FILES_SET_ASIDE, and\n"
               "PVX_DRIVER_UP_TO_DATE for --upgrade-driver), 1 when one failed, 2 when the host could not run\n");
  return 2;
}

// A whole unsigned 32-bit number, decimal or 0x-hexadecimal; false for anything else.
bool ParseNumber(const std::string& text, DWORD& value) {
  if (text.empty() || text[0] == '-' || text[0] == '+' || text[0] == ' ') return false;
  errno = 0;
  char* end = nullptr;
  unsigned long long n = std::strtoull(text.c_str(), &end, 0);
  if (errno != 0 || end == text.c_str() || *end != 0 || n > 0xFFFFFFFFull) return false;
  value = static_cast<DWORD>(n);
  return true;
}

// The package folder as the exports take it: a Windows path with a trailing backslash. Off
// Windows the folder's files are copied into the simulated machine first.
bool PreparePackage(const std::string& hostFolder, std::basic_string<WCHAR>& folder) {
#if KIT_ON_WINDOWS
  std::basic_string<WCHAR> wide = ToWide(hostFolder);
  WCHAR full[MAX_PATH];
  DWORD n = GetFullPathNameW(wide.c_str(), MAX_PATH, full, nullptr);
  if (n == 0 || n >= MAX_PATH) return false;
  DWORD attributes = GetFileAttributesW(full);
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
  folder = full;
  if (folder.back() != '\\') folder += W("\\");
  return true;
#else
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path source(hostFolder);
  if (!fs::is_directory(source, ec)) return false;
  std::string name = fs::absolute(source, ec).lexically_normal().filename().string();
  if (name.empty()) name = fs::absolute(source, ec).lexically_normal().parent_path().filename().string();
  sim::u16 inside = u"C:\\Packages\\" + sim::widen(name) + u"\\";
  // The package with its subfolders (amd64\ holds the x64 driver's files).
  for (auto it = fs::recursive_directory_iterator(source, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (!it->is_regular_file()) continue;
    std::ifstream in(it->path(), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string relative = it->path().lexically_relative(source).generic_string();
    for (char& c : relative)
      if (c == '/') c = '\\';
    sim::Machine::current().writeFile(inside + sim::widen(relative), bytes);
  }
  if (ec) return false;
  folder.assign(inside.begin(), inside.end());
  return true;
#endif
}

}  // namespace

int main(int argc, char** argv) {
  std::string machineDir = ".demo/machine", commandLine, packageDir;
  bool fresh = false, haveLine = false, show = false, upgrade = false;
  SampleSystem sampleSystem = SampleSystem::Win10x64;
  HostOptions options;
  DWORD mode = 0;
  auto bad = [](const std::string& why) {
    std::fprintf(stderr, "dravo-host: %s\n", why.c_str());
    return Usage();
  };
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    bool takesValue = a == "--machine" || a == "--package" || a == "--mode" || a == "--os";
    if (takesValue && i + 1 >= argc) return bad(a + " needs a value");
    if (a == "--machine") {
      machineDir = argv[++i];
    } else if (a == "--new-machine") {
      fresh = true;
    } else if (a == "--os") {
      std::string name = argv[++i];
      if (!ParseSampleSystem(name, sampleSystem)) return bad("unknown system \"" + name + "\" for --os");
    } else if (a == "--package") {
      packageDir = argv[++i];
    } else if (a == "--show") {
      show = true;
    } else if (a == "--with-ports") {
      options.withPorts = true;
    } else if (a == "--upgrade-driver") {
      upgrade = true;
    } else if (a == "--mode") {
      std::string value = argv[++i];
      if (!ParseNumber(value, mode)) return bad("--mode takes a number of 32 bits, not \"" + value + "\"");
    } else if (a == "--help" || a == "-h") {
      return Usage();
    } else if (!haveLine && a.rfind("--", 0) != 0) {
      commandLine = a;
      haveLine = true;
    } else {
      return bad(a.rfind("--", 0) == 0 ? "unknown option " + a : "one installer command line only");
    }
  }
  if (!haveLine && !show && !upgrade) return Usage();
  (void)fresh;  // the Windows host works on the real system

#if !KIT_ON_WINDOWS
  // A saved machine is never replaced behind the user's back: one that cannot be read is an
  // error, and so is a folder without a machine unless --new-machine asks for a sample machine
  // there. With --new-machine a machine already saved in the folder is used as it is.
  std::unique_ptr<sim::Machine> machine;
  std::error_code ec;
  if (!std::filesystem::exists(std::filesystem::path(machineDir) / "machine.txt", ec)) {
    if (!fresh) {
      std::fprintf(stderr, "dravo-host: no machine in %s (give --new-machine to make a sample machine there)\n",
                   machineDir.c_str());
      return 2;
    }
    machine = std::make_unique<sim::Machine>(machineDir);
    MakeSampleMachine(*machine, sampleSystem);
    std::printf("machine: new sample machine in %s\n", machineDir.c_str());
  } else {
    std::string error;
    machine = sim::Machine::load(machineDir, &error);
    if (!machine) {
      std::fprintf(stderr, "dravo-host: cannot load the machine: %s\n", error.c_str());
      return 2;
    }
    std::printf("machine: %s\n", machineDir.c_str());
  }
  sim::ScopedMachine use(*machine);
#endif

  DravoApi api;
  std::string loadError;
  if (!api.Load(loadError)) {
    std::fprintf(stderr, "dravo-host: %s\n", loadError.c_str());
    return 2;
  }

  std::basic_string<WCHAR>& folder = options.folder;
  if (!packageDir.empty()) {
    if (!PreparePackage(packageDir, folder)) {
      std::fprintf(stderr, "dravo-host: no package folder %s\n", packageDir.c_str());
      return 2;
    }
    std::printf("package: %s\n", ToUtf8(folder.c_str()).c_str());
  }

  bool ok = true;
  if (upgrade) {
    ok = InstallX64Driver(api, folder, nullptr);
    if (ok) {
      DWORD code = api.upgradeDriver(folder.c_str());
      std::printf("UpgradePavlixPrinterDriver: %s\n", Describe(code).c_str());
      ok = Succeeded(code) || code == PVX_DRIVER_UP_TO_DATE;
    }
  }
  if (haveLine) {
    PVX_PRINTER_SETUP printer{};
    PVX_PORT_SETUP port{};
    WCHAR target[PVX_TARGET_NAME_LEN] = {};
    WCHAR list[PVX_LIST_FILE_LEN] = {};
    std::basic_string<WCHAR> line = ToWide(commandLine);
    std::printf("command line: %s\n", commandLine.c_str());
    DWORD result = api.parse(line.c_str(), &printer, &port, target, nullptr, list, &mode);
    std::printf("ParseCommandLine: %s\n", Describe(result).c_str());
    bool parsed = result == PVX_OK;
    ok = parsed && ok;
    if (parsed) {
      std::printf("mode: 0x%lx = %s\n", static_cast<unsigned long>(mode), ModeNames(mode).c_str());
      PrintRecords(mode, printer, port, target, list);
      bool needsPackage = (mode & (PVX_MODE_ADD | PVX_MODE_MODIFY | PVX_MODE_DELETE | PVX_MODE_LIST)) ||
                          (mode & PVX_MODE_DELETE_ALL) == PVX_MODE_DELETE_ALL;
      if (needsPackage && folder.empty())
        std::printf("(no --package given: the export is called with an empty package folder)\n");
      bool ready = !ChangesPrinter(mode) || folder.empty() || InstallX64Driver(api, folder, printer.DriverName);
      ok = ready && RunSelected(api, mode, printer, port, target, list, options) && ok;
    }
    if (printer.ServerName) HeapFree(GetProcessHeap(), 0, printer.ServerName);
    if (printer.QueueName) HeapFree(GetProcessHeap(), 0, printer.QueueName);
  }
  if (show) Show();

#if !KIT_ON_WINDOWS
  if (!machine->save(machineDir)) {
    std::fprintf(stderr, "dravo-host: cannot save the machine to %s\n", machineDir.c_str());
    return 2;
  }
#endif
  return ok ? 0 : 1;
}
