// Internals shared by the spooler calls of the simulated machine: printer handles, the checks
// every call makes, and the packing of records into caller buffers.
#pragma once

#include <cstring>
#include <type_traits>

#include "../core/records.h"
#include "jobs_store.h"
#include "platform/win32.h"
#include "spooler_store.h"

namespace sim::spooler {

// OpenPrinter on ",XcvMonitor <monitor>" or ",XcvPort <port>" (spooler_ports.cpp): nullopt when
// `name` is no such name; otherwise the call's result.
std::optional<BOOL> openXcv(const u16& name, LPHANDLE out, DWORD access);

// The printer behind a handle; null (last error set) for a bad handle or a deleted printer.
std::optional<Printer> printerOf(HANDLE handle, PrinterHandle** out = nullptr);

// The name of the user's default printer; empty when there is none.
u16 defaultPrinterName();

// The caller's token lists the Administrators group.
bool isAdministrator();

// A printer connection of the current user ("\\\\server\\printer"); null (last error set) when
// there is none or its server does not answer.
std::optional<Printer> connectionPrinter(Machine& machine, u16view fullName);

// Fails the call (ERROR 1722, the RPC server is unavailable) when the spooler is stopped.
bool spoolerDown();

// Records are packed as the core packs them (core/records.h).
using sim::byteRoom;
using sim::packRecords;
using sim::Packer;
using sim::textBytes;

}  // namespace sim::spooler
