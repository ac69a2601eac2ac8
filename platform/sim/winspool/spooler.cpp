// Spooler calls of the simulated machine: printer and port enumeration, opening and reading
// printers. State lives in the registry (spooler_store).
#include <array>
#include <functional>

#include "driver_store.h"
#include "spooler.h"

using namespace sim;
using namespace sim::spooler;

namespace sim::spooler {

// A printer connection as the local spooler reports it; the last error is set when there is none
// or its server cannot be reached.
std::optional<Printer> connectionPrinter(Machine& machine, u16view fullName) {
  auto c = findConnection(machine, fullName);
  if (!c) {
    setError(ERROR_INVALID_PRINTER_NAME);
    return std::nullopt;
  }
  if (!serverReachable(machine, c->server)) {
    setError(1722);  // RPC_S_SERVER_UNAVAILABLE
    return std::nullopt;
  }
  Printer p;
  p.name = c->server + u"\\" + c->printer;
  p.serverName = c->server;
  p.shareName = c->printer;
  p.driverName = c->driver;
  p.attributes = PRINTER_ATTRIBUTE_NETWORK;
  return p;
}

bool spoolerDown() {
  if (running(m())) return false;
  setError(1722);  // RPC_S_SERVER_UNAVAILABLE
  return true;
}

std::optional<Printer> printerOf(HANDLE handle, PrinterHandle** out) {
  auto* h = m().handles.get<PrinterHandle>(reinterpret_cast<uintptr_t>(handle), HandleKind::Printer);
  if (!h) {
    setError(ERROR_INVALID_HANDLE);
    return std::nullopt;
  }
  if (out) *out = h;
  if (h->name.rfind(u"\\\\", 0) == 0) return connectionPrinter(m(), h->name);
  auto p = findPrinter(m(), h->name);
  if (!p) setError(ERROR_INVALID_PRINTER_NAME);
  return p;
}

bool localServerName(const u16& name) {
  if (name.empty()) return true;
  u16 n = name.rfind(u"\\\\", 0) == 0 ? name.substr(2) : name;
  return equalNoCase(n, m().computerName);
}

bool isAdministrator() {
  for (const auto& g : m().tokenGroups)
    if (g == "S-1-5-32-544") return true;
  return false;
}

DWORD shareNameError(const u16& self, const u16& share, DWORD attributes) {
  if (!(attributes & PRINTER_ATTRIBUTE_SHARED)) return ERROR_SUCCESS;
  if (share.empty()) return ERROR_INVALID_SHARENAME;
  for (char16_t c : share)
    if (c < 0x20 || u16view(u"\"/\\[]:|<>+=;,?*").find(c) != u16view::npos) return ERROR_INVALID_SHARENAME;
  for (const Printer& other : printerList(m()))
    if (!equalNoCase(other.name, self) && (other.attributes & PRINTER_ATTRIBUTE_SHARED) &&
        equalNoCase(other.shareName, share))
      return ERROR_INVALID_SHARENAME;
  return ERROR_SUCCESS;
}

}  // namespace sim::spooler

