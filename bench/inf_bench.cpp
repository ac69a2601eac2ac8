// Reading package INFs of growing size: opening and parsing, the model list, and the copy list
// with source folders. Each should grow in step with the file, not faster.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "common/inf_reader.h"
#include "platform/sim/core/machine.h"

namespace {

// A package with `files` driver files in one copy list and a model per 100 files.
std::string BigInf(int files) {
  // %Maker% is used here before it is defined: its value stands in [Strings], the last section
  // written.
  std::string inf = "[Version]\r\nSignature=\"$Windows NT$\"\r\nClass=Printer\r\nProvider=%Maker%\r\n"
                    "[Manufacturer]\r\n%Maker%=Ryn,NTamd64\r\n[Ryn]\r\n";
  // The model count is files / 100 + 1, capped at 32: 16 files give 1 model, 1024 give 11, and
  // 4096 stop at 32 rather than 41.
  for (int i = 0; i <= files / 100 && i < 32; ++i)
    inf += "\"Ryn Model " + std::to_string(i) + "\" = INST,HWID_" + std::to_string(i) + "\r\n";
  // The @ form names a single file directly, so the copy list holds one entry more than [FILES].
  inf += "[INST]\r\nCopyFiles=FILES,@extra.dat\r\n[FILES]\r\n";
  for (int i = 0; i < files; ++i) inf += "file" + std::to_string(i) + ".dll ; a driver file\r\n";
  inf += "[SourceDisksFiles]\r\n";
  // Each listed file has its own entry here, so a folder lookup that scanned this section from the
  // top for every file would make the whole quadratic.
  for (int i = 0; i < files; ++i) inf += "file" + std::to_string(i) + ".dll = 1,..\\common\r\n";
  inf += "[Strings]\r\nMaker = \"Rynhold Imaging\"\r\n";
  return inf;
}

// The INF is built and written in the constructor, before the timing loop starts, so its cost
// stays out of the results.
struct PackageMachine {
  sim::Machine machine;
  explicit PackageMachine(int files) {
    machine.installDefaults();
    machine.os.process32 = false;
    machine.writeFile(u"C:\\Pkg\\x86\\oemsetup.inf", BigInf(files));
  }
};

void OpenInf(benchmark::State& state) {
  PackageMachine pm(static_cast<int>(state.range(0)));
  sim::ScopedMachine use(pm.machine);
  for (auto _ : state) {
    HINF inf = SetupOpenInfFileW(W("C:\\Pkg\\x86\\oemsetup.inf"), nullptr, INF_STYLE_WIN4, nullptr);
    benchmark::DoNotOptimize(inf);
    // Closing inside the loop keeps handles from piling up over the iterations; its time counts
    // towards the result.
    SetupCloseInfFile(inf);
  }
  state.SetComplexityN(state.range(0));
}

void ModelList(benchmark::State& state) {
  PackageMachine pm(static_cast<int>(state.range(0)));
  sim::ScopedMachine use(pm.machine);
  std::vector<std::basic_string<WCHAR>> models;
  DWORD count = 0;
  for (auto _ : state) benchmark::DoNotOptimize(kit::EnumPackageModels<WCHAR>(&models, &count, W("C:\\Pkg\\x86\\")));
  state.SetComplexityN(state.range(0));
}

void CopyListWithFolders(benchmark::State& state) {
  PackageMachine pm(static_cast<int>(state.range(0)));
  sim::ScopedMachine use(pm.machine);
  std::vector<std::basic_string<WCHAR>> files, folders;
  DWORD count = 0;
  for (auto _ : state)
    benchmark::DoNotOptimize(
        kit::CollectCopyFiles<WCHAR>(nullptr, W("INST"), &files, &folders, &count, W("C:\\Pkg\\x86\\")));
  state.SetComplexityN(state.range(0));
}

}  // namespace

// The sizes are 16, 64, 256, 1024 and 4096. The fit is only reported: steeper growth shows as a
// larger RMS and fails nothing.
BENCHMARK(OpenInf)->RangeMultiplier(4)->Range(16, 4096)->Complexity(benchmark::oN);
BENCHMARK(ModelList)->RangeMultiplier(4)->Range(16, 4096)->Complexity(benchmark::oN);
BENCHMARK(CopyListWithFolders)->RangeMultiplier(4)->Range(16, 4096)->Complexity(benchmark::oNLogN);
BENCHMARK_MAIN();
