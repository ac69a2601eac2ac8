// Ports of Pavlix printers: creating (or accepting) a Standard TCP/IP port in LPR mode, building
// SMB, LPR and TCP/IP port names, deleting a port through the monitor that serves it, and the
// two readers of an existing port that the queue listing shares.
#pragma once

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

 private:
  kit::Enumeration ports_;
  std::vector<const PORT_INFO_2W*> byName_;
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
