// The installer command-line grammar: options are two- to four-character tokens starting with
// "/", found anywhere by plain case-sensitive substring search (first occurrence only); a value
// runs from the blank after its option to the next option.
#pragma once

#include "include/dravo.h"

namespace dravo {

DWORD ParseInstallerCommandLine(LPCWSTR commandLine, PVX_PRINTER_SETUP* printer, PVX_PORT_SETUP* port,
                                LPWSTR targetName, LPWSTR listFile, DWORD* mode);

}  // namespace dravo
