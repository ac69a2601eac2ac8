// The installer's own step on 64-bit Windows: the kit's printer operations install the package's
// x86 driver (for 32-bit clients), but the spooler of a 64-bit system prints only through a
// driver of its own environment, "Windows x64". Before a printer is added or changed, an
// installer stages the files that the INF's x64 models install in the spooler's x64 driver
// folder and registers that driver with R_UpgradePrinterDriverA (architecture 64).
//
// Written once for both platforms: the kit's exports read the INF, the spooler names the x64
// driver folder, and the kit's exports do the rest.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/win32.h"

namespace kittools {

using WideText = std::basic_string<WCHAR>;

// One file that an x64 model installs, and where it lies in the package.
struct X64DriverFile {
  WideText name;    // the file name in the driver folder
  WideText source;  // its full path in the package
};

// What the package's x64 models section offers.
struct X64Driver {
  std::vector<WideText> models;      // the models to install, in file order
  std::vector<X64DriverFile> files;  // every file their install sections copy, each once
};

// The exports the step calls: Dravo's target environment and driver install, and the readers of
// the package's INF that give the models and install sections for "Windows x64" (Selvin's
// R_GetModelName, R_GetInstallSectionName, R_GetCopyFiles and R_GetFileSrcDir64), so that the
// host stages the files of the very models the kit then installs. Resolved from Dravo.dll and
// Selvin.dll by the host on Windows; a reader left null fails the step with a sentence.
struct X64DriverApi {
  DWORD(WINAPI* targetEnvironment)(DWORD*, DWORD*, DWORD*) = nullptr;
  DWORD(WINAPI* upgradeDriver)(DWORD, DWORD, LPCSTR, LPCSTR) = nullptr;
  DWORD(WINAPI* modelNames)(LPSTR, LPCSTR, DWORD, LPCSTR) = nullptr;
  DWORD(WINAPI* installSection)(void*, LPCSTR, LPCSTR, LPSTR, DWORD, LPCSTR) = nullptr;
  DWORD(WINAPI* copyFiles)(void*, LPCSTR, LPSTR, DWORD*, LPCSTR) = nullptr;
  DWORD(WINAPI* sourceFolder64)(LPSTR, LPCSTR, LPCSTR) = nullptr;
};

// Reads the x64 models of the package in `folder` (with its trailing backslash) through the
// kit's readers for "Windows x64": the models, the install section of each, the files of its
// "CopyFiles" lists and each file's folder in the package. With `model` non-empty only that
// model is read. False with a sentence in `error` when the package has no such model or a reader
// fails.
bool ReadX64Driver(const X64DriverApi& api, const WideText& folder, const WideText& model, X64Driver& driver,
                   std::string& error);

// One thing the step did: a call and its result, or a note.
struct X64DriverEntry {
  std::string text;      // the line a person reads
  std::string call;      // the export or platform function called; empty for a note
  DWORD result = 0;      // its result: a kit result code, or a Windows error of a platform call
  bool kitResult = true;
};

// What the step did, for the host to print.
struct X64DriverStep {
  bool ran = false;  // false: the system is 32-bit, nothing to do
  bool ok = true;
  std::vector<X64DriverEntry> entries;  // in order
};

// Asks the kit for the target environment and, on 64-bit Windows, stages the x64 files of
// `model` (every x64 model when empty) and installs each model's x64 driver. The staged copies
// are removed again once the spooler has taken its own. `describe` names a result code.
X64DriverStep InstallX64DriverWhenNeeded(const X64DriverApi& api, const WideText& folder, const WideText& model,
                                         const std::function<std::string(DWORD)>& describe);

// After the kit removed the package's printers and its x86 driver: on 64-bit Windows, the x64
// driver of every x64 model goes too (DeletePrinterDriverExW, its unused files with it). A driver
// that is not installed is nothing to remove.
X64DriverStep RemoveX64DriverWhenNeeded(const X64DriverApi& api, const WideText& folder,
                                        const std::function<std::string(DWORD)>& describe);

// True when a result of R_UpgradePrinterDriverA means that the driver is installed.
bool X64DriverInstalled(DWORD code);

}  // namespace kittools
