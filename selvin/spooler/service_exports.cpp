// The spooler service exports: Selvin's copy of the shared stop, start and status operations.
#include "include/selvin.h"

#include "common/spooler_service.h"

using SelvinService = kit::SelvinSpoolerFlavour;

extern "C" DWORD WINAPI R_StopPrintSpoolerService(LPSTR list, DWORD* count) {
  kit::LineFeedServiceList<kit::Ansi> stopped(list, count);
  return kit::StopSpoolerService<kit::Ansi, SelvinService>(stopped);
}

extern "C" DWORD WINAPI R_StartPrintSpoolerService(LPCSTR list, DWORD count) {
  kit::LineFeedServiceNames<kit::Ansi> names(list, count);
  return kit::StartSpoolerService<kit::Ansi, SelvinService>(names);
}

extern "C" DWORD WINAPI R_GetPrintSpoolerServiceStatus(void) {
  return kit::GetSpoolerServiceStatus<kit::Ansi, SelvinService>();
}
