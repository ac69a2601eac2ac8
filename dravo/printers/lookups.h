// Read-only questions to the local spooler that the printer and port operations ask before they
// change anything. Names are compared exactly, with upper and lower case distinct.
#pragma once

#include "common/handles.h"
#include "common/two_call.h"
#include "include/dravo.h"

namespace dravo {

// The local printers at `level` (PRINTER_INFO_<level>W records): PVX_OK or PVX_SYSTEM_ERROR.
DWORD EnumerateLocalPrinters(DWORD level, kit::Enumeration& printers);

enum class NameTest { InUse, Exists };

// InUse: PVX_OK when no local printer has the name, PVX_PRINTER_NAME_IN_USE when one has.
// Exists: PVX_OK when one has, PVX_BAD_PRINTER_NAME when none has.
// Both: PVX_BAD_PRINTER_NAME for a name with "\\", "!" or "," or over 219 characters;
// PVX_SYSTEM_ERROR when the printers cannot be listed.
DWORD TestPrinterName(LPCWSTR name, NameTest form);

// PVX_OK, PVX_BAD_SHARE_NAME ("\\", "/", "," or over 79 characters), PVX_SHARE_NAME_IN_USE,
// PVX_SYSTEM_ERROR.
DWORD TestShareName(LPCWSTR shareName);

// PVX_OK when the port exists, PVX_PORT_NOT_FOUND, PVX_PORT_NAME_MISSING for a null or empty
// name, PVX_SYSTEM_ERROR.
DWORD TestPortExists(LPCWSTR portName);

// The printer's PRINTER_INFO_2W in a block the caller owns; an invalid block on failure.
kit::HeapBlock ReadPrinterInfo(LPCWSTR printerName);
// The same, of a printer already open.
kit::HeapBlock ReadOpenPrinterInfo(HANDLE printer);

enum class ServiceAccess { Full, Read };

// PVX_OK when the "Spooler" service runs; PVX_ACCESS_DENIED, PVX_SERVICE_QUERY_FAILED,
// PVX_SPOOLER_NOT_RUNNING.
DWORD TestSpoolerRunning(ServiceAccess access);

// The computer's DNS host name in a block the caller owns (a WCHAR string), or PVX_SYSTEM_ERROR.
DWORD LookUpComputerName(kit::HeapBlock& name);

}  // namespace dravo
