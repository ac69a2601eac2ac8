// Dravo's exports of driver installation and upgrade, the package store, and the driver
// enumeration and scenario checks.
#include "common/export_guard.h"
#include "dravo/frontend/entry_checks.h"
#include "dravo/packages/ansi_text.h"
#include "dravo/packages/drivers.h"
#include "dravo/packages/queue_listing.h"

extern "C" {

// The entry checks run first, and any result other than PVX_OK goes back to the caller unchanged,
// with the upgrade not started.
DWORD WINAPI UpgradePavlixPrinterDriver(LPCWSTR packageFolder) {
  return kit::Guarded<DWORD>(PVX_SYSTEM_ERROR, [&]() -> DWORD {
    DWORD r = dravo::RunEntryChecks();
    if (r != PVX_OK) return r;
    return dravo::UpgradePackageDriver(packageFolder);
  });
}

DWORD WINAPI R_UpgradePrinterDriverA(DWORD architecture, DWORD majorVersion, LPCSTR model, LPCSTR packageFolder) {
  return kit::Guarded<DWORD>(PVX_SYSTEM_ERROR, [&]() -> DWORD {
    // An architecture other than 86 or 64, or a null or empty text, ends with a plain 0 before
    // anything is converted or installed.
    if (architecture != dravo::kArchX86 && architecture != dravo::kArchX64) return 0;
    if (!model || !*model || !packageFolder || !*packageFolder) return 0;
    dravo::WideText wideModel, wideFolder;
    if (!dravo::AnsiToWide(model, &wideModel) || !dravo::AnsiToWide(packageFolder, &wideFolder)) return PVX_SYSTEM_ERROR;
    return dravo::InstallPackageDriver(architecture, majorVersion, wideModel.c_str(), wideFolder.c_str());
  });
}

DWORD WINAPI ListPavlixQueues(LPCWSTR packageFolder, LPCWSTR listFile) {
  return kit::Guarded<DWORD>(PVX_SYSTEM_ERROR, [&]() -> DWORD {
    // No entry checks are run here because ListQueues begins with them itself, before it looks at
    // the package.
    return dravo::ListQueues(packageFolder, listFile);
  });
}

}  // extern "C"
