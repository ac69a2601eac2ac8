/*
 * Lists installed drivers by handing EnumPrinterDriversA to the shared measure-and-read loop, and
 * finds one driver's version by scanning the level 2 records.
 */
#include "selvin/drivers/installed_drivers.h"

#include "selvin/frame/conventions.h"

namespace selvin {

DWORD EnumerateDrivers(LPCSTR environment, DWORD level, kit::HeapBlock& block, DWORD& count) {
  return EnumerateSpooler(
      [&](LPBYTE buffer, DWORD size, DWORD* needed, DWORD* returned) {
        return EnumPrinterDriversA(nullptr, const_cast<LPSTR>(environment), level, buffer, size, needed,
                                   returned) != FALSE;
      },
      block, count);
}

bool FindDriverVersion(LPCSTR environment, LPCSTR name, DWORD& version) {
  kit::HeapBlock block;
  DWORD count = 0;
  if (!name || EnumerateDrivers(environment, 2, block, count) != kErrorNone) return false;
  const DRIVER_INFO_2A* records = block.as<DRIVER_INFO_2A>();
  for (DWORD i = 0; i < count; ++i) {
    // The first match wins: the same name installed under versions 2 and 3 yields whichever the
    // spooler lists first.
    if (records[i].pName && kit::TextEqual<char>(records[i].pName, name)) {
      version = records[i].cVersion;
      return true;
    }
  }
  return false;
}

}  // namespace selvin
