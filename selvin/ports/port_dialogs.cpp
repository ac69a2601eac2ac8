// R_AddPort and R_ConfigurePort: a port monitor's own dialogs, shown to the user.
#include "common/export_guard.h"
#include "include/selvin.h"
#include "selvin/frame/conventions.h"

extern "C" {

// AddPortA runs the monitor's dialog modally over `owner`, so the call returns only when the user
// is done; the null server name means the local machine.
DWORD WINAPI R_AddPort(HWND owner, LPCSTR monitor) {
  return kit::Guarded<DWORD>(selvin::kErrorNoMemory, [&]() -> DWORD {
    if (!monitor) return ERROR_INVALID_PARAMETER;
    if (!AddPortA(nullptr, owner, const_cast<LPSTR>(monitor))) return selvin::LastErrorOf();
    return selvin::kErrorNone;
  });
}

// A null port is refused before the spooler is called; a failing ConfigurePortA has its error read
// at once, before another call can change it.
DWORD WINAPI R_ConfigurePort(HWND owner, LPCSTR port) {
  return kit::Guarded<DWORD>(selvin::kErrorNoMemory, [&]() -> DWORD {
    if (!port) return ERROR_INVALID_PARAMETER;
    if (!ConfigurePortA(nullptr, owner, const_cast<LPSTR>(port))) return selvin::LastErrorOf();
    return selvin::kErrorNone;
  });
}

}  // extern "C"
