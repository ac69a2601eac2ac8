// The printer property sheet of the simulated machine: PrinterProperties records which printer's
// sheet was asked for and by which owner window, and answers as the test's script says
// (Machine::propertySheets).
#include "../core/machine.h"
#include "spooler.h"

using namespace sim;

BOOL WINAPI PrinterProperties(HWND owner, HANDLE printer) {
  if (faulted("PrinterProperties")) return FALSE;
  spooler::PrinterHandle* handle = nullptr;
  if (!spooler::printerOf(printer, &handle) || !handle) return FALSE;
  auto& sheets = m().propertySheets;
  sheets.shown.push_back(PropertySheetShown{handle->name, reinterpret_cast<uintptr_t>(owner)});
  if (!sheets.result) setError(sheets.error);
  return sheets.result;
}
