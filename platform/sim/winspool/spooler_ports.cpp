// Port monitors of the simulated spooler: EnumMonitors, and the monitors' configuration
// interface (OpenPrinter on ",XcvMonitor <monitor>" or ",XcvPort <port>", then XcvDataW).
//
// "Standard TCP/IP Port" serves "AddPort" and "DeletePort" with its binary records and
// "GetConfigInfo" on a port; "Local Port" and "LPR Port" take a port name as their input. A
// command the monitor does not know, or a record of the wrong size or version, is answered with
// the status ERROR_INVALID_PARAMETER, as the monitors do; XcvDataW itself fails only for a bad
// handle or missing output pointers.
#include <cstring>

#include "spooler.h"

using namespace sim;
using namespace sim::spooler;

namespace {

// The binary records of the TCP/IP monitor, by byte offset (natural alignment).
namespace tcp {
// Text fields take two bytes a character, which fixes the offsets that follow. The name's 64
// characters fill bytes 0 to 127, so the version sits at 128; the host's 49 characters take 98
// bytes from 144, so the community starts at 242 and, 66 bytes on, the next number at 308.
constexpr size_t kPortName = 0;  // 64 characters
constexpr size_t kVersion = 128;
constexpr size_t kProtocol = 132;
constexpr size_t kSize = 136;
constexpr size_t kHostAddress = 144;     // 49 characters
constexpr size_t kSnmpCommunity = 242;  // 33 characters
constexpr size_t kDoubleSpool = 308;
constexpr size_t kQueue = 312;      // 33 characters
constexpr size_t kIpAddress = 378;  // 16 characters
constexpr size_t kPortNumber = 952;
constexpr size_t kSnmpEnabled = 956;
constexpr size_t kSnmpDevIndex = 960;
constexpr size_t kPortDataSize = 964;
constexpr size_t kConfigInfoSize = 132;  // 128 reserved bytes, then the version
// The name's 128 bytes and the 98 reserved ones end at 226; the version, a DWORD, is aligned up to
// 228.
constexpr size_t kDeletePortSize = 236;  // port name, 98 reserved bytes, version at 228
constexpr size_t kDeleteVersion = 228;
}  // namespace tcp

// Copies the bytes because a caller's record need not be aligned for a DWORD. There is no bounds
// check here, so the record's size has to be checked before any read.
DWORD readDword(const BYTE* p, size_t offset) {
  DWORD v;
  std::memcpy(&v, p + offset, 4);
  return v;
}
void writeDword(BYTE* p, size_t offset, DWORD v) { std::memcpy(p + offset, &v, 4); }

// A field of `chars` UTF-16 characters; the text ends at the first NUL or at the field's end.
u16 readField(const BYTE* p, size_t offset, size_t chars) {
  u16 out;
  for (size_t i = 0; i < chars; ++i) {
    char16_t c;
    std::memcpy(&c, p + offset + 2 * i, 2);
    if (!c) break;
    out.push_back(c);
  }
  return out;
}
// Writes at most chars-1 characters and a terminator; a monitor that fills its fields writes
// `chars` characters of a text that long, with no terminator.
void writeField(BYTE* p, size_t offset, size_t chars, const u16& text, bool fill = false) {
  // For a field of 33 characters and a text of 40, n is 32 and a terminator follows; with fill, n
  // is 33 and the field has none. A text of 10 is terminated either way.
  size_t n = std::min(text.size(), fill ? chars : chars - 1);
  std::memcpy(p + offset, text.data(), 2 * n);
  if (n < chars) std::memset(p + offset + 2 * n, 0, 2);
}

// The text of a port-name input: UTF-16 up to its terminator or the end of the bytes given.
u16 nameInput(const BYTE* input, DWORD size) {
  // An odd last byte is dropped by the division. Null input gives an empty name, which both
  // callers answer with ERROR_INVALID_PARAMETER.
  if (!input) return u16();
  return readField(input, 0, size / 2);
}

bool portExists(const u16& name) { return !monitorOfPort(m(), name).empty(); }

bool printerUses(const u16& port) { return portInUse(m(), port); }

DWORD tcpAddPort(const BYTE* in, DWORD size) {
  // The size test has to come before the version is read, as the version lies at byte 128 of the
  // caller's buffer. A record longer than 964 bytes is accepted and its tail ignored.
  if (!in || size < tcp::kPortDataSize || readDword(in, tcp::kVersion) != 1) return ERROR_INVALID_PARAMETER;
  TcpPortConfig p;
  p.name = readField(in, tcp::kPortName, 64);
  p.protocol = readDword(in, tcp::kProtocol);
  p.hostName = readField(in, tcp::kHostAddress, 49);
  p.ipAddress = readField(in, tcp::kIpAddress, 16);
  p.queue = readField(in, tcp::kQueue, 33);
  p.snmpCommunity = readField(in, tcp::kSnmpCommunity, 33);
  p.doubleSpool = readDword(in, tcp::kDoubleSpool);
  p.portNumber = readDword(in, tcp::kPortNumber);
  p.snmpEnabled = readDword(in, tcp::kSnmpEnabled);
  p.snmpIndex = readDword(in, tcp::kSnmpDevIndex);
  // A port needs a name, protocol 1 or 2, and a host name or an IP address; either one of the two
  // addresses is enough.
  if (p.name.empty() || (p.protocol != 1 && p.protocol != 2) || (p.hostName.empty() && p.ipAddress.empty()))
    return ERROR_INVALID_PARAMETER;
  // The queue is required for protocol 2 alone; protocol 1 may leave it empty.
  if (p.protocol == 2 && p.queue.empty()) return ERROR_INVALID_PARAMETER;
  // Looks through the ports of all monitors, so a TCP/IP port cannot take the name of a local one
  // such as "LPT1:".
  if (portExists(p.name)) return ERROR_ALREADY_EXISTS;
  addTcpPort(m(), p);
  return ERROR_SUCCESS;
}

DWORD tcpDeletePort(const BYTE* in, DWORD size) {
  if (!in || size < tcp::kDeletePortSize || readDword(in, tcp::kDeleteVersion) != 1) return ERROR_INVALID_PARAMETER;
  u16 name = readField(in, tcp::kPortName, 64);
  // Looks only below the TCP/IP monitor's key, so a port of another monitor counts as unknown here
  // and cannot be deleted through this one.
  if (!tcpPort(m(), name)) return ERROR_UNKNOWN_PORT;
  // removePort does not look at printers itself, so this test is what keeps a printer from losing
  // its port.
  if (printerUses(name)) return ERROR_BUSY;
  removePort(m(), name);
  return ERROR_SUCCESS;
}

DWORD tcpGetConfig(const u16& port, const BYTE* in, DWORD size, BYTE* out, DWORD outSize, DWORD* needed) {
  // The input is a record of its own, unlike the one returned: its version is the last DWORD, at
  // 132 - 4 = 128.
  if (!in || size < tcp::kConfigInfoSize || readDword(in, tcp::kConfigInfoSize - 4) != 1)
    return ERROR_INVALID_PARAMETER;
  // Read anew on each call, so a port deleted after its handle was opened is answered with
  // ERROR_UNKNOWN_PORT.
  auto p = tcpPort(m(), port);
  if (!p) return ERROR_UNKNOWN_PORT;
  *needed = tcp::kPortDataSize;
  // The needed size is already set at this point, so a caller may ask with no buffer, learn 964
  // and call again.
  if (!out || outSize < tcp::kPortDataSize) return ERROR_INSUFFICIENT_BUFFER;
  // Clears the gaps between the fields and the unused rest of each text, so no old bytes of the
  // caller's buffer remain in the record.
  std::memset(out, 0, tcp::kPortDataSize);
  writeField(out, tcp::kPortName, 64, p->name);
  writeDword(out, tcp::kVersion, 1);
  writeDword(out, tcp::kProtocol, p->protocol);
  writeDword(out, tcp::kSize, tcp::kPortDataSize);
  // Applies to host, community, queue and IP address. The port name above is written without it,
  // so it is terminated in either mode.
  bool fill = m().tcpMonitorFillsFields;
  writeField(out, tcp::kHostAddress, 49, p->hostName, fill);
  writeField(out, tcp::kSnmpCommunity, 33, p->snmpCommunity, fill);
  writeDword(out, tcp::kDoubleSpool, p->doubleSpool);
  writeField(out, tcp::kQueue, 33, p->queue, fill);
  writeField(out, tcp::kIpAddress, 16, p->ipAddress, fill);
  writeDword(out, tcp::kPortNumber, p->portNumber);
  writeDword(out, tcp::kSnmpEnabled, p->snmpEnabled);
  writeDword(out, tcp::kSnmpDevIndex, p->snmpIndex);
  return ERROR_SUCCESS;
}

// "Local Port" and "LPR Port": the input is the port name.
DWORD namedAddPort(const u16& monitor, const BYTE* in, DWORD size) {
  // An input without a terminator is accepted, since the name also ends where the given bytes end.
  u16 name = nameInput(in, size);
  if (name.empty()) return ERROR_INVALID_PARAMETER;
  if (portExists(name)) return ERROR_ALREADY_EXISTS;
  if (equalNoCase(monitor, kLocalMonitor))
    addLocalPort(m(), name);
  else
    addMonitorPort(m(), monitor, name);
  return ERROR_SUCCESS;
}

DWORD namedDeletePort(const u16& monitor, const BYTE* in, DWORD size) {
  u16 name = nameInput(in, size);
  if (name.empty()) return ERROR_INVALID_PARAMETER;
  // An unknown port has an empty monitor, which never equals the handle's, so a missing port and
  // one of another monitor get the same status.
  if (!equalNoCase(monitorOfPort(m(), name), monitor)) return ERROR_UNKNOWN_PORT;
  if (printerUses(name)) return ERROR_BUSY;
  removePort(m(), name);
  return ERROR_SUCCESS;
}

// Routes a command by the kind of handle. AddPort and DeletePort need a monitor handle opened with
// administer access; GetConfigInfo needs a port handle of the TCP/IP monitor and no such access.
// Command names are matched exactly, monitor names without regard to case. The result is the
// monitor's status, not the last error.
DWORD runCommand(const PrinterHandle& h, const u16& command, const BYTE* in, DWORD inSize, BYTE* out,
                 DWORD outSize, DWORD* needed) {
  bool tcpMonitor = equalNoCase(h.xcvMonitor, kTcpMonitor);
  bool portHandle = !h.xcvPort.empty();
  bool administer = (h.access & SERVER_ACCESS_ADMINISTER) != 0;
  if (command == u"AddPort" || command == u"DeletePort") {
    // Checked before the access right, so a port handle gets ERROR_INVALID_PARAMETER whatever
    // access it has.
    if (portHandle) return ERROR_INVALID_PARAMETER;
    if (!administer) return ERROR_ACCESS_DENIED;
    if (tcpMonitor) return command == u"AddPort" ? tcpAddPort(in, inSize) : tcpDeletePort(in, inSize);
    if (equalNoCase(h.xcvMonitor, kLocalMonitor) || equalNoCase(h.xcvMonitor, kLprMonitor))
      return command == u"AddPort" ? namedAddPort(h.xcvMonitor, in, inSize) : namedDeletePort(h.xcvMonitor, in, inSize);
    return ERROR_INVALID_PARAMETER;
  }
  if (command == u"GetConfigInfo" && tcpMonitor && portHandle)
    return tcpGetConfig(h.xcvPort, in, inSize, out, outSize, needed);
  return ERROR_INVALID_PARAMETER;
}

template <class Ch>
BOOL enumMonitors(const Ch* server, DWORD level, LPBYTE buffer, DWORD size, LPDWORD needed, LPDWORD returned,
                  const char* fn) {
  if (faulted(fn) || spoolerDown()) return FALSE;
  if (!needed || !returned) {
    setError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  u16 host = textOf(server);
  // Both "\\PC" and "PC" name the machine when its computer name is PC; an empty server means the
  // local one.
  if (!host.empty() && !equalNoCase(host.rfind(u"\\\\", 0) == 0 ? host.substr(2) : host, m().computerName)) {
    setError(ERROR_INVALID_NAME);
    return FALSE;
  }
  std::vector<u16> list = monitors(m());
  u16 environment = m().os.systemArchitecture == 9 ? kEnvX64 : kEnvX86;
  auto dllOf = [](const u16& monitor) { return m().registry.getString(monitorKey(monitor), u"Driver").value_or(u""); };
  if (level == 1) {
    using Info = std::conditional_t<sizeof(Ch) == 1, MONITOR_INFO_1A, MONITOR_INFO_1W>;
    // The first lambda lists a record's texts and the second puts the same texts into the record,
    // so the two have to be changed together.
    return packRecords<Info, Ch>(
        list, buffer, size, needed, returned, [](const u16& n) { return std::vector<u16>{n}; },
        [](Info& r, const u16& n, Packer<Ch>& k) { r.pName = k.put(n); });
  }
  if (level == 2) {
    using Info = std::conditional_t<sizeof(Ch) == 1, MONITOR_INFO_2A, MONITOR_INFO_2W>;
    return packRecords<Info, Ch>(
        list, buffer, size, needed, returned,
        [&](const u16& n) { return std::vector<u16>{n, environment, dllOf(n)}; },
        [&](Info& r, const u16& n, Packer<Ch>& k) {
          r.pName = k.put(n);
          r.pEnvironment = k.put(environment);
          r.pDLLName = k.put(dllOf(n));
        });
  }
  setError(ERROR_INVALID_LEVEL);
  return FALSE;
}

}  // namespace

namespace sim::spooler {

// Has three outcomes: nullopt when the name is not an Xcv name and the caller should treat it
// otherwise, FALSE with the last error set when it is one but cannot be opened, and TRUE with the
// handle in *out.
std::optional<BOOL> openXcv(const u16& name, LPHANDLE out, DWORD access) {
  static const u16 kMonitorMark = u",XcvMonitor ", kPortMark = u",XcvPort ";
  u16 rest = name;
  // For "\\PC\,XcvMonitor Local Port" the next backslash is at 4, so the server is "PC" and the
  // rest ",XcvMonitor Local Port".
  if (rest.rfind(u"\\\\", 0) == 0) {
    size_t slash = rest.find(u'\\', 2);
    if (slash == u16::npos) return std::nullopt;
    u16 server = rest.substr(2, slash - 2);
    rest = rest.substr(slash + 1);
    // Tested before the server is compared, so an ordinary "\\server\printer" name is passed back
    // without an error being set.
    if (rest.rfind(u",Xcv", 0) != 0) return std::nullopt;
    if (!equalNoCase(server, m().computerName)) {
      setError(ERROR_INVALID_PRINTER_NAME);
      return FALSE;
    }
  }
  // The printer name stays empty in an Xcv handle. What sets it apart from the print server's own
  // handle, whose name is empty too, is the monitor, so that must be filled in before the handle
  // is opened.
  PrinterHandle h{u16(), access, u16(), u16()};
  if (rest.rfind(kMonitorMark, 0) == 0) {
    u16 monitor = rest.substr(kMonitorMark.size());
    // Stores the installed spelling, not the caller's. A name that matches no monitor leaves the
    // field empty, which is refused below.
    for (const u16& known : monitors(m()))
      if (equalNoCase(known, monitor)) h.xcvMonitor = known;
  } else if (rest.rfind(kPortMark, 0) == 0) {
    // The port keeps the caller's spelling; its monitor is looked up, and stays empty when no
    // monitor has the port.
    h.xcvPort = rest.substr(kPortMark.size());
    h.xcvMonitor = monitorOfPort(m(), h.xcvPort);
  } else {
    return std::nullopt;
  }
  if (h.xcvMonitor.empty()) {
    setError(ERROR_INVALID_PRINTER_NAME);
    return FALSE;
  }
  // Only a request for administer access needs an administrator; with less access the handle opens
  // for anyone, and runCommand later refuses it AddPort and DeletePort.
  if ((access & SERVER_ACCESS_ADMINISTER) && !isAdministrator()) {
    setError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  *out = reinterpret_cast<HANDLE>(m().handles.open(HandleKind::Printer, std::make_shared<PrinterHandle>(h)));
  return TRUE;
}

}  // namespace sim::spooler

BOOL WINAPI EnumMonitorsA(LPSTR server, DWORD level, LPBYTE buffer, DWORD size, LPDWORD needed, LPDWORD returned) {
  return enumMonitors(server, level, buffer, size, needed, returned, "EnumMonitorsA");
}

BOOL WINAPI EnumMonitorsW(LPWSTR server, DWORD level, LPBYTE buffer, DWORD size, LPDWORD needed, LPDWORD returned) {
  return enumMonitors(server, level, buffer, size, needed, returned, "EnumMonitorsW");
}

BOOL WINAPI XcvDataW(HANDLE xcv, PCWSTR dataName, PBYTE input, DWORD inputSize, PBYTE output, DWORD outputSize,
                     PDWORD outputNeeded, PDWORD status) {
  if (faulted("XcvDataW") || spoolerDown()) return FALSE;
  auto* h = m().handles.get<PrinterHandle>(reinterpret_cast<uintptr_t>(xcv), HandleKind::Printer);
  // Handles of printers and of the print server are found by the lookup too, but carry no monitor,
  // so they are turned away here.
  if (!h || h->xcvMonitor.empty()) {
    setError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!dataName || !outputNeeded || !status) {
    setError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *outputNeeded = 0;
  *status = runCommand(*h, textOf(dataName), input, inputSize, output, outputSize, outputNeeded);
  // Recorded after the command has run, so that its status goes in with it, and for failed
  // commands as well. The input bytes are copied because the buffer is the caller's.
  Machine::XcvRequest request{h->xcvMonitor, textOf(dataName), {}, *status};
  if (input) request.input.assign(input, input + inputSize);
  m().xcvRequests.push_back(std::move(request));
  // TRUE means only that the command reached the monitor; whether it worked is in *status.
  return TRUE;
}
