// Stopping and starting the print spooler service together with the services that depend on it,
// and asking whether it runs. Written once for both character widths; Dravo and Selvin each carry
// a copy that differs in the details a flavour names (access rights, polling, how a running
// spooler is treated on start, the form of the dependent-service list).
//
// Stop: the active dependents of "Spooler" are stopped one by one, in the order the service
// manager lists them (everything that depends on a service comes before it), their names are
// recorded for the start, then the spooler itself is stopped. Start: the spooler is started, then
// the recorded services, in the order recorded. Each wait polls the service's state at an interval
// taken from its wait hint and gives up once the intervals slept add up to more than 30 s.
#pragma once

#include <string>
#include <vector>

#include "common/handles.h"
#include "common/text.h"
#include "common/traits.h"
#include "include/pvx_results.h"

namespace kit {

// ---- the width-specific service calls ----
template <class T>
struct ServiceApi;

template <>
struct ServiceApi<Ansi> {
  using Char = CHAR;
  using EnumStatus = ENUM_SERVICE_STATUSA;
  static constexpr const Char* kSpooler = "Spooler";
  static SC_HANDLE OpenManager(DWORD access) { return OpenSCManagerA(nullptr, nullptr, access); }
  static SC_HANDLE Open(SC_HANDLE manager, const Char* name, DWORD access) { return OpenServiceA(manager, name, access); }
  static BOOL Start(SC_HANDLE service) { return StartServiceA(service, 0, nullptr); }
  static BOOL EnumDependents(SC_HANDLE service, DWORD state, EnumStatus* out, DWORD size, DWORD* needed, DWORD* count) {
    return EnumDependentServicesA(service, state, out, size, needed, count);
  }
  static BOOL EnumLocalPrinters2(DWORD* needed, DWORD* count) {
    return EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, needed, count);
  }
};

template <>
struct ServiceApi<Wide> {
  using Char = WCHAR;
  using EnumStatus = ENUM_SERVICE_STATUSW;
  static constexpr const Char* kSpooler = W("Spooler");
  static SC_HANDLE OpenManager(DWORD access) { return OpenSCManagerW(nullptr, nullptr, access); }
  static SC_HANDLE Open(SC_HANDLE manager, const Char* name, DWORD access) { return OpenServiceW(manager, name, access); }
  static BOOL Start(SC_HANDLE service) { return StartServiceW(service, 0, nullptr); }
  static BOOL EnumDependents(SC_HANDLE service, DWORD state, EnumStatus* out, DWORD size, DWORD* needed, DWORD* count) {
    return EnumDependentServicesW(service, state, out, size, needed, count);
  }
  static BOOL EnumLocalPrinters2(DWORD* needed, DWORD* count) {
    return EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, needed, count);
  }
};

// ---- the two flavours ----
constexpr DWORD kServiceWaitLimitMs = 30000;  // a wait gives up once more than this was slept
constexpr DWORD kServicePollMaxMs = 10000;    // longest polling interval
constexpr DWORD kDependentStopAccess = SERVICE_STOP | SERVICE_QUERY_STATUS;    // 0x24
constexpr DWORD kDependentStartAccess = SERVICE_START | SERVICE_QUERY_STATUS;  // 0x14

// Dravo's copy (internal, around printer deletion).
struct DravoSpoolerFlavour {
  static constexpr DWORD kManagerAccess = SC_MANAGER_ALL_ACCESS;
  static constexpr DWORD kStopAccess = SERVICE_ALL_ACCESS;  // 0xF01FF
  // 0xF003F: every standard right and the first six service rights.
  static constexpr DWORD kStartAccess = STANDARD_RIGHTS_REQUIRED | SERVICE_QUERY_CONFIG | SERVICE_CHANGE_CONFIG |
                                        SERVICE_QUERY_STATUS | SERVICE_ENUMERATE_DEPENDENTS | SERVICE_START |
                                        SERVICE_STOP;
  static constexpr DWORD kStatusAccess = SERVICE_INTERROGATE | SERVICE_ENUMERATE_DEPENDENTS | SERVICE_QUERY_STATUS;
  static constexpr DWORD kMinPollMs = 1000;
  // Start calls StartService at once: a spooler that already runs is a failed start.
  static constexpr bool kStartRunningSpoolerFails = true;
  // Sleeps, then counts the interval; the spooler-stop wait checks the limit before each sleep.
  static constexpr bool kCountBeforeSleep = false;
  static constexpr bool kStopLimitBeforeSleep = true;
  // In the spooler-start wait a failed query is PVX_SERVICE_QUERY_FAILED and running out of time
  // fails; a dependent's start wait that runs out of time fails too.
  static constexpr bool kStartWaitEndsQuietly = false;
  static constexpr bool kEnumeratePrintersAfterStart = false;
};

