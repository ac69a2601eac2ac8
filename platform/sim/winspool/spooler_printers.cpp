// Printer creation and printer data of the simulated spooler: AddPrinter at level 2, and
// SetPrinterData/GetPrinterData, whose values live where Windows keeps them, in the printer's
// "PrinterDriverData" key.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "spooler.h"

using namespace sim;
using namespace sim::spooler;

namespace {

// The print processor the spooler carries, and the data types it takes.
const char16_t kWinPrint[] = u"WinPrint";
// A data type has to match one of these as a whole, though without regard to case.
const char16_t* const kDataTypes[] = {u"RAW", u"RAW [FF appended]", u"RAW [FF auto]", u"NT EMF 1.003",
                                      u"NT EMF 1.006", u"NT EMF 1.007", u"NT EMF 1.008", u"TEXT"};

// An empty name means this machine; otherwise the computer name is accepted with or without its
// leading "\\".
bool localServerName(const u16& name) {
  if (name.empty()) return true;
  u16 n = name.rfind(u"\\\\", 0) == 0 ? name.substr(2) : name;
  return equalNoCase(n, m().computerName);
}

// The environment whose drivers the spooler's printers use: the system's own.
u16 nativeEnvironment() { return m().os.systemArchitecture == 9 ? kEnvX64 : kEnvX86; }

// Looks only at the system's own environment, so on a 64-bit x64 system a driver installed just
// for "Windows NT x86" does not count.
bool driverInstalled(const u16& name) {
  for (const Driver& d : drivers(m(), nativeEnvironment()))
    if (equalNoCase(d.name, name)) return true;
  return false;
}

// Every port of a (possibly pooled, comma-separated) port list exists.
bool portsExist(const u16& list) {
  if (list.empty()) return false;
  // Read once for the whole list, since collecting the ports walks the keys of all monitors.
  std::vector<Port> all = ports(m());
  size_t start = 0;
  // The bound includes list.size() so that a trailing comma is noticed. In "LPT1:," the comma is
  // at 5, start becomes 6, the size, and the empty last name matches no port. For "LPT1:" start
  // also becomes 6, which is past the size of 5, and the loop ends.
  while (start <= list.size()) {
    size_t comma = list.find(u',', start);
    if (comma == u16::npos) comma = list.size();
    // Names are not trimmed, so a blank after the comma is part of the next name and makes it
    // unknown.
    u16 one = list.substr(start, comma - start);
    bool found = false;
    for (const Port& p : all) found = found || equalNoCase(p.name, one);
    if (!found) return false;
    start = comma + 1;
  }
  return true;
}

// Serves both AddPrinter variants; Info is the A or W form of PRINTER_INFO_2 and textOf turns
// either into UTF-16. Nothing is written to the registry until the last check has passed, so a
// refused call leaves no partial printer. The order of the checks decides which error a call with
// several mistakes gets.
template <class Info>
HANDLE createPrinter(const u16& server, DWORD level, LPBYTE buffer, const char* fn) {
  if (faulted(fn) || spoolerDown()) return nullptr;
  if (!localServerName(server)) {
    setError(ERROR_INVALID_NAME);
    return nullptr;
  }
  // Has to precede the cast of the buffer, because the level tells what structure the buffer
  // holds.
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
  // Zero means the caller gave no priority; 1 is also what readPrinter assumes when the value is
  // missing.
  p.priority = in.Priority ? in.Priority : 1;
  p.defaultPriority = in.DefaultPriority;
  p.startTime = in.StartTime;
  p.untilTime = in.UntilTime;

  // The name becomes a registry key and part of "\\server\printer" names, so it may hold no
  // backslash; commas are refused too. A name of 220 characters passes, one of 221 does not.
  if (p.name.empty() || p.name.find_first_of(u"\\,") != u16::npos || p.name.size() > 220) {
    setError(ERROR_INVALID_PRINTER_NAME);
    return nullptr;
  }
  if (findPrinter(m(), p.name)) {
    setError(ERROR_PRINTER_ALREADY_EXISTS);
    return nullptr;
  }
  // Zero means that the share name is acceptable; any other result is the error to report. The
  // attributes are passed along, so they have to be settled before this point.
  if (DWORD e = shareNameError(p.name, p.shareName, p.attributes)) {
    setError(e);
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
  // Filled in before the type is checked and the printer stored, so the registry never gets an
  // empty data type from here.
  if (p.datatype.empty()) p.datatype = u"RAW";
  bool knownType = false;
  for (const char16_t* t : kDataTypes) knownType = knownType || equalNoCase(p.datatype, t);
  if (!knownType) {
    setError(ERROR_INVALID_DATATYPE);
    return nullptr;
  }
  // The descriptor is optional. Its length is asked for only once it is known to be valid, and its
  // bytes are copied, so the caller may free its own afterwards.
  if (in.pSecurityDescriptor) {
    if (!IsValidSecurityDescriptor(in.pSecurityDescriptor)) {
      setError(ERROR_INVALID_SECURITY_DESCR);
      return nullptr;
    }
    const auto* sd = static_cast<const uint8_t*>(in.pSecurityDescriptor);
    p.security.assign(sd, sd + GetSecurityDescriptorLength(in.pSecurityDescriptor));
  }
  p.devMode = devModeOf(in);
  spooler::addPrinter(m(), p);
  // The creator's handle has full access, so SetPrinterData works on it without opening the
  // printer again.
  return reinterpret_cast<HANDLE>(m().handles.open(
      HandleKind::Printer, std::make_shared<PrinterHandle>(PrinterHandle{p.name, PRINTER_ALL_ACCESS, {}, {}})));
}

u16 dataKey(const Printer& p) { return joinPath(printerKey(p.name), u"PrinterDriverData"); }

// The types whose bytes are converted between ANSI and UTF-16 for the A functions; data of other
// types passes unchanged.
bool isText(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

// ANSI text data is kept as UTF-16, as the spooler keeps it.
std::vector<uint8_t> widenData(const BYTE* data, DWORD size) {
  // The length is passed explicitly, so NULs inside the data survive, as REG_MULTI_SZ needs. The
  // four bytes of "abc" with its terminator become eight.
  u16 wide = fromAnsi(std::string_view(reinterpret_cast<const char*>(data), size));
  std::vector<uint8_t> out(wide.size() * 2);
  if (!wide.empty()) std::memcpy(out.data(), wide.data(), out.size());
  return out;
}
std::vector<uint8_t> narrowData(const std::vector<uint8_t>& data) {
  // The reverse of widenData: an odd last byte is dropped, and terminators are converted along
  // with the text.
  u16 wide(data.size() / 2, 0);
  if (!wide.empty()) std::memcpy(wide.data(), data.data(), wide.size() * 2);
  std::string ansi = toAnsi(wide);
  return std::vector<uint8_t>(ansi.begin(), ansi.end());
}

template <class Ch>
DWORD setData(HANDLE handle, const Ch* name, DWORD type, const BYTE* data, DWORD size, const char* fn) {
  // The printer data functions return their error as the result, so a failure noted in the
  // machine's last error is passed on as the return value.
  if (faulted(fn)) return m().lastError;
  if (spoolerDown()) return m().lastError;
  PrinterHandle* h = nullptr;
  auto p = printerOf(handle, &h);
  if (!p) return m().lastError;
  // The right is judged by the access the handle was opened with, not by who is calling now.
  if (!(h->access & PRINTER_ACCESS_ADMINISTER)) return ERROR_ACCESS_DENIED;
  // Null data is fine with a size of 0, which stores an empty value of the given type.
  if (!data && size) return ERROR_INVALID_PARAMETER;
  RegValue value;
  value.type = type;
  if (size) value.data.assign(data, data + size);
  // Replaces the raw bytes just assigned, so the registry holds UTF-16 whichever variant wrote the
  // value, and the A and W readers can share it.
  if (sizeof(Ch) == 1 && isText(type)) value.data = widenData(data, size);
  RegKey& key = m().registry.ensure(dataKey(*p));
  // An existing value is replaced as a whole, type included.
  key.values[textOf(name)] = std::move(value);
  return ERROR_SUCCESS;
}

// The print server's own values, as GetPrinterData reads them on OpenPrinter(NULL)'s handle.
std::optional<RegValue> serverValue(const u16& name) {
  // The terminator is part of the data: "abc" gives (3 + 1) * 2 = 8 bytes.
  auto text = [](const u16& t) {
    RegValue v{REG_SZ, {}};
    v.data.resize((t.size() + 1) * 2);
    std::memcpy(v.data.data(), t.c_str(), v.data.size());
    return v;
  };
  auto number = [](DWORD n) {
    RegValue v{REG_DWORD, std::vector<uint8_t>(4)};
    std::memcpy(v.data.data(), &n, 4);
    return v;
  };
  // A spool directory set in the registry wins; without one the answer is the folder below the
  // system directory.
  if (equalNoCase(name, u"DefaultSpoolDirectory"))
    return text(m().registry.getString(printersKey(), u"DefaultSpoolDirectory")
                    .value_or(joinPath(m().systemDir, u"spool\\PRINTERS")));
  if (equalNoCase(name, u"Architecture")) return text(m().os.systemArchitecture == 9 ? kEnvX64 : kEnvX86);
  if (equalNoCase(name, u"DNSMachineName")) return text(m().dnsHostName.empty() ? m().computerName : m().dnsHostName);
  if (equalNoCase(name, u"MajorVersion")) return number(3);  // the spooler's interface version
  if (equalNoCase(name, u"MinorVersion")) return number(0);
  // Tells the caller that the server has no such value, which it reports as ERROR_FILE_NOT_FOUND.
  return std::nullopt;
}

// `keyName`: the printer's key the value is read from (GetPrinterData's is "PrinterDriverData");
// on the print server's handle, the server's values of the key "" or of none.
template <class Ch>
DWORD getData(HANDLE handle, const Ch* name, LPDWORD type, LPBYTE data, DWORD size, LPDWORD needed, const char* fn,
              const u16& keyName = u"PrinterDriverData", bool ex = false) {
  if (faulted(fn)) return m().lastError;
  // Added to the size reported at the end, and any growth makes the call fail. With a value of 10
  // bytes, a growth of 6 and a buffer of 10, the caller gets ERROR_MORE_DATA and a needed size of
  // 16.
  const DWORD growth = m().takeGrowth();  // a fault: the value grew since its size was asked
  if (spoolerDown()) return m().lastError;
  // Declared out here because `value` may point into it until the data is copied at the end.
  std::optional<RegValue> serverData;
  const RegValue* value = nullptr;
  auto* raw = m().handles.get<PrinterHandle>(reinterpret_cast<uintptr_t>(handle), HandleKind::Printer);
  // No printer name and no monitor marks the print server's handle; an Xcv handle also lacks the
  // name but has a monitor.
  if (raw && raw->name.empty() && raw->xcvMonitor.empty()) {
    if (!needed) return ERROR_INVALID_PARAMETER;
    if (ex && !keyName.empty()) return ERROR_INVALID_PARAMETER;
    serverData = serverValue(textOf(name));
    if (!serverData) return ERROR_FILE_NOT_FOUND;
    value = &*serverData;
  } else {
    // A local printer is found by its registration alone; a connection as a whole.
    std::optional<Registration> local;
    // Names that begin with a backslash are connections to other servers' printers and have no
    // registration here; they go through printerOf.
    if (raw && raw->name.rfind(u"\\", 0) != 0) local = findRegistration(m(), raw->name);
    u16 printer;
    if (local) {
      printer = local->name;
    } else {
      auto p = printerOf(handle);
      if (!p) return m().lastError;
      printer = p->name;
    }
    // Comes after the handle is resolved, so a bad handle is reported ahead of a missing pointer.
    if (!needed) return ERROR_INVALID_PARAMETER;
    if (ex && keyName.empty()) return ERROR_INVALID_PARAMETER;  // a printer's values lie in its keys
    bool driverData = equalNoCase(keyName, u"PrinterDriverData");
    RegKey* key = nullptr;
    // The shortcut holds only if the name in the handle, under which the key was found, equals the
    // registered one. When the "Name" value differs from the key's name, the path is built from
    // the registered name instead.
    if (local && driverData && equalNoCase(printer, raw->name)) {
      // The registered name is the key's own: its data key lies right below it.
      auto sub = local->key->subkeys.find(u16view(u"PrinterDriverData"));
      if (sub != local->key->subkeys.end()) key = sub->second.get();
    } else {
      key = m().registry.find(joinPath(printerKey(printer), driverData ? u16view(u"PrinterDriverData") : keyName));
    }
    // A missing key and a missing value get the same answer.
    if (!key) return ERROR_FILE_NOT_FOUND;
    auto it = key->values.find(textOf(name));
    if (it == key->values.end()) return ERROR_FILE_NOT_FOUND;
    value = &it->second;
  }
  // Kept at function level because `bytes` points to it until the copy below.
  std::vector<uint8_t> narrowed;
  const std::vector<uint8_t>* bytes = &value->data;
  // Sizes are counted after narrowing, so for the A functions a stored text of 8 bytes such as
  // "abc" needs a buffer of 4.
  if (sizeof(Ch) == 1 && isText(value->type)) {
    narrowed = narrowData(value->data);
    bytes = &narrowed;
  }
  if (type) *type = value->type;
  *needed = static_cast<DWORD>(bytes->size() + growth);
  // The type and the needed size are already set here, so a first call without a buffer learns
  // both. An empty value succeeds even with null data, unless growth is pending.
  if (growth || size < bytes->size() || (!data && !bytes->empty())) return ERROR_MORE_DATA;
  if (!bytes->empty()) std::memcpy(data, bytes->data(), bytes->size());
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

DWORD WINAPI EnumPrinterDataW(HANDLE printer, DWORD index, LPWSTR valueName, DWORD valueNameSize, LPDWORD valueNameNeeded,
                              LPDWORD type, LPBYTE data, DWORD dataSize, LPDWORD dataNeeded) {
  if (faulted("EnumPrinterDataW")) return m().lastError;
  if (spoolerDown()) return m().lastError;
  auto p = printerOf(printer);
  if (!p) return m().lastError;
  if (!valueNameNeeded || !dataNeeded) return ERROR_INVALID_PARAMETER;
  RegKey* key = m().registry.find(dataKey(*p));
  // With both sizes 0 the call asks for buffer sizes: the index is ignored, and the longest name
  // and the largest data over all values are returned. They may belong to different values, so one
  // pair of buffers then fits each of them.
  if (valueNameSize == 0 && dataSize == 0) {
    DWORD longestName = 0, largestData = 0;
    if (key)
      for (const auto& [name, value] : key->values) {
        // Names are measured in bytes with their terminator: "Model" counts (5 + 1) * 2 = 12.
        longestName = std::max(longestName, static_cast<DWORD>((name.size() + 1) * sizeof(WCHAR)));
        largestData = std::max(largestData, static_cast<DWORD>(value.data.size()));
      }
    if (!key || key->values.empty()) return ERROR_NO_MORE_ITEMS;
    *valueNameNeeded = longestName;
    *dataNeeded = largestData;
    return ERROR_SUCCESS;
  }
  // Callers raise the index from 0 until this answer. A printer without a data key ends the
  // enumeration at once.
  if (!key || index >= key->values.size()) return ERROR_NO_MORE_ITEMS;
  auto it = key->values.begin();
  // The index is a position among the key's values, so adding or removing a value between two
  // calls can shift the later ones.
  std::advance(it, index);
  const u16& name = it->first;
  const RegValue& value = it->second;
  *valueNameNeeded = static_cast<DWORD>((name.size() + 1) * sizeof(WCHAR));
  *dataNeeded = static_cast<DWORD>(value.data.size());
  // Both needed sizes are set before this test, and nothing is copied unless name and data both
  // fit, so a caller never gets half an entry.
  if (!valueName || valueNameSize < *valueNameNeeded || dataSize < value.data.size() || (!data && !value.data.empty()))
    return ERROR_MORE_DATA;
  // Copied one by one because char16_t and WCHAR are distinct types.
  for (size_t i = 0; i < name.size(); ++i) valueName[i] = static_cast<WCHAR>(name[i]);
  valueName[name.size()] = 0;
  if (type) *type = value.type;
  if (!value.data.empty()) std::memcpy(data, value.data.data(), value.data.size());
  return ERROR_SUCCESS;
}

DWORD WINAPI GetPrinterDataExA(HANDLE printer, LPCSTR keyName, LPCSTR valueName, LPDWORD type, LPBYTE data,
                               DWORD size, LPDWORD needed) {
  // A null key name is refused before anything else happens. An empty one goes on to getData,
  // which takes it for the print server's handle and refuses it for a printer.
  if (!keyName) return RPC_X_NULL_REF_POINTER;
  return getData(printer, valueName, type, data, size, needed, "GetPrinterDataExA", textOf(keyName), true);
}

DWORD WINAPI GetPrinterDataExW(HANDLE printer, LPCWSTR keyName, LPCWSTR valueName, LPDWORD type, LPBYTE data,
                               DWORD size, LPDWORD needed) {
  if (!keyName) return RPC_X_NULL_REF_POINTER;
  return getData(printer, valueName, type, data, size, needed, "GetPrinterDataExW", textOf(keyName), true);
}
