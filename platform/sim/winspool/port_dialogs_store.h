// The port monitors' own dialogs (AddPort, ConfigurePort), answered by a script the test sets,
// and the modules their texts come from.
//
// Each call takes the next answer of its list; with none left the user cancels. An answer either
// settles the call at once (the user added or configured a port, cancelled, or the monitor
// failed before showing anything), or puts up the monitor's dialog as a window of the calling
// thread (class "#32770", a static text, an edit field unless the script leaves it out, OK and
// Cancel buttons) and waits for its messages: OK with a name the monitor takes adds the port and
// ends the call; a name it refuses (an empty one, a port that exists, or any name when the script
// says so) keeps the dialog open, as the monitor's error box would; Cancel or WM_CLOSE ends the
// call with ERROR_CANCELLED.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "../core/text.h"
#include "../win/base.h"

namespace sim {
class Machine;
}

namespace sim::portdialogs {

enum class Outcome {
  kAdded,      // AddPort: the user entered `port`, which the monitor adds; ConfigurePort: OK
  kCancelled,  // the user cancelled (ERROR_CANCELLED)
  kFailed,     // the monitor failed before showing anything, with `error`
  kDialog,     // the dialog appears and waits to be filled (AddPort)
};

struct Answer {
  Outcome outcome = Outcome::kCancelled;
  u16 port;                                  // kAdded: the port name the user typed
  DWORD error = 0x32;                        // kFailed: ERROR_NOT_SUPPORTED unless set
  bool hasEdit = true;                       // kDialog: the dialog has its edit field
  bool refusesName = false;                  // kDialog: the monitor refuses any name
  u16 caption;                               // kDialog: empty for the caption of kCaption
};

// The caption of the local monitor's add-port dialog, as its dialog resource holds it.
extern const char16_t kCaption[];

struct Script {
  std::deque<Answer> addPort;
  std::deque<Answer> configurePort;
  struct Call {
    bool add;       // AddPort, else ConfigurePort
    u16 name;       // the monitor (AddPort) or the port (ConfigurePort)
    uintptr_t owner;
    DWORD thread;   // the thread that called
  };
  std::vector<Call> calls;
  // The dialog shown by the last kDialog answer (0 once it is gone).
  uintptr_t dialog = 0;
};

Script& of(Machine& machine);

// A dialog template (the plain form, or the extended one) with `caption`, no menu and the
// standard class, as a dialog resource holds it.
std::string dialogTemplate(u16view caption, bool extended = false);

// Registers the local monitor's modules as the machine's system folder holds them:
// "localmon.dll" with string 300 and "spoolss.dll" with string 500 (both "Local Port"), each
// with the add-port dialog resource 200 (language neutral) captioned `caption`. Also lets
// "winspool.drv" be asked for XcvDataW at run time.
void installMonitorModules(Machine& machine, u16view caption = kCaption, bool extended = false);

}  // namespace sim::portdialogs
