#include "dravo/printers/printer_creation.h"

#include "common/default_printer.h"
#include "common/handles.h"
#include "common/heap_text.h"
#include "common/text.h"
#include "dravo/frontend/entry_checks.h"
#include "dravo/packages/drivers.h"
#include "dravo/printers/lookups.h"
#include "dravo/printers/ports.h"

namespace dravo {

// Administrators have full printer and document control; the creator-owner controls their
// documents; Everyone prints; Power Users print and control documents.
const WCHAR kPrinterAccess[] =
    W("D:(A;;LCSWSDRCWDWO;;;BA)(A;OIIO;RPWPSDRCWDWO;;;BA)")
    W("(A;CIIO;RC;;;CO)(A;OIIO;RPWPSDRCWDWO;;;CO)")
    W("(A;;SWRC;;;WD)")
    W("(A;;SWRC;;;PU)(A;CIIO;RC;;;PU)(A;OIIO;RPWPSDRCWDWO;;;PU)");

void PrinterSecurity(const WCHAR* group, WCHAR (&sddl)[kPrinterSecurityChars]) {
  sddl[0] = 0;
  for (const WCHAR* part : {W("O:BAG:"), group, kPrinterAccess}) kit::AppendText(sddl, kPrinterSecurityChars, part);
}

namespace {

// The languages of a Pavlix printer: each code with the "Language" printer-data value it stands
// for. "PT" has a value the listing reports, but is not a code the exports take.
struct LanguageEntry {
  const WCHAR* code;
  DWORD value;
  bool accepted;
};
const LanguageEntry kLanguages[] = {{W("UK"), 1, true},      {W("FR"), 2, true},   {W("US"), 4, true},
                                    {W("DE"), 8, true},      {W("NL"), 16, true},  {W("IT"), 32, true},
                                    {W("PT"), 64, false},    {W("ES"), 512, true}, {W("JP"), 0x20000, true}};
constexpr DWORD kDefaultLanguageValue = 4;
const WCHAR kDefaultLanguageCode[] = W("US");

constexpr DWORD kDriverArchitecture = 86;
constexpr DWORD kDriverSystemMajor = 5;

// The working copy of the setup record, and which arguments did not fit it.
struct WorkingCopy {
  PVX_PRINTER_SETUP setup{};
  bool printerFits = true, shareFits = true, portFits = true, languageFits = true, driverFits = true;
};

void BuildWorkingCopy(const AddPrinterArgs& a, WorkingCopy& w) {
  w.printerFits = IntoField(w.setup.PrinterName, a.printerName);
  w.shareFits = IntoField(w.setup.ShareName, a.shareName);
  w.portFits = IntoField(w.setup.PortName, a.portName);
  w.setup.Flags = a.flags;
  w.languageFits = IntoField(w.setup.Language, a.language);
  w.setup.ServerName = const_cast<LPWSTR>(a.serverName);
  w.setup.QueueName = const_cast<LPWSTR>(a.queueName);
  w.driverFits = IntoField(w.setup.DriverName, a.driverName);
}

// The port step of the Ex form: creates or accepts the port and copies its final name into the
// working copy and back to the caller.
DWORD CreateThePort(const AddPortArgs& port, WorkingCopy& w) {
  if (!port.portNameOut || kit::Unterminated(port.server, port.serverRoom) ||
      kit::Unterminated(port.queue, port.queueRoom))
    return PVX_INVALID_ARGUMENT;
  PVX_PORT_SETUP record{};
  record.Type = port.type;
  if (!w.portFits) return PVX_PORT_NAME_TOO_LONG;
  kit::CopyText(record.Name, PVX_PORT_NAME_LEN, w.setup.PortName);
  DWORD r = CreatePort(record.Type, record.Name, port.server, port.queue);
  if (r != PVX_OK) return r;
  kit::CopyText(w.setup.PortName, PVX_PORT_NAME_LEN, record.Name);
  kit::CopyText(port.portNameOut, PVX_PORT_NAME_LEN, record.Name);
  return PVX_OK;
}

// Empties the comment and location the printer carried while it was being created.
bool ClearCreationTexts(HANDLE printer) {
  kit::HeapBlock block = ReadOpenPrinterInfo(printer);
  if (!block.valid()) return false;
  WCHAR empty[1] = {0};
  auto* info = block.as<PRINTER_INFO_2W>();
  info->pDevMode = nullptr;
  info->pComment = empty;
  info->pLocation = empty;
  SetPrinterW(printer, 2, block.as(), 0);  // best effort: the printer works with the texts too
  return true;
}

// Creates the printer from the working copy; PVX_OK or PVX_ADD_PRINTER_FAILED.
DWORD CreateThePrinter(const WorkingCopy& w, bool secure, LPCWSTR server, LPCWSTR driver) {
  LocalBlock descriptor;
  WCHAR security[kPrinterSecurityChars];
  PrinterSecurity(W("BA"), security);
  if (secure && !ConvertStringSecurityDescriptorToSecurityDescriptorW(security, SDDL_REVISION_1, descriptor.put(), nullptr))
    return PVX_ADD_PRINTER_FAILED;  // never a printer with weaker security than asked for

  LPCWSTR queue = w.setup.QueueName;
  kit::HeapText<WCHAR> comment;
  if (!comment.join({queue, W(" on "), server})) return PVX_ADD_PRINTER_FAILED;
  bool hasLanguage = w.setup.Language[0] != 0;
  DWORD language = LanguageValue(w.setup.Language);
  WCHAR location[16] = {};
  if (hasLanguage) kit::FormatHex(location, 16, language);
  WCHAR empty[1] = {0};

  PRINTER_INFO_2W info = {};
  info.pPrinterName = const_cast<LPWSTR>(w.setup.PrinterName);
  info.pShareName = const_cast<LPWSTR>(w.setup.ShareName);
  info.pPortName = const_cast<LPWSTR>(w.setup.PortName);
  info.pDriverName = const_cast<LPWSTR>(driver);
  info.pComment = comment.get();
  info.pLocation = location;
  info.pSepFile = empty;
  WCHAR processor[] = W("WinPrint");
  WCHAR datatype[] = W("RAW");
  info.pPrintProcessor = processor;
  info.pDatatype = datatype;
  info.pSecurityDescriptor = descriptor.get();
  info.Attributes = w.setup.Flags;

  kit::ScopedPrinter printer(AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info)));
  if (!printer) return PVX_ADD_PRINTER_FAILED;
  descriptor.reset();  // the spooler keeps its own copy
  if (hasLanguage && SetPrinterDataW(printer.get(), const_cast<LPWSTR>(W("Language")), REG_DWORD,
                                     reinterpret_cast<LPBYTE>(&language), sizeof(language)) != ERROR_SUCCESS)
    return PVX_ADD_PRINTER_FAILED;
  if (!ClearCreationTexts(printer.get())) return PVX_ADD_PRINTER_FAILED;
  if (WritePrinterText(printer.get(), W("Server"), server) != ERROR_SUCCESS) return PVX_ADD_PRINTER_FAILED;
  if (WritePrinterText(printer.get(), W("Queue"), queue) != ERROR_SUCCESS) return PVX_ADD_PRINTER_FAILED;
  printer.reset();

