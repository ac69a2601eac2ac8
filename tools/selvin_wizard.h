// The wizard's main path as its pages call Selvin: the rights and platform checks (a stopped
// spooler is started), the package's models, the driver (and on 64-bit Windows the x64 driver
// too), a local port, the printer with its language, sharing, a test page into a file, the
// printer list; then the removal: the printer, the drivers and their files. Every export is called by name through the host's table,
// so each call is recorded as the single-export mode records it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tools/selvin_exports.h"

namespace selvinhost {

struct WizardStep {
  std::string title;
  std::vector<CallRecord> calls;
  std::vector<std::string> notes;  // what the host did or found beside the calls
  bool ok = true;
};

struct WizardOptions {
  std::string package;   // the package folder as the exports take it, with its trailing backslash
  std::string model;     // empty: the package's first model
  std::string printer;   // empty: the model's name
  std::string port;      // the local port (a file name)
  std::string language;  // the printer's language code
  std::string shareName;  // empty: the printer name's letters and digits
  std::string testPageFile;  // where the test page goes (the save dialog's answer off Windows)
};

// What the platform adds around the test page: answering the save dialog before it, a picture of
// the page after it (its path, or empty).
struct WizardHooks {
  std::function<void(const std::string& file)> beforeTestPage;
  std::function<std::string(const std::string& printer)> pictureOfTestPage;
};

// Walks the wizard; `report` sees each step when it is done. True when every step succeeded.
bool RunWizard(const WizardOptions& options, const WizardHooks& hooks,
               const std::function<void(const WizardStep&)>& report);

}  // namespace selvinhost
