// The fault sweep: every platform call an export makes fails in turn, and nothing bad happens.
//
// A scenario names an export, sets up a populated machine and makes one call. The sweeper runs
// the call once on a fresh machine with the machine's call log on, then, for every logged call
// and each error that fits it (faultsFor), sets the machine up again, fails that one call and
// checks four things:
//   - the result is one of the export's documented results (written beside the scenario, from
//     the export's header comment);
//   - nothing leaked (handles, heap blocks, modules: Machine::leaks);
//   - nothing was lost: every part of the machine (registry, files, services) that differs from
//     before the call differs exactly as in the fault-free run; a failed add leaves no new
//     printer or port (what its header says stays is named by the scenario);
//   - a call that still succeeds did what the fault-free run did.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/win32.h"
#include "platform/sim/core/machine.h"

namespace sweep {

// How an export answers: what counts as success, and how its results are named.
enum class Style {
  Pvx,    // a code of pvx_results.h; PVX_OK and PVX_DRIVER_FILES_SET_ASIDE succeed
  Win32,  // 0 or a Win32 error code
  Bool,   // nonzero on success
  Count,  // a count, -1 on failure
  Answer, // a value that answers a question (every result is an answer; nothing changes)
  Exit,   // a program's exit code, 0 on success
};

struct Scenario {
  std::string exportName;  // the .def name, or "<program> <form>" for the programs
  std::string label;       // what the machine holds and the call asks
  std::function<void(sim::Machine&)> setup;
  std::function<DWORD()> call;  // runs on the set-up machine
  std::set<DWORD> documented;   // the results the export's header lists
  Style style = Style::Pvx;
  // The results that mean the call did its work; empty: those of the style.
  std::set<DWORD> success;
  // Functions whose injected error the export passes on as its result (the header says so);
  // "*" in a name stands for any text.
  std::set<std::string> passesErrorOf;
  // Releases what the call hands to its caller; runs unlogged and without faults.
  std::function<void()> cleanup;
  // A failed call leaves no new printer and no new port.
  bool atomicAdd = false;
  // What a failed call may leave as it is, whole or in part, because its header says so
  // ("nothing is undone when a later step fails"): snapshot keys, "*" standing for any text.
  std::vector<std::string> mayStay;
  // Effects the export does not report, by its header (a default printer that could not be
  // set, a value written as "!ERROR", a temporary copy left behind): after a success these keys
  // may hold anything, after a failure what they held before or in the fault-free run.
  std::vector<std::string> unreported;
  // Snapshot prefixes the export is documented to change whatever the result: left out of the
  // comparison.
  std::vector<std::string> ignored;
};

// Appends a scenario to `out` and hands it back for the fields that its call needs beyond these.
struct Add {
  std::vector<Scenario>& out;
  Scenario& operator()(const char* exp, const char* label, std::function<void(sim::Machine&)> setup,
                       std::function<DWORD()> call, Style style, std::set<DWORD> documented) {
    Scenario s;
    s.exportName = exp;
    s.label = label;
    s.setup = std::move(setup);
    s.call = std::move(call);
    s.style = style;
    s.documented = std::move(documented);
    out.push_back(std::move(s));
    return out.back();
  }
};

// One platform call of the fault-free run and one error for it.
struct Fault {
  std::string function;
  int nth = 1;      // the nth call of that function during the call
  DWORD error = 0;  // 0 with grow: the two-call read grows
  DWORD grow = 0;
};

// The errors the sweep injects into a call of `function`; empty for calls that cannot fail.
std::vector<Fault> faultsFor(const std::string& function, int nth);
// The calls that cannot fail on Windows, left out by name (the reason is beside the list).
bool cannotFail(const std::string& function);

struct ExportTally {
  int scenarios = 0;
  long callsSwept = 0;
  long faults = 0;
  std::map<std::string, long> results;  // result name -> times seen
  long bad = 0, leaks = 0, lost = 0;
};

class Sweeper {
 public:
  // At most this many occurrences of one function are swept per scenario (evenly spread, first
  // and last included); 0 sweeps them all.
  explicit Sweeper(int maxPerFunction = 0) : maxPerFunction_(maxPerFunction) {}
  void run(const Scenario& scenario);
  const std::map<std::string, ExportTally>& tallies() const { return tallies_; }
  // Problems found, one line each (export, scenario, fault, what went wrong).
  const std::vector<std::string>& findings() const { return findings_; }

 private:
  int maxPerFunction_;
  std::map<std::string, ExportTally> tallies_;
  std::vector<std::string> findings_;
};

// The name of a result in an export's style ("PVX_OK", "ERROR_ACCESS_DENIED", "1", "-1").
std::string resultName(Style style, DWORD result);

// The machine as the sweep compares it: registry keys and values, files, service states.
using Snapshot = std::map<std::string, std::string>;
Snapshot snapshot(sim::Machine& machine);

}  // namespace sweep
