// The workflows' exports taken from the Dravo and Selvin libraries linked into the program (the
// simulated machine's builds), where the host on Windows resolves them from Dravo.dll and Selvin.dll.
#pragma once

#include "include/dravo.h"
#include "include/selvin.h"
#include "tools/restore.h"

namespace kittools {

inline QueueApi LinkedQueueApi() {
  QueueApi api;
  api.printerInUse = &IsPrinterNameInUse;
  api.addPrinter = &AddPavlixPrinterExt;
  api.addPrinterWithPort = &AddPavlixPrinterExExt;
  api.deletePrinter = &DeletePavlixPrinter;
  api.deleteAll = &DeleteAllPavlixPrinters;
  api.listQueues = &ListPavlixQueues;
  api.upgradeDriver = &UpgradePavlixPrinterDriver;
  api.enumDrivers = &R_EnumRynPrinterDriversA;
  api.x64 = {&R_GetTargetEnvironmentA, &R_UpgradePrinterDriverA, &R_GetModelName, &R_GetInstallSectionName,
             &R_GetCopyFiles, &R_GetFileSrcDir64};
  return api;
}

}  // namespace kittools
