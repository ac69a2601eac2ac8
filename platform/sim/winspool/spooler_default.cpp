// The default printer and printer settings (level 2) of the simulated spooler.
//
// The default printer lives where Windows keeps it: the "Device" value ("name,winspool,port") of
// the user's "Windows" key, which is also the "device" line of the "windows" profile section.
#include "spooler.h"

using namespace sim;
using namespace sim::spooler;

namespace {
const char16_t kWindowsKey[] = u"HKCU\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows";
}  // namespace

u16 sim::spooler::defaultPrinterName() {
  u16 device = m().registry.getString(kWindowsKey, u"Device").value_or(u"");
  u16 name = device.substr(0, device.find(u','));
  // A local printer that has gone is nobody's default any more.
  if (!name.empty() && name.rfind(u"\\\\", 0) != 0 && !findPrinter(m(), name)) return u16();
  return name;
}

namespace {

void makeDefault(const Printer& p) {
  m().registry.setString(kWindowsKey, u"Device", p.name + u",winspool," + p.portName);
}


template <class Ch>
BOOL getDefault(Ch* buffer, LPDWORD chars, const char* fn) {
  if (faulted(fn)) return FALSE;
  const DWORD growth = m().takeGrowth();  // a fault: a longer name was set since its size was asked
  if (!chars) {
    setError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  u16 name = defaultPrinterName();
  if (name.empty()) {
    setError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  DWORD need = static_cast<DWORD>(name.size() + 1 + growth);
  if (growth || !buffer || *chars < need) {
    *chars = need;
    setError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  for (size_t i = 0; i < name.size(); ++i) buffer[i] = static_cast<Ch>(name[i]);
  buffer[name.size()] = 0;
  *chars = need;
  return TRUE;
}

BOOL setDefault(const u16& name, const char* fn) {
  if (faulted(fn) || spoolerDown()) return FALSE;
  if (name.empty()) {
    // With no name the spooler keeps the current default, or picks a printer when there is none.
    if (!defaultPrinterName().empty()) return TRUE;
    auto all = printers(m());
    if (!all.empty()) makeDefault(all.front());
    return TRUE;
  }
  auto p = findPrinter(m(), name);
  if (!p) {
    setError(ERROR_INVALID_PRINTER_NAME);
    return FALSE;
  }
  makeDefault(*p);
  return TRUE;
}

// A name the spooler accepts for a printer: not empty, no "\\" or ",", at most 220 characters.
bool validPrinterName(const u16& name) {
  return !name.empty() && name.find_first_of(u"\\,") == u16::npos && name.size() <= 220;
}

// Every port of a (possibly pooled, comma-separated) port list exists.
bool portsExist(const u16& list) {
  if (list.empty()) return false;
  size_t start = 0;
  while (start <= list.size()) {
    size_t comma = list.find(u',', start);
    if (comma == u16::npos) comma = list.size();
    if (monitorOfPort(m(), list.substr(start, comma - start)).empty()) return false;
    start = comma + 1;
  }
  return true;
}

bool driverInstalled(const u16& name) {
  u16 environment = m().os.systemArchitecture == 9 ? kEnvX64 : kEnvX86;
  RegKey* drivers = m().registry.find(driversKey(environment, 3));
  return drivers && drivers->subkeys.count(name);
}

// A new name moves the registration: open handles follow it, and so do the default printer and
// the queued jobs.
void renameEverywhere(const u16& from, const u16& to) {
  bool wasDefault = equalNoCase(defaultPrinterName(), from);
  renamePrinter(m(), from, to);
  m().handles.each<PrinterHandle>(HandleKind::Printer, [&](uintptr_t, PrinterHandle& h) {
    if (equalNoCase(h.name, from)) h.name = to;
  });
  jobs::rename(m(), from, to);
  if (wasDefault)
    if (auto p = findPrinter(m(), to)) makeDefault(*p);
}

// Level 2 writes the printer's settings: a new name or port, the attributes, the texts, and a
// security descriptor when one is given.
template <class Info>
BOOL setPrinter(HANDLE handle, DWORD level, LPBYTE buffer, DWORD command, const char* fn) {
  if (faulted(fn) || spoolerDown()) return FALSE;
  PrinterHandle* h = nullptr;
  auto p = printerOf(handle, &h);
  if (!p) return FALSE;
  if (level != 2) {
    setError(ERROR_INVALID_LEVEL);
    return FALSE;
  }
  if (!buffer || command != 0) {
    setError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  bool win9x = m().os.platform == VER_PLATFORM_WIN32_WINDOWS;  // no access rights there
  if (!win9x && !(h->access & PRINTER_ACCESS_ADMINISTER)) {
    setError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  const Info& in = *reinterpret_cast<const Info*>(buffer);
  u16 oldName = p->name;
  u16 newName = in.pPrinterName ? textOf(in.pPrinterName) : oldName;
  bool renamed = newName != oldName;
  if (renamed) {
    if (!validPrinterName(newName)) {
      setError(ERROR_INVALID_PRINTER_NAME);
      return FALSE;
    }
    if (!equalNoCase(newName, oldName) && findPrinter(m(), newName)) {
      setError(ERROR_PRINTER_ALREADY_EXISTS);
      return FALSE;
    }
  }
  if (in.pPortName && !textOf(in.pPortName).empty() && !portsExist(textOf(in.pPortName))) {
    setError(ERROR_UNKNOWN_PORT);
    return FALSE;
  }
  if (in.pDriverName && !textOf(in.pDriverName).empty() && !equalNoCase(textOf(in.pDriverName), p->driverName) &&
      !driverInstalled(textOf(in.pDriverName))) {
    setError(ERROR_UNKNOWN_PRINTER_DRIVER);
    return FALSE;
  }
  std::vector<uint8_t> security = p->security;
  if (in.pSecurityDescriptor) {
    if (!IsValidSecurityDescriptor(in.pSecurityDescriptor)) {
      setError(ERROR_INVALID_SECURITY_DESCR);
      return FALSE;
    }
    const auto* sd = static_cast<const uint8_t*>(in.pSecurityDescriptor);
    security.assign(sd, sd + GetSecurityDescriptorLength(in.pSecurityDescriptor));
  }
  if (in.pPortName && !textOf(in.pPortName).empty()) p->portName = textOf(in.pPortName);
  if (in.pDriverName && !textOf(in.pDriverName).empty()) p->driverName = textOf(in.pDriverName);
  if (in.pShareName) p->shareName = textOf(in.pShareName);
  if (in.pComment) p->comment = textOf(in.pComment);
  if (in.pLocation) p->location = textOf(in.pLocation);
  if (in.pSepFile) p->sepFile = textOf(in.pSepFile);
  if (in.pPrintProcessor) p->printProcessor = textOf(in.pPrintProcessor);
  if (in.pDatatype) p->datatype = textOf(in.pDatatype);
  if (in.pParameters) p->parameters = textOf(in.pParameters);
  p->attributes = in.Attributes & ~PRINTER_ATTRIBUTE_DEFAULT;
  p->priority = in.Priority;
  p->defaultPriority = in.DefaultPriority;
  p->startTime = in.StartTime;
  p->untilTime = in.UntilTime;
  p->security = security;
  if (renamed) {
    renameEverywhere(oldName, newName);
    p->name = newName;
  }
  addPrinter(m(), *p);
  // Windows 9x makes a printer the default through this attribute; NT ignores it.
  if (win9x && (in.Attributes & PRINTER_ATTRIBUTE_DEFAULT)) makeDefault(*p);
  return TRUE;
}
}  // namespace

BOOL WINAPI GetDefaultPrinterA(LPSTR buffer, LPDWORD chars) { return getDefault(buffer, chars, "GetDefaultPrinterA"); }
BOOL WINAPI GetDefaultPrinterW(LPWSTR buffer, LPDWORD chars) { return getDefault(buffer, chars, "GetDefaultPrinterW"); }
BOOL WINAPI SetDefaultPrinterA(LPCSTR name) { return setDefault(textOf(name), "SetDefaultPrinterA"); }
BOOL WINAPI SetDefaultPrinterW(LPCWSTR name) { return setDefault(textOf(name), "SetDefaultPrinterW"); }

BOOL WINAPI SetPrinterA(HANDLE printer, DWORD level, LPBYTE buffer, DWORD command) {
  return setPrinter<PRINTER_INFO_2A>(printer, level, buffer, command, "SetPrinterA");
}
BOOL WINAPI SetPrinterW(HANDLE printer, DWORD level, LPBYTE buffer, DWORD command) {
  return setPrinter<PRINTER_INFO_2W>(printer, level, buffer, command, "SetPrinterW");
}