// Selvin's copy (exported to the wizard host).
struct SelvinSpoolerFlavour {
  static constexpr DWORD kManagerAccess = SC_MANAGER_ALL_ACCESS;
  static constexpr DWORD kStopAccess =
      SERVICE_INTERROGATE | SERVICE_STOP | SERVICE_ENUMERATE_DEPENDENTS | SERVICE_QUERY_STATUS;  // 0xAC
  static constexpr DWORD kStartAccess =
      SERVICE_INTERROGATE | SERVICE_START | SERVICE_ENUMERATE_DEPENDENTS | SERVICE_QUERY_STATUS;  // 0x9C
  static constexpr DWORD kStatusAccess =
      SERVICE_INTERROGATE | SERVICE_ENUMERATE_DEPENDENTS | SERVICE_QUERY_STATUS;  // 0x8C
  static constexpr DWORD kMinPollMs = 5000;
  // Start first looks at the spooler: one that already runs is left alone (and nothing is started).
  static constexpr bool kStartRunningSpoolerFails = false;
  static constexpr bool kCountBeforeSleep = true;
  static constexpr bool kStopLimitBeforeSleep = false;
  // A failed query or running out of time ends a start wait; the state reached decides.
  static constexpr bool kStartWaitEndsQuietly = true;
  // Once the services run, the local printers are enumerated once (the answer is not used).
  static constexpr bool kEnumeratePrintersAfterStart = true;
};

// The polling interval for a wait hint: a tenth of it, at least the flavour's minimum, at most 10 s.
template <class F>
constexpr DWORD ServicePollInterval(DWORD waitHintMs) {
  DWORD interval = waitHintMs / 10;
  if (interval < F::kMinPollMs) interval = F::kMinPollMs;
  if (interval > kServicePollMaxMs) interval = kServicePollMaxMs;
  return interval;
}

// ---- dependent-service lists ----

// Dravo's list: an array of count + 1 pointers to copies of the names, the last an empty string.
// It owns the array and the copies.
template <class T>
class ServiceNameArray {
 public:
  using Char = typename T::Char;
  ServiceNameArray() = default;
  ~ServiceNameArray() { reset(); }
  ServiceNameArray(const ServiceNameArray&) = delete;
  ServiceNameArray& operator=(const ServiceNameArray&) = delete;

  // Makes room for `expected` names; PVX_SYSTEM_ERROR when memory is short.
  DWORD begin(DWORD expected) {
    reset();
    names_ = static_cast<Char**>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, (size_t(expected) + 1) * sizeof(Char*)));
    if (!names_) return PVX_SYSTEM_ERROR;
    room_ = expected;
    return terminate();
  }
  DWORD record(const Char* name) {
    if (!names_ || count_ >= room_) return PVX_SYSTEM_ERROR;
    Char* copy = copyOf(name);
    if (!copy) return PVX_SYSTEM_ERROR;
    if (names_[count_]) HeapFree(GetProcessHeap(), 0, names_[count_]);  // the empty terminator moves up
    names_[count_++] = copy;
    return terminate();
  }
  DWORD prepare() const { return PVX_OK; }  // the array is ready as it was recorded
  DWORD count() const { return count_; }
  const Char* name(DWORD i) const { return i < count_ ? names_[i] : nullptr; }
  Char* const* data() const { return names_; }
  void reset() {
    if (names_) {
      for (DWORD i = 0; i <= count_ && i <= room_; ++i)
        if (names_[i]) HeapFree(GetProcessHeap(), 0, names_[i]);
      HeapFree(GetProcessHeap(), 0, names_);
    }
    names_ = nullptr;
    count_ = room_ = 0;
  }

 private:
  static Char* copyOf(const Char* name) {
    size_t n = TextLength(name);
    auto* copy = static_cast<Char*>(HeapAlloc(GetProcessHeap(), 0, (n + 1) * sizeof(Char)));
    if (copy) CopyText(copy, n + 1, name);
    return copy;
  }
  DWORD terminate() {
    static const Char kEmpty[1] = {0};
    names_[count_] = copyOf(kEmpty);
    return names_[count_] ? PVX_OK : PVX_SYSTEM_ERROR;
  }

  Char** names_ = nullptr;
  DWORD count_ = 0;
  DWORD room_ = 0;
};

