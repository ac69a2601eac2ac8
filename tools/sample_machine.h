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

// The ANSI code pages a new machine can be in (--code-page): 1252 (Western), 932 (Japanese), 936
// (Simplified Chinese), 949 (Korean) and 950 (Traditional Chinese); false for any other.
inline bool KnownCodePage(unsigned codePage) {
  return codePage == 1252 || codePage == 932 || codePage == 936 || codePage == 949 || codePage == 950;
}

// The OEM code page Windows pairs with an ANSI one: the same for the double-byte ones, 437 with 1252.
inline unsigned OemCodePageOf(unsigned ansi) { return ansi == 1252 ? 437 : ansi; }

#if !KIT_ON_WINDOWS
// Sets the machine's ANSI code page (one KnownCodePage takes) and the OEM one that goes with it.
inline void SetCodePage(sim::Machine& machine, unsigned ansi) {
  machine.os.ansiCodePage = ansi;
  machine.os.oemCodePage = OemCodePageOf(ansi);
}

// A workstation "PLOTROOM" with the built-in ports, two TCP/IP ports and three printers of the
// "Ryntam Plotter 500" driver, which is installed in every environment the system prints through.
void MakeSampleMachine(sim::Machine& machine, SampleSystem system);

// Copies the folder `hostFolder` with its subfolders into the machine under
// C:\Packages\<name>\ and gives that folder, with its trailing backslash. False when it is not a
// folder or cannot be read whole.
bool CopyPackageIntoMachine(sim::Machine& machine, const std::string& hostFolder, sim::u16& inside);
#endif

}  // namespace kittools
