/*
 * Fetches a printer's record in two calls and moves it into the caller's block only once it is
 * complete.
 */
#include "selvin/printers/printer_record.h"

#include "selvin/frame/conventions.h"

namespace selvin {

DWORD ReadPrinterRecord(HANDLE printer, kit::HeapBlock& block) {
  block.reset();
  DWORD needed = 0;
  if (GetPrinterA(printer, 2, nullptr, 0, &needed)) return kErrorInvalidData;  // a record has strings: never 0 bytes
  // The measuring call is expected to fail; only this error means `needed` holds a size.
  if (GetLastError() != kErrorBufferTooSmall) return LastErrorOf();
  kit::HeapBlock record(needed);
  if (!record.valid()) return kErrorNoMemory;
  if (!GetPrinterA(printer, 2, record.as(), needed, &needed)) return LastErrorOf();
  block = std::move(record);
  return kErrorNone;
}

}  // namespace selvin
