// Dravo's exports of the command-line front end and the spooler lookups.
#include "common/export_guard.h"
#include "dravo/frontend/command_line.h"
#include "dravo/packages/target_environment.h"
#include "dravo/printers/lookups.h"

extern "C" {

// The reserved argument is ignored, but it must keep its place because callers pass the others by
// position.
DWORD WINAPI ParseCommandLine(LPCWSTR commandLine, PVX_PRINTER_SETUP* printer, PVX_PORT_SETUP* port,
                              LPWSTR targetName, LPVOID /*reserved*/, LPWSTR listFile, DWORD* mode) {
  return kit::Guarded<DWORD>(PVX_SYSTEM_ERROR, [&]() -> DWORD {
    return dravo::ParseInstallerCommandLine(commandLine, printer, port, targetName, listFile, mode);
  });
}

BOOL WINAPI IsPrinterNameInUse(LPCWSTR printerName) {
  return kit::Guarded<BOOL>(FALSE, [&]() -> BOOL {
    // Only the in-use code gives TRUE. Any other code, an error included, gives FALSE, so FALSE
    // does not prove that the name is free.
    return dravo::TestPrinterName(printerName, dravo::NameTest::InUse) == PVX_PRINTER_NAME_IN_USE;
  });
}

BOOL WINAPI IsShareNameInUse(LPCWSTR shareName) {
  return kit::Guarded<BOOL>(FALSE, [&]() -> BOOL {
    return dravo::TestShareName(shareName) == PVX_SHARE_NAME_IN_USE;
  });
}

BOOL WINAPI IsPrintPortAlreadyExisting(LPCWSTR portName) {
  return kit::Guarded<BOOL>(FALSE, [&]() -> BOOL {
    // The test runs the other way round from the two name checks: every code except
    // PVX_PORT_NOT_FOUND gives TRUE.
    return dravo::TestPortExists(portName) != PVX_PORT_NOT_FOUND;
  });
}

// The result codes pass through unchanged; PVX_SYSTEM_ERROR is also the guard's fallback value.
DWORD WINAPI R_GetTargetEnvironmentA(DWORD* systemVersion, DWORD* bitness, DWORD* productClass) {
  return kit::Guarded<DWORD>(PVX_SYSTEM_ERROR, [&]() -> DWORD {
    return dravo::GetTargetEnvironment(systemVersion, bitness, productClass);
  });
}

}  // extern "C"