// Selvin's list: the names written from the start of a caller buffer, each followed by a line
// feed and the whole terminated, with their number in a caller integer. The buffer's size is not
// known here; the caller gives room for every dependent (see include/selvin.h). Nothing is
// written until the first name is recorded.
template <class T>
class LineFeedServiceList {
 public:
  using Char = typename T::Char;
  LineFeedServiceList(Char* buffer, DWORD* count) : buffer_(buffer), count_(count) {}
  DWORD begin(DWORD) { return buffer_ && count_ ? PVX_OK : PVX_INVALID_ARGUMENT; }
  DWORD record(const Char* name) {
    size_t n = TextLength(name);
    for (size_t i = 0; i < n; ++i) buffer_[used_ + i] = name[i];
    used_ += n;
    buffer_[used_++] = '\n';
    buffer_[used_] = 0;
    *count_ = ++recorded_;
    return PVX_OK;
  }

 private:
  Char* buffer_;
  DWORD* count_;
  size_t used_ = 0;
  DWORD recorded_ = 0;
};

// The names of a line-feed list read back for the start: each of the first `count` names must
// end with a line feed and be shorter than 260 characters. The text is split only when the start
// reaches the dependents, so that a spooler is started (or left running) whatever the list holds.
template <class T>
class LineFeedServiceNames {
 public:
  using Char = typename T::Char;
  static constexpr size_t kMaxNameChars = MAX_PATH - 1;  // 259

  LineFeedServiceNames(const Char* text, DWORD count) : text_(text), count_(count) {}

  // Splits the text into its names. PVX_OK, or PVX_DEPENDENT_START_FAILED when the text is
  // missing, holds fewer than `count` line-feed-terminated names, or one of them is empty or too
  // long: a name that cannot be read is a dependent that cannot be started.
  DWORD prepare() {
    names_.clear();
    if (count_ == 0) return PVX_OK;
    if (!text_) return PVX_DEPENDENT_START_FAILED;
    const Char* p = text_;
    for (DWORD i = 0; i < count_; ++i) {
      const Char* end = FindChar(p, static_cast<Char>('\n'));
      if (!end || end == p || size_t(end - p) > kMaxNameChars) {
        names_.clear();
        return PVX_DEPENDENT_START_FAILED;
      }
      names_.emplace_back(p, end);
      p = end + 1;
    }
    return PVX_OK;
  }
  DWORD count() const { return static_cast<DWORD>(names_.size()); }
  const Char* name(DWORD i) const { return names_[i].c_str(); }

 private:
  const Char* text_;
  DWORD count_;
  std::vector<std::basic_string<Char>> names_;
};

// ---- the steps ----
namespace service_detail {

inline bool QueryStatus(SC_HANDLE service, SERVICE_STATUS_PROCESS& status) {
  DWORD needed = 0;
  return QueryServiceStatusEx(service, SC_STATUS_PROCESS_INFO, reinterpret_cast<LPBYTE>(&status), sizeof(status),
                              &needed) != FALSE;
}

// The time slept in one wait, counted in the flavour's order.
template <class F>
class WaitClock {
 public:
  void sleepFor(DWORD waitHintMs) {
    DWORD interval = ServicePollInterval<F>(waitHintMs);
    if (F::kCountBeforeSleep) {
      slept_ += interval;
      Sleep(interval);
    } else {
      Sleep(interval);
      slept_ += interval;
    }
  }
  bool overLimit() const { return slept_ > kServiceWaitLimitMs; }

