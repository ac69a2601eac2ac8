// dravo-host on Windows rehearses with the simulated machine: --what-if captures this computer's
// printing state into a temporary folder (only reading it, as --capture does), runs the same
// arguments there with dravo-sim.exe (the Windows build of the simulated machine's host, beside
// dravo-host.exe) and removes the folder; --diff hands its two folders to dravo-sim.exe. The live
// machine is never changed by either.
#pragma once

namespace kittools {

// Runs dravo-sim.exe with this process's own arguments (after its name), with "--machine <a
// fresh capture of this computer>" before them when `captureFirst`; its output goes where this
// process's goes. Returns its exit status, or 2 with a sentence on stderr when it cannot run or
// the capture cannot be written.
int RunOnSimulatedMachine(bool captureFirst);

}  // namespace kittools
