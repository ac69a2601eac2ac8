/*
 * Forwards to the shared default-printer template, fixed here to its ANSI variant.
 */
#include "selvin/spooler/default_printer.h"

#include "common/default_printer.h"

namespace selvin {

int MakeDefaultPrinter(const char* printerName) { return kit::MakeDefaultPrinter<kit::Ansi>(printerName); }

}  // namespace selvin
