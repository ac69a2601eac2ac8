// The spooler service exports: Selvin's copy of the shared stop, start and status operations.
#include "include/selvin.h"

#include "common/export_guard.h"
#include "common/spooler_service.h"

using SelvinService = kit::SelvinSpoolerFlavour;

// Stop takes `count` by pointer and hands it with the list to `stopped`, the object that the
// shared operation works on.
extern "C" DWORD WINAPI R_StopPrintSpoolerService(LPSTR list, DWORD* count) {
  return kit::Guarded<DWORD>(PVX_SYSTEM_ERROR, [&]() -> DWORD {
    kit::LineFeedServiceList<kit::Ansi> stopped(list, count);
    return kit::StopSpoolerService<kit::Ansi, SelvinService>(stopped);
  });
}

// Start takes `count` by value, so a caller passing on the count from a stop must dereference it.
extern "C" DWORD WINAPI R_StartPrintSpoolerService(LPCSTR list, DWORD count) {
  return kit::Guarded<DWORD>(PVX_SYSTEM_ERROR, [&]() -> DWORD {
    kit::LineFeedServiceNames<kit::Ansi> names(list, count);
    return kit::StartSpoolerService<kit::Ansi, SelvinService>(names);
  });
}

// Needs no list: the shared operation's result is returned unchanged.
extern "C" DWORD WINAPI R_GetPrintSpoolerServiceStatus(void) {
  return kit::Guarded<DWORD>(PVX_SYSTEM_ERROR, [&]() -> DWORD {
    return kit::GetSpoolerServiceStatus<kit::Ansi, SelvinService>();
  });
}
