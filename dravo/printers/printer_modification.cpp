// Changing a printer of the package's driver in place: new name, new port, sharing (only ever
// added), RAW-only, security descriptor, printer data and the default printer.
#include "dravo/printers/printer_modification.h"

#include "common/default_printer.h"
#include "common/handles.h"
#include "common/text.h"
#include "dravo/frontend/entry_checks.h"
#include "dravo/packages/drivers.h"
#include "dravo/printers/lookups.h"
#include "dravo/printers/printer_creation.h"

namespace dravo {

namespace {

bool OnUncPort(LPCWSTR port) { return port && port[0] == '\\' && port[1] == '\\'; }

struct Working {
  WCHAR newName[PVX_PRINTER_NAME_LEN];
  WCHAR share[PVX_SHARE_NAME_LEN];
  WCHAR port[PVX_PORT_NAME_LEN];
  WCHAR language[PVX_LANGUAGE_LEN];
  WCHAR model[kModelNameChars] = {};
  DWORD flags = 0;
  bool secure = false;
  bool nameFits, shareFits, portFits, languageFits;
};

// The security descriptor to attach: the modification descriptor, or, where it cannot be made
// (Domain Users only resolves on a domain member), the creation descriptor with the same access
// list. PVX_SYSTEM_ERROR when neither can be made.
DWORD MakeDescriptor(LocalBlock& descriptor) {
  WCHAR security[kPrinterSecurityChars];
  PrinterSecurity(W("DU"), security);
  if (ConvertStringSecurityDescriptorToSecurityDescriptorW(security, SDDL_REVISION_1, descriptor.put(), nullptr))
    return PVX_OK;
  descriptor.release();
  PrinterSecurity(W("BA"), security);
  if (ConvertStringSecurityDescriptorToSecurityDescriptorW(security, SDDL_REVISION_1, descriptor.put(), nullptr))
    return PVX_OK;
  descriptor.release();
  return PVX_SYSTEM_ERROR;
}

// Writes the printer data given: language, server, queue. A null or empty server or queue keeps
// the stored value.
DWORD WritePrinterData(HANDLE printer, const Working& w, LPCWSTR server, LPCWSTR queue) {
  if (w.language[0]) {
    DWORD value = LanguageValue(w.language);
    if (SetPrinterDataW(printer, const_cast<LPWSTR>(W("Language")), REG_DWORD, reinterpret_cast<LPBYTE>(&value),
                        sizeof(value)) != ERROR_SUCCESS)
      return PVX_SYSTEM_ERROR;
  }
  if (!kit::IsEmpty(server) && WritePrinterText(printer, W("Server"), server) != ERROR_SUCCESS) return PVX_SYSTEM_ERROR;
  if (!kit::IsEmpty(queue) && WritePrinterText(printer, W("Queue"), queue) != ERROR_SUCCESS) return PVX_SYSTEM_ERROR;
  return PVX_OK;
}

// Applies the changes to the open printer. `written` receives the printer's name and attributes
// as written.
DWORD ApplyChanges(HANDLE printer, const Working& w, LPCWSTR server, LPCWSTR queue, WCHAR (&name)[PVX_PRINTER_NAME_LEN],
                   DWORD& attributes) {
  kit::HeapBlock block = ReadOpenPrinterInfo(printer);
  if (!block.valid()) return PVX_SYSTEM_ERROR;
  auto* info = block.as<PRINTER_INFO_2W>();
  info->pDevMode = nullptr;
  if (!info->pDriverName || !kit::TextEqual<WCHAR>(info->pDriverName, w.model)) return PVX_DRIVER_MISMATCH;

  LocalBlock descriptor;
  if (w.secure) {
    DWORD r = MakeDescriptor(descriptor);
    if (r != PVX_OK) return r;
    info->pSecurityDescriptor = descriptor.get();
  }
  WCHAR newName[PVX_PRINTER_NAME_LEN], newPort[PVX_PORT_NAME_LEN], share[PVX_SHARE_NAME_LEN];
  kit::CopyText(newName, PVX_PRINTER_NAME_LEN, w.newName);
  kit::CopyText(newPort, PVX_PORT_NAME_LEN, w.port);
  kit::CopyText(share, PVX_SHARE_NAME_LEN, w.share);
  if (newName[0]) info->pPrinterName = newName;
  if (newPort[0]) info->pPortName = newPort;
  if (w.flags & PRINTER_ATTRIBUTE_SHARED) {
    info->Attributes |= PRINTER_ATTRIBUTE_SHARED;
    if (share[0]) info->pShareName = share;
  }
  bool rawOnly = (w.flags & PRINTER_ATTRIBUTE_RAW_ONLY) != 0;
  if (rawOnly)
    info->Attributes |= PRINTER_ATTRIBUTE_RAW_ONLY;
  else
    info->Attributes &= ~static_cast<DWORD>(PRINTER_ATTRIBUTE_RAW_ONLY);
  if (!SetPrinterW(printer, 2, block.as(), 0)) return PVX_SYSTEM_ERROR;

  kit::CopyText(name, PVX_PRINTER_NAME_LEN, info->pPrinterName);
  attributes = info->Attributes;
  return WritePrinterData(printer, w, server, queue);
}

}  // namespace

DWORD ModifyPrinter(const ModifyArgs& a) {
  Working w;
  w.nameFits = IntoField(w.newName, a.newName);
  w.shareFits = IntoField(w.share, a.shareName);
  w.portFits = IntoField(w.port, a.portName);
  w.languageFits = IntoField(w.language, a.language);
  w.flags = a.flags;

  DWORD r = RunEntryChecks();
  if (r != PVX_OK) return r;
  if (kit::IsEmpty(a.folder)) return PVX_INF_NOT_FOUND;
  r = TestPrinterName(a.currentName, NameTest::Exists);
  if (r != PVX_OK) return r;

  // The printer's information, read once when a check needs its port or attributes.
  kit::HeapBlock info;
  auto current = [&]() -> const PRINTER_INFO_2W* {
    if (!info.valid()) info = ReadPrinterInfo(a.currentName);
    return info.valid() ? info.as<PRINTER_INFO_2W>() : nullptr;
  };

  if (!w.portFits || w.port[0]) {
    const PRINTER_INFO_2W* p = current();
    if (!p) return PVX_SYSTEM_ERROR;
    if (!w.portFits || TestPortExists(w.port) != PVX_OK) return PVX_PORT_NOT_FOUND;
    if ((p->Attributes & PRINTER_ATTRIBUTE_SHARED) && OnUncPort(w.port)) return PVX_SHARED_ON_UNC_PORT;
  }
  if (!w.nameFits) return PVX_BAD_PRINTER_NAME;
  if (w.newName[0]) {
    r = TestPrinterName(w.newName, NameTest::InUse);
    if (r != PVX_OK) return r;
  }
  if (!w.shareFits) return PVX_BAD_SHARE_NAME;
  if (w.flags & PVX_FLAG_SHARED) {
    // An empty share name takes the printer's name (cut to the field).
    if (!w.share[0]) kit::CopyText(w.share, PVX_SHARE_NAME_LEN, w.newName[0] ? w.newName : a.currentName);
    LPCWSTR port = w.port;
    if (!port[0]) {
      const PRINTER_INFO_2W* p = current();
      if (!p) return PVX_SYSTEM_ERROR;
      port = p->pPortName;
    }
    if (OnUncPort(port)) return PVX_SHARED_ON_UNC_PORT;
    r = TestShareName(w.share);
    if (r != PVX_OK) return r;
  }
  if (w.flags) {
    w.secure = (w.flags & PVX_FLAG_SECURE) != 0;
    w.flags = AttributeWord(w.flags);
  }
  if (!w.languageFits || (w.language[0] && !LanguageAccepted(w.language))) return PVX_BAD_LANGUAGE;

  DWORD state = 0;
  r = CheckPackageDriver(w.model, &state, a.folder, false);
  if (r != PVX_OK) return r;

  WCHAR written[PVX_PRINTER_NAME_LEN] = {};
  DWORD attributes = 0;
  {
    PRINTER_DEFAULTSW defaults = {nullptr, nullptr, PRINTER_ALL_ACCESS};
    kit::ScopedPrinter printer;
    if (!OpenPrinterW(const_cast<LPWSTR>(a.currentName), printer.put(), &defaults)) return PVX_SYSTEM_ERROR;
    r = ApplyChanges(printer.get(), w, a.serverName, a.queueName, written, attributes);
    if (r != PVX_OK) return r;
  }
  // A printer that could not be made the default, as asked, is not written as asked.
  if ((w.flags & PRINTER_ATTRIBUTE_DEFAULT) && !(attributes & PRINTER_ATTRIBUTE_DEFAULT) &&
      !kit::MakeDefaultPrinter<kit::Wide>(written))
    return PVX_SYSTEM_ERROR;
  return PVX_OK;
}

}  // namespace dravo
