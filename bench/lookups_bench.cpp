// The spooler lookups on machines with thousands of printers and ports.
#include <benchmark/benchmark.h>

#include <string>

#include "include/dravo.h"
#include "platform/sim/core/machine.h"
#include "platform/sim/winspool/spooler_store.h"

namespace {

// One count scales printers, share names and ports together, since each pass adds a shared printer
// with a port of its own.
struct BigMachine {
  sim::Machine machine;
  explicit BigMachine(int count) {
    machine.installDefaults();
    for (int i = 0; i < count; ++i) {
      std::u16string n = sim::widen(std::to_string(i));
      sim::spooler::Printer p;
      p.name = u"Plotter " + n;
      p.shareName = u"Share" + n;
      // Port names differ by index (IP_10.0.7 for printer 7) while all ports share one address, so
      // only the name tells them apart.
      p.portName = u"IP_10.0." + n;
      p.attributes = PRINTER_ATTRIBUTE_SHARED;
      sim::spooler::addPrinter(machine, p);
      sim::spooler::addTcpPort(machine, p.portName, u"10.0.0.1", u"lp");
    }
  }
};

void PrinterNameInUse(benchmark::State& state) {
  BigMachine big(static_cast<int>(state.range(0)));
  sim::ScopedMachine use(big.machine);
  // No printer added above has this name, so a search cannot stop early at one of them; the two
  // benchmarks below use the same miss.
  for (auto _ : state) benchmark::DoNotOptimize(IsPrinterNameInUse(u"Not There"));
  state.SetComplexityN(state.range(0));
}

void ShareNameInUse(benchmark::State& state) {
  BigMachine big(static_cast<int>(state.range(0)));
  sim::ScopedMachine use(big.machine);
  for (auto _ : state) benchmark::DoNotOptimize(IsShareNameInUse(u"Not There"));
  state.SetComplexityN(state.range(0));
}

void PortExists(benchmark::State& state) {
  BigMachine big(static_cast<int>(state.range(0)));
  sim::ScopedMachine use(big.machine);
  for (auto _ : state) benchmark::DoNotOptimize(IsPrintPortAlreadyExisting(u"Not There"));
  state.SetComplexityN(state.range(0));
}

void ParseAddCommandLine(benchmark::State& state) {
  sim::Machine machine;
  machine.installDefaults();
  sim::ScopedMachine use(machine);
  // Both structures start zeroed in each pass, so nothing parsed in one pass carries over to the
  // next.
  for (auto _ : state) {
    PVX_PRINTER_SETUP p{};
    PVX_PORT_SETUP port{};
    DWORD mode = 0;
    ParseCommandLine(u"/tc IP_1 /ts 10.0.0.1 /tq lp /tt TCPIP /q Q /p \"Big Plotter\" /d Model /s S /l US /h h /f",
                     &p, &port, nullptr, nullptr, nullptr, &mode);
    // These two members hold process heap blocks after the parse; without freeing them here,
    // memory would grow with the iteration count.
    HeapFree(GetProcessHeap(), 0, p.ServerName);
    HeapFree(GetProcessHeap(), 0, p.QueueName);
  }
}

// Without an argument, Complexity picks the best fitting curve itself, here from three sizes.
BENCHMARK(PrinterNameInUse)->Arg(10)->Arg(1000)->Arg(5000)->Complexity();
BENCHMARK(ShareNameInUse)->Arg(10)->Arg(1000)->Arg(5000)->Complexity();
BENCHMARK(PortExists)->Arg(10)->Arg(1000)->Arg(5000)->Complexity();
// The command line has a fixed length, so there is no size to vary and no curve to fit.
BENCHMARK(ParseAddCommandLine);

}  // namespace

BENCHMARK_MAIN();
