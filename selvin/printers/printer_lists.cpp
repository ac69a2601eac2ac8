// The printer, share-name and driver lists of the installer's pages, and the printer counts.
//
// Every list is checked item by item against the caller's size before anything is appended, on
// top of the per-printer allowances the installer sizes its buffers by (220 bytes a printer name,
// 80 a share name): a printer name may have 220 characters and needs one more for its line feed.
#include "common/export_guard.h"
#include "common/handles.h"
#include "common/text.h"
#include "include/selvin.h"
#include "selvin/frame/conventions.h"

namespace selvin {
namespace {

constexpr DWORD kEnumLocal = 2;        // PRINTER_ENUM_LOCAL
constexpr DWORD kEnumConnections = 4;  // PRINTER_ENUM_CONNECTIONS
constexpr size_t kPrinterNameAllowance = 220;
constexpr size_t kShareNameAllowance = 80;

// The outcome of a printer list: a code (0, 122 or an error) and a number (-1 after a failure).
struct ListOutcome {
  DWORD code;
  int number;
};

DWORD EnumeratePrinters(DWORD flags, DWORD level, kit::HeapBlock& block, DWORD& count) {
  return EnumerateSpooler(
      [&](LPBYTE buffer, DWORD size, LPDWORD needed, LPDWORD returned) {
        return EnumPrintersA(flags, nullptr, level, buffer, size, needed, returned);
      },
      block, count);
}

int CountOf(DWORD n) { return static_cast<int>(n); }

// All printers of `flags`: the buffer must hold the spooler's level-1 byte count. With a size
// too small the number is still the printer count (what the printer counts read).
ListOutcome AllPrinters(char* buffer, DWORD size, DWORD flags) {
  kit::HeapBlock block;
  DWORD count = 0;
  if (DWORD error = EnumeratePrinters(flags, 1, block, count)) return {error, kCountFailed};
  if (count == 0) return {kErrorNone, 0};
  if (size < block.size()) return {kErrorBufferTooSmall, CountOf(count)};
  if (!buffer) return {ERROR_INVALID_PARAMETER, kCountFailed};
  ListWriter list(buffer, size);
  const PRINTER_INFO_1A* records = block.as<PRINTER_INFO_1A>();
  for (DWORD i = 0; i < count; ++i)
    if (!list.add(records[i].pName ? records[i].pName : "")) return {kErrorBufferTooSmall, CountOf(count)};
  list.finish();
  return {kErrorNone, CountOf(count)};
}

// The printers of `flags` whose driver is exactly `driver`; size 0 counts them.
ListOutcome PrintersOfDriver(char* buffer, DWORD size, const char* driver, DWORD flags) {
  kit::HeapBlock block;
  DWORD count = 0;
  if (DWORD error = EnumeratePrinters(flags, 2, block, count)) return {error, kCountFailed};
  if (count == 0) return {kErrorNone, 0};
  const PRINTER_INFO_2A* records = block.as<PRINTER_INFO_2A>();
  if (size == 0) {
    int matching = 0;
    for (DWORD i = 0; i < count; ++i)
      if (kit::TextEqual(records[i].pDriverName, driver)) ++matching;
    return {kErrorNone, matching};
  }
  if (size / kPrinterNameAllowance < count) return {kErrorBufferTooSmall, kCountFailed};
  if (!buffer) return {ERROR_INVALID_PARAMETER, kCountFailed};
  ListWriter list(buffer, size);
  for (DWORD i = 0; i < count; ++i)
    if (kit::TextEqual(records[i].pDriverName, driver) && !list.add(records[i].pPrinterName ? records[i].pPrinterName : ""))
      return {kErrorBufferTooSmall, kCountFailed};
  list.finish();
  return {kErrorNone, CountOf(list.count())};
}

ListOutcome PrinterList(char* buffer, DWORD size, const char* driver, DWORD flags) {
  if (!driver) return {ERROR_INVALID_PARAMETER, kCountFailed};
  return driver[0] ? PrintersOfDriver(buffer, size, driver, flags) : AllPrinters(buffer, size, flags);
}

int ListedOrFailed(const ListOutcome& outcome) { return outcome.code == kErrorNone ? outcome.number : kCountFailed; }

DWORD ShareNames(char* buffer, DWORD size) {
  kit::HeapBlock block;
  DWORD count = 0;
  if (DWORD error = EnumeratePrinters(kEnumLocal, 2, block, count)) return error;
  if (count == 0) return kErrorNone;
  if (size / kShareNameAllowance < count) return kErrorBufferTooSmall;
  if (!buffer) return ERROR_INVALID_PARAMETER;
  ListWriter list(buffer, size);
  const PRINTER_INFO_2A* records = block.as<PRINTER_INFO_2A>();
  for (DWORD i = 0; i < count; ++i)
    if (!kit::IsEmpty(records[i].pShareName) && !list.add(records[i].pShareName)) return kErrorBufferTooSmall;
  list.finish();
  return kErrorNone;
}

DWORD DriversOfVersion(const char* environment, DWORD version, char* buffer, DWORD size, DWORD* needed,
                       DWORD* listed) {
  ResetOut(listed);
  ResetOut(needed);
  if (!needed || !listed) return kFlagFalse;
  LPSTR env = const_cast<LPSTR>(environment);
  kit::HeapBlock block;
  DWORD returned = 0;
  // The caller reads the spooler's byte count of the last call.
  DWORD error = EnumerateSpooler(
      [&](LPBYTE records, DWORD bytes, LPDWORD measured, LPDWORD count) {
        BOOL ok = EnumPrinterDriversA(nullptr, env, 2, records, bytes, measured, count);
        *needed = *measured;
        return ok;
      },
      block, returned);
  if (error != kErrorNone) return kFlagFalse;
  if (!block.valid()) return kFlagTrue;  // no drivers: nothing written
  ListWriter list(buffer, size);
  const DRIVER_INFO_2A* records = block.as<DRIVER_INFO_2A>();
  for (DWORD i = 0; i < returned; ++i) {
    if (records[i].cVersion != version) continue;
    if (!list.add(records[i].pName ? records[i].pName : "")) {
      list = ListWriter(buffer, size);
      list.finish();  // what was written goes: the empty string, when there is room for it
      return kFlagFalse;
    }
  }
  if (!list.finish()) return kFlagFalse;
  *listed = static_cast<DWORD>(list.count());
  return kFlagTrue;
}

}  // namespace
}  // namespace selvin

