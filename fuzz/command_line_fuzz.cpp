// Fuzzes the installer command-line parser: any UTF-16 text, with the records prefilled with
// garbage, must give a documented result without reading or writing out of bounds.
#include <cstdint>
#include <cstring>
#include <vector>

#include "include/dravo.h"
#include "platform/sim/machine.h"
#include "platform/sim/spooler_store.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static sim::Machine* machine = [] {
    auto* m = new sim::Machine();
    m->installDefaults();
    sim::spooler::Printer p;
    p.name = u"P";
    sim::spooler::addPrinter(*m, p);
    sim::setCurrent(m);
    return m;
  }();
  std::vector<WCHAR> line(size / 2 + 1, 0);
  std::memcpy(line.data(), data, (size / 2) * 2);
  // Steer most inputs towards the option alphabet.
  for (auto& c : line)
    if (c && (c & 0x8000)) c = static_cast<WCHAR>("/tcsqpuvhlfermdgx \"PQ"[c % 21]);
  PVX_PRINTER_SETUP printer;
  PVX_PORT_SETUP port;
  std::memset(&printer, 0, sizeof(printer));
  std::memset(&port, 0, sizeof(port));
  WCHAR target[PVX_TARGET_NAME_LEN] = {};
  WCHAR list[PVX_LIST_FILE_LEN] = {};
  DWORD mode = size ? data[0] : 0;
  DWORD r = ParseCommandLine(line.data(), &printer, &port, target, nullptr, list, &mode);
  if (printer.ServerName) HeapFree(GetProcessHeap(), 0, printer.ServerName);
  if (printer.QueueName) HeapFree(GetProcessHeap(), 0, printer.QueueName);
  if (r == PVX_OK && (mode & ~0x7FFEu) && !(mode & PVX_MODE_V)) __builtin_trap();
  if (!machine->leaks().empty()) __builtin_trap();
  return 0;
}
