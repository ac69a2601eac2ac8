// dravo-host's workflows at scale: --restore (every queue of a listing re-created through the
// kit's add exports) and the whole --upgrade-in-place (list, delete all, upgrade, re-create) over
// 100, 1,000 and 10,000 mixed queues of the package: Standard TCP/IP, LPR, LPT1: and FILE:
// ports, several languages, shared and not. "per_queue" is the CPU time per queue; it stays flat
// when every step is linear. 100 and 1,000 run three times and report the median and the best.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "include/dravo.h"
#include "package_fixture.h"
#include "platform/sim/core/machine.h"
#include "platform/sim/winspool/spooler_store.h"
#include "tools/host_text.h"
#include "tools/linked_queue_api.h"
#include "tools/restore.h"

namespace {

namespace spool = sim::spooler;
using kittools::WideText;

const WideText kListing = W("C:\\Lists\\queues.xml");

kittools::QueueApi Exports() { return kittools::LinkedQueueApi(); }

std::string Name(DWORD code) { return std::to_string(code); }

sim::RegValue Text(const std::u16string& text) {
  sim::RegValue value{REG_SZ, {}};
  value.data.assign(reinterpret_cast<const BYTE*>(text.data()), reinterpret_cast<const BYTE*>(text.data() + text.size()));
  return value;
}

// A 32-bit workstation with the older package's driver (installed by the kit with the first
// printer) and `count` printers of it; the rest are written straight into the spooler as the kit
// writes them, so that the set-up takes no time of the measured steps.
std::unique_ptr<sim::Machine> Machine(int count, WideText& older, WideText& newer) {
  auto machine = std::make_unique<sim::Machine>();
  machine->installDefaults();
  machine->os.systemArchitecture = 0;
  machine->computerName = u"PLOTROOM";
  sim::ScopedMachine use(*machine);
  machine->writeFile(u"C:\\Lists\\keep", "");
  older = kitpkg::packageFolderW("mox3214");
  newer = kitpkg::packageFolderW("mox3215");
  PVX_PRINTER_SETUP first{};
  std::u16string name = u"Plotter first", queue = u"qfirst";
  std::copy(name.begin(), name.end(), first.PrinterName);
  std::u16string port = u"FILE:";
  std::copy(port.begin(), port.end(), first.PortName);
  WideText queueW(queue.begin(), queue.end());
  first.QueueName = queueW.data();
  if (AddPavlixPrinterExt(&first, older.c_str()) != PVX_OK) return nullptr;
  static const DWORD kLanguages[] = {0, 8, 2, 0x20000, 4};
  for (int i = 0; i < count - 1; ++i) {
    std::u16string n = sim::widen(std::to_string(i));
    spool::Printer p;
    p.name = u"Plotter " + n;
    p.driverName = u"Ryn Mox 4200";
    p.attributes = PRINTER_ATTRIBUTE_LOCAL | (i % 3 == 0 ? PRINTER_ATTRIBUTE_SHARED : 0) |
                   (i % 7 == 3 ? PRINTER_ATTRIBUTE_RAW_ONLY : 0);
    if (i % 3 == 0) p.shareName = u"Share" + n;
    switch (i % 4) {
      case 0: {
        std::u16string address = u"10." + sim::widen(std::to_string(i / 250)) + u".0." + sim::widen(std::to_string(i % 250));
        p.portName = u"IP_" + address;
        spool::addTcpPort(*machine, p.portName, address, u"lp" + n);
        break;
      }
      case 1:
        p.portName = u"spool:plot" + n;
        spool::addLprPort(*machine, p.portName, u"spool", u"plot" + n);
        break;
      case 2: p.portName = u"LPT1:"; break;
      case 3: p.portName = u"FILE:"; break;
    }
    p.printProcessor = u"WinPrint";
    p.datatype = u"RAW";
    spool::addPrinter(*machine, p);
    auto& data = machine->registry.ensure(spool::printerKey(p.name) + u"\\PrinterDriverData").values;
    data[u"Queue"] = Text(u"q" + n);
    data[u"Server"] = Text(u"PLOTROOM");
    if (DWORD language = kLanguages[i % 5]) data[u"Language"] = sim::RegValue{REG_DWORD, {BYTE(language), BYTE(language >> 8), BYTE(language >> 16), 0}};
  }
  return machine;
}

void Restore(benchmark::State& state) {
  int count = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    WideText older, newer;
    auto machine = Machine(count, older, newer);
    if (!machine) {
      state.SkipWithError("the machine cannot be made");
      break;
    }
    {
      sim::ScopedMachine use(*machine);
      bool ready = ListPavlixQueues(older.c_str(), kListing.c_str()) == PVX_OK &&
                   DeleteAllPavlixPrinters(older.c_str()) == PVX_OK;
      if (!ready) state.SkipWithError("the listing or the deletion failed");
      state.ResumeTiming();
      kittools::RestoreRun run = kittools::RestoreFromListing(Exports(), older, kListing, Name);
      state.PauseTiming();
      if (!run.ok || run.recreated != static_cast<size_t>(count)) state.SkipWithError(run.Summary().c_str());
    }
    machine.reset();
    state.ResumeTiming();
  }
  state.counters["per_queue"] =
      benchmark::Counter(count, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void UpgradeInPlace(benchmark::State& state) {
  int count = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    WideText older, newer;
    auto machine = Machine(count, older, newer);
    if (!machine) {
      state.SkipWithError("the machine cannot be made");
      break;
    }
    {
      sim::ScopedMachine use(*machine);
      state.ResumeTiming();
      kittools::UpgradeRun run = kittools::UpgradeInPlace(Exports(), newer, kListing, Name);
      state.PauseTiming();
      if (!run.ok || run.restore.recreated != static_cast<size_t>(count))
        state.SkipWithError(("failed at " + run.failedStep + ": " + run.restore.Summary()).c_str());
    }
    machine.reset();
    state.ResumeTiming();
  }
  state.counters["per_queue"] =
      benchmark::Counter(count, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void AtScale(benchmark::internal::Benchmark* b) {
  b->Arg(100)->Arg(1000)
      ->Unit(benchmark::kMillisecond)
      ->Repetitions(3)
      ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
      ->ReportAggregatesOnly(true);
}

// 10,000 queues run once: each add of the kit lists every printer of the spooler (its name and
// share tests), so a restore grows with the square of the queues: going by 100 and 1,000, one
// run needs some twenty minutes of processor time.
void AtLargeScale(benchmark::internal::Benchmark* b) { b->Arg(10000)->Unit(benchmark::kMillisecond); }

BENCHMARK(Restore)->Apply(AtScale)->Iterations(1);
BENCHMARK(UpgradeInPlace)->Apply(AtScale)->Iterations(1);
BENCHMARK(Restore)->Apply(AtLargeScale)->Iterations(1);
BENCHMARK(UpgradeInPlace)->Apply(AtLargeScale)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
