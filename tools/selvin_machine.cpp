/*
 * Sets up and serves the simulated Windows that the host runs against when it isn't on Windows
 * itself. OpenMachine yields the machine, and the other functions then work on that same object by
 * reference. InstallLibrary has to run on it before a helper program is started, AnswerSaveDialog
 * before the print that opens the dialog, and PictureOfLastPage after that print, since it reads
 * the recorded job.
 */
#include "tools/selvin_machine.h"

#if !KIT_ON_WINDOWS
#include <filesystem>
#include <fstream>
#include <iterator>

#include "helper/rtgpm.h"
#include "platform/sim/user32/dialogs_store.h"
#include "platform/sim/gdi32/gdi_store.h"
#include "platform/sim/gdi32/render/page_render.h"
#include "tools/sample_machine.h"
#include "tools/selvin_exports.h"

namespace selvinhost {

namespace {

constexpr int kPictureDpi = 100;

}  // namespace

std::unique_ptr<sim::Machine> OpenMachine(const std::string& folder, bool fresh, bool& made, std::string& error) {
  made = false;
  std::error_code ec;
  // With `ec` passed, a failed lookup doesn't throw but counts as "not there", so an unreadable
  // folder also takes this branch.
  if (!std::filesystem::exists(std::filesystem::path(folder) / "machine.txt", ec)) {
    if (!fresh) {
      error = "no machine in " + folder + " (give --new-machine to make a sample machine there)";
      return nullptr;
    }
    auto machine = std::make_unique<sim::Machine>(folder);
    kittools::MakeSampleMachine(*machine, kittools::SampleSystem::Win10x64);
    made = true;
    return machine;
  }
  auto machine = sim::Machine::load(folder, &error);
  // load() has put its reason in `error`; the right side is built first, so the reason survives
  // behind the prefix.
  if (!machine) error = "cannot load the machine: " + error;
  return machine;
}

void InstallLibrary(sim::Machine& machine) {
  const sim::u16 folder = sim::widen(kSimLibraryFolder);
  sim::Module selvin;
  selvin.name = u"Selvin.dll";
  selvin.path = folder + u"Selvin.dll";
  selvin.loadCount = 1;  // the host has the library loaded
#ifdef SELVIN_RES
  // Without its resources the test page is printed without the artwork.
  sim::addResources(selvin, SELVIN_RES);
#endif
  machine.modules[selvin.name] = selvin;
  for (const char16_t* program : {u"RynTamGPM86.exe", u"RynTamGPM64.exe"}) {
    // The joined path is the key for both the program and its traits, so the two must match.
    // Nothing is inserted between the parts: kSimLibraryFolder must end with a backslash.
    sim::u16 image = folder + program;
    machine.registerProgram(image, [] { return rtgpm::Run(); });
    sim::ProgramTraits traits;
    // Only the file name is searched, so digits in the folder can't matter: RynTamGPM64.exe gives
    // true, RynTamGPM86.exe false.
    traits.is64Bit = sim::u16(program).find(u"64") != sim::u16::npos;
    machine.processTable.traits[image] = traits;
  }
}

bool CopyPackage(sim::Machine& machine, const std::string& hostFolder, std::string& windowsFolder) {
  sim::u16 inside;
  // On failure `windowsFolder` keeps the caller's value.
  if (!kittools::CopyPackageIntoMachine(machine, hostFolder, inside)) return false;
  windowsFolder = sim::narrow(inside);
  return true;
}

void AnswerSaveDialog(sim::Machine& machine, const std::string& windowsPath) {
  // The user picks the file in its folder, making the folder in the dialog when it is new.
  std::filesystem::path host = machine.hostPath(sim::widen(windowsPath));
  std::error_code ec;
  if (!host.empty()) std::filesystem::create_directories(host.parent_path(), ec);
  // The dialog gets the Windows path, not the host one, and is answered even if the folder could
  // not be made.
  machine.dialogs().chooseFile(sim::widen(windowsPath));
}

std::string PictureOfLastPage(sim::Machine& machine, const std::string& printer, const std::string& windowsPath) {
  const sim::gdi::Job* job = machine.drawing().lastJob(sim::fromAnsi(printer));
  if (!job || job->pages.empty()) return "";
  std::filesystem::path host = machine.hostPath(sim::widen(windowsPath));
  if (host.empty()) return "";
  std::error_code ec;
  // The result isn't checked here: if the folder is missing, writePng fails and the answer is
  // empty.
  std::filesystem::create_directories(host.parent_path(), ec);
  if (!sim::render::writePng(sim::render::renderPage(job->pages.front(), job->device, kPictureDpi), host.string()))
    return "";
  return std::filesystem::absolute(host, ec).string();
}

}  // namespace selvinhost
#endif
