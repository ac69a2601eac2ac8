// Threads of the simulated machine (threads_store.h): CreateThread, GetExitCodeThread,
// GetCurrentThreadId, and the waits on a thread's handle.
#include "platform/win32.h"
#include "../core/machine.h"
#include "../core/processes_store.h"
#include "threads_store.h"

using namespace sim;

namespace {
// The thread behind a handle that CreateThread gave out, or 0.
DWORD threadOf(HANDLE handle) {
  auto* object = m().handles.get<ProcessObject>(reinterpret_cast<uintptr_t>(handle), HandleKind::Thread);
  if (!object || object->id < threads::kFirstThreadId || !threads::of(m()).exists(object->id)) return 0;
  return object->id;
}
}  // namespace

namespace sim::threads {

std::optional<DWORD> waitForThreadHandle(HANDLE handle, DWORD ms) {
  DWORD id = threadOf(handle);
  if (!id) return std::nullopt;
  switch (of(m()).join(id, ms)) {
    case WaitResult::kReady:
      return WAIT_OBJECT_0;
    case WaitResult::kTimedOut:
      return WAIT_TIMEOUT;
    case WaitResult::kDeadlock:
      break;
  }
  setError(1131);  // ERROR_POSSIBLE_DEADLOCK: no thread could ever end the wait
  return WAIT_FAILED;
}

}  // namespace sim::threads

HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE start, LPVOID parameter,
                           DWORD flags, LPDWORD threadId) {
  if (faulted("CreateThread")) return nullptr;
  if (!start || flags != 0) {
    setError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  DWORD id = threads::of(m()).start([start, parameter] { return start(parameter); });
  if (threadId) *threadId = id;
  return reinterpret_cast<HANDLE>(m().handles.open(HandleKind::Thread, std::make_shared<ProcessObject>(ProcessObject{id})));
}

BOOL WINAPI GetExitCodeThread(HANDLE thread, LPDWORD exitCode) {
  if (faulted("GetExitCodeThread")) return FALSE;
  DWORD id = threadOf(thread);
  if (!id || !exitCode) {
    setError(id ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  *exitCode = threads::of(m()).exitCode(id);
  return TRUE;
}

DWORD WINAPI GetCurrentThreadId(void) { return threads::of(m()).current(); }
