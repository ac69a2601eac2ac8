// R_SetPrinterShared and R_IsPrinterShared: a printer's share name and its shared attribute.
#include "common/export_guard.h"
#include "common/handles.h"
#include "common/text.h"
#include "include/selvin.h"
#include "selvin/frame/conventions.h"
#include "selvin/printers/printer_record.h"

namespace selvin {
namespace {

constexpr DWORD kSharedAttribute = 0x8;  // PRINTER_ATTRIBUTE_SHARED

// Opens the printer for administration, reads its record, lets `change` set one field and writes
// the record back. Returns 0 or the last error of the step that failed.
template <class Change>
DWORD UpdatePrinterRecord(const char* printerName, Change change) {
  PRINTER_DEFAULTSA defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE opened = nullptr;
  if (!OpenPrinterA(const_cast<LPSTR>(printerName), &opened, &defaults)) return LastErrorOf();
  kit::ScopedPrinter printer(opened);
  kit::HeapBlock block;
  if (DWORD error = ReadPrinterRecord(printer.get(), block)) return error;
  PRINTER_INFO_2A& record = *RecordOf(block);
  change(record);
  if (!SetPrinterA(printer.get(), 2, reinterpret_cast<LPBYTE>(&record), 0)) return LastErrorOf();
  return kErrorNone;
}

DWORD SetShared(const char* printerName, DWORD share, const char* shareName, DWORD shareNameSize) {
  if (!printerName || (shareNameSize && !shareName)) return ERROR_INVALID_PARAMETER;
  // The size only asks for a new share name: the name is used whole, as the caller wrote it.
  if (shareNameSize) {
    DWORD error = UpdatePrinterRecord(printerName, [&](PRINTER_INFO_2A& record) {
      record.pShareName = const_cast<LPSTR>(shareName);
    });
    if (error) return error;
  }
  return UpdatePrinterRecord(printerName, [&](PRINTER_INFO_2A& record) {
    if (share)
      record.Attributes |= kSharedAttribute;
    else
      record.Attributes &= ~kSharedAttribute;
  });
}

int SharedAttribute(const char* printerName) {
  if (!printerName) return kCountFailed;
  HANDLE opened = nullptr;
  if (!OpenPrinterA(const_cast<LPSTR>(printerName), &opened, nullptr)) return kCountFailed;
  kit::ScopedPrinter printer(opened);
  kit::HeapBlock block;
  if (ReadPrinterRecord(printer.get(), block)) return kCountFailed;
  return static_cast<int>(RecordOf(block)->Attributes & kSharedAttribute);
}

}  // namespace
}  // namespace selvin

extern "C" {

DWORD WINAPI R_SetPrinterShared(LPCSTR printer, DWORD share, LPCSTR shareName, DWORD shareNameSize) {
  return kit::Guarded<DWORD>(selvin::kErrorNoMemory, [&]() -> DWORD {
    return selvin::SetShared(printer, share, shareName, shareNameSize);
  });
}

int WINAPI R_IsPrinterShared(LPCSTR printer) {
  return kit::Guarded<int>(selvin::kCountFailed, [&]() -> int { return selvin::SharedAttribute(printer); });
}

}  // extern "C"
