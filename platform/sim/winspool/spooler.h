// Internals shared by the spooler calls of the simulated machine: printer handles, the checks
// every call makes, and the packing of records into caller buffers.
#pragma once

#include <cstring>
#include <type_traits>

#include "../core/records.h"
#include "driver_store.h"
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

// A server name that names this computer: none, or its NetBIOS name with or without "\\\\".
bool localServerName(const u16& name);

// A printer connection of the current user ("\\\\server\\printer"); null (last error set) when
// there is none or its server does not answer.
std::optional<Printer> connectionPrinter(Machine& machine, u16view fullName);

// Whether a printer called `self` may be shared as `share` with `attributes`: 0, or
// ERROR_INVALID_SHARENAME for a shared printer with no share name, a share name holding a
// character no share name may hold (a control character or one of "/\[]:|<>+=;,?*), or a share
// name another shared printer has (names compared without regard to case).
DWORD shareNameError(const u16& self, const u16& share, DWORD attributes);

// Fails the call (ERROR 1722, the RPC server is unavailable) when the spooler is stopped.
bool spoolerDown();

// The common checks of the driver and print-processor calls: the spooler, the server and the
// environment (the native one when none is given). Empty (last error set) when one fails.
template <class Ch>
u16 environmentFor(const Ch* server, const Ch* environment) {
  if (spoolerDown()) return u16();
  if (!localServerName(textOf(server))) {
    setError(ERROR_INVALID_NAME);
    return u16();
  }
  u16 env = canonicalEnvironment(textOf(environment));
  if (env.empty()) setError(ERROR_INVALID_ENVIRONMENT);
  return env;
}

// Records are packed as the core packs them (core/records.h).
using sim::byteRoom;
using sim::packRecords;
using sim::Packer;
using sim::textBytes;

}  // namespace sim::spooler
