// Ports of Pavlix printers: creating (or accepting) a Standard TCP/IP port in LPR mode, building
// SMB, LPR and TCP/IP port names, deleting a port through the monitor that serves it, and the
// two readers of an existing port that the queue listing shares.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/two_call.h"
#include "include/dravo.h"

namespace dravo {

// The port list read once, for questions about many ports (the queue listing): each answer is a
// lookup in the sorted names, never another enumeration.
class PortList {
 public:
  // PVX_OK, or PVX_SYSTEM_ERROR when the ports cannot be listed or memory runs out.
  DWORD Read();
  // As IsTcpIpPort, from the list read.
  bool IsTcpIp(LPCWSTR portName) const;
  // The first port of that exact name, or null.
  const PORT_INFO_2W* Find(LPCWSTR portName) const;

 private:
  kit::Enumeration ports_;
  std::vector<const PORT_INFO_2W*> byName_;
};

// The ports the spooler never lets go of, each printing to a device of the computer itself:
// FILE:, COM1: to COM4:, LPT1: to LPT3: (exact names).
bool IsBuiltInPort(LPCWSTR portName);

// The ports of printers that are being deleted. The port list and the ports of every local
// printer are read once; as each printer goes it releases its ports, and a port that no remaining
// printer uses is deleted through its monitor. Every question is a lookup in what was read, so
// the ports of many printers cost no more enumerations than those of one.
class PortRemoval {
 public:
  // PVX_OK, or PVX_SYSTEM_ERROR when the ports or the printers cannot be listed or memory runs
  // out.
  DWORD Read();
  // A printer with these ports (one name, or a comma-separated list of pooled ports) is gone.
  void Release(LPCWSTR printerPorts);
  // RynDeletePort on one port, from what was read.
  DWORD DeleteOne(LPCWSTR portName);
  // Deletes each port of a printer's list (empty names are skipped). PVX_OK when every named
  // port went; PVX_PORT_IN_USE when some stay because printers print to them (the others are
  // still deleted); any other failure of a port is returned at once.
  DWORD DeleteEach(LPCWSTR printerPorts);

 private:
  using Name = std::basic_string<WCHAR>;
  PortList ports_;
  std::map<Name, DWORD> users_;  // the printers printing to each port
  std::set<Name> deleted_;
};

// True when the port list holds the port and it belongs to the Standard TCP/IP monitor: its
// description is "Standard TCP/IP Port", or its description is a text of its own (localised)
// and its monitor is "Standard TCP/IP Port". False when the port list cannot be read.
bool IsTcpIpPort(LPCWSTR portName);

// The host (the host name, or the dotted address when there is none) and LPR queue of a TCP/IP
// port, asked of the port's monitor with "GetConfigInfo". PVX_OK,
// PVX_PORT_MONITOR_UNAVAILABLE (the port's interface cannot be opened) or
// PVX_PORT_CONFIG_UNREADABLE.
DWORD ReadPortConfig(LPCWSTR portName, WCHAR (&host)[PVX_PORT_SERVER_LEN], WCHAR (&queue)[PVX_PORT_QUEUE_LEN]);

// RynCreatePort: see include/dravo.h.
DWORD CreatePort(LONG type, LPWSTR name, LPCWSTR server, LPCWSTR queue);

// RynDeletePort: see include/dravo.h.
DWORD DeletePort(LPCWSTR name);

}  // namespace dravo
