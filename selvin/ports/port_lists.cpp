// R_PortsEnumeration and R_MonitorsEnum: the port and monitor lists of the installer's pages.
#include "common/export_guard.h"
#include "common/handles.h"
#include "common/text.h"
#include "include/selvin.h"
#include "selvin/frame/conventions.h"

namespace selvin {
namespace {

constexpr DWORD kPortsNoMemory = 0x100035;  // the work block of the port list cannot be had
constexpr char kOnyxMonitor[] = "onyx input folder";

// The Onyx input-folder monitor's ports are no ports to print to: its name, in any case.
bool IsOnyxPort(const PORT_INFO_2A& port) {
  if (!port.pMonitorName) return false;
  char lower[256];
  kit::CopyText(lower, sizeof(lower), port.pMonitorName);
  for (char* c = lower; *c; ++c)
    if (*c >= 'A' && *c <= 'Z') *c = static_cast<char>(*c - 'A' + 'a');
  return kit::FindText(lower, kOnyxMonitor) != nullptr;
}

// A measuring call of EnumPortsA: true with the byte count and port count, false on a failure
// other than a short buffer.
bool MeasurePorts(DWORD level, DWORD& bytes, DWORD& count) {
  bytes = count = 0;
  if (EnumPortsA(nullptr, level, nullptr, 0, &bytes, &count)) return true;
  return GetLastError() == kErrorBufferTooSmall;
}

// The room the caller must give: the level-1 byte count plus one byte a port, and at least the
// empty list's terminator.
DWORD RoomFor(DWORD level1Bytes, DWORD count) {
  DWORD room = level1Bytes + count;
  return room ? room : 1;
}

DWORD ListPorts(char* buffer, DWORD size, DWORD* needed, DWORD* total) {
  if (!buffer || !needed || !total) return kFlagFalse;
  for (int round = 0; round < kMeasureRounds; ++round) {
    // The measuring calls give byte counts only; the port count comes with the records.
    DWORD level1 = 0, level2 = 0, unused = 0;
    if (!MeasurePorts(1, level1, unused) || !MeasurePorts(2, level2, unused)) return kFlagFalse;
    kit::LocalBlock block(LocalAlloc(LMEM_FIXED | LMEM_ZEROINIT, level2 + 10));
    if (!block) return kPortsNoMemory;
    DWORD returned = 0;
    if (!EnumPortsA(nullptr, 2, static_cast<LPBYTE>(block.get()), level2, &level2, &returned)) {
      if (GetLastError() == kErrorBufferTooSmall) continue;  // a port came in between: measure again
      return kFlagFalse;
    }
    if (size < RoomFor(level1, returned)) {
      *needed = RoomFor(level1, returned);
      return kFlagFalse;
    }
    ListWriter list(buffer, size);
    const PORT_INFO_2A* ports = static_cast<const PORT_INFO_2A*>(block.get());
    bool fits = true;
    for (DWORD i = 0; i < returned && fits; ++i)
      if (!IsOnyxPort(ports[i])) fits = list.add(ports[i].pPortName ? ports[i].pPortName : "");
    if (!fits) continue;  // the list grew past what was measured
    list.finish();
    *total = returned;
    return kFlagTrue;
  }
  // Still changing after every round.
  return kFlagFalse;
}

DWORD ListMonitors(char* buffer, DWORD size) {
  kit::HeapBlock block;
  DWORD count = 0;
  if (EnumerateSpooler(
          [](LPBYTE records, DWORD bytes, LPDWORD needed, LPDWORD returned) {
            return EnumMonitorsA(nullptr, 1, records, bytes, needed, returned);
          },
          block, count) != kErrorNone)
    return kFlagFalse;
  // The caller's buffer must be larger than the byte count plus one byte a monitor.
  if (size < block.size() + count + 1 || !buffer) return kFlagFalse;
  ListWriter list(buffer, size);
  const MONITOR_INFO_1A* monitors = block.as<MONITOR_INFO_1A>();
  for (DWORD i = 0; i < count; ++i)
    if (!list.add(monitors[i].pName ? monitors[i].pName : "")) return kFlagFalse;
  list.finish();
  return kFlagTrue;
}

}  // namespace
}  // namespace selvin

extern "C" {

DWORD WINAPI R_PortsEnumeration(LPSTR buffer, DWORD size, DWORD* needed, DWORD* count) {
  return kit::Guarded<DWORD>(selvin::kPortsNoMemory, [&]() -> DWORD {
    return selvin::ListPorts(buffer, size, needed, count);
  });
}

DWORD WINAPI R_MonitorsEnum(LPSTR buffer, DWORD size) {
  return kit::Guarded<DWORD>(selvin::kFlagFalse, [&]() -> DWORD { return selvin::ListMonitors(buffer, size); });
}

}  // extern "C"
