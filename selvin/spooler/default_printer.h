// Selvin's copy of the default-printer operation (ANSI), for its printer creation and deletion.
#pragma once

namespace selvin {

// Makes `printerName` the user's default printer: 1 on success, 0 on failure.
int MakeDefaultPrinter(const char* printerName);

}  // namespace selvin
