// Printer creation and printer data of the simulated spooler: AddPrinter at level 2, and
// SetPrinterData/GetPrinterData, whose values live where Windows keeps them, in the printer's
// "PrinterDriverData" key.
#include <cstring>

#include "spooler.h"

using namespace sim;
using namespace sim::spooler;

namespace {

// The print processor the spooler carries, and the data types it takes.
const char16_t kWinPrint[] = u"WinPrint";
const char16_t* const kDataTypes[] = {u"RAW", u"RAW [FF appended]", u"RAW [FF auto]", u"NT EMF 1.003",
                                      u"NT EMF 1.006", u"NT EMF 1.007", u"NT EMF 1.008", u"TEXT"};

bool localServerName(const u16& name) {
  if (name.empty()) return true;
  u16 n = name.rfind(u"\\\\", 0) == 0 ? name.substr(2) : name;
  return equalNoCase(n, m().computerName);
}

// The environment whose drivers the spooler's printers use: the system's own.
u16 nativeEnvironment() { return m().os.systemArchitecture == 9 ? kEnvX64 : kEnvX86; }

bool driverInstalled(const u16& name) {
  for (const Driver& d : drivers(m(), nativeEnvironment()))
    if (equalNoCase(d.name, name)) return true;
  return false;
}

// Every port of a (possibly pooled, comma-separated) port list exists.
bool portsExist(const u16& list) {
  if (list.empty()) return false;
  std::vector<Port> all = ports(m());
  size_t start = 0;
  while (start <= list.size()) {
    size_t comma = list.find(u',', start);
    if (comma == u16::npos) comma = list.size();
    u16 one = list.substr(start, comma - start);
    bool found = false;
    for (const Port& p : all) found = found || equalNoCase(p.name, one);
    if (!found) return false;
    start = comma + 1;
  }
  return true;
}

template <class Info>
HANDLE createPrinter(const u16& server, DWORD level, LPBYTE buffer, const char* fn) {
  if (faulted(fn) || spoolerDown()) return nullptr;
  if (!localServerName(server)) {
    setError(ERROR_INVALID_NAME);
    return nullptr;
  }
  if (level != 2) {
    setError(ERROR_INVALID_LEVEL);
    return nullptr;
  }
  if (!buffer) {
    setError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (!isAdministrator()) {
    setError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  const Info& in = *reinterpret_cast<const Info*>(buffer);
  Printer p;
  p.name = textOf(in.pPrinterName);
  p.shareName = textOf(in.pShareName);
  p.portName = textOf(in.pPortName);
  p.driverName = textOf(in.pDriverName);
  p.comment = textOf(in.pComment);
  p.location = textOf(in.pLocation);
  p.sepFile = textOf(in.pSepFile);
  p.printProcessor = textOf(in.pPrintProcessor);
  p.datatype = textOf(in.pDatatype);
  p.parameters = textOf(in.pParameters);
  // The default attribute is the user's choice of default printer, never stored.
  p.attributes = (in.Attributes & ~PRINTER_ATTRIBUTE_DEFAULT) | PRINTER_ATTRIBUTE_LOCAL;
  p.priority = in.Priority ? in.Priority : 1;
  p.defaultPriority = in.DefaultPriority;
  p.startTime = in.StartTime;
  p.untilTime = in.UntilTime;

  if (p.name.empty() || p.name.find_first_of(u"\\,") != u16::npos || p.name.size() > 220) {
    setError(ERROR_INVALID_PRINTER_NAME);
    return nullptr;
  }
  if (findPrinter(m(), p.name)) {
    setError(ERROR_PRINTER_ALREADY_EXISTS);
    return nullptr;
  }
  if (!portsExist(p.portName)) {
    setError(ERROR_UNKNOWN_PORT);
    return nullptr;
  }
  if (!driverInstalled(p.driverName)) {
    setError(ERROR_UNKNOWN_PRINTER_DRIVER);
    return nullptr;
  }
  if (!equalNoCase(p.printProcessor, kWinPrint)) {
    setError(ERROR_UNKNOWN_PRINTPROCESSOR);
    return nullptr;
  }
  if (p.datatype.empty()) p.datatype = u"RAW";
  bool knownType = false;
  for (const char16_t* t : kDataTypes) knownType = knownType || equalNoCase(p.datatype, t);
  if (!knownType) {
    setError(ERROR_INVALID_DATATYPE);
    return nullptr;
  }
  if (in.pSecurityDescriptor) {
    if (!IsValidSecurityDescriptor(in.pSecurityDescriptor)) {
      setError(ERROR_INVALID_SECURITY_DESCR);
      return nullptr;
    }
    const auto* sd = static_cast<const uint8_t*>(in.pSecurityDescriptor);
    p.security.assign(sd, sd + GetSecurityDescriptorLength(in.pSecurityDescriptor));
  }
  spooler::addPrinter(m(), p);
  return reinterpret_cast<HANDLE>(m().handles.open(
      HandleKind::Printer, std::make_shared<PrinterHandle>(PrinterHandle{p.name, PRINTER_ALL_ACCESS, {}, {}})));
}

u16 dataKey(const Printer& p) { return joinPath(printerKey(p.name), u"PrinterDriverData"); }

bool isText(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

// ANSI text data is kept as UTF-16, as the spooler keeps it.
std::vector<uint8_t> widenData(const BYTE* data, DWORD size) {
  u16 wide = fromAnsi(std::string_view(reinterpret_cast<const char*>(data), size));
  std::vector<uint8_t> out(wide.size() * 2);
  if (!wide.empty()) std::memcpy(out.data(), wide.data(), out.size());
  return out;
}
std::vector<uint8_t> narrowData(const std::vector<uint8_t>& data) {
  u16 wide(data.size() / 2, 0);
  if (!wide.empty()) std::memcpy(wide.data(), data.data(), wide.size() * 2);
  std::string ansi = toAnsi(wide);
  return std::vector<uint8_t>(ansi.begin(), ansi.end());
}

template <class Ch>
DWORD setData(HANDLE handle, const Ch* name, DWORD type, const BYTE* data, DWORD size, const char* fn) {
  if (faulted(fn)) return m().lastError;
  if (spoolerDown()) return m().lastError;
  PrinterHandle* h = nullptr;
  auto p = printerOf(handle, &h);
  if (!p) return m().lastError;
  if (!(h->access & PRINTER_ACCESS_ADMINISTER)) return ERROR_ACCESS_DENIED;
  if (!data && size) return ERROR_INVALID_PARAMETER;
  RegValue value;
  value.type = type;
  if (size) value.data.assign(data, data + size);
  if (sizeof(Ch) == 1 && isText(type)) value.data = widenData(data, size);
  RegKey& key = m().registry.ensure(dataKey(*p));
  key.values[textOf(name)] = std::move(value);
  return ERROR_SUCCESS;
}

template <class Ch>
DWORD getData(HANDLE handle, const Ch* name, LPDWORD type, LPBYTE data, DWORD size, LPDWORD needed, const char* fn) {
  if (faulted(fn)) return m().lastError;
  const DWORD growth = m().takeGrowth();  // a fault: the value grew since its size was asked
  if (spoolerDown()) return m().lastError;
  auto p = printerOf(handle);
  if (!p) return m().lastError;
  if (!needed) return ERROR_INVALID_PARAMETER;
  RegKey* key = m().registry.find(dataKey(*p));
  if (!key) return ERROR_FILE_NOT_FOUND;
  auto it = key->values.find(textOf(name));
  if (it == key->values.end()) return ERROR_FILE_NOT_FOUND;
  std::vector<uint8_t> bytes = it->second.data;
  if (sizeof(Ch) == 1 && isText(it->second.type)) bytes = narrowData(bytes);
  if (type) *type = it->second.type;
  *needed = static_cast<DWORD>(bytes.size() + growth);
  if (growth || size < bytes.size() || (!data && !bytes.empty())) return ERROR_MORE_DATA;
  if (!bytes.empty()) std::memcpy(data, bytes.data(), bytes.size());
  return ERROR_SUCCESS;
}

}  // namespace

HANDLE WINAPI AddPrinterA(LPSTR server, DWORD level, LPBYTE buffer) {
  return createPrinter<PRINTER_INFO_2A>(textOf(server), level, buffer, "AddPrinterA");
}

HANDLE WINAPI AddPrinterW(LPWSTR server, DWORD level, LPBYTE buffer) {
  return createPrinter<PRINTER_INFO_2W>(textOf(server), level, buffer, "AddPrinterW");
}

DWORD WINAPI SetPrinterDataA(HANDLE printer, LPSTR valueName, DWORD type, LPBYTE data, DWORD size) {
  return setData(printer, valueName, type, data, size, "SetPrinterDataA");
}

DWORD WINAPI SetPrinterDataW(HANDLE printer, LPWSTR valueName, DWORD type, LPBYTE data, DWORD size) {
  return setData(printer, valueName, type, data, size, "SetPrinterDataW");
}

DWORD WINAPI GetPrinterDataA(HANDLE printer, LPSTR valueName, LPDWORD type, LPBYTE data, DWORD size,
                             LPDWORD needed) {
  return getData(printer, valueName, type, data, size, needed, "GetPrinterDataA");
}

DWORD WINAPI GetPrinterDataW(HANDLE printer, LPWSTR valueName, LPDWORD type, LPBYTE data, DWORD size,
                             LPDWORD needed) {
  return getData(printer, valueName, type, data, size, needed, "GetPrinterDataW");
}
