// Service control manager of the simulated machine. Services are entries of Machine::services;
// pending states end when the virtual clock reaches Service::pendingUntil.
#include "services.h"

#include <cstring>

#include "../win32.h"

using namespace sim;
using namespace sim::services;

namespace sim::services {

// Pending states are not advanced by a timer; they are resolved here when someone looks. With
// pendingUntil at 5000 the service is still pending at 4999 and settles at 5000. A service marked
// neverStops or neverStarts stays pending however far the clock moves.
void settle(Service& s) {
  if (s.pendingUntil > m().now()) return;
  if (s.state == SERVICE_STOP_PENDING && !s.neverStops) {
    s.state = SERVICE_STOPPED;
    s.waitHint = 0;
  } else if (s.state == SERVICE_START_PENDING && !s.neverStarts) {
    s.state = SERVICE_RUNNING;
    s.waitHint = 0;
  }
}

// Common entry for calls on a service handle: checks the handle, then the rights, then that the
// service still exists, and sets the matching error on the first failure. The result points into
// the machine's own table, so changes through it are lasting, and it has been settled, so callers
// read the state as of now.
Service* serviceOf(SC_HANDLE handle, DWORD needed) {
  auto* h = m().handles.get<ServiceHandle>(reinterpret_cast<uintptr_t>(handle), HandleKind::Service);
  if (!h) {
    setError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // Every needed bit must have been granted when the handle was opened; a partial match is
  // refused.
  if ((h->access & needed) != needed) {
    setError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  auto it = m().services.find(h->name);
  if (it == m().services.end()) {
    setError(ERROR_SERVICE_DOES_NOT_EXIST);
    return nullptr;
  }
  settle(it->second);
  return &it->second;
}

}  // namespace sim::services

namespace {
// Swaps generic rights for the specific ones they stand for, because the granted masks are
// compared bit by bit with the result.
DWORD mapManagerAccess(DWORD access) {
  if (access & GENERIC_READ) access = (access & ~GENERIC_READ) | READ_CONTROL | SC_MANAGER_ENUMERATE_SERVICE | SC_MANAGER_QUERY_LOCK_STATUS;
  if (access & GENERIC_ALL) access = (access & ~GENERIC_ALL) | SC_MANAGER_ALL_ACCESS;
  return access;
}

DWORD mapServiceAccess(DWORD access) {
  if (access & GENERIC_READ)
    access = (access & ~GENERIC_READ) | READ_CONTROL | SERVICE_QUERY_CONFIG | SERVICE_QUERY_STATUS |
             SERVICE_INTERROGATE | SERVICE_ENUMERATE_DEPENDENTS;
  if (access & GENERIC_ALL) access = (access & ~GENERIC_ALL) | SERVICE_ALL_ACCESS;
  return access;
}

// An empty name, the computer's own name and that name with two leading backslashes all mean this
// machine; other names fail as an unreachable server. The handle stores the mapped access.
SC_HANDLE openManager(const u16& machineName, DWORD access, const char* fn) {
  if (faulted(fn)) return nullptr;
  if (!machineName.empty() && !equalNoCase(machineName, m().computerName) &&
      !equalNoCase(machineName, u"\\\\" + m().computerName)) {
    setError(1722);  // RPC_S_SERVER_UNAVAILABLE
    return nullptr;
  }
  access = mapManagerAccess(access);
  if ((access & ~m().scmGrantedAccess) != 0) {
    setError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  return reinterpret_cast<SC_HANDLE>(
      m().handles.open(HandleKind::ServiceManager, std::make_shared<ManagerHandle>(ManagerHandle{access})));
}

// fn is the exported function's name, handed to faulted so that the A and W forms are told apart
// there.
SC_HANDLE openService(SC_HANDLE manager, const u16& name, DWORD access, const char* fn) {
  if (faulted(fn)) return nullptr;
  if (!m().handles.get<ManagerHandle>(reinterpret_cast<uintptr_t>(manager), HandleKind::ServiceManager)) {
    setError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  auto it = m().services.find(name);
  if (it == m().services.end()) {
    setError(ERROR_SERVICE_DOES_NOT_EXIST);
    return nullptr;
  }
  access = mapServiceAccess(access);
  // One right outside the grant refuses the whole request; the access is not trimmed to what is
  // allowed. A GENERIC_READ request therefore fails if the service withholds just
  // SERVICE_INTERROGATE.
  if ((access & ~it->second.grantedAccess) != 0) {
    setError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  // The handle holds the service's name rather than a pointer, and serviceOf looks it up again on
  // each use.
  return reinterpret_cast<SC_HANDLE>(m().handles.open(
      HandleKind::Service, std::make_shared<ServiceHandle>(ServiceHandle{it->second.name, access})));
}

// Copies the state as it stands, so the service must be settled first, as serviceOf does. Stop is
// accepted only while running, not in a pending state.
void fillStatus(const Service& s, SERVICE_STATUS& st) {
  st.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
  st.dwCurrentState = s.state;
  st.dwControlsAccepted = s.state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP : 0;
  st.dwWin32ExitCode = s.exitCode;
  st.dwServiceSpecificExitCode = 0;
  st.dwCheckPoint = s.checkPoint;
  st.dwWaitHint = s.waitHint;
}
}  // namespace

// A null machine name becomes the empty string, which openManager takes as the local machine.
SC_HANDLE WINAPI OpenSCManagerA(LPCSTR machine, LPCSTR, DWORD access) {
  return openManager(machine ? fromAnsi(machine) : u16(), access, "OpenSCManagerA");
}
SC_HANDLE WINAPI OpenSCManagerW(LPCWSTR machine, LPCWSTR, DWORD access) {
  return openManager(machine ? u16(machine) : u16(), access, "OpenSCManagerW");
}
SC_HANDLE WINAPI OpenServiceA(SC_HANDLE manager, LPCSTR name, DWORD access) {
  return openService(manager, name ? fromAnsi(name) : u16(), access, "OpenServiceA");
}
SC_HANDLE WINAPI OpenServiceW(SC_HANDLE manager, LPCWSTR name, DWORD access) {
  return openService(manager, name ? u16(name) : u16(), access, "OpenServiceW");
}

BOOL WINAPI CloseServiceHandle(SC_HANDLE handle) {
  uintptr_t h = reinterpret_cast<uintptr_t>(handle);
  // Both kinds of handle share this call, so the manager kind is tried only when closing it as a
  // service fails.
  if (m().handles.close(h, HandleKind::Service) || m().handles.close(h, HandleKind::ServiceManager)) return TRUE;
  setError(ERROR_INVALID_HANDLE);
  return FALSE;
}

BOOL WINAPI QueryServiceStatusEx(SC_HANDLE service, SC_STATUS_TYPE level, LPBYTE buffer, DWORD size, LPDWORD needed) {
  if (faulted("QueryServiceStatusEx")) return FALSE;
  Service* s = serviceOf(service, SERVICE_QUERY_STATUS);
  if (!s) return FALSE;
  if (level != SC_STATUS_PROCESS_INFO) {
    setError(ERROR_INVALID_LEVEL);
    return FALSE;
  }
  // Set before the size check, so a caller can pass a null buffer and size 0, get
  // ERROR_INSUFFICIENT_BUFFER and learn the size to allocate.
  if (needed) *needed = sizeof(SERVICE_STATUS_PROCESS);
  if (!buffer || size < sizeof(SERVICE_STATUS_PROCESS)) {
    setError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  // Tested after the size check, so a service set to fail its queries still reports the needed
  // size.
  if (s->queryFails) {
    setError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  SERVICE_STATUS st{};
  fillStatus(*s, st);
  SERVICE_STATUS_PROCESS sp{};
  // SERVICE_STATUS_PROCESS begins with the same seven fields as SERVICE_STATUS, so one copy fills
  // them; the process id follows, and reads 0 once the service has stopped.
  std::memcpy(&sp, &st, sizeof(st));
  sp.dwProcessId = s->state == SERVICE_STOPPED ? 0 : s->processId;
  // Copied bytewise because the caller's byte buffer need not be aligned for the structure.
  std::memcpy(buffer, &sp, sizeof(sp));
  return TRUE;
}

// Uses the same lookup and fillStatus as the Ex form, so both report the same state at the same
// clock time, but gives no process id.
BOOL WINAPI QueryServiceStatus(SC_HANDLE service, LPSERVICE_STATUS status) {
  if (faulted("QueryServiceStatus")) return FALSE;
  Service* s = serviceOf(service, SERVICE_QUERY_STATUS);
  if (!s) return FALSE;
  if (s->queryFails) {
    setError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  fillStatus(*s, *status);
  return TRUE;
}