  if ((w.setup.Flags & PRINTER_ATTRIBUTE_DEFAULT) && !kit::MakeDefaultPrinter<kit::Wide>(w.setup.PrinterName))
    return PVX_ADD_PRINTER_FAILED;  // the printer stays, not the default as asked
  return PVX_OK;
}

}  // namespace

DWORD WritePrinterText(HANDLE printer, const WCHAR* name, LPCWSTR text) {
  // The stored text carries no terminator: two bytes per character.
  DWORD bytes = static_cast<DWORD>(kit::TextLength(text) * sizeof(WCHAR));
  return SetPrinterDataW(printer, const_cast<LPWSTR>(name), REG_SZ,
                         reinterpret_cast<LPBYTE>(const_cast<LPWSTR>(text)), bytes);
}

DWORD AttributeWord(DWORD flags) {
  DWORD attributes = PRINTER_ATTRIBUTE_LOCAL;
  if (flags & PVX_FLAG_SHARED) attributes |= PRINTER_ATTRIBUTE_SHARED;
  if (flags & PVX_FLAG_DEFAULT) attributes |= PRINTER_ATTRIBUTE_DEFAULT;
  if (flags & PVX_FLAG_RAW_ONLY) attributes |= PRINTER_ATTRIBUTE_RAW_ONLY;
  return attributes;
}

