// AddPortA and ConfigurePortA of the simulated spooler: the monitor's own dialogs, answered by
// the test's script (port_dialogs_store.h).
#include "platform/win32.h"
#include "port_dialogs_store.h"
#include "spooler.h"
#include "../kernel32/threads_store.h"
#include "../user32/windows_store.h"

using namespace sim;
using namespace sim::spooler;

namespace {

// Must differ from IDOK and IDCANCEL, since WM_COMMAND tells the dialog's controls apart by this
// id in the low word of wParam.
constexpr int kEditId = 1001;

// Takes the answer off the front of the queue, so each scripted answer serves one call and answers
// are used in script order. An exhausted script yields a default-constructed Answer, not an error
// of its own.
portdialogs::Answer nextAnswer(std::deque<portdialogs::Answer>& answers) {
  if (answers.empty()) return portdialogs::Answer{};
  portdialogs::Answer a = answers.front();
  answers.pop_front();
  return a;
}

// The monitor that the caller named, as the spooler spells it; empty when none is installed.
u16 installedMonitor(const u16& name) {
  for (const u16& known : monitors(m()))
    if (equalNoCase(known, name)) return known;
  return u16();
}

bool portExists(const u16& name) { return !monitorOfPort(m(), name).empty(); }

// Local ports are values of one registry key, while another monitor's ports are subkeys below that
// monitor's own key, so the monitor decides which writer is right. It checks neither that the port
// is new nor that its name is non-empty; callers do that first.
void addPortOf(const u16& monitor, const u16& port) {
  if (equalNoCase(monitor, kLocalMonitor))
    addLocalPort(m(), port);
  else
    addMonitorPort(m(), monitor, port);
}

// Puts up the add-port dialog on the calling thread and runs it until it ends.
BOOL runDialog(const portdialogs::Answer& answer, const u16& monitor) {
  auto& desktop = windows::of(m());
  auto& scheduler = threads::of(m());
  DWORD thread = scheduler.current();
  windows::Window frame;
  frame.className = u"#32770";
  frame.text = answer.caption.empty() ? u16(portdialogs::kCaption) : answer.caption;
  frame.thread = thread;
  frame.process = GetCurrentProcessId();
  // The frame is created before the controls because each child needs its handle as parent.
  uintptr_t dialog = desktop.create(frame);
  auto child = [&](const char16_t* cls, const char16_t* text, int id) {
    windows::Window c;
    c.className = cls;
    c.text = text;
    c.parent = dialog;
    c.thread = thread;
    c.process = frame.process;
    c.controlId = id;
    return desktop.create(c);
  };
  child(u"Static", u"Enter a port name:", -1);
  // Zero stands for a dialog without an edit box. OK then reads an empty name and is ignored, so
  // such a dialog ends only by Cancel, by WM_CLOSE or by a wait that fails.
  uintptr_t edit = answer.hasEdit ? child(u"Edit", u"", kEditId) : 0;
  child(u"Button", u"OK", IDOK);
  child(u"Button", u"Cancel", IDCANCEL);
  // Published only after the controls exist, so whoever finds the handle here can already find the
  // edit box and the buttons below it.
  portdialogs::of(m()).dialog = dialog;

  // Each way out of the loop passes through here, so the window is destroyed and the published
  // handle goes back to 0 whatever the result. The last error is touched only on failure.
  auto end = [&](BOOL result, DWORD error) {
    desktop.destroy(dialog);
    portdialogs::of(m()).dialog = 0;
    if (!result) setError(error);
    return result;
  };
  for (;;) {
    // Other simulated threads can run during this wait, which is how a test types a name and
    // presses a button. A wait that ends in any way but kReady closes the dialog instead of
    // looping.
    auto waited = scheduler.wait([&scheduler, thread] { return scheduler.hasMessage(thread); }, INFINITE);
    if (waited != threads::WaitResult::kReady) return end(FALSE, 1131);  // ERROR_POSSIBLE_DEADLOCK
    auto message = scheduler.take(thread);
    if (!message || message->window != dialog) continue;
    bool command = message->message == WM_COMMAND;
    if ((command && LOWORD(message->wParam) == IDCANCEL) || message->message == WM_CLOSE)
      return end(FALSE, ERROR_CANCELLED);
    if (!command || LOWORD(message->wParam) != IDOK) continue;
    // OK: the monitor checks the name; a name it refuses leaves the dialog open.
    u16 name = edit ? desktop.find(edit)->text : u16();
    // The name is read when OK arrives, so the text that counts is the one in the box at that
    // moment. A port that exists under any monitor is refused here, just like an empty name.
    if (answer.refusesName || name.empty() || portExists(name)) continue;
    addPortOf(monitor, name);
    return end(TRUE, 0);
  }
}

}  // namespace

BOOL WINAPI AddPortA(LPSTR server, HWND owner, LPSTR monitorName) {
  if (faulted("AddPortA") || spoolerDown()) return FALSE;
  auto& script = portdialogs::of(m());
  u16 name = textOf(monitorName);
  // Logged before the arguments are checked, so calls that are refused below are recorded too. The
  // first field tells AddPortA (true) from ConfigurePortA (false).
  script.calls.push_back({true, name, reinterpret_cast<uintptr_t>(owner), threads::of(m()).current()});
  u16 monitor = installedMonitor(name);
  // Any non-empty server name is refused, the machine's own included.
  if (textOf(server).size() || monitor.empty()) {
    setError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Taken only after the checks, so a refused call leaves the script's next answer for the call
  // after it.
  portdialogs::Answer answer = nextAnswer(script.addPort);
  switch (answer.outcome) {
    case portdialogs::Outcome::kAdded:
      // Leaves the switch for the ERROR_CANCELLED ending, so an empty or already existing scripted
      // port adds nothing.
      if (answer.port.empty() || portExists(answer.port)) break;  // the user gave up on the name
      addPortOf(monitor, answer.port);
      return TRUE;
    case portdialogs::Outcome::kFailed:
      setError(answer.error);
      return FALSE;
    case portdialogs::Outcome::kDialog:
      return runDialog(answer, monitor);
    case portdialogs::Outcome::kCancelled:
      break;
  }
  setError(ERROR_CANCELLED);
  return FALSE;
}

BOOL WINAPI ConfigurePortA(LPSTR server, HWND owner, LPSTR portName) {
  if (faulted("ConfigurePortA") || spoolerDown()) return FALSE;
  auto& script = portdialogs::of(m());
  u16 port = textOf(portName);
  script.calls.push_back({false, port, reinterpret_cast<uintptr_t>(owner), threads::of(m()).current()});
  if (textOf(server).size()) {
    setError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!portExists(port)) {
    setError(ERROR_UNKNOWN_PORT);
    return FALSE;
  }
  portdialogs::Answer answer = nextAnswer(script.configurePort);
  switch (answer.outcome) {
    // Success changes nothing in the registry; the port keeps the configuration it had.
    case portdialogs::Outcome::kAdded:
      return TRUE;
    case portdialogs::Outcome::kFailed:
      setError(answer.error);
      return FALSE;
    // Covers kDialog as well as kCancelled: this function puts up no window, so both end as a
    // cancelled dialog.
    default:
      setError(ERROR_CANCELLED);
      return FALSE;
  }
}
