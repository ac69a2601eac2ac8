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
#include <string>
#include <vector>

#include "platform/win32.h"
#include "include/dravo.h"
#include "tools/result_names.h"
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
    return error.empty();
#else
    parse = &ParseCommandLine;
    printerInUse = &IsPrinterNameInUse;
    shareInUse = &IsShareNameInUse;
    portExists = &IsPrintPortAlreadyExisting;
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

// Runs the export the mode selects, where this build has it.
void RunSelected(const DravoApi& api, DWORD mode, const PVX_PRINTER_SETUP& p) {
  if (mode & PVX_MODE_CHECK_PORT) {
    std::printf("IsPrintPortAlreadyExisting(\"%s\") = %d\n", ToUtf8(p.PortName).c_str(), api.portExists(p.PortName));
  } else if (mode & PVX_MODE_CHECK_PRINTER) {
    std::printf("IsPrinterNameInUse(\"%s\") = %d\n", ToUtf8(p.PrinterName).c_str(), api.printerInUse(p.PrinterName));
  } else if (mode & PVX_MODE_CHECK_SHARE) {
    std::printf("IsShareNameInUse(\"%s\") = %d\n", ToUtf8(p.ShareName).c_str(), api.shareInUse(p.ShareName));
  } else {
    const char* next = (mode & PVX_MODE_ADD) && (mode & PVX_MODE_CREATE_PORT) ? "AddPavlixPrinterExExt"
                       : (mode & PVX_MODE_ADD)                                 ? "AddPavlixPrinterExt"
                       : (mode & PVX_MODE_MODIFY)                              ? "ModifyPavlixPrinterExt"
                       : (mode & PVX_MODE_DELETE)                              ? "DeletePavlixPrinter"
                       : (mode & PVX_MODE_DELETE_ALL) == PVX_MODE_DELETE_ALL   ? "DeleteAllPavlixPrinters"
                       : (mode & PVX_MODE_LIST)                                ? "ListPavlixQueues"
                       : (mode & PVX_MODE_CREATE_PORT)                         ? "RynCreatePortExt"
                                                                               : nullptr;
    if (next)
      std::printf("next: %s (not part of this build yet)\n", next);
    else
      std::printf("next: nothing the kit runs for this mode; the host decides\n");
  }
}

#if !KIT_ON_WINDOWS
// A workstation with the built-in ports, two TCP/IP ports and three printers.
void MakeSampleMachine(sim::Machine& machine) {
  machine.installDefaults();
  machine.computerName = u"PLOTROOM";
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
               "usage: dravo-host [--machine DIR] [--new-machine] [--mode N] \"<installer command line>\"\n"
               "  --machine DIR   the saved simulated machine to work on (default .demo/machine)\n"
               "  --new-machine   make a sample machine in DIR when none is saved there\n"
               "  --mode N        the value the mode variable holds before the call (for /v)\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string machineDir = ".demo/machine", commandLine;
  bool fresh = false, haveLine = false;
  DWORD mode = 0;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--machine" && i + 1 < argc) {
      machineDir = argv[++i];
    } else if (a == "--new-machine") {
      fresh = true;
    } else if (a == "--mode" && i + 1 < argc) {
      mode = static_cast<DWORD>(std::stoul(argv[++i], nullptr, 0));
    } else if (a == "--help" || a == "-h") {
      return Usage();
    } else if (!haveLine) {
      commandLine = a;
      haveLine = true;
    } else {
      return Usage();
    }
  }
  if (!haveLine) return Usage();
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
    return 1;
  }

  PVX_PRINTER_SETUP printer{};
  PVX_PORT_SETUP port{};
  WCHAR target[PVX_TARGET_NAME_LEN] = {};
  WCHAR list[PVX_LIST_FILE_LEN] = {};
  std::basic_string<WCHAR> line = ToWide(commandLine);
  std::printf("command line: %s\n", commandLine.c_str());
  DWORD result = api.parse(line.c_str(), &printer, &port, target, nullptr, list, &mode);
  std::printf("ParseCommandLine: %s\n", Describe(result).c_str());
  if (result == PVX_OK) {
    std::printf("mode: 0x%lx = %s\n", static_cast<unsigned long>(mode), ModeNames(mode).c_str());
    PrintRecords(mode, printer, port, target, list);
    RunSelected(api, mode, printer);
  }
  if (printer.ServerName) HeapFree(GetProcessHeap(), 0, printer.ServerName);
  if (printer.QueueName) HeapFree(GetProcessHeap(), 0, printer.QueueName);

#if !KIT_ON_WINDOWS
  if (!machine->save(machineDir)) {
    std::fprintf(stderr, "dravo-host: cannot save the machine to %s\n", machineDir.c_str());
    return 2;
  }
#endif
  return result == PVX_OK ? 0 : 1;
}
