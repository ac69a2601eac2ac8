// What each printer's device reports: the resolution, the unprintable margins and the sheet that
// its driver gives a device context (GetDeviceCaps, in gdi32) and a device mode
// (DocumentProperties). A printer the table does not name reports the defaults.
#pragma once

#include <cstdint>
#include <map>

#include "../core/machine.h"

namespace sim::spooler {

// The sheet is A4 unless a test says otherwise; sizes in tenths of a millimetre, offsets in
// device pixels.
struct Device {
  int dpiX = 600;
  int dpiY = 600;
  int offsetX = 100;  // PHYSICALOFFSETX: the unprintable margin on the left
  int offsetY = 100;  // PHYSICALOFFSETY: the unprintable margin at the top
  int paperWidth = 2100;
  int paperHeight = 2970;
  int physicalWidth() const { return static_cast<int>(int64_t(paperWidth) * dpiX / 254); }
  int physicalHeight() const { return static_cast<int>(int64_t(paperHeight) * dpiY / 254); }
};

struct Devices {
  std::map<u16, Device, NoCaseLess> byPrinter;  // absent: the defaults above
  Device of(u16view printer) const;
};

}  // namespace sim::spooler
