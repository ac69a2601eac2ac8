/*
 * Creates the machine's Dialogs on first use and returns it.
 */
#include "dialogs_store.h"

namespace sim {

Dialogs& Machine::dialogs() {
  if (!dialogs_) dialogs_ = std::make_shared<Dialogs>();
  return *dialogs_;
}

}  // namespace sim
