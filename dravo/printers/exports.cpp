// Dravo's exports of printer and port operations.
#include "dravo/printers/ports.h"

namespace {
// A record's text field that fills its array without a terminator.
template <size_t N>
bool Unterminated(const WCHAR (&field)[N]) {
  for (size_t i = 0; i < N; ++i)
    if (!field[i]) return false;
  return true;
}
}  // namespace

extern "C" {

DWORD WINAPI RynCreatePort(LONG portType, LPWSTR portName, LPCWSTR server, LPCWSTR queue) {
  return dravo::CreatePort(portType, portName, server, queue);
}

DWORD WINAPI RynCreatePortExt(PVX_PORT_SETUP* port) {
  if (!port || Unterminated(port->Server) || Unterminated(port->Queue)) return PVX_INVALID_ARGUMENT;
  return dravo::CreatePort(port->Type, port->Name, port->Server, port->Queue);
}

DWORD WINAPI RynDeletePort(LPCWSTR portName) { return dravo::DeletePort(portName); }

}  // extern "C"
