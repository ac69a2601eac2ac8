// The exports built on the helper program and the package folder: the model query, the shell
// restart, the printer property sheet and the setup information file's location.
#include "include/selvin.h"

#include "common/export_guard.h"
#include "common/handles.h"
#include "common/text.h"
#include "selvin/frame/conventions.h"
#include "selvin/utilities/helper_launch.h"

namespace {

constexpr DWORD kPrinterAllAccess = 0x000F000C;
constexpr int kPlatformSelector32 = 32;
constexpr int kInfInPlatformFolder = 1;
constexpr int kInfInPackageFolder = 0;
constexpr int kInfNotFound = -1;

// A path holds at most 259 characters; a name with a wildcard names no one file.
bool IsRegularFile(const char* path) {
  if (kit::FindChar(path, '*') || kit::FindChar(path, '?')) return false;
  DWORD attributes = GetFileAttributesA(path);
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

extern "C" int WINAPI R_GetRCIMessage(LPCSTR program, LPCSTR queryText, LPCSTR libraryPath) {
  return kit::Guarded<int>(selvin::kHelperNotRun, [&]() -> int {
    selvin::HelperCommandLine line;
    line.fixed("/h ").value(queryText).fixed(" /mp ").value(libraryPath);
    DWORD exitCode = 0;
    if (selvin::RunHelper(program, line, selvin::HelperWait::kReadyThenEnd, &exitCode) !=
        selvin::HelperOutcome::kFinished)
      return selvin::kHelperNotRun;
    return static_cast<int>(exitCode);
  });
}

extern "C" void WINAPI R_UnlockAllBrute(void) {
  kit::Guarded([&] { selvin::UnlockAllBrute(); });
}

extern "C" int WINAPI R_ShowPrinterProperties(LPCSTR printerName, HWND owner) {
  return kit::Guarded<int>(0, [&]() -> int {
    if (!printerName) return 0;  // no name would open the print server, not a printer
    PRINTER_DEFAULTSA defaults{nullptr, nullptr, kPrinterAllAccess};
    kit::ScopedPrinter printer;
    if (!OpenPrinterA(const_cast<LPSTR>(printerName), printer.put(), &defaults)) return 0;
    return PrinterProperties(owner, printer.get());
  });
}

extern "C" int WINAPI R_FindInfFilePath(int platform, LPCSTR packageFolder) {
  return kit::Guarded<int>(kInfNotFound, [&]() -> int {
    if (!packageFolder) return kInfNotFound;
    char platformPath[selvin::kPathBufferBytes] = {};
    char plainPath[selvin::kPathBufferBytes] = {};
    const char* subfolder = platform == kPlatformSelector32 ? "TAM-X86\\" : "TAM-X64\\";
    bool fits = kit::CopyText(platformPath, sizeof(platformPath), packageFolder) &&
                kit::AppendText(platformPath, sizeof(platformPath), subfolder) &&
                kit::AppendText(platformPath, sizeof(platformPath), selvin::kInfFileName) &&
                kit::CopyText(plainPath, sizeof(plainPath), packageFolder) &&
                kit::AppendText(plainPath, sizeof(plainPath), selvin::kInfFileName);
    if (!fits) return kInfNotFound;
    if (IsRegularFile(platformPath)) return kInfInPlatformFolder;
    if (IsRegularFile(plainPath)) return kInfInPackageFolder;
    return kInfNotFound;
  });
}