extern "C" {

DWORD WINAPI R_ShareNamesEnum(LPSTR buffer, DWORD size) {
  return kit::Guarded<DWORD>(selvin::kErrorNoMemory, [&]() -> DWORD { return selvin::ShareNames(buffer, size); });
}

int WINAPI R_LocalPrintersEnum(LPSTR buffer, DWORD size, LPCSTR driver) {
  return kit::Guarded<int>(selvin::kCountFailed, [&]() -> int {
    return selvin::ListedOrFailed(selvin::PrinterList(buffer, size, driver, selvin::kEnumLocal));
  });
}

int WINAPI R_ConnectedPrintersEnum(LPSTR buffer, DWORD size, LPCSTR driver) {
  return kit::Guarded<int>(selvin::kCountFailed, [&]() -> int {
    return selvin::ListedOrFailed(selvin::PrinterList(buffer, size, driver, selvin::kEnumConnections));
  });
}

int WINAPI R_AreConnectedPrinters(LPCSTR driver) {
  return kit::Guarded<int>(0, [&]() -> int {
    // Counted without a buffer: a driver name counts its connections, "" counts all of them.
    return selvin::PrinterList(nullptr, 0, driver, selvin::kEnumConnections).number;
  });
}

int WINAPI R_IsPrinter(void) {
  return kit::Guarded<int>(selvin::kCountFailed, [&]() -> int {
    return selvin::PrinterList(nullptr, 0, "", selvin::kEnumLocal | selvin::kEnumConnections).number;
  });
}

DWORD WINAPI R_DriversEnum(LPCSTR environment, DWORD version, LPSTR buffer, DWORD size, DWORD* needed, DWORD* count) {
  return kit::Guarded<DWORD>(selvin::kFlagFalse, [&]() -> DWORD {
    return selvin::DriversOfVersion(environment, version, buffer, size, needed, count);
  });
}

}  // extern "C"
