/*
 * Creates the machine's device table on first use and answers lookups, falling back to a default
 * Device without storing one.
 */
#include "devices_store.h"

namespace sim {

spooler::Devices& Machine::printerDevices() {
  if (!printerDevices_) printerDevices_ = std::make_shared<spooler::Devices>();
  return *printerDevices_;
}

}  // namespace sim

namespace sim::spooler {

Device Devices::of(u16view printer) const {
  auto it = byPrinter.find(printer);
  return it == byPrinter.end() ? Device() : it->second;
}

}  // namespace sim::spooler
