// R_AddPrinter and R_ResetPrinterDefaultLanguage: a new printer whose driver's property sheet
// sees the language and the installer's host name while the helper program shows it, and the
// printer's "Language" data.
#include "common/export_guard.h"
#include "common/handles.h"
#include "common/text.h"
#include "include/selvin.h"
#include "selvin/frame/conventions.h"
#include "selvin/printers/language.h"
#include "selvin/printers/printer_record.h"
#include "selvin/spooler/default_printer.h"
#include "selvin/utilities/helper_launch.h"

namespace selvin {
namespace {

constexpr char kLocalServerWord[] = "NULL";   // the installer's word for the local machine
constexpr DWORD kDefaultAttribute = 0x4;      // PRINTER_ATTRIBUTE_DEFAULT: also "make it the default"

// Clears the tagged texts (and the device mode, which the spooler keeps as it is) of the printer's
// record. The outcome of the write is not reported.
void ClearLanguageText(HANDLE printer, PRINTER_INFO_2A& record) {
  char empty[] = "";
  record.pDevMode = nullptr;
  record.pComment = empty;
  record.pLocation = empty;
  SetPrinterA(printer, 2, reinterpret_cast<LPBYTE>(&record), 0);
}

DWORD CreatePrinterWithHelper(DWORD level, const char* server, const char* printerName, const char* port, const char* driver,
                 const char* processor, const char* language, DWORD attributes, const char* host, DWORD window,
                 const char* helper) {
  const char* texts[] = {server, printerName, port, driver, processor, language, host, helper};
  for (const char* t : texts)
    if (!t) return ERROR_INVALID_PARAMETER;
  // Everything the helper and the driver will read is checked before the printer exists.
  char text[kLanguageTextBytes];
  if (!FormatLanguageText(language, host, text)) return ERROR_INVALID_PARAMETER;
  HelperCommandLine line =
      PropertiesRequestLine(reinterpret_cast<HWND>(static_cast<ULONG_PTR>(window)), printerName);
  if (!line.ok()) return ERROR_INVALID_PARAMETER;

  char empty[] = "";
  char raw[] = "RAW";
  PRINTER_INFO_2A record{};
  record.pServerName = kit::TextEqual(server, kLocalServerWord) ? nullptr : const_cast<LPSTR>(server);
  record.pPrinterName = const_cast<LPSTR>(printerName);
  record.pShareName = empty;
  record.pPortName = const_cast<LPSTR>(port);
  record.pDriverName = const_cast<LPSTR>(driver);
  record.pComment = text;
  record.pLocation = text;
  record.pSepFile = empty;
  record.pPrintProcessor = const_cast<LPSTR>(processor);
  record.pDatatype = raw;
  record.pParameters = empty;
  record.Attributes = attributes;
  kit::ScopedPrinter printer(AddPrinterA(nullptr, level, reinterpret_cast<LPBYTE>(&record)));
  if (!printer.valid()) return LastErrorOf();

  // The helper shows the printer's property sheet; its exit code changes nothing here.
  DWORD exitCode = 0;
  if (RunHelper(helper, line, HelperWait::kReadyThenEnd, &exitCode) == HelperOutcome::kNotStarted) {
    DWORD error = LastErrorOf();
    return error;
  }
  if (!kit::IsEmpty(language)) StoreLanguage(printer.get(), language);

  kit::HeapBlock stored;
  if (DWORD error = ReadPrinterRecord(printer.get(), stored)) return error;
  ClearLanguageText(printer.get(), *RecordOf(stored));
  printer.reset();

  if (attributes & kDefaultAttribute) MakeDefaultPrinter(printerName);
  return kErrorNone;
}

}  // namespace
}  // namespace selvin

extern "C" {

DWORD WINAPI R_AddPrinter(DWORD level, LPCSTR server, LPCSTR printer, LPCSTR port, LPCSTR driver, LPCSTR processor,
                          LPCSTR language, DWORD attributes, LPCSTR host, DWORD window, LPCSTR helper) {
  return kit::Guarded<DWORD>(selvin::kErrorNoMemory, [&]() -> DWORD {
    return selvin::CreatePrinterWithHelper(level, server, printer, port, driver, processor, language, attributes, host,
                                           window, helper);
  });
}

DWORD WINAPI R_ResetPrinterDefaultLanguage(LPCSTR printer, LPCSTR language) {
  return kit::Guarded<DWORD>(selvin::kFlagFalse, [&]() -> DWORD {
    if (kit::IsEmpty(printer) || kit::IsEmpty(language)) return selvin::kFlagFalse;
    PRINTER_DEFAULTSA defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
    HANDLE opened = nullptr;
    if (!OpenPrinterA(const_cast<LPSTR>(printer), &opened, &defaults)) return selvin::kFlagFalse;
    kit::ScopedPrinter handle(opened);
    return selvin::Flag(selvin::StoreLanguage(handle.get(), language));
  });
}

}  // extern "C"
