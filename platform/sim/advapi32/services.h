// Service control manager internals shared by the service calls of the simulated machine.
#pragma once

#include "../core/machine.h"

namespace sim::services {

struct ManagerHandle {
  DWORD access;
};

struct ServiceHandle {
  u16 name;
  DWORD access;
};

// Applies the transitions whose time has come on the virtual clock.
void settle(Service& service);
// The open service behind a handle, or null (last error set) when the handle is bad, the
// service is gone, or the handle lacks `needed` rights.
Service* serviceOf(SC_HANDLE handle, DWORD needed);

}  // namespace sim::services
