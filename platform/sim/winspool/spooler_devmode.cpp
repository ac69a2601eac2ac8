// DocumentProperties of the simulated spooler: a printer's device mode. The driver keeps a few
// private bytes after the public record (dmDriverExtra), so a caller must ask for the size first.
// The device mode names the printer, an A4 portrait sheet and the resolution its device prints at
// (devices_store).
#include <cstddef>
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
    std::string name = toAnsi(p->name);
    name.resize(fitted(name, CCHDEVICENAME - 1));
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

// A device mode is valid when the buffer holds its fields mask and every field the mask names
// (Windows asks no more: a buffer shorter than dmSize passes when the fields it names fit).
BOOL WINAPI IsValidDevmodeW(LPDEVMODEW devmode, size_t size) {
  if (faulted("IsValidDevmodeW")) return FALSE;
  if (!devmode || size < offsetof(DEVMODEW, dmFields) + sizeof(DWORD)) {
    setError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
#define KIT_FIELD_END(field) (offsetof(DEVMODEW, field) + sizeof(DEVMODEW::field))
  static const size_t kEnds[30] = {
      KIT_FIELD_END(dmOrientation),     KIT_FIELD_END(dmPaperSize),     KIT_FIELD_END(dmPaperLength),
      KIT_FIELD_END(dmPaperWidth),      KIT_FIELD_END(dmScale),         KIT_FIELD_END(dmPosition),
      KIT_FIELD_END(dmNup),             KIT_FIELD_END(dmDisplayOrientation), KIT_FIELD_END(dmCopies),
      KIT_FIELD_END(dmDefaultSource),   KIT_FIELD_END(dmPrintQuality),  KIT_FIELD_END(dmColor),
      KIT_FIELD_END(dmDuplex),          KIT_FIELD_END(dmYResolution),   KIT_FIELD_END(dmTTOption),
      KIT_FIELD_END(dmCollate),         KIT_FIELD_END(dmFormName),      KIT_FIELD_END(dmLogPixels),
      KIT_FIELD_END(dmBitsPerPel),      KIT_FIELD_END(dmPelsWidth),     KIT_FIELD_END(dmPelsHeight),
      KIT_FIELD_END(dmDisplayFlags),    KIT_FIELD_END(dmDisplayFrequency), KIT_FIELD_END(dmICMMethod),
      KIT_FIELD_END(dmICMIntent),       KIT_FIELD_END(dmMediaType),     KIT_FIELD_END(dmDitherType),
      KIT_FIELD_END(dmPanningWidth),    KIT_FIELD_END(dmPanningHeight), KIT_FIELD_END(dmDisplayFixedOutput)};
#undef KIT_FIELD_END
  for (int bit = 0; bit < 30; ++bit)
    if ((devmode->dmFields & (1u << bit)) && size < kEnds[bit]) {
      setError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
  return TRUE;
}