namespace {

// A server name, when given, must name this computer.
template <class Ch>
std::vector<u16> printerStrings2(const Printer& p) {
  std::vector<u16> all = {p.name, p.shareName, p.portName, p.driverName, p.comment, p.location, p.sepFile,
                          p.printProcessor, p.datatype, p.parameters, byteRoom<WCHAR>(p.security.size())};
  // The DevMode is served to wide callers only (an ANSI caller would need a DEVMODEA).
  if (sizeof(Ch) == 2 && !storedDevMode(p.devMode).empty())
    all.push_back(byteRoom<WCHAR>(storedDevMode(p.devMode).size() + 7));
  if (!p.serverName.empty()) all.push_back(p.serverName);
  return all;
}

template <class Info, class Ch>
void fillPrinter2(Info& r, const Printer& p, Packer<Ch>& k) {
  r.pServerName = k.putOrNull(p.serverName);
  r.pPrinterName = k.put(p.name);
  r.pShareName = k.put(p.shareName);
  r.pPortName = k.put(p.portName);
  r.pDriverName = k.put(p.driverName);
  r.pComment = k.put(p.comment);
  r.pLocation = k.put(p.location);
  const std::vector<uint8_t> devMode = sizeof(Ch) == 2 ? storedDevMode(p.devMode) : std::vector<uint8_t>();
  r.pDevMode = devMode.empty() ? nullptr : static_cast<decltype(r.pDevMode)>(k.putAligned(devMode));
  r.pSepFile = k.put(p.sepFile);
  r.pPrintProcessor = k.put(p.printProcessor);
  r.pDatatype = k.put(p.datatype);
  r.pParameters = k.put(p.parameters);
  r.pSecurityDescriptor = p.security.empty() ? nullptr : k.putBytes(p.security);
  r.Attributes = p.attributes;
  r.Priority = p.priority;
  r.DefaultPriority = p.defaultPriority;
  r.StartTime = p.startTime;
  r.UntilTime = p.untilTime;
  r.Status = p.status;
  r.cJobs = static_cast<DWORD>(jobs::count(m(), p.name));
  r.AveragePPM = 0;
}

template <class I1, class I2, class I4, class I5, class Ch>
BOOL packPrinters(const std::vector<Printer>& list, DWORD level, LPBYTE buffer, DWORD size, LPDWORD needed,
                  LPDWORD returned) {
  // The user's default printer carries the default attribute.
  const u16 defaultName = defaultPrinterName();
  auto attributes = [&defaultName](const Printer& p) {
    bool isDefault = !defaultName.empty() && equalNoCase(p.name, defaultName);
    return p.attributes | (isDefault ? DWORD(PRINTER_ATTRIBUTE_DEFAULT) : 0);
  };
  switch (level) {
    case 1:
      return packRecords<I1, Ch>(
          list, buffer, size, needed, returned,
          [](const Printer& p) { return std::vector<u16>{p.name + u"," + p.driverName + u"," + p.location, p.name, p.comment}; },
          [](I1& r, const Printer& p, Packer<Ch>& k) {
            r.Flags = 0x00800000;  // PRINTER_ENUM_ICON8
            r.pDescription = k.put(p.name + u"," + p.driverName + u"," + p.location);
            r.pName = k.put(p.name);
            r.pComment = k.put(p.comment);
          });
    case 2:
      return packRecords<I2, Ch>(list, buffer, size, needed, returned, printerStrings2<Ch>,
                                 [&attributes](I2& r, const Printer& p, Packer<Ch>& k) {
                                   fillPrinter2<I2, Ch>(r, p, k);
                                   r.Attributes = attributes(p);
                                 });
    case 4:
      return packRecords<I4, Ch>(
          list, buffer, size, needed, returned,
          [](const Printer& p) {
            std::vector<u16> all{p.name};
            if (!p.serverName.empty()) all.push_back(p.serverName);
            return all;
          },
          [&attributes](I4& r, const Printer& p, Packer<Ch>& k) {
            r.pPrinterName = k.put(p.name);
            r.pServerName = k.putOrNull(p.serverName);
            r.Attributes = attributes(p);
          });
    case 5:
      return packRecords<I5, Ch>(
          list, buffer, size, needed, returned, [](const Printer& p) { return std::vector<u16>{p.name, p.portName}; },
          [&attributes](I5& r, const Printer& p, Packer<Ch>& k) {
            r.pPrinterName = k.put(p.name);
            r.pPortName = k.put(p.portName);
            r.Attributes = attributes(p);
            r.DeviceNotSelectedTimeout = 15000;
            r.TransmissionRetryTimeout = 45000;
          });
    default:
      setError(ERROR_INVALID_LEVEL);
      return FALSE;
  }
}

template <class I1, class I2, class I4, class I5, class Ch>
BOOL enumPrinters(DWORD flags, const Ch* name, DWORD level, LPBYTE buffer, DWORD size, LPDWORD needed,
                  LPDWORD returned, const char* fn) {
  if (faulted(fn) || spoolerDown()) return FALSE;
  if (!needed || !returned) {
    setError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  static const std::vector<Printer> kNone;
  const bool local = (flags & (PRINTER_ENUM_LOCAL | PRINTER_ENUM_NAME)) && localServerName(textOf(name));
  const std::vector<Printer>& localPrinters = local ? printerList(m()) : kNone;
  // Listing no printers succeeds with the last error 0.
  auto pack = [&](const std::vector<Printer>& list) {
    BOOL ok = packPrinters<I1, I2, I4, I5, Ch>(list, level, buffer, size, needed, returned);
    if (ok && *returned == 0) setError(ERROR_SUCCESS);
    return ok;
  };
  if (!(flags & PRINTER_ENUM_CONNECTIONS) || !textOf(name).empty()) return pack(localPrinters);
  // The current user's connections are listed from what the spooler keeps of them, whether or
  // not their servers answer.
  std::vector<Printer> list = localPrinters;
  for (const Connection& c : connections(m())) {
    Printer p;
    p.name = c.server + u"\\" + c.printer;
    p.serverName = c.server;
    p.shareName = c.printer;
    p.driverName = c.driver;
    p.attributes = PRINTER_ATTRIBUTE_NETWORK;
    list.push_back(p);
  }
  return pack(list);
}

template <class I1, class I2, class Ch>
BOOL enumPorts(const Ch* server, DWORD level, LPBYTE buffer, DWORD size, LPDWORD needed, LPDWORD returned,
               const char* fn) {
  if (faulted(fn) || spoolerDown()) return FALSE;
  if (!needed || !returned) {
    setError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!localServerName(textOf(server))) {
    setError(1722);
    return FALSE;
  }
  std::vector<Port> list = ports(m());
  // A port's texts are sized where they lie, not copied.
  using Name = std::array<std::reference_wrapper<const u16>, 1>;
  using Texts = std::array<std::reference_wrapper<const u16>, 3>;
  if (level == 1)
    return packRecords<I1, Ch>(
        list, buffer, size, needed, returned, [](const Port& p) { return Name{p.name}; },
        [](I1& r, const Port& p, Packer<Ch>& k) { r.pName = k.put(p.name); });
  if (level == 2)
    return packRecords<I2, Ch>(
        list, buffer, size, needed, returned,
        [](const Port& p) { return Texts{p.name, p.monitor, p.description}; },
        [](I2& r, const Port& p, Packer<Ch>& k) {
          r.pPortName = k.put(p.name);
          r.pMonitorName = k.put(p.monitor);
          r.pDescription = k.put(p.description);
          r.fPortType = PORT_TYPE_WRITE | (equalNoCase(p.monitor, kLocalMonitor) ? 0 : PORT_TYPE_NET_ATTACHED);
          r.Reserved = 0;
        });
  setError(ERROR_INVALID_LEVEL);
  return FALSE;
}

BOOL openPrinter(const u16& name, LPHANDLE out, DWORD access, const char* fn) {
  if (faulted(fn) || spoolerDown()) return FALSE;
  if (!out) {
    setError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (auto xcv = openXcv(name, out, access)) return *xcv;
  // Past the monitors' ",Xcv..." names, a "," belongs to no printer's name.
  if (name.find(u',') != u16::npos) {
    setError(ERROR_INVALID_PRINTER_NAME);
    return FALSE;
  }
  // The right to a system access list is not one the spooler grants (asking for every right,
  // -1, asks for it too).
  if (access & ACCESS_SYSTEM_SECURITY) {
    setError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  u16 canonical;
  if (name.rfind(u"\\\\", 0) == 0 && name.find(u'\\', 2) != u16::npos) {
    // \\server\printer: one of the user's connections, when its server answers.
    auto p = connectionPrinter(m(), name);
    if (!p) return FALSE;
    *out = reinterpret_cast<HANDLE>(
        m().handles.open(HandleKind::Printer, std::make_shared<PrinterHandle>(PrinterHandle{p->name, access, {}, {}})));
    return TRUE;
  }
  if (!name.empty() && !(name.rfind(u"\\\\", 0) == 0 && localServerName(name))) {
    auto p = findRegistration(m(), name);
    // A printer pending deletion takes no new handles.
    if (!p || (p->status & PRINTER_STATUS_PENDING_DELETION)) {
      setError(ERROR_INVALID_PRINTER_NAME);
      return FALSE;
    }
    canonical = p->name;
  }
  if ((access & (PRINTER_ACCESS_ADMINISTER | SERVER_ACCESS_ADMINISTER | WRITE_DAC | WRITE_OWNER | DELETE)) &&
      !isAdministrator()) {
    setError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  *out = reinterpret_cast<HANDLE>(
      m().handles.open(HandleKind::Printer, std::make_shared<PrinterHandle>(PrinterHandle{canonical, access, {}, {}})));
  return TRUE;
}

template <class I1, class I2, class I4, class I5, class Ch>
BOOL getPrinter(HANDLE handle, DWORD level, LPBYTE buffer, DWORD size, LPDWORD needed, const char* fn) {
  if (faulted(fn) || spoolerDown()) return FALSE;
  auto p = printerOf(handle);
  if (!p) return FALSE;
  DWORD count = 0;
  BOOL ok = packPrinters<I1, I2, I4, I5, Ch>({*p}, level, buffer, size, needed, &count);
  return ok;
}
}  // namespace

BOOL WINAPI EnumPrintersA(DWORD flags, LPSTR name, DWORD level, LPBYTE buffer, DWORD size, LPDWORD needed,
                          LPDWORD returned) {
  return enumPrinters<PRINTER_INFO_1A, PRINTER_INFO_2A, PRINTER_INFO_4A, PRINTER_INFO_5A, CHAR>(
      flags, name, level, buffer, size, needed, returned, "EnumPrintersA");
}

BOOL WINAPI EnumPrintersW(DWORD flags, LPWSTR name, DWORD level, LPBYTE buffer, DWORD size, LPDWORD needed,
                          LPDWORD returned) {
  return enumPrinters<PRINTER_INFO_1W, PRINTER_INFO_2W, PRINTER_INFO_4W, PRINTER_INFO_5W, WCHAR>(
      flags, name, level, buffer, size, needed, returned, "EnumPrintersW");
}

BOOL WINAPI EnumPortsA(LPSTR server, DWORD level, LPBYTE buffer, DWORD size, LPDWORD needed, LPDWORD returned) {
  return enumPorts<PORT_INFO_1A, PORT_INFO_2A, CHAR>(server, level, buffer, size, needed, returned, "EnumPortsA");
}

BOOL WINAPI EnumPortsW(LPWSTR server, DWORD level, LPBYTE buffer, DWORD size, LPDWORD needed, LPDWORD returned) {
  return enumPorts<PORT_INFO_1W, PORT_INFO_2W, WCHAR>(server, level, buffer, size, needed, returned, "EnumPortsW");
}

BOOL WINAPI OpenPrinterA(LPSTR name, LPHANDLE printer, LPPRINTER_DEFAULTSA defaults) {
  return openPrinter(textOf(name), printer, defaults ? defaults->DesiredAccess : PRINTER_ACCESS_USE, "OpenPrinterA");
}

BOOL WINAPI OpenPrinterW(LPWSTR name, LPHANDLE printer, LPPRINTER_DEFAULTSW defaults) {
  return openPrinter(textOf(name), printer, defaults ? defaults->DesiredAccess : PRINTER_ACCESS_USE, "OpenPrinterW");
}

BOOL WINAPI ClosePrinter(HANDLE printer) {
  auto* h = m().handles.get<PrinterHandle>(reinterpret_cast<uintptr_t>(printer), HandleKind::Printer);
  u16 name = h ? h->name : u16();
  if (m().handles.close(reinterpret_cast<uintptr_t>(printer), HandleKind::Printer)) {
    if (!name.empty() && name.rfind(u"\\\\", 0) != 0) finishPendingDeletion(m(), name);
    return TRUE;
  }
  setError(ERROR_INVALID_HANDLE);
  return FALSE;
}

BOOL WINAPI GetPrinterA(HANDLE printer, DWORD level, LPBYTE buffer, DWORD size, LPDWORD needed) {
  return getPrinter<PRINTER_INFO_1A, PRINTER_INFO_2A, PRINTER_INFO_4A, PRINTER_INFO_5A, CHAR>(printer, level, buffer,
                                                                                             size, needed, "GetPrinterA");
}

BOOL WINAPI GetPrinterW(HANDLE printer, DWORD level, LPBYTE buffer, DWORD size, LPDWORD needed) {
  return getPrinter<PRINTER_INFO_1W, PRINTER_INFO_2W, PRINTER_INFO_4W, PRINTER_INFO_5W, WCHAR>(printer, level, buffer,
                                                                                               size, needed, "GetPrinterW");
}
