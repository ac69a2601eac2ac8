// The hosts' simulated machines: the sample machine a new machine folder starts as, and a
// package folder of this computer copied into a machine. Both hosts make the same sample
// machine, so that they can take turns on one folder.
#pragma once

#include <string>

#include "platform/win32.h"
#if !KIT_ON_WINDOWS
#include "platform/sim/core/machine.h"
#endif

namespace kittools {

// The systems a sample machine can be: today's 64-bit Windows 10 workstation, where the 32-bit
// kit runs under WOW64 and printers need x64 drivers, and the older 32-bit Windows 7 one.
enum class SampleSystem { Win10x64, Win7x86 };

inline bool ParseSampleSystem(const std::string& name, SampleSystem& system) {
  if (name == "win10-x64") system = SampleSystem::Win10x64;
  else if (name == "win7-x86") system = SampleSystem::Win7x86;
  else return false;
  return true;
}

#if !KIT_ON_WINDOWS
// A workstation "PLOTROOM" with the built-in ports, two TCP/IP ports and three printers of the
// "Ryntam Plotter 500" driver, which is installed in every environment the system prints through.
void MakeSampleMachine(sim::Machine& machine, SampleSystem system);

// Copies the folder `hostFolder` with its subfolders into the machine under
// C:\Packages\<name>\ and gives that folder, with its trailing backslash. False when it is not a
// folder or cannot be read whole.
bool CopyPackageIntoMachine(sim::Machine& machine, const std::string& hostFolder, sim::u16& inside);
#endif

}  // namespace kittools
