// Reading a printer's level-2 record (PRINTER_INFO_2A) the way the spooler wants it: the size
// first, then a zero-filled block of that size.
#pragma once

#include "common/handles.h"
#include "platform/win32.h"

namespace selvin {

// Reads the record of an open printer into `block`. Returns 0, the last error of the GetPrinterA
// call that failed, or 8 (ERROR_NOT_ENOUGH_MEMORY) when the block cannot be had.
DWORD ReadPrinterRecord(HANDLE printer, kit::HeapBlock& block);

inline PRINTER_INFO_2A* RecordOf(kit::HeapBlock& block) { return block.as<PRINTER_INFO_2A>(); }

}  // namespace selvin