 private:
  DWORD slept_ = 0;
};

// The active dependents of a service, as the service manager lists them.
template <class T>
struct Dependents {
  HeapBlock block;
  DWORD count = 0;
  const typename ServiceApi<T>::EnumStatus& operator[](DWORD i) const {
    return block.as<typename ServiceApi<T>::EnumStatus>()[i];
  }
};

template <class T>
DWORD ListActiveDependents(SC_HANDLE service, Dependents<T>& out) {
  using Api = ServiceApi<T>;
  DWORD needed = 0, count = 0;
  if (Api::EnumDependents(service, SERVICE_ACTIVE, nullptr, 0, &needed, &count)) return PVX_OK;  // none
  if (GetLastError() != ERROR_MORE_DATA) return PVX_SYSTEM_ERROR;
  DWORD size = needed + 10;
  HeapBlock block(size);
  if (!block.valid()) return PVX_SYSTEM_ERROR;
  if (!Api::EnumDependents(service, SERVICE_ACTIVE, block.as<typename Api::EnumStatus>(), size, &needed, &count))
    return PVX_SYSTEM_ERROR;
  out.block = std::move(block);
  out.count = count;
  return PVX_OK;
}

// Stops one dependent and waits for it; one that is still not stopped after the wait is left as
// it is.
template <class T, class F, class List>
DWORD StopDependent(SC_HANDLE manager, const typename T::Char* name, List& list) {
  using Api = ServiceApi<T>;
  ScopedService service(Api::Open(manager, name, kDependentStopAccess));
  if (!service) return PVX_DEPENDENT_STOP_FAILED;
  DWORD r = list.record(name);
  if (r != PVX_OK) return r;
  SERVICE_STATUS control{};
  if (!ControlService(service.get(), SERVICE_CONTROL_STOP, &control)) return PVX_DEPENDENT_STOP_FAILED;
  if (control.dwCurrentState == SERVICE_STOPPED) return PVX_OK;
  SERVICE_STATUS_PROCESS status{};
  if (!QueryStatus(service.get(), status)) return PVX_DEPENDENT_STOP_FAILED;
  WaitClock<F> clock;
  while (status.dwCurrentState != SERVICE_STOPPED) {
    clock.sleepFor(status.dwWaitHint);
    if (!QueryStatus(service.get(), status)) return PVX_DEPENDENT_STOP_FAILED;
    if (status.dwCurrentState == SERVICE_STOPPED || clock.overLimit()) break;
  }
  return PVX_OK;
}

// Waits while a service is start-pending. Returns PVX_OK when the wait ended (the state reached
// decides), or the flavour's failure for a failed query or running out of time.
template <class F>
DWORD WaitWhileStarting(SC_HANDLE service, SERVICE_STATUS_PROCESS& status, DWORD queryFailed, DWORD outOfTime) {
  WaitClock<F> clock;
  while (status.dwCurrentState == SERVICE_START_PENDING) {
    clock.sleepFor(status.dwWaitHint);
    if (!QueryStatus(service, status)) return queryFailed;
    if (status.dwCurrentState != SERVICE_START_PENDING) break;
    if (clock.overLimit()) return outOfTime;
  }
  return PVX_OK;
}

template <class T, class F>
DWORD StartDependent(SC_HANDLE manager, const typename T::Char* name) {
  using Api = ServiceApi<T>;
  ScopedService service(Api::Open(manager, name, kDependentStartAccess));
  if (!service) return PVX_ACCESS_DENIED;
  // A service listed after one that needs it has already been started along with that one.
  if (!Api::Start(service.get()) && GetLastError() != ERROR_SERVICE_ALREADY_RUNNING)
    return PVX_DEPENDENT_START_FAILED;
  SERVICE_STATUS_PROCESS status{};
  if (!QueryStatus(service.get(), status)) return PVX_SERVICE_QUERY_FAILED;
  DWORD r = WaitWhileStarting<F>(service.get(), status, PVX_OK,
                                 F::kStartWaitEndsQuietly ? PVX_OK : PVX_DEPENDENT_START_FAILED);
  if (r != PVX_OK) return r;
  return status.dwCurrentState == SERVICE_RUNNING ? PVX_OK : PVX_DEPENDENT_START_FAILED;
}

}  // namespace service_detail

// Stops the spooler and its active dependents. `list` (ServiceNameArray or LineFeedServiceList)
// records each dependent once it is opened, before it is stopped; it is not touched when the
// spooler is already stopped or has no active dependents.
// `manager` is a service manager handle opened with the flavour's access; it stays open.
template <class T, class F, class List>
DWORD StopSpoolerServiceWith(SC_HANDLE manager, List& list) {
  using namespace service_detail;
  using Api = ServiceApi<T>;
  ScopedService spooler(Api::Open(manager, Api::kSpooler, F::kStopAccess));
  if (!spooler) return PVX_ACCESS_DENIED;
  SERVICE_STATUS_PROCESS status{};
  if (!QueryStatus(spooler.get(), status)) return PVX_SPOOLER_STOP_FAILED;
  if (status.dwCurrentState == SERVICE_STOPPED) return PVX_OK;

  Dependents<T> dependents;
  DWORD r = ListActiveDependents<T>(spooler.get(), dependents);
  if (r != PVX_OK) return r;
  spooler.reset();
  if (dependents.count > 0) {
    r = list.begin(dependents.count);
    if (r != PVX_OK) return r;
    for (DWORD i = 0; i < dependents.count; ++i) {
      r = StopDependent<T, F>(manager, dependents[i].lpServiceName, list);
      if (r != PVX_OK) return r;
    }
  }

  spooler.reset(Api::Open(manager, Api::kSpooler, F::kStopAccess));
  if (!spooler) return PVX_ACCESS_DENIED;
  SERVICE_STATUS control{};
  if (!ControlService(spooler.get(), SERVICE_CONTROL_STOP, &control)) return PVX_SPOOLER_STOP_FAILED;
  DWORD state = control.dwCurrentState, hint = control.dwWaitHint;
  WaitClock<F> clock;
  while (state != SERVICE_STOPPED) {
    if (F::kStopLimitBeforeSleep && clock.overLimit()) return PVX_SPOOLER_STOP_FAILED;
    clock.sleepFor(hint);
    if (!QueryStatus(spooler.get(), status)) return PVX_SPOOLER_STOP_FAILED;
    state = status.dwCurrentState;
    hint = status.dwWaitHint;
    if (!F::kStopLimitBeforeSleep && state != SERVICE_STOPPED && clock.overLimit()) return PVX_SPOOLER_STOP_FAILED;
  }
  return PVX_OK;
}

