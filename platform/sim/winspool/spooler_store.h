// Where the simulated spooler keeps its state: the machine's registry, under the keys that
// Windows uses, so that registry readers and spooler calls see the same truth.
#pragma once

#include <optional>
#include <vector>

#include "../core/machine.h"

namespace sim::spooler {

extern const char16_t kPrintKey[];       // HKLM\SYSTEM\CurrentControlSet\Control\Print
extern const char16_t kLocalPortsKey[];  // HKLM\SOFTWARE\Microsoft\Windows NT\CurrentVersion\Ports
extern const char16_t kLocalMonitor[];   // "Local Port"
extern const char16_t kTcpMonitor[];     // "Standard TCP/IP Port"
extern const char16_t kLprMonitor[];     // "LPR Port"
extern const char16_t kEnvX86[];         // "Windows NT x86"
extern const char16_t kEnvX64[];         // "Windows x64"

const u16& printersKey();
u16 printerKey(u16view name);
u16 monitorKey(u16view monitor);
u16 monitorPortsKey(u16view monitor);
u16 environmentKey(u16view environment);
u16 driversKey(u16view environment, DWORD version);

struct Printer {
  u16 name;
  u16 shareName;
  u16 portName;
  u16 driverName;
  u16 comment;
  u16 location;
  u16 sepFile;
  u16 printProcessor = u"WinPrint";
  u16 datatype = u"RAW";
  u16 parameters;
  DWORD attributes = 0x40;  // PRINTER_ATTRIBUTE_LOCAL
  DWORD priority = 1;
  DWORD defaultPriority = 0;
  DWORD startTime = 0;
  DWORD untilTime = 0;
  DWORD status = 0;
  std::vector<uint8_t> security;  // self-relative security descriptor; empty: the spooler's default
  std::vector<uint8_t> devMode;   // the printer's default DEVMODEW (its public part and the driver's); empty: none
  u16 serverName;  // "\\\\server" for a printer connection, empty for a local printer
};

struct Port {
  u16 name;
  u16 monitor;
  u16 description;
};

struct Driver {
  u16 name;
  u16 environment = u"Windows NT x86";
  DWORD version = 3;
  u16 driverPath;
  u16 dataFile;
  u16 configFile;
  u16 helpFile;
  std::vector<u16> dependentFiles;
  u16 monitorName;
  u16 defaultDataType;
  u16 manufacturer;
  u16 oemUrl;
  u16 hardwareId;
  u16 provider;
  // Level-6 details: the driver's date (a FILETIME's 64 bits), its version (four 16-bit parts)
  // and former names.
  uint64_t driverDate = 0;
  uint64_t driverVersion = 0;
  std::vector<u16> previousNames;
};

bool running(Machine& machine);  // the "Spooler" service runs

void addPrinter(Machine& machine, const Printer& printer);
std::vector<Printer> printers(Machine& machine);
// The same list, kept until the printers' registrations change; valid until the next change.
const std::vector<Printer>& printerList(Machine& machine);
std::optional<Printer> findPrinter(Machine& machine, u16view name);  // names match without regard to case
// What findPrinter reads of a local printer for a caller that needs no more: the name the printer
// is registered with, its status and its key. None where findPrinter finds none.
struct Registration {
  u16 name;
  DWORD status = 0;
  RegKey* key = nullptr;
};
std::optional<Registration> findRegistration(Machine& machine, u16view name);
bool removePrinter(Machine& machine, u16view name);
// Moves a printer's registration (its printer data included) to a new name; false when there is
// no such printer or another printer has the new name.
bool renamePrinter(Machine& machine, u16view from, u16view to);

void addMonitor(Machine& machine, u16view name, u16view dll);
std::vector<u16> monitors(Machine& machine);
void addLocalPort(Machine& machine, u16view name);
// A Standard TCP/IP port; protocol 1 is RAW, 2 is LPR.
void addTcpPort(Machine& machine, u16view name, u16view host, u16view queue, DWORD protocol = 2,
                DWORD portNumber = 515);
void addLprPort(Machine& machine, u16view name, u16view server, u16view printer);
std::vector<Port> ports(Machine& machine);
bool removePort(Machine& machine, u16view name);

void addDriver(Machine& machine, const Driver& driver);
std::vector<Driver> drivers(Machine& machine, u16view environment);

void installDefaults(Machine& machine);

// ---- ports as their monitors keep them ----
// A Standard TCP/IP port's configuration: host name or dotted address, protocol 1 (RAW) or 2
// (LPR), the LPR queue.
struct TcpPortConfig {
  u16 name;
  DWORD protocol = 2;
  u16 hostName;
  u16 ipAddress;
  u16 queue;
  DWORD portNumber = 515;
  DWORD doubleSpool = 0;
  DWORD snmpEnabled = 0;
  u16 snmpCommunity;
  DWORD snmpIndex = 0;
};
void addTcpPort(Machine& machine, const TcpPortConfig& port);
std::optional<TcpPortConfig> tcpPort(Machine& machine, u16view name);
// A port served by any installed monitor (a monitor of a test's own, for example).
void addMonitorPort(Machine& machine, u16view monitor, u16view name);
// The description EnumPorts reports for a port instead of its monitor's name (non-English
// Windows reports localised texts; some monitors report none).
void setPortDescription(Machine& machine, u16view port, u16view description);
// Whether a local printer prints to the port, alone or as one of its pooled ports (names match
// without regard to case). Answered from the spooler's list of ports in use.
bool portInUse(Machine& machine, u16view port);
// The monitor that serves a port; empty when no port has that name.
u16 monitorOfPort(Machine& machine, u16view name);

// What a printer handle of the spooler holds.
struct PrinterHandle {
  u16 name;  // empty for a handle to the local print server
  DWORD access;
  // A handle to a port monitor's configuration interface (",XcvMonitor <monitor>" or
  // ",XcvPort <port>"): the monitor, and the port for a port's interface.
  u16 xcvMonitor;
  u16 xcvPort;
};

}  // namespace sim::spooler
