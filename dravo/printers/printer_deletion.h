// Deleting Pavlix printers: one (DeletePavlixPrinter, with its port DeletePavlixPrinterEx) or
// every printer of the package and then its driver (DeleteAllPavlixPrinters, with the ports
// DeleteAllPavlixPrintersEx).
#pragma once

#include "include/dravo.h"

namespace dravo {

// DeletePavlixPrinter: see include/dravo.h.
DWORD DeletePackagePrinter(LPCWSTR name, LPCWSTR folder);
// DeletePavlixPrinterEx.
DWORD DeletePackagePrinterAndPort(LPCWSTR name, LPCWSTR folder);
// DeleteAllPavlixPrinters (withPorts false) and DeleteAllPavlixPrintersEx (true).
DWORD DeleteAllPackagePrinters(LPCWSTR folder, bool withPorts);

}  // namespace dravo
