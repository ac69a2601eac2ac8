// The queue listing and the deletions over 100, 1,000 and 10,000 printers of the package, each on
// a TCP/IP port of its own, with a few printers of another driver between them. "per_printer" is
// the time per printer of the package (CPU time), or per printer deleted (for the single deletion,
// per printer on the machine): it stays flat when every step is linear. Each size runs three
// times and reports the median, the machine being shared with other work.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "include/dravo.h"
#include "platform/sim/core/machine.h"
#include "platform/sim/winspool/spooler_store.h"

namespace {

const char16_t kModel[] = u"Ryn Mox 4200";
const char16_t kFolder[] = u"C:\\Packages\\mox\\";

std::string PackageInf() {
  std::ifstream in(KIT_SAMPLE_INF, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// A workstation with `count` printers of the package (every tenth with printer data for the
// language) and one printer of another driver per hundred.
std::unique_ptr<sim::Machine> BigMachine(int count) {
  namespace spool = sim::spooler;
  auto machine = std::make_unique<sim::Machine>();
  machine->installDefaults();
  machine->os.systemArchitecture = 0;
  machine->writeFile(std::u16string(kFolder) + u"oemsetup.inf", PackageInf());
  machine->writeFile(u"C:\\Lists\\keep", "");
  spool::Driver driver;
  driver.name = kModel;
  spool::addDriver(*machine, driver);
  spool::Driver other;
  other.name = u"Other Plotter";
  spool::addDriver(*machine, other);
  for (int i = 0; i < count; ++i) {
    std::u16string n = sim::widen(std::to_string(i));
    spool::Printer p;
    p.name = u"Plotter " + n;
    p.portName = u"IP_10.0." + n;
    p.driverName = i % 100 == 50 ? u"Other Plotter" : kModel;
    p.attributes = PRINTER_ATTRIBUTE_LOCAL | (i % 2 ? PRINTER_ATTRIBUTE_SHARED : 0);
    p.shareName = u"Share" + n;
    spool::addPrinter(*machine, p);
    spool::addTcpPort(*machine, p.portName, u"10.0.0.1", u"lp" + n);
    auto& data = machine->registry.ensure(spool::printerKey(p.name) + u"\\PrinterDriverData").values;
    data[u"Queue"] = sim::RegValue{REG_SZ, {'q', 0, 'u', 0, 'e', 0}};
    if (i % 10 == 0) data[u"Language"] = sim::RegValue{REG_DWORD, {8, 0, 0, 0}};
  }
  return machine;
}

int PackagePrinters(int count) { return count - count / 100; }

void ListQueues(benchmark::State& state) {
  int count = static_cast<int>(state.range(0));
  auto machine = BigMachine(count);
  sim::ScopedMachine use(*machine);
  for (auto _ : state) {
    DWORD r = ListPavlixQueues(kFolder, u"C:\\Lists\\queues.xml");
    if (r != PVX_OK) state.SkipWithError("ListPavlixQueues failed");
    machine->xcvRequests.clear();  // what the machine records of each port query
  }
  state.counters["per_printer"] = benchmark::Counter(PackagePrinters(count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void DeleteAll(benchmark::State& state) {
  int count = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    auto machine = BigMachine(count);
    {
      sim::ScopedMachine use(*machine);
      state.ResumeTiming();
      DWORD r = DeleteAllPavlixPrinters(kFolder);
      state.PauseTiming();
      if (r != PVX_OK) state.SkipWithError("DeleteAllPavlixPrinters failed");
    }
    machine.reset();
    state.ResumeTiming();
  }
  state.counters["per_printer"] = benchmark::Counter(PackagePrinters(count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Every printer of the package deleted, each with its port.
void DeleteAllWithPorts(benchmark::State& state) {
  int count = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    auto machine = BigMachine(count);
    {
      sim::ScopedMachine use(*machine);
      state.ResumeTiming();
      DWORD r = DeleteAllPavlixPrintersEx(kFolder);
      state.PauseTiming();
      if (r != PVX_OK) state.SkipWithError("DeleteAllPavlixPrintersEx failed");
      if (sim::spooler::tcpPort(*machine, u"IP_10.0.1")) state.SkipWithError("a port stayed");
    }
    machine.reset();
    state.ResumeTiming();
  }
  state.counters["per_printer"] = benchmark::Counter(PackagePrinters(count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// One printer deleted with its port, one call at a time, on a machine of `count` printers: the
// first 20 printers of the package, each call timed with the machine around it. A single deletion
// reads the whole printer list (the name test looks for the printer among all of them), so its
// time grows with the machine: "per_call" is the time of one deletion, "per_printer" that time per
// printer on the machine, flat when the deletion is linear in the machine's size.
void DeleteOneWithItsPort(benchmark::State& state) {
  int count = static_cast<int>(state.range(0));
  constexpr int kDeleted = 20;
  for (auto _ : state) {
    state.PauseTiming();
    auto machine = BigMachine(count);
    {
      sim::ScopedMachine use(*machine);
      state.ResumeTiming();
      for (int i = 0; i < kDeleted; ++i) {
        std::u16string name = u"Plotter " + sim::widen(std::to_string(i));
        if (DeletePavlixPrinterEx(name.c_str(), kFolder) != PVX_OK) state.SkipWithError("DeletePavlixPrinterEx failed");
      }
      state.PauseTiming();
    }
    machine.reset();
    state.ResumeTiming();
  }
  state.counters["per_call"] = benchmark::Counter(kDeleted, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["per_printer"] = benchmark::Counter(double(kDeleted) * count, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Each operation at 100, 1,000 and 10,000 printers, three repetitions reported by their median
// and their best.
void AtScale(benchmark::internal::Benchmark* b) {
  b->Arg(100)->Arg(1000)->Arg(10000)
      ->Unit(benchmark::kMillisecond)
      ->Repetitions(3)
      ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
      ->ReportAggregatesOnly(true);
}

BENCHMARK(ListQueues)->Apply(AtScale);
BENCHMARK(DeleteAll)->Apply(AtScale)->Iterations(3);
BENCHMARK(DeleteAllWithPorts)->Apply(AtScale)->Iterations(3);
BENCHMARK(DeleteOneWithItsPort)->Apply(AtScale)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
