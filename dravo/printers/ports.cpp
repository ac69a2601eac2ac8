#include "dravo/printers/ports.h"

#include <algorithm>
#include <new>

#include "common/handles.h"
#include "common/text.h"
#include "common/two_call.h"
#include "dravo/printers/lookups.h"
#include "dravo/printers/port_records.h"

namespace dravo {

namespace {

const WCHAR kTcpMonitor[] = W("Standard TCP/IP Port");
const WCHAR kLocalMonitor[] = W("Local Port");
const WCHAR kLprMonitor[] = W("LPR Port");

// Room of the texts that name a monitor's configuration interface.
constexpr size_t kXcvNameRoom = 260;

DWORD EnumeratePorts2(kit::Enumeration& ports) {
  return kit::EnumerateTwoCall(
      [](LPBYTE buffer, DWORD size, LPDWORD needed, LPDWORD returned) {
        return EnumPortsW(nullptr, 2, buffer, size, needed, returned);
      },
      ports);
}

// The monitor that serves a port, chosen by its description: none means "LPR Port". A
// description of its own (Windows translates them) falls back on the monitor's name.
const WCHAR* MonitorOf(const PORT_INFO_2W& port) {
  if (kit::IsEmpty(port.pDescription)) return kLprMonitor;
  for (const WCHAR* known : {kLocalMonitor, kTcpMonitor})
    if (kit::TextEqual<WCHAR>(port.pDescription, known)) return known;
  for (const WCHAR* known : {kLocalMonitor, kTcpMonitor, kLprMonitor})
    if (kit::TextEqual<WCHAR>(port.pMonitorName, known)) return known;
  return nullptr;
}

// Opens a monitor's configuration interface: ",XcvMonitor <monitor>" or ",XcvPort <port>".
bool OpenXcv(const WCHAR* kind, LPCWSTR target, kit::ScopedPrinter& handle) {
  WCHAR name[kXcvNameRoom] = {};
  if (!kit::AppendText(name, kXcvNameRoom, kind) || !kit::AppendText(name, kXcvNameRoom, target)) return false;
  PRINTER_DEFAULTSW defaults = {nullptr, nullptr, SERVER_ACCESS_ADMINISTER};
  return OpenPrinterW(name, handle.put(), &defaults) != FALSE;
}

// Runs a command of a monitor; true when the call worked and the monitor answered 0.
bool RunXcv(HANDLE xcv, LPCWSTR command, void* input, DWORD inputSize, void* output, DWORD outputSize) {
  DWORD needed = 0, status = 0;
  if (!XcvDataW(xcv, command, static_cast<PBYTE>(input), inputSize, static_cast<PBYTE>(output), outputSize, &needed,
                &status))
    return false;
  return status == 0;
}

// The length of a text held in a field of `room` characters; `room` when it has no terminator.
size_t FieldLength(const WCHAR* field, size_t room) {
  size_t n = 0;
  while (n < room && field[n]) ++n;
  return n;
}

// A host given in the zero-padded dotted form nnn.nnn.nnn.nnn goes into the address field.
bool IsDottedAddress(LPCWSTR server) {
  return kit::TextLength(server) == 15 && server[3] == '.' && server[7] == '.' && server[11] == '.';
}

// Writes a name built from its parts into the caller's 64-character buffer; false when the parts
// do not fit (the buffer is then left as it was).
bool BuildName(LPWSTR name, std::initializer_list<LPCWSTR> parts) {
  WCHAR built[PVX_PORT_NAME_LEN] = {};
  for (LPCWSTR part : parts)
    if (!kit::AppendText(built, PVX_PORT_NAME_LEN, part)) return false;
  kit::CopyText(name, PVX_PORT_NAME_LEN, built);
  return true;
}

// Builds the name a port kind always carries (LPR, SMB) or a TCP/IP port gets when none is given.
DWORD BuildPortName(LONG type, LPWSTR name, LPCWSTR server, LPCWSTR queue) {
  bool fits = false;
  if (type == PVX_PORT_TCPIP)
    fits = BuildName(name, {queue, W(" on "), server});
  else if (type == PVX_PORT_LPR)
    fits = BuildName(name, {server, W(":"), queue});
  else
    fits = BuildName(name, {W("\\\\"), server, W("\\"), queue});
  return fits ? PVX_OK : PVX_PORT_NAME_TOO_LONG;
}

// An existing port of the requested name is accepted when it is a TCP/IP port that serves the
// requested host or the requested queue.
DWORD AcceptExistingPort(LPCWSTR name, LPCWSTR server, LPCWSTR queue) {
  if (!IsTcpIpPort(name)) return PVX_PORT_EXISTS_DIFFERENT;
  WCHAR host[PVX_PORT_SERVER_LEN] = {}, configured[PVX_PORT_QUEUE_LEN] = {};
  if (ReadPortConfig(name, host, configured) != PVX_OK) return PVX_PORT_CONFIG_UNREADABLE;
  if (kit::TextEqual<WCHAR>(server, host)) return PVX_OK;
  if (kit::TextEqual<WCHAR>(queue, configured)) return PVX_OK;
  return PVX_PORT_EXISTS_DIFFERENT;
}

DWORD FindTcpMonitor(bool& found) {
  kit::Enumeration monitors;
  DWORD r = kit::EnumerateTwoCall(
      [](LPBYTE buffer, DWORD size, LPDWORD needed, LPDWORD returned) {
        return EnumMonitorsW(nullptr, 1, buffer, size, needed, returned);
      },
      monitors);
  if (r != PVX_OK) return r;
  found = false;
  const auto* records = monitors.records<MONITOR_INFO_1W>();
  for (DWORD i = 0; i < monitors.count && !found; ++i) found = kit::TextEqual<WCHAR>(records[i].pName, kTcpMonitor);
  return PVX_OK;
}

// Asks the TCP/IP monitor for a new port in LPR mode.
DWORD AddTcpPort(LPCWSTR name, LPCWSTR server, LPCWSTR queue) {
  bool dotted = IsDottedAddress(server);
  PortData1 data = {};
  kit::CopyText(data.PortName, 64, name);
  data.Version = 1;
  data.Protocol = kTcpProtocolLpr;
  data.Size = sizeof(PortData1);
  kit::CopyText(data.HostAddress, 49, dotted ? W("") : server);
  data.DoubleSpool = 1;
  kit::CopyText(data.Queue, 33, queue);
  kit::CopyText(data.IpAddress, 16, dotted ? server : W(""));
  data.PortNumber = kLprPortNumber;

  kit::ScopedPrinter monitor;
  if (!OpenXcv(W(",XcvMonitor "), kTcpMonitor, monitor)) return PVX_PORT_MONITOR_UNAVAILABLE;
  if (!RunXcv(monitor.get(), W("AddPort"), &data, sizeof(data), nullptr, 0)) return PVX_ADD_PORT_FAILED;
  return PVX_OK;
}

}  // namespace

namespace {
// Exact, case-sensitive order of port names.
bool NameLess(const WCHAR* a, const WCHAR* b) {
  for (;; ++a, ++b) {
    if (*a != *b) return *a < *b;
    if (!*a) return false;
  }
}
}  // namespace

DWORD PortList::Read() {
  DWORD r = EnumeratePorts2(ports_);
  if (r != PVX_OK) return r;
  try {
    const auto* records = ports_.records<PORT_INFO_2W>();
    byName_.clear();
    for (DWORD i = 0; i < ports_.count; ++i)
      if (records[i].pPortName) byName_.push_back(&records[i]);
    std::stable_sort(byName_.begin(), byName_.end(),
                     [](const PORT_INFO_2W* a, const PORT_INFO_2W* b) { return NameLess(a->pPortName, b->pPortName); });
  } catch (const std::bad_alloc&) {
    byName_.clear();
    return PVX_SYSTEM_ERROR;
  }
  return PVX_OK;
}

const PORT_INFO_2W* PortList::Find(LPCWSTR portName) const {
  if (!portName) return nullptr;
  auto it = std::lower_bound(byName_.begin(), byName_.end(), portName,
                             [](const PORT_INFO_2W* p, LPCWSTR name) { return NameLess(p->pPortName, name); });
  // The first port of that name answers, as a search of the list in its order would.
  return it != byName_.end() && kit::TextEqual<WCHAR>((*it)->pPortName, portName) ? *it : nullptr;
}

bool PortList::IsTcpIp(LPCWSTR portName) const {
  const PORT_INFO_2W* port = Find(portName);
  return port && MonitorOf(*port) == kTcpMonitor;
}

bool IsBuiltInPort(LPCWSTR portName) {
  static const WCHAR* const kBuiltInPorts[] = {W("FILE:"), W("COM1:"), W("COM2:"), W("COM3:"),
                                               W("COM4:"), W("LPT1:"), W("LPT2:"), W("LPT3:")};
  if (!portName) return false;
  for (const WCHAR* builtIn : kBuiltInPorts)
    if (kit::TextEqual<WCHAR>(portName, builtIn)) return true;
  return false;
}

namespace {
// Calls `each(begin, length)` for every name of a comma-separated port list, empty ones included.
template <class Each>
void ForEachPort(LPCWSTR list, Each each) {
  for (const WCHAR* p = list; p && *p;) {
    const WCHAR* end = p;
    while (*end && *end != ',') ++end;
    each(p, static_cast<size_t>(end - p));
    p = *end ? end + 1 : end;
  }
}

// Asks the port's monitor to delete it.
DWORD DeleteThroughMonitor(LPCWSTR name, const WCHAR* monitor) {
  kit::ScopedPrinter xcv;
  if (!OpenXcv(W(",XcvMonitor "), monitor, xcv)) return PVX_PORT_MONITOR_UNAVAILABLE;
  bool deleted = false;
  if (monitor == kTcpMonitor) {
    DeletePortData1 data = {};
    if (!kit::CopyText(data.PortName, 64, name)) return PVX_DELETE_PORT_FAILED;
    data.Version = 1;
    deleted = RunXcv(xcv.get(), W("DeletePort"), &data, sizeof(data), nullptr, 0);
  } else {
    BYTE answer[100] = {};
    DWORD bytes = static_cast<DWORD>((kit::TextLength(name) + 1) * sizeof(WCHAR));
    deleted = RunXcv(xcv.get(), W("DeletePort"), const_cast<LPWSTR>(name), bytes, answer, sizeof(answer));
  }
  return deleted ? PVX_OK : PVX_DELETE_PORT_FAILED;
}
}  // namespace

DWORD PortRemoval::Read() {
  DWORD r = ports_.Read();
  if (r != PVX_OK) return r;
  kit::Enumeration printers;
  r = EnumerateLocalPrinters(5, printers);
  if (r != PVX_OK) return r;
  try {
    users_.clear();
    deleted_.clear();
    const auto* records = printers.records<PRINTER_INFO_5W>();
    for (DWORD i = 0; i < printers.count; ++i)
      ForEachPort(records[i].pPortName, [this](const WCHAR* name, size_t length) {
        if (length) ++users_[Name(name, length)];
      });
  } catch (const std::bad_alloc&) {
    users_.clear();
    return PVX_SYSTEM_ERROR;
  }
  return PVX_OK;
}

void PortRemoval::Release(LPCWSTR printerPorts) {
  ForEachPort(printerPorts, [this](const WCHAR* name, size_t length) {
    if (!length) return;
    auto it = users_.find(Name(name, length));
    if (it != users_.end() && it->second > 0) --it->second;
  });
}

DWORD PortRemoval::DeleteOne(LPCWSTR name) {
  const PORT_INFO_2W* port = ports_.Find(name);
  if (kit::IsEmpty(name) || !port || deleted_.count(name)) return PVX_PORT_NOT_FOUND;
  if (IsBuiltInPort(name)) return PVX_PORT_BUILT_IN;
  const WCHAR* monitor = MonitorOf(*port);
  if (!monitor) return PVX_PORT_MONITOR_UNAVAILABLE;
  auto users = users_.find(name);
  if (users != users_.end() && users->second > 0) return PVX_PORT_IN_USE;
  DWORD r = DeleteThroughMonitor(name, monitor);
  if (r == PVX_OK) deleted_.insert(name);
  return r;
}

DWORD PortRemoval::DeleteEach(LPCWSTR printerPorts) {
  DWORD result = PVX_OK;
  bool stop = false;
  ForEachPort(printerPorts, [&](const WCHAR* begin, size_t length) {
    if (stop || !length) return;
    Name name(begin, length);
    if (deleted_.count(name)) return;  // named twice in the list: gone already
    DWORD r = DeleteOne(name.c_str());
    if (r == PVX_PORT_IN_USE) {
      result = r;
    } else if (r != PVX_OK) {
      result = r;
      stop = true;
    }
  });
  return result;
}

bool IsTcpIpPort(LPCWSTR portName) {
  PortList ports;
  return ports.Read() == PVX_OK && ports.IsTcpIp(portName);
}

DWORD ReadPortConfig(LPCWSTR portName, WCHAR (&host)[PVX_PORT_SERVER_LEN], WCHAR (&queue)[PVX_PORT_QUEUE_LEN]) {
  kit::ScopedPrinter port;
  if (!OpenXcv(W(",XcvPort "), portName, port)) return PVX_PORT_MONITOR_UNAVAILABLE;
  ConfigInfoData1 request = {};
  request.Version = 1;
  PortData1 answer = {};
  answer.Version = 1;
  answer.Size = sizeof(PortData1);
  if (!RunXcv(port.get(), W("GetConfigInfo"), &request, sizeof(request), &answer, sizeof(answer)))
    return PVX_PORT_CONFIG_UNREADABLE;
  // The monitor's fields need not carry a terminator: each copy stops at its field's end.
  const WCHAR* source = answer.HostAddress[0] ? answer.HostAddress : answer.IpAddress;
  size_t sourceRoom = answer.HostAddress[0] ? PVX_PORT_SERVER_LEN : 16;
  size_t hostLength = FieldLength(source, sourceRoom), queueLength = FieldLength(answer.Queue, PVX_PORT_QUEUE_LEN);
  if (hostLength >= PVX_PORT_SERVER_LEN || queueLength >= PVX_PORT_QUEUE_LEN) return PVX_PORT_CONFIG_UNREADABLE;
  kit::CopyTextN(host, PVX_PORT_SERVER_LEN, source, hostLength);
  kit::CopyTextN(queue, PVX_PORT_QUEUE_LEN, answer.Queue, queueLength);
  return PVX_OK;
}

DWORD CreatePort(LONG type, LPWSTR name, LPCWSTR server, LPCWSTR queue) {
  if (!name || kit::IsEmpty(server) || kit::IsEmpty(queue)) return PVX_INVALID_ARGUMENT;
  // Server and queue must fit the monitor's record (48 and 32 characters).
  if (kit::TextLength(server) >= PVX_PORT_SERVER_LEN || kit::TextLength(queue) >= PVX_PORT_QUEUE_LEN)
    return PVX_INVALID_ARGUMENT;

  bool builds = type == PVX_PORT_LPR || type == PVX_PORT_SMB || (type == PVX_PORT_TCPIP && name[0] == 0);
  if (builds) {
    // A printer's port text is a comma-separated list: a name with a comma names no port it can
    // use, so none is built, created or accepted under it.
    if (kit::FindChar<WCHAR>(server, ',') || kit::FindChar<WCHAR>(queue, ',')) return PVX_INVALID_ARGUMENT;
    DWORD r = BuildPortName(type, name, server, queue);
    if (r != PVX_OK) return r;
    // SMB and LPR names name a port that something else made; only its existence is checked.
    if (type != PVX_PORT_TCPIP) {
      r = TestPortExists(name);
      return r == PVX_PORT_NOT_FOUND ? PVX_PORT_TYPE_UNSUPPORTED : r;
    }
  } else if (FieldLength(name, PVX_PORT_NAME_LEN) == PVX_PORT_NAME_LEN) {
    return PVX_PORT_NAME_TOO_LONG;
  } else if (kit::FindChar<WCHAR>(name, ',')) {
    return PVX_INVALID_ARGUMENT;
  }

  DWORD exists = TestPortExists(name);
  if (exists == PVX_OK) return AcceptExistingPort(name, server, queue);
  if (exists == PVX_SYSTEM_ERROR) return exists;

  bool monitorPresent = false;
  DWORD r = FindTcpMonitor(monitorPresent);
  if (r != PVX_OK) return r;
  if (type != PVX_PORT_TCPIP) return PVX_PORT_TYPE_UNSUPPORTED;
  if (!monitorPresent) return PVX_TCPIP_MONITOR_MISSING;
  return AddTcpPort(name, server, queue);
}

DWORD DeletePort(LPCWSTR name) {
  try {
    PortRemoval removal;
    DWORD r = removal.Read();
    return r == PVX_OK ? removal.DeleteOne(name) : r;
  } catch (const std::bad_alloc&) {
    return PVX_SYSTEM_ERROR;
  }
}

}  // namespace dravo
