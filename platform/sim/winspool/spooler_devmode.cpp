// DocumentProperties of the simulated spooler: a printer's device mode. The driver keeps a few
// private bytes after the public record (dmDriverExtra), so a caller must ask for the size first.
// The device mode names the printer, an A4 portrait sheet and the resolution its device prints at
// (devices_store).
#include <cstring>

#include "devices_store.h"
#include "spooler.h"

using namespace sim;
using namespace sim::spooler;

namespace {
constexpr WORD kDriverExtra = 16;
constexpr WORD kSpecVersion = 0x0401;
}  // namespace

LONG WINAPI DocumentPropertiesA(HWND window, HANDLE printer, LPSTR deviceName, LPDEVMODEA out, LPDEVMODEA in,
                                DWORD mode) {
  if (faulted("DocumentPropertiesA")) return -1;
  if (spoolerDown()) return -1;
  auto p = printerOf(printer);
  if (!p) return -1;
  const LONG total = static_cast<LONG>(sizeof(DEVMODEA)) + kDriverExtra;
  if (mode == 0) return total;
  if ((mode & DM_OUT_BUFFER) && !out) {
    setError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  Device device = m().printerDevices().of(p->name);
  if (mode & DM_OUT_BUFFER) {
    std::memset(out, 0, static_cast<size_t>(total));
    std::string name = toAnsi(p->name).substr(0, CCHDEVICENAME - 1);
    std::memcpy(out->dmDeviceName, name.data(), name.size());
    out->dmSpecVersion = kSpecVersion;
    out->dmSize = sizeof(DEVMODEA);
    out->dmDriverExtra = kDriverExtra;
    out->dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_PRINTQUALITY | DM_YRESOLUTION;
    out->dmOrientation = DMORIENT_PORTRAIT;
    out->dmPaperSize = DMPAPER_A4;
    out->dmPrintQuality = static_cast<short>(device.dpiX);
    out->dmYResolution = static_cast<short>(device.dpiY);
    out->dmCopies = 1;
    // What the caller handed in (DM_IN_BUFFER) changes the fields it names.
    if ((mode & DM_IN_BUFFER) && in) {
      if (in->dmFields & DM_PRINTQUALITY) out->dmPrintQuality = in->dmPrintQuality;
      if (in->dmFields & DM_YRESOLUTION) out->dmYResolution = in->dmYResolution;
      if (in->dmFields & DM_ORIENTATION) out->dmOrientation = in->dmOrientation;
    }
  }
  return IDOK;
}
