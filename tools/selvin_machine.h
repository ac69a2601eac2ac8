// selvin-host's simulated machine: the saved machine it works on, the sample machine it makes,
// and what a machine does not keep between runs (the loaded Selvin.dll and the helper programs
// beside it). Off Windows only; on Windows the host works on the real system.
#pragma once

#include "platform/win32.h"

#if !KIT_ON_WINDOWS
#include <memory>
#include <string>

#include "platform/sim/core/machine.h"

namespace selvinhost {

// The machine saved in `folder`; with `fresh` a sample machine is made there when none is saved
// (a saved one is used as it is). Null with a sentence in `error` when there is none, or it
// cannot be read. `made` tells whether the sample machine was made.
std::unique_ptr<sim::Machine> OpenMachine(const std::string& folder, bool fresh, bool& made, std::string& error);

// What the host process brings to the machine on every run: Selvin.dll loaded from
// kSimLibraryFolder with its resources (the test page's artwork), and the helper programs
// RynTamGPM86.exe and RynTamGPM64.exe beside it.
void InstallLibrary(sim::Machine& machine);

// Copies the package folder `hostFolder` (with its subfolders) into the machine under
// C:\Packages\<name>\ and gives that folder, with its trailing backslash. False when it is not a
// folder or cannot be read.
bool CopyPackage(sim::Machine& machine, const std::string& hostFolder, std::string& windowsFolder);

// The user's answer to the next save dialog: the file `windowsPath` (its folder made when new).
void AnswerSaveDialog(sim::Machine& machine, const std::string& windowsPath);

// A PNG picture of the last page printed on `printer`, written to the machine's file
// `windowsPath`; the picture's path on this computer, or empty when there is no page or it
// cannot be written.
std::string PictureOfLastPage(sim::Machine& machine, const std::string& printer, const std::string& windowsPath);

}  // namespace selvinhost
#endif
