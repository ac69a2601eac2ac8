// Fuzzes the installer command-line parser: any UTF-16 text must give one of the codes documented
// for ParseCommandLine, without reading or writing out of bounds or leaking.
#include <cstdint>
#include <cstring>
#include <vector>

#include "include/dravo.h"
#include "include/pvx_results.h"
#include "platform/sim/core/machine.h"
#include "platform/sim/winspool/spooler_store.h"

namespace {

// The codes ParseCommandLine documents: the result table's command-line codes, a null argument,
// and memory running out.
bool Documented(DWORD r) {
  switch (r) {
    case PVX_OK:
    case PVX_BAD_COMMAND_LINE:
    case PVX_BAD_PRINTER_NAME:
    case PVX_BAD_SHARE_NAME:
    case PVX_QUEUE_NAME_MISSING:
    case PVX_BAD_LANGUAGE:
    case PVX_BAD_SERVER_NAME:
    case PVX_PORT_NAME_MISSING:
    case PVX_PORT_SERVER_MISSING:
    case PVX_PORT_QUEUE_MISSING:
    case PVX_BAD_PORT_TYPE:
    case PVX_INVALID_ARGUMENT:
    case PVX_SYSTEM_ERROR:
      return true;
    default:
      return false;
  }
}

}  // namespace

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
  if (!Documented(r)) __builtin_trap();
  if (printer.ServerName) HeapFree(GetProcessHeap(), 0, printer.ServerName);
  if (printer.QueueName) HeapFree(GetProcessHeap(), 0, printer.QueueName);
  if (r == PVX_OK && (mode & ~0x7FFEu) && !(mode & PVX_MODE_V)) __builtin_trap();
  if (!machine->leaks().empty()) __builtin_trap();
  return 0;
}
