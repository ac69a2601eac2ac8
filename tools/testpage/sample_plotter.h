// The sample machine the test page is shown on: a workstation with one shared plotter on a TCP/IP
// port, its x86 driver (a library with a version resource) and the kit's library loaded with its
// artwork. selvin-testpage prints on it for `make demo`, and the picture tests compare what it
// prints with the reference picture.
#pragma once

#include "platform/sim/core/machine.h"

namespace testpage {

constexpr char kSamplePrinter[] = "Ryntam Plotter 500";
constexpr int kPictureDpi = 100;  // the preview's resolution

// Sets `machine` up (installDefaults included); false when the artwork or the driver library,
// files the build makes, cannot be read.
bool setUpSamplePlotter(sim::Machine& machine);

}  // namespace testpage
