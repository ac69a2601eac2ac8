/* The installer host's header compiles as plain C. */
#include "include/dravo.h"

DWORD dravo_header_check(void) {
  PVX_PRINTER_SETUP printer = {0};
  PVX_PORT_SETUP port = {0};
  DWORD mode = 0;
  return ParseCommandLine(0, &printer, &port, 0, 0, 0, &mode) == PVX_OK ? PVX_MODE_ADD : PVX_FLAG_SHARED;
}