bool LanguageAccepted(LPCWSTR code) {
  for (const LanguageEntry& e : kLanguages)
    if (e.accepted && kit::TextEqual<WCHAR>(code, e.code)) return true;
  return false;
}

DWORD LanguageValue(LPCWSTR code) {
  for (const LanguageEntry& e : kLanguages)
    if (kit::TextEqual<WCHAR>(code, e.code)) return e.value;
  return kDefaultLanguageValue;
}

const WCHAR* LanguageCode(DWORD value) {
  for (const LanguageEntry& e : kLanguages)
    if (e.value == value) return e.code;
  return kDefaultLanguageCode;
}

DWORD AddPrinter(const AddPrinterArgs& args, const AddPortArgs* port) {
  WorkingCopy w;
  BuildWorkingCopy(args, w);
  PVX_PRINTER_SETUP& s = w.setup;

  DWORD r = RunEntryChecks();
  if (r != PVX_OK) return r;
  if (kit::IsEmpty(args.folder)) return PVX_INF_NOT_FOUND;
  if (kit::IsEmpty(s.QueueName)) return PVX_QUEUE_NAME_MISSING;

  kit::HeapBlock computerName;
  LPCWSTR server = s.ServerName;
  if (kit::IsEmpty(server)) {
    if (LookUpComputerName(computerName) != PVX_OK) return PVX_BAD_SERVER_NAME;
    server = computerName.as<WCHAR>();
  }

  if (port) {
    r = CreateThePort(*port, w);
    if (r != PVX_OK) return r;
  } else {
    if (w.portFits && s.PortName[0] == 0) return PVX_PORT_NAME_MISSING;
    if (!w.portFits || TestPortExists(s.PortName) != PVX_OK) return PVX_PORT_NOT_FOUND;
  }

  if (!w.printerFits) return PVX_BAD_PRINTER_NAME;
  // An empty printer name takes the queue name, cut to the field.
  if (s.PrinterName[0] == 0) kit::CopyText(s.PrinterName, PVX_PRINTER_NAME_LEN, s.QueueName);
  r = TestPrinterName(s.PrinterName, NameTest::InUse);
  if (r != PVX_OK) return r;

  if (!w.shareFits) return PVX_BAD_SHARE_NAME;
  if (s.Flags & PVX_FLAG_SHARED) {
    if (s.ShareName[0] == 0) kit::CopyText(s.ShareName, PVX_SHARE_NAME_LEN, s.PrinterName);
    if (s.PortName[0] == '\\' && s.PortName[1] == '\\') return PVX_SHARED_ON_UNC_PORT;
    r = TestShareName(s.ShareName);
    if (r != PVX_OK) return r;
  }

  bool secure = (s.Flags & PVX_FLAG_SECURE) != 0;
  s.Flags = AttributeWord(s.Flags);

  if (!w.languageFits || (s.Language[0] && !LanguageAccepted(s.Language))) return PVX_BAD_LANGUAGE;

  if (!w.driverFits) return PVX_MODEL_NOT_IN_PACKAGE;
  DWORD state = 0;
  r = CheckPackageDriver(s.DriverName, &state, args.folder, true);
  if (r != PVX_OK) return r;
  DWORD driverResult = PVX_OK;
  if (state & (PVX_DRIVER_ABSENT | PVX_DRIVER_OUTDATED)) {
    StagedFiles staged;
    r = CopyDriverFiles(s.DriverName, args.folder, &staged);
    if (r != PVX_OK) return r;
    driverResult = InstallPackageDriver(kDriverArchitecture, kDriverSystemMajor, s.DriverName, args.folder);
    if (driverResult != PVX_OK && driverResult != PVX_DRIVER_FILES_SET_ASIDE) {
      staged.remove();
      return driverResult;
    }
  }

  r = CreateThePrinter(w, secure, server, s.DriverName);
  if (r != PVX_OK) return r;
  return driverResult;
}

}  // namespace dravo
