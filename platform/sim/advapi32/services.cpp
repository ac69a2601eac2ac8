// Service control manager of the simulated machine. Services are entries of Machine::services;
// pending states end when the virtual clock reaches Service::pendingUntil.
#include "services.h"

#include <cstring>

#include "platform/win32.h"
#include "../core/records.h"

using namespace sim;
using namespace sim::services;

namespace sim::services {

// Plays the Windows service API on the records in Machine::services. An opener checks the rights
// asked for and stores them with the handle; later calls go through serviceOf, which checks those
// rights, finds the record by name and settles it. Starting and stopping write a state and, if the
// change takes time, a deadline, and settle completes the change when a later call looks at the
// record. Code that reaches a record another way, such as a walk over dependents, therefore has to
// call settle before it trusts the state.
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

// The result points into Machine::services, so it is good only while that entry stays there.
// Handle, rights and record are checked in this order, and the first failure decides the error.
Service* serviceOf(SC_HANDLE handle, DWORD needed) {
  auto* h = m().handles.get<ServiceHandle>(reinterpret_cast<uintptr_t>(handle), HandleKind::Service);
  if (!h) {
    setError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if ((h->access & needed) != needed) {
    setError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  // The handle keeps a name instead of a pointer, so a record removed after the open ends in an
  // error here and not in a dangling pointer.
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
// Rights that the service manager and a service grant a caller whose token holds no enabled
// Administrators group: connecting, reading, enumerating and querying, nothing that changes a
// service or the manager.
constexpr DWORD kUserManagerAccess =
    READ_CONTROL | SC_MANAGER_CONNECT | SC_MANAGER_ENUMERATE_SERVICE | SC_MANAGER_QUERY_LOCK_STATUS;
constexpr DWORD kUserServiceAccess = READ_CONTROL | SERVICE_QUERY_CONFIG | SERVICE_QUERY_STATUS |
                                     SERVICE_ENUMERATE_DEPENDENTS | SERVICE_INTERROGATE | SERVICE_USER_DEFINED_CONTROL;

// Whether the caller's token holds the Administrators group enabled (a deny-only entry does not
// count).
bool callerIsAdministrator() {
  for (const std::string& g : m().tokenGroups)
    if (g == "S-1-5-32-544") return true;
  return false;
}

// Generic bits are swapped for the manager's own rights because the granted masks are written in
// those. GENERIC_READ (0x80000000) becomes 0x20014, which lies inside kUserManagerAccess
// (0x20015); GENERIC_ALL becomes SC_MANAGER_ALL_ACCESS, which reaches beyond it.
DWORD mapManagerAccess(DWORD access) {
  if (access & GENERIC_READ) access = (access & ~GENERIC_READ) | READ_CONTROL | SC_MANAGER_ENUMERATE_SERVICE | SC_MANAGER_QUERY_LOCK_STATUS;
  if (access & GENERIC_ALL) access = (access & ~GENERIC_ALL) | SC_MANAGER_ALL_ACCESS;
  return access;
}

// The same swap for a service: GENERIC_READ becomes 0x2008D. Specific rights asked for beside it
// stay, so GENERIC_READ | SERVICE_START keeps its start bit.
DWORD mapServiceAccess(DWORD access) {
  if (access & GENERIC_READ)
    access = (access & ~GENERIC_READ) | READ_CONTROL | SERVICE_QUERY_CONFIG | SERVICE_QUERY_STATUS |
             SERVICE_INTERROGATE | SERVICE_ENUMERATE_DEPENDENTS;
  if (access & GENERIC_ALL) access = (access & ~GENERIC_ALL) | SERVICE_ALL_ACCESS;
  return access;
}

SC_HANDLE openManager(const u16& machineName, DWORD access, const char* fn) {
  if (faulted(fn)) return nullptr;
  // An empty name, the computer's own name and that name after two backslashes all mean this
  // machine, in upper or lower case. Other names count as remote machines that do not answer.
  if (!machineName.empty() && !equalNoCase(machineName, m().computerName) &&
      !equalNoCase(machineName, u"\\\\" + m().computerName)) {
    setError(1722);  // RPC_S_SERVER_UNAVAILABLE
    return nullptr;
  }
  access = mapManagerAccess(access);
  // The machine's mask caps every caller; without the Administrators group the user mask cuts it
  // down further.
  DWORD granted = m().scmGrantedAccess & (callerIsAdministrator() ? ~DWORD(0) : kUserManagerAccess);
  // One right outside the granted set refuses the whole open, so a handle never holds less than
  // was asked for.
  if ((access & ~granted) != 0) {
    setError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  return reinterpret_cast<SC_HANDLE>(
      m().handles.open(HandleKind::ServiceManager, std::make_shared<ManagerHandle>(ManagerHandle{access})));
}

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
  // SERVICE_START and SERVICE_STOP are not in kUserServiceAccess, so a caller without the
  // Administrators group already fails here when asking for either, before any start or stop call.
  DWORD granted = it->second.grantedAccess & (callerIsAdministrator() ? ~DWORD(0) : kUserServiceAccess);
  if ((access & ~granted) != 0) {
    setError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  return reinterpret_cast<SC_HANDLE>(m().handles.open(
      HandleKind::Service, std::make_shared<ServiceHandle>(ServiceHandle{it->second.name, access})));
}

void fillStatus(const Service& s, SERVICE_STATUS& st) {
  st.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
  st.dwCurrentState = s.state;
  // Agrees with ControlService, which refuses a stop while the service is in a pending state.
  st.dwControlsAccepted = s.state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP : 0;
  st.dwWin32ExitCode = s.exitCode;
  st.dwServiceSpecificExitCode = 0;
  st.dwCheckPoint = s.checkPoint;
  st.dwWaitHint = s.waitHint;
}
}  // namespace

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
  // Handles::close removes an entry only when its kind matches, so the first try leaves a manager
  // handle in place for the second. An unknown or already closed handle fails both.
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
  // Written before the buffer is judged, so a caller can pass a null buffer first to learn the
  // size and then call again with enough room.
  if (needed) *needed = sizeof(SERVICE_STATUS_PROCESS);
  if (!buffer || size < sizeof(SERVICE_STATUS_PROCESS)) {
    setError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  // Comes after the size check, so a service set to fail its queries still answers a size probe.
  if (s->queryFails) {
    setError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  SERVICE_STATUS st{};
  fillStatus(*s, st);
  SERVICE_STATUS_PROCESS sp{};
  // SERVICE_STATUS_PROCESS begins with the same seven DWORDs as SERVICE_STATUS, so this copy fills
  // all but the process id and the flags, which start at zero.
  std::memcpy(&sp, &st, sizeof(st));
  sp.dwProcessId = s->state == SERVICE_STOPPED ? 0 : s->processId;
  std::memcpy(buffer, &sp, sizeof(sp));
  return TRUE;
}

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

// ---------------------------------------------------------------- control, start, dependents

namespace {
bool isDependent(const Service& s, u16view of) {
  for (const u16& d : s.dependsOn)
    if (equalNoCase(d, of)) return true;
  return false;
}

// Services that depend on `name`, directly or through others, in the order they can be stopped:
// a service comes after everything that depends on it.
void collectDependents(u16view name, std::vector<Service*>& out) {
  for (auto& [other, s] : m().services) {
    if (!isDependent(s, name)) continue;
    bool seen = false;
    // A service reached earlier by another path is already in the list, and so are its own
    // dependents.
    for (Service* o : out) seen = seen || o == &s;
    if (seen) continue;
    // Recursing before the push gives the stop order. If B needs A and C needs B, a call for A
    // meets B, recurses and adds C, then adds B: the list is C, B.
    collectDependents(s.name, out);
    bool added = false;
    for (Service* o : out) added = added || o == &s;
    if (!added) out.push_back(&s);
  }
}

// A hint set on the service wins; zero means the length of the pending state serves as the hint.
DWORD pendingHint(const Service& s, DWORD pendingMs) { return s.pendingWaitHint ? s.pendingWaitHint : pendingMs; }

void beginStop(Service& s) {
  // A service that never stops takes the pending path even with a stop time of zero, and settle
  // then leaves it in SERVICE_STOP_PENDING.
  if (s.stopTimeMs == 0 && !s.neverStops) {
    s.state = SERVICE_STOPPED;
    s.waitHint = 0;
    return;
  }
  s.state = SERVICE_STOP_PENDING;
  s.checkPoint = 1;
  s.waitHint = pendingHint(s, s.stopTimeMs);
  // With a stop time of 3000 and the clock at 10000 the deadline is 13000: settle changes nothing
  // at 12999 and stops the service at 13000.
  s.pendingUntil = m().now() + s.stopTimeMs;
}

// Starts `s` and, first, whatever it depends on; returns 0 or the error StartService reports.
DWORD beginStart(Service& s, int depth) {
  if (depth > 16) return ERROR_SERVICE_DEPENDENCY_FAIL;  // a cycle of dependencies
  for (const u16& need : s.dependsOn) {
    auto it = m().services.find(need);
    if (it == m().services.end()) return ERROR_SERVICE_DEPENDENCY_FAIL;
    Service& d = it->second;
    settle(d);
    // A dependency that is still starting counts as met and is left to finish by its own deadline.
    if (d.state == SERVICE_RUNNING || d.state == SERVICE_START_PENDING) continue;
    // A dependency that is still stopping cannot be started, so it fails the start. The
    // dependency's own error is replaced by the general one, and dependencies started earlier in
    // the loop keep running.
    if (d.state != SERVICE_STOPPED || d.failsToStart || beginStart(d, depth + 1) != 0)
      return ERROR_SERVICE_DEPENDENCY_FAIL;
    // Overwrites a pending state left by the recursive call, so the dependency runs at once and
    // its start time does not pass on the virtual clock.
    d.state = SERVICE_RUNNING;  // the manager waits for what a service needs
    d.waitHint = 0;
  }
  if (s.failsToStart) return s.startError;
  if (s.startTimeMs == 0 && !s.neverStarts) {
    s.state = SERVICE_RUNNING;
    s.waitHint = 0;
    return 0;
  }
  s.state = SERVICE_START_PENDING;
  s.checkPoint = 1;
  s.waitHint = pendingHint(s, s.startTimeMs);
  s.pendingUntil = m().now() + s.startTimeMs;
  return 0;
}

BOOL startService(SC_HANDLE service, const char* fn) {
  if (faulted(fn)) return FALSE;
  Service* s = serviceOf(service, SERVICE_START);
  if (!s) return FALSE;
  // Pending states are refused as well. serviceOf has just settled the record, so a stop whose
  // time has passed already reads as stopped and can be followed by a start.
  if (s->state != SERVICE_STOPPED) {
    setError(ERROR_SERVICE_ALREADY_RUNNING);
    return FALSE;
  }
  if (DWORD e = beginStart(*s, 0)) {
    setError(e);
    return FALSE;
  }
  return TRUE;
}

// One body for the A and W calls: Info selects the record layout and Ch the character type of its
// strings.
template <class Info, class Ch>
BOOL enumDependents(SC_HANDLE service, DWORD state, Info* out, DWORD size, LPDWORD needed, LPDWORD count,
                    const char* fn) {
  if (faulted(fn)) return FALSE;
  Service* s = serviceOf(service, SERVICE_ENUMERATE_DEPENDENTS);
  if (!s) return FALSE;
  // The filter takes SERVICE_ACTIVE (1), SERVICE_INACTIVE (2) or both (3); 0 and a value with
  // another bit, such as 4, are refused.
  if (!needed || !count || state == 0 || (state & ~SERVICE_STATE_ALL) != 0) {
    setError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::vector<Service*> all;
  collectDependents(s->name, all);
  std::vector<Service*> list;
  for (Service* d : all) {
    // collectDependents does not settle what it finds, and without this a service whose stop is
    // due would still be listed as active.
    settle(*d);
    // Start and stop pending both count as active.
    bool active = d->state != SERVICE_STOPPED;
    if ((active && (state & SERVICE_ACTIVE)) || (!active && (state & SERVICE_INACTIVE))) list.push_back(d);
  }
  BOOL ok = packRecords<Info, Ch>(
      list, reinterpret_cast<LPBYTE>(out), size, needed, count,
      [](const Service* d) { return std::vector<u16>{d->name, d->displayName}; },
      [](Info& r, const Service* d, Packer<Ch>& k) {
        r.lpServiceName = k.put(d->name);
        r.lpDisplayName = k.put(d->displayName);
        fillStatus(*d, r.ServiceStatus);
      });
  // Callers of this API expect ERROR_MORE_DATA when the buffer is too short, so the packer's error
  // is translated.
  if (!ok && GetLastError() == ERROR_INSUFFICIENT_BUFFER) setError(ERROR_MORE_DATA);
  return ok;
}
}  // namespace

BOOL WINAPI ControlService(SC_HANDLE service, DWORD control, LPSERVICE_STATUS status) {
  if (faulted("ControlService")) return FALSE;
  if (!status) {
    setError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The right is checked before the control itself. For a control other than stop or interrogate,
  // a handle without SERVICE_USER_DEFINED_CONTROL gets ERROR_ACCESS_DENIED, and one that has it
  // gets ERROR_INVALID_SERVICE_CONTROL.
  DWORD needed = control == SERVICE_CONTROL_STOP ? SERVICE_STOP
                 : control == SERVICE_CONTROL_INTERROGATE ? SERVICE_INTERROGATE
                                                          : SERVICE_USER_DEFINED_CONTROL;
  Service* s = serviceOf(service, needed);
  if (!s) return FALSE;
  if (control != SERVICE_CONTROL_STOP && control != SERVICE_CONTROL_INTERROGATE) {
    setError(ERROR_INVALID_SERVICE_CONTROL);
    return FALSE;
  }
  if (s->state == SERVICE_STOPPED) {
    setError(ERROR_SERVICE_NOT_ACTIVE);
    return FALSE;
  }
  if (control == SERVICE_CONTROL_STOP) {
    if (s->state != SERVICE_RUNNING) {
      setError(ERROR_SERVICE_CANNOT_ACCEPT_CTRL);
      return FALSE;
    }
    std::vector<Service*> dependents;
    collectDependents(s->name, dependents);
    // One dependent that is not fully stopped, even one in a pending state, blocks the stop.
    // Nothing is stopped on the caller's behalf; EnumDependentServices lists the dependents in a
    // usable order.
    for (Service* d : dependents) {
      settle(*d);
      if (d->state != SERVICE_STOPPED) {
        setError(ERROR_DEPENDENT_SERVICES_RUNNING);
        return FALSE;
      }
    }
    beginStop(*s);
  }
  // Filled after beginStop, so the caller sees the new state: stopped at once, or stop pending
  // with its wait hint.
  fillStatus(*s, *status);
  return TRUE;
}

BOOL WINAPI StartServiceA(SC_HANDLE service, DWORD, LPCSTR*) { return startService(service, "StartServiceA"); }
BOOL WINAPI StartServiceW(SC_HANDLE service, DWORD, LPCWSTR*) { return startService(service, "StartServiceW"); }

BOOL WINAPI EnumDependentServicesA(SC_HANDLE service, DWORD state, LPENUM_SERVICE_STATUSA services, DWORD size,
                                   LPDWORD needed, LPDWORD count) {
  return enumDependents<ENUM_SERVICE_STATUSA, CHAR>(service, state, services, size, needed, count,
                                                    "EnumDependentServicesA");
}

BOOL WINAPI EnumDependentServicesW(SC_HANDLE service, DWORD state, LPENUM_SERVICE_STATUSW services, DWORD size,
                                   LPDWORD needed, LPDWORD count) {
  return enumDependents<ENUM_SERVICE_STATUSW, WCHAR>(service, state, services, size, needed, count,
                                                     "EnumDependentServicesW");
}

// The service's configuration: a service of its own process started automatically, with its
// display name and the services it depends on as a list of names that ends with an empty one.
BOOL WINAPI QueryServiceConfigW(SC_HANDLE service, LPQUERY_SERVICE_CONFIGW config, DWORD size, LPDWORD needed) {
  if (faulted("QueryServiceConfigW")) return FALSE;
  if (!needed) {
    setError(RPC_X_NULL_REF_POINTER);
    return FALSE;
  }
  Service* s = serviceOf(service, SERVICE_QUERY_CONFIG);
  if (!s) return FALSE;
  u16 dependencies;
  // Each name brings its own terminator and the push_back below adds the final one: "A" and "BC"
  // give A, 0, B, C, 0, 0, six characters. Without dependencies a single zero remains.
  for (const u16& d : s->dependsOn) dependencies += d + u16(1, 0);
  dependencies.push_back(0);
  const u16 empty;
  // Has to count exactly what is written below: three texts and the display name with a terminator
  // each, and the dependency list, which already contains its own.
  size_t chars = (empty.size() + 1) * 3 + dependencies.size() + s->displayName.size() + 1;
  DWORD total = static_cast<DWORD>(sizeof(QUERY_SERVICE_CONFIGW) + chars * sizeof(WCHAR));
  *needed = total;
  if (!config || size < total) {
    setError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  // Also zeroes the fields that are not assigned below, such as dwTagId.
  std::memset(config, 0, total);
  config->dwServiceType = SERVICE_WIN32_OWN_PROCESS;
  config->dwStartType = 2;  // SERVICE_AUTO_START
  config->dwErrorControl = 1;  // SERVICE_ERROR_NORMAL
  // The strings follow the structure in the caller's buffer and the pointers lead there, so they
  // live as long as that buffer.
  auto* text = reinterpret_cast<WCHAR*>(config + 1);
  auto put = [&](const u16& value) {
    WCHAR* at = text;
    std::memcpy(text, value.data(), value.size() * sizeof(WCHAR));
    text += value.size();
    *text++ = 0;
    return at;
  };
  config->lpBinaryPathName = put(empty);
  config->lpLoadOrderGroup = put(empty);
  config->lpServiceStartName = put(empty);
  config->lpDisplayName = put(s->displayName);
  // Copied without `put`, which would add one more terminator and write past `total`.
  config->lpDependencies = text;
  std::memcpy(text, dependencies.data(), dependencies.size() * sizeof(WCHAR));
  return TRUE;
}
