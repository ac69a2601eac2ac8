// Printer property sheets of the simulated machine: PrinterProperties shows none, it records the
// request and answers as the test's script says.
#pragma once

#include <cstdint>
#include <vector>

#include "text.h"
#include "../win/base.h"

namespace sim {

struct PropertySheetShown {
  u16 printer;        // the name the printer handle was opened with
  uintptr_t owner = 0;  // the owner window handle
};

struct PropertySheets {
  BOOL result = TRUE;  // what PrinterProperties returns when the sheet is shown
  DWORD error = 0;     // its last error when result is FALSE
  std::vector<PropertySheetShown> shown;
};

}  // namespace sim
