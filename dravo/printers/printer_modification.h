// Modifying a Pavlix printer in place (ModifyPavlixPrinter, ModifyPavlixPrinterExt).
#pragma once

#include "include/dravo.h"

namespace dravo {

// The arguments of the modify exports. Text fields are read up to their terminator but never
// past the room of their record field, so a record's unterminated array is safe.
struct ModifyArgs {
  LPCWSTR currentName = nullptr;
  LPCWSTR newName = nullptr;
  LPCWSTR shareName = nullptr;
  LPCWSTR portName = nullptr;
  DWORD flags = 0;
  LPCWSTR language = nullptr;
  LPCWSTR serverName = nullptr;
  LPCWSTR queueName = nullptr;
  LPCWSTR folder = nullptr;
};

// ModifyPavlixPrinter: see include/dravo.h.
DWORD ModifyPrinter(const ModifyArgs& args);

}  // namespace dravo
