// `make sweep`: every scenario of every export, each platform call failed in turn.
//
//   kit_sweep [--only <export>] [--max <n>] [--def <file.def>]...
//
// Prints one line per export (scenarios, platform calls swept, faults injected, results seen by
// name), every problem found, and the summary line. Exits 1 when an export of a .def file has
// no scenario, or any result lies outside the documented ones, leaks or loses something.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <unistd.h>
#include <fstream>
#include <sstream>

#include "machines.h"

namespace {

// The export names of a .def file (the lines after EXPORTS, comments and DATA left out).
std::vector<std::string> defExports(const std::string& path) {
  std::vector<std::string> names;
  std::ifstream in(path);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", path.c_str());
    names.push_back("(unreadable " + path + ")");
    return names;
  }
  std::string line;
  bool exports = false;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string first;
    if (!(words >> first) || first[0] == ';') continue;
    if (first == "EXPORTS") {
      exports = true;
      continue;
    }
    if (exports) names.push_back(first);
  }
  return names;
}

}  // namespace

int main(int argc, char** argv) {
  // Every run makes a machine whose files live in a temporary folder: in memory where the system
  // has a memory file system, unless TMPDIR says otherwise.
  std::error_code ec;
  if (!std::getenv("TMPDIR") && std::filesystem::is_directory("/dev/shm", ec) && access("/dev/shm", W_OK) == 0)
    setenv("TMPDIR", "/dev/shm", 1);
  std::string only;
  int maxPerFunction = 6;
  std::vector<std::string> defs;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--only") && i + 1 < argc)
      only = argv[++i];
    else if (!std::strcmp(argv[i], "--max") && i + 1 < argc)
      maxPerFunction = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "--def") && i + 1 < argc)
      defs.push_back(argv[++i]);
  }

  std::vector<sweep::Scenario> scenarios;
  sweepmachines::dravoScenarios(scenarios);
  sweepmachines::identityScenarios(scenarios);
  sweepmachines::selvinScenarios(scenarios);
  sweepmachines::programScenarios(scenarios);

  sweep::Sweeper sweeper(maxPerFunction);
  for (const auto& s : scenarios) {
    if (!only.empty() && s.exportName != only) continue;
    sweeper.run(s);
  }

  long faults = 0, bad = 0, leaks = 0, lost = 0;
  for (const auto& [name, t] : sweeper.tallies()) {
    std::string results;
    for (const auto& [r, n] : t.results) results += (results.empty() ? " " : ", ") + r + " (" + std::to_string(n) + ")";
    std::printf("%s: %d scenarios, %ld calls swept, %ld faults injected, results:%s\n", name.c_str(), t.scenarios,
                t.callsSwept, t.faults, results.c_str());
    faults += t.faults;
    bad += t.bad;
    leaks += t.leaks;
    lost += t.lost;
  }
  for (const auto& f : sweeper.findings()) std::printf("  problem: %s\n", f.c_str());

  int missing = 0;
  if (only.empty()) {
    for (const auto& def : defs)
      for (const auto& name : defExports(def))
        if (!sweeper.tallies().count(name)) {
          std::printf("missing: %s (%s) has no scenario\n", name.c_str(), def.c_str());
          ++missing;
        }
  }
  std::printf("sweep: %zu exports, %ld faults injected, %ld outside the documented results, %ld leaks, %ld with "
              "something lost\n",
              sweeper.tallies().size(), faults, bad, leaks, lost);
  return (missing || bad || leaks || lost) ? 1 : 0;
}