template <class T, class F, class List>
DWORD StopSpoolerService(List& list) {
  ScopedService manager(ServiceApi<T>::OpenManager(F::kManagerAccess));
  if (!manager) return PVX_ACCESS_DENIED;
  return StopSpoolerServiceWith<T, F>(manager.get(), list);
}

// Starts the spooler and then the services of `names` (ServiceNameArray or
// LineFeedServiceNames: prepare(), count() and name(i)) in their order. The list is looked at
// only once the spooler runs and its dependents are due. `manager` stays open.
template <class T, class F, class Names>
DWORD StartSpoolerServiceWith(SC_HANDLE manager, Names& names) {
  using namespace service_detail;
  using Api = ServiceApi<T>;
  ScopedService spooler(Api::Open(manager, Api::kSpooler, F::kStartAccess));
  if (!spooler) return PVX_ACCESS_DENIED;

  SERVICE_STATUS_PROCESS status{};
  bool alreadyRunning = false;
  if (!F::kStartRunningSpoolerFails) {
    if (!QueryStatus(spooler.get(), status)) return PVX_SPOOLER_START_FAILED;
    alreadyRunning = status.dwCurrentState == SERVICE_RUNNING;
  }
  if (!alreadyRunning) {
    if (!Api::Start(spooler.get())) return PVX_SPOOLER_START_FAILED;
    if (!QueryStatus(spooler.get(), status)) return PVX_SERVICE_QUERY_FAILED;
    DWORD r = WaitWhileStarting<F>(spooler.get(), status, F::kStartWaitEndsQuietly ? PVX_OK : PVX_SERVICE_QUERY_FAILED,
                                   F::kStartWaitEndsQuietly ? PVX_OK : PVX_SPOOLER_START_FAILED);
    if (r != PVX_OK) return r;
    if (status.dwCurrentState != SERVICE_RUNNING) return PVX_SPOOLER_START_FAILED;
    r = names.prepare();
    if (r != PVX_OK) return r;
    for (DWORD i = 0; i < names.count(); ++i) {
      r = StartDependent<T, F>(manager, names.name(i));
      if (r != PVX_OK) return r;
    }
  }
  if (F::kEnumeratePrintersAfterStart) {
    DWORD needed = 0, count = 0;
    Api::EnumLocalPrinters2(&needed, &count);
  }
  return PVX_OK;
}

template <class T, class F, class Names>
DWORD StartSpoolerService(Names& names) {
  ScopedService manager(ServiceApi<T>::OpenManager(F::kManagerAccess));
  if (!manager) return PVX_ACCESS_DENIED;
  return StartSpoolerServiceWith<T, F>(manager.get(), names);
}

// Whether the spooler runs: PVX_OK, PVX_SPOOLER_NOT_RUNNING, PVX_SERVICE_QUERY_FAILED, or
// PVX_ACCESS_DENIED when the manager or the service cannot be opened.
template <class T, class F>
DWORD GetSpoolerServiceStatus() {
  using Api = ServiceApi<T>;
  ScopedService manager(Api::OpenManager(F::kManagerAccess));
  if (!manager) return PVX_ACCESS_DENIED;
  ScopedService spooler(Api::Open(manager.get(), Api::kSpooler, F::kStatusAccess));
  if (!spooler) return PVX_ACCESS_DENIED;
  SERVICE_STATUS_PROCESS status{};
  if (!service_detail::QueryStatus(spooler.get(), status)) return PVX_SERVICE_QUERY_FAILED;
  return status.dwCurrentState == SERVICE_RUNNING ? PVX_OK : PVX_SPOOLER_NOT_RUNNING;
}

}  // namespace kit
