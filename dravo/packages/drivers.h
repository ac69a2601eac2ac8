// The driver half of an installation: is the package's driver installed and current, staging its
// files in the spooler's driver folder, registering the package and the driver, and the set-aside
// count. Printer creation, modification, deletion and the queue listing call these steps.
#pragma once

#include <string>
#include <vector>

#include "common/two_call.h"
#include "include/dravo.h"

namespace dravo {

using WideText = std::basic_string<WCHAR>;

// Architectures a driver is installed for; any other value means the calling environment where
// a step allows it.
constexpr DWORD kArchX86 = 86;
constexpr DWORD kArchX64 = 64;

// Driver-state bits of CheckPackageDriver (the caller's value; other bits are left alone).
constexpr DWORD PVX_DRIVER_ABSENT = 0x1;     // no version-3 x86 driver of the model is installed
constexpr DWORD PVX_DRIVER_OUTDATED = 0x400; // installed, and the package's identity file is newer

constexpr size_t kModelNameChars = PVX_DRIVER_NAME_LEN;  // the caller's model-name buffer
constexpr size_t kRecordTextChars = 260;                 // a driver record's name field

// "Windows NT x86" for 86, "Windows x64" for 64, null (the calling environment) otherwise.
const WCHAR* EnvironmentOf(DWORD architecture);

// The spooler's driver folder of the environment of `architecture` (GetPrinterDriverDirectoryW).
//   PVX_OK, PVX_SYSTEM_ERROR.
DWORD ReadDriverDirectory(DWORD architecture, WideText* out);

// Installed drivers of one environment (DRIVER_INFO_2W records).
struct InstalledDrivers {
  kit::Enumeration list;
  const DRIVER_INFO_2W* records() const { return list.records<DRIVER_INFO_2W>(); }
  DWORD count() const { return list.count; }
};
//   PVX_OK, PVX_INVALID_ARGUMENT (no output), PVX_SYSTEM_ERROR.
DWORD EnumInstalledDrivers(DWORD architecture, InstalledDrivers* out);

// Whether the package's model is installed as a version-3 x86 driver and, in install mode,
// whether the package is newer (PVX_DRIVER_OUTDATED) or the driver absent (PVX_DRIVER_ABSENT).
// `model` is a buffer of kModelNameChars: empty means the package's only model, which is then
// copied into it.
//   PVX_OK, PVX_MODEL_NOT_IN_PACKAGE, PVX_DRIVER_NOT_INSTALLED (query mode), PVX_PACKAGE_OLDER
//   (install mode), PVX_INF_INVALID (the only model's name does not fit the buffer),
//   PVX_INVALID_ARGUMENT, PVX_SYSTEM_ERROR, and the codes of EnumPackageModels.
DWORD CheckPackageDriver(WCHAR* model, DWORD* state, const WCHAR* packageFolder, bool installMode);

// Stages the model's files (x86) in the driver folder of "Windows NT x86", read-only marks
// cleared. On a failure the files it put there are deleted again (a file that was there before
// stays); on success `staged` (when given) receives the full paths of the files it added, for
// StagedFiles::remove when the installation that follows fails.
//   PVX_OK, PVX_INF_INVALID, PVX_INF_NOT_FOUND, PVX_SOURCE_FILE_MISSING, PVX_FILE_WRITE_FAILED,
//   PVX_SYSTEM_ERROR, and the codes of GetModelInstallSection.
struct StagedFiles {
  std::vector<WideText> added;
  // Deletes the files the staging added; failed deletions are ignored.
  void remove();
};
DWORD CopyDriverFiles(const WCHAR* model, const WCHAR* packageFolder, StagedFiles* staged = nullptr);

// The driver record (DRIVER_INFO_6W) with the texts it points to.
struct DriverRecord {
  DRIVER_INFO_6W info{};
  WideText name, environment, driverFile, dataFile, configFile, helpFile, dependentFiles, manufacturer, oemUrl;
  bool hasDataFile = false, hasHelpFile = false, hasOemUrl = false;
  // Points the record's fields at the texts (after the texts are set).
  void bind();
};

// Fills the record from the install section for architecture 86 or 64. Every file name must be a
// plain file name.
//   PVX_OK, PVX_INF_INVALID (no driver file, a name that is not a plain file name, a bad copy
//   list), PVX_SYSTEM_ERROR (another architecture, out of memory).
DWORD FillDriverInfo(HINF inf, const WCHAR* installSection, DriverRecord* record, DWORD architecture);

// Deletes the staged copies of the record's files from `directory`, the driver folder of the
// record's environment. Failed deletions are ignored.
void RemoveStagedDriverFiles(const DriverRecord& record, const WideText& directory);

// Counts the subfolders of "<driver folder>\3" and the files in them (files the spooler set
// aside). A missing folder "3" counts as none.
//   PVX_OK, PVX_DRIVER_DIR_UNREADABLE, PVX_SYSTEM_ERROR.
DWORD CountSetAsideFiles(DWORD architecture, DWORD* folders, DWORD* files);

// Registers the package's INF in the system store and installs the model's driver for
// architecture 86 or 64 from the files staged in that environment's driver folder.
//   PVX_OK, PVX_DRIVER_FILES_SET_ASIDE, PVX_ADD_DRIVER_FAILED, PVX_INF_NOT_FOUND, PVX_INF_INVALID,
//   PVX_DRIVER_DIR_UNREADABLE, PVX_MODEL_NOT_IN_PACKAGE (no model named), PVX_SYSTEM_ERROR
//   (another architecture, folder longer than 248 characters, out of memory), a Windows error of
//   the package registration, and the codes of GetModelInstallSection.
DWORD InstallPackageDriver(DWORD architecture, DWORD majorVersion, const WCHAR* model, const WCHAR* packageFolder);

// Check, copy and install when the driver is absent or outdated; PVX_DRIVER_UP_TO_DATE otherwise.
DWORD UpgradePackageDriver(const WCHAR* packageFolder);

}  // namespace dravo
