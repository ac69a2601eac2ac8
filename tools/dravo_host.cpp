// dravo-host: the reference command-line installer host.
//
// It takes an installer command line, hands it to ParseCommandLine, shows the mode and the
// fields filled, runs the export the mode selects, and prints every result code by its name.
// Off Windows it works on a saved simulated machine (--new-machine makes a sample one); on
// Windows it loads Dravo.dll. Exit status: 0 when every call succeeded, 1 when one failed, 2 when
// the host could not run (usage, a machine that cannot be loaded or saved).
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/win32.h"
#include "include/dravo.h"
#include "tools/result_names.h"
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
    if (options.withPorts) return Report("DeleteAllPavlixPrintersEx", api.deleteAllAndPorts(folder));
    return Report("DeleteAllPavlixPrinters", api.deleteAll(folder));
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

#if !KIT_ON_WINDOWS
// A workstation with the built-in ports, two TCP/IP ports and three printers.
void MakeSampleMachine(sim::Machine& machine) {
  machine.installDefaults();
  // A 32-bit Windows 7 workstation, whose printers use the x86 drivers the kit installs.
  machine.os.systemArchitecture = 0;
  machine.computerName = u"PLOTROOM";
  sim::spooler::Driver plotter;
  plotter.name = u"Ryntam Plotter 500";
  plotter.driverPath = u"C:\\WINDOWS\\system32\\spool\\drivers\\W32X86\\3\\rynplot.dll";
  sim::spooler::addDriver(machine, plotter);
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
               "usage: dravo-host [--machine DIR] [--new-machine] [--package DIR] [--mode N] [--with-ports]\n"
               "                  [--upgrade-driver] [--show] [\"<installer command line>\"]\n"
               "  --machine DIR   the saved simulated machine to work on (default .demo/machine)\n"
               "  --new-machine   make a sample machine in DIR when none is saved there\n"
               "  --package DIR   the driver package folder (oemsetup.inf and the driver files)\n"
               "  --mode N        the value the mode variable holds before the call (for /v)\n"
               "  --with-ports    the removal modes (/u) delete each removed printer's port too\n"
               "  --upgrade-driver  bring the package's driver up to date (UpgradePavlixPrinterDriver)\n"
               "  --show          list the printers, ports and drivers (after the command line, if any)\n"
               "exit status: 0 when every call succeeded (PVX_OK, PVX_DRIVER_FILES_SET_ASIDE, and\n"
               "PVX_DRIVER_UP_TO_DATE for --upgrade-driver), 1 when one failed, 2 when the host could not run\n");
  return 2;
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
  for (const auto& entry : fs::directory_iterator(source, ec)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    sim::Machine::current().writeFile(inside + sim::widen(entry.path().filename().string()), bytes);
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
  HostOptions options;
  DWORD mode = 0;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--machine" && i + 1 < argc) {
      machineDir = argv[++i];
    } else if (a == "--new-machine") {
      fresh = true;
    } else if (a == "--package" && i + 1 < argc) {
      packageDir = argv[++i];
    } else if (a == "--show") {
      show = true;
    } else if (a == "--with-ports") {
      options.withPorts = true;
    } else if (a == "--upgrade-driver") {
      upgrade = true;
    } else if (a == "--mode" && i + 1 < argc) {
      mode = static_cast<DWORD>(std::stoul(argv[++i], nullptr, 0));
    } else if (a == "--help" || a == "-h") {
      return Usage();
    } else if (!haveLine && a.rfind("--", 0) != 0) {
      commandLine = a;
      haveLine = true;
    } else {
      return Usage();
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
    MakeSampleMachine(*machine);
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
    DWORD code = api.upgradeDriver(folder.c_str());
    std::printf("UpgradePavlixPrinterDriver: %s\n", Describe(code).c_str());
    ok = Succeeded(code) || code == PVX_DRIVER_UP_TO_DATE;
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
      ok = RunSelected(api, mode, printer, port, target, list, options) && ok;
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
