/* Calls every export of Dravo.dll and Selvin.dll through the C headers, as a 32-bit installer
 * host does. Never run: it is linked against import libraries made from the built DLLs, whose
 * symbols carry the argument bytes each export pops (the "@N" of a stdcall name). A prototype
 * whose arguments do not add up to what the library's function pops leaves its call unresolved,
 * and the link fails; at run time the caller's stack would be corrupted instead. */
#include "dravo.h"
#include "selvin.h"

int main(int argc, char** argv) {
  (void)argv;
  if (argc >= 0) return 0; /* only the references count */

  /* Dravo.dll */
  ParseCommandLine(0, 0, 0, 0, 0, 0, 0);
  IsPrinterNameInUse(0);
  IsShareNameInUse(0);
  IsPrintPortAlreadyExisting(0);
  R_GetTargetEnvironmentA(0, 0, 0);
  AddPavlixPrinter(0, 0, 0, 0, 0, 0, 0, 0, 0);
  AddPavlixPrinterExt(0, 0);
  AddPavlixPrinterEx(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  AddPavlixPrinterExExt(0, 0, 0);
  ModifyPavlixPrinter(0, 0, 0, 0, 0, 0, 0, 0, 0);
  ModifyPavlixPrinterExt(0, 0, 0);
  DeletePavlixPrinter(0, 0);
  DeletePavlixPrinterEx(0, 0);
  DeleteAllPavlixPrinters(0);
  DeleteAllPavlixPrintersEx(0);
  ListPavlixQueues(0, 0);
  RynCreatePort(0, 0, 0, 0);
  RynCreatePortExt(0);
  RynDeletePort(0);
  UpgradePavlixPrinterDriver(0);
  R_UpgradePrinterDriverA(0, 0, 0, 0);
  R_InstallPackageA(0, 0);
  R_UninstallPackageA(0, 0);
  R_CheckingForPackageOnSystemA(0, 0, 0, 0, 0, 0);
  R_EnumRynPrinterDriversA(0, 0, 0, 0);
  R_CheckingForUpgradeScenarioA(0, 0);
  R_AreDriversInstalledOverConnectionsA(0, 0, 0);
  R_CheckSystemFontA(0);
  R_SleepABit();

  /* Selvin.dll */
  R_StopPrintSpoolerService(0, 0);
  R_StartPrintSpoolerService(0, 0);
  R_GetPrintSpoolerServiceStatus();
  R_GetModelName(0, 0, 0, 0);
  R_GetInstallSectionName(0, 0, 0, 0, 0, 0);
  R_GetCopyFiles(0, 0, 0, 0, 0);
  R_GetDllVersionInfo(0, 0, 0, 0);
  R_GetDllLanguage(0, 0);
  R_PrintTestPage(0, 0, 0);
  R_DeleteACAD_TAM_HDI();
  R_IsWindowsXP();
  R_BrowseNetForPrinters(0, 0, 0);
  R_BrowseNetForComputers(0, 0, 0);
  R_GetRCIMessage(0, 0, 0);
  R_UnlockAllBrute();
  R_ShowPrinterProperties(0, 0);
  R_FindInfFilePath(0, 0);
  R_StopProcess(0);
  R_StartProcess(0, 0);
  R_GetFileSrcDir(0, 0, 0);
  R_GetFileSrcDir64(0, 0, 0);
  R_GetFileSrcDir86(0, 0, 0);
  R_GetUnilgFiles(0, 0, 0, 0, 0);
  R_GetDrvPreviousNames(0, 0, 0, 0);
  R_GetDrvOSVersion(0, 0, 0);
  R_CheckPrinterDriverFileStillInUse(0, 0, 0, 0);
  R_CheckUserRight(0);
  R_AddDriver(0, 0, 0, 0, 0, 0, 0, 0);
  R_DeleteDriverFiles(0, 0, 0, 0, 0);
  R_DeleteDriver(0, 0, 0, 0);
  R_AddPrinter(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  R_ResetPrinterDefaultLanguage(0, 0);
  R_DeletePrinter(0, 0);
  R_SetPrinterShared(0, 0, 0, 0);
  R_IsPrinterShared(0);
  R_ShareNamesEnum(0, 0);
  R_LocalPrintersEnum(0, 0, 0);
  R_ConnectedPrintersEnum(0, 0, 0);
  R_AreConnectedPrinters(0);
  R_IsPrinter();
  R_DriversEnum(0, 0, 0, 0, 0, 0);
  R_AddLocalPort(0, 0);
  R_AddPort(0, 0);
  R_ConfigurePort(0, 0);
  R_PortsEnumeration(0, 0, 0, 0);
  R_MonitorsEnum(0, 0);
  return 1;
}
