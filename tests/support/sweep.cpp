/*
 * Runs a scenario once without faults, then once again for each fault derived from that run's call
 * log, and compares the outcomes. Sweeper::run drives this: runOnce builds a new machine each time
 * and returns the result, the log, the leaks and a snapshot from either side of the call, and
 * faultsFor turns a logged name into errors. A fault is addressed by function name and occurrence,
 * so a scenario has to make the same calls each time for the fault to hit the call that was
 * logged. Tallies and findings accumulate over all scenarios given to one Sweeper.
 */
#include "sweep.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "include/pvx_results.h"

namespace fs = std::filesystem;

namespace sweep {

namespace {

constexpr DWORD kRpcServerUnavailable = 1722;  // RPC_S_SERVER_UNAVAILABLE: the spooler does not answer

// Calls that do not fail on Windows. Asking the process, the heap or the system for what it is
// (command line, system information, current process and thread, the process heap, the code
// pages, the tick count, the last error) cannot fail; releasing a valid handle, key, block or
// module does not fail either, and a release failed here would only show up as a leak of the
// sweep's own making.
const std::set<std::string>& cannotFailList() {
  static const std::set<std::string> names = {
      "GetCommandLineA", "GetCommandLineW", "GetSystemInfo", "GetNativeSystemInfo", "GetCurrentProcess",
      "GetCurrentProcessId", "GetCurrentThread", "GetCurrentThreadId", "GetProcessHeap", "GetLastError",
      "SetLastError", "GetTickCount", "GetTickCount64", "GetACP", "GetOEMCP", "GetVersion", "Sleep",
      "lstrlenA", "lstrlenW", "CloseHandle", "RegCloseKey", "ClosePrinter", "FreeLibrary", "HeapFree",
      "LocalFree", "GlobalFree", "FindClose", "SetupCloseInfFile", "CloseServiceHandle", "DeleteDC",
      "DeleteObject", "UnmapViewOfFile", "SetupTermDefaultQueueCallback", "SetupCloseFileQueue",
      "CoTaskMemFree", "ILFree", "ReleaseDC", "DestroyWindow", "EndDialog", "GlobalUnlock", "LocalUnlock",
      "FreeResource", "UnlockResource", "DeleteCriticalSection", "EnterCriticalSection",
      "LeaveCriticalSection", "InitializeCriticalSection", "TlsGetValue"};
  return names;
}

bool has(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }
// With a start position of 0, rfind can match only at the beginning of the string.
bool starts(const std::string& s, const char* part) { return s.rfind(part, 0) == 0; }

bool isAllocation(const std::string& f) {
  return f == "HeapAlloc" || f == "HeapReAlloc" || f == "LocalAlloc" || f == "LocalReAlloc" || f == "GlobalAlloc" ||
         f == "GlobalReAlloc" || f == "VirtualAlloc" || f == "CoTaskMemAlloc";
}

// The groups go by substring and may overlap. GetPrinterDriverDirectoryA matches "Directory" here
// and "Printer" in isSpooler, so faultsFor gives it six faults: three general ones, two for "not
// found" and one for the silent spooler.
bool isFileOrRegistry(const std::string& f) {
  return starts(f, "Reg") || has(f, "File") || has(f, "Directory") || starts(f, "Find") || has(f, "Path") ||
         has(f, "Library") || has(f, "Version");
}

bool isSpooler(const std::string& f) {
  return has(f, "Printer") || has(f, "Port") || has(f, "Driver") || has(f, "Monitor") || starts(f, "Xcv") ||
         has(f, "PrintProcessor") || has(f, "Job") || has(f, "Doc") || has(f, "Form") || has(f, "Spl");
}

// Two-call reads whose second call can find the list, value or block grown (RegQueryInfoKey:
// the names and data it measured grow before the next read through the key).
bool isTwoCallRead(const std::string& f) {
  static const std::set<std::string> names = {
      "EnumPrintersA", "EnumPrintersW", "GetPrinterA", "GetPrinterW", "EnumPortsA", "EnumPortsW",
      "EnumDriversA", "EnumPrinterDriversA", "EnumPrinterDriversW", "GetPrinterDriverA", "GetPrinterDriverW",
      "EnumMonitorsA", "EnumMonitorsW", "EnumDependentServicesA", "EnumDependentServicesW",
      "RegQueryValueExA", "RegQueryValueExW", "RegEnumValueA", "RegEnumValueW", "RegQueryInfoKeyA",
      "RegQueryInfoKeyW", "GetPrinterDataA", "GetPrinterDataW", "GetDefaultPrinterA", "GetDefaultPrinterW",
      "GetFileVersionInfoSizeA", "GetFileVersionInfoSizeW", "GetFileVersionInfoA", "GetFileVersionInfoW"};
  return names.count(f) > 0;
}

std::string hex(DWORD v) {
  // The longest text is "0xffffffff", ten characters and a null, which fits in 16.
  char b[16];
  std::snprintf(b, sizeof b, "0x%lx", static_cast<unsigned long>(v));
  return b;
}

// Labels a fault for a finding, such as "RegOpenKeyExW#2 fails with ERROR_ACCESS_DENIED" or
// "EnumPrintersW#1 grows by 4096". The injected error is a platform code, so it is named in Win32
// style whatever the style of the export.
std::string describe(const Fault& f) {
  return f.function + "#" + std::to_string(f.nth) +
         (f.grow ? " grows by " + std::to_string(f.grow) : " fails with " + resultName(Style::Win32, f.error));
}

// A name against a pattern in which "*" stands for any text.
bool matches(const char* pattern, const char* name) {
  if (*pattern == '*') return matches(pattern + 1, name) || (*name && matches(pattern, name + 1));
  if (!*pattern) return !*name;
  return *pattern == *name && matches(pattern + 1, name + 1);
}

bool passesOn(const std::set<std::string>& patterns, const std::string& function) {
  for (const auto& p : patterns)
    if (matches(p.c_str(), function.c_str())) return true;
  return false;
}

// The values of a registry key, as text.
void walkKey(Snapshot& out, const std::string& path, const sim::RegKey& key) {
  // Registry names ignore case, so keys are lowered to make two spellings of one name compare as
  // equal.
  std::string lower = path;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // A key gets an entry of its own with an empty value, so that creating or deleting a key without
  // values still shows as a difference.
  out["reg:" + lower] = "";
  for (const auto& [name, value] : key.values) {
    std::string n = sim::narrow(name);
    for (char& c : n) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The "|" separates a value from its key, which isNewPrinterOrPort relies on. The type goes in
    // front of the raw bytes, so a value rewritten with the same data under another type counts as
    // changed.
    out["reg:" + lower + "|" + n] = std::to_string(value.type) + ":" +
                                    std::string(value.data.begin(), value.data.end());
  }
  for (const auto& [name, sub] : key.subkeys) walkKey(out, path + "\\" + sim::narrow(name), *sub);
}

bool under(const std::string& key, const std::vector<std::string>& prefixes) {
  for (const auto& p : prefixes)
    if (starts(key, p.c_str())) return true;
  return false;
}

bool matchesAny(const std::string& key, const std::vector<std::string>& patterns) {
  for (const auto& p : patterns)
    if (matches(p.c_str(), key.c_str())) return true;
  return false;
}

std::string shortValue(const Snapshot& s, const std::string& key) {
  auto it = s.find(key);
  if (it == s.end()) return "(absent)";
  std::string v = it->second.size() > 40 ? it->second.substr(0, 40) + "..." : it->second;
  // Control characters, including the zero bytes of wide text, become dots so that a finding stays
  // on one line. The unsigned cast keeps bytes above 127 from looking negative and being replaced
  // as well.
  for (char& c : v)
    if (static_cast<unsigned char>(c) < 32) c = '.';
  return v;
}

bool isNewPrinterOrPort(const std::string& key) {
  // A printer is a key below the spooler's printers key; a port a value of a monitor's ports key
  // or of the local ports list.
  static const std::string printers = "reg:hklm\\system\\currentcontrolset\\control\\print\\printers\\";
  static const std::string monitors = "reg:hklm\\system\\currentcontrolset\\control\\print\\monitors\\";
  static const std::string localPorts = "reg:hklm\\software\\microsoft\\windows nt\\currentversion\\ports|";
  // Only the level directly below the printers key counts: "...\printers\office" is a printer,
  // while "...\printers\office\sub" and "...\printers\office|port" are parts of one.
  if (starts(key, printers.c_str())) return key.find('\\', printers.size()) == std::string::npos &&
                                            key.find('|', printers.size()) == std::string::npos;
  // Here a key somewhere below a "ports" key of the monitor counts, and an entry holding a "|"
  // does not.
  if (starts(key, monitors.c_str())) return has(key.substr(monitors.size()), "\\ports\\") &&
                                            key.find('|') == std::string::npos;
  return starts(key, localPorts.c_str());
}

// Tells success by style alone; a scenario with its own success set bypasses this. Count reads the
// result as signed, so 0 succeeds and 0xFFFFFFFF, which is -1, fails.
bool succeeded(Style style, DWORD r) {
  switch (style) {
    case Style::Pvx: return r == PVX_OK || r == PVX_DRIVER_FILES_SET_ASIDE;
    case Style::Win32: return r == 0;
    case Style::Bool: return r != 0;
    case Style::Count: return static_cast<int>(r) >= 0;
    case Style::Answer: return true;
    case Style::Exit: return r == 0;
  }
  return false;
}

struct Run {
  DWORD result = 0;
  Snapshot before, after;
  std::vector<std::string> log;
  std::string leaks;
};

// Sets up a fresh machine, makes the call (failing `fault` when given) and records what it did.
Run runOnce(const Scenario& s, const Fault* fault, bool record) {
  sim::Machine machine;
  machine.installDefaults();
  // Declared after the machine, so it is destroyed before it, and placed ahead of the set-up so
  // that the set-up runs inside the scope.
  sim::ScopedMachine scope(machine);
  s.setup(machine);
  Run run;
  run.before = snapshot(machine);
  const std::string held = machine.leaks();  // what the set-up machine holds on purpose
  // Drops faults the set-up may have planted, so that the call meets at most the one given here.
  machine.clearFaults();
  if (fault) {
    if (fault->grow)
      machine.growCall(fault->function, fault->grow, fault->nth);
    else
      machine.failCall(fault->function, fault->error, fault->nth);
  }
  // Recording starts after the set-up and ends before the cleanup, so that faults are derived only
  // from calls the export itself makes.
  machine.recordCalls(record);
  run.result = s.call();
  run.log = machine.callLog();
  machine.recordCalls(false);
  // A fault whose occurrence was not reached would still be pending, and could strike the cleanup
  // or the snapshot.
  machine.clearFaults();
  // Must come before the leak check, or resources the call rightly hands to its caller would be
  // reported as leaked.
  if (s.cleanup) s.cleanup();
  run.after = snapshot(machine);
  const std::string now = machine.leaks();
  // The two reports are compared as whole texts, so a call that releases something the set-up held
  // is reported too, not only one that holds more.
  if (now != held) run.leaks = now + "(before the call: " + (held.empty() ? "nothing" : held) + ")";
  return run;
}

}  // namespace

bool cannotFail(const std::string& function) { return cannotFailList().count(function) > 0; }

// Builds the faults by group: HeapAlloc gets one, RegQueryValueExW six (three general, two for
// "not found", one growth). The check for calls that cannot fail comes first because names such as
// FreeLibrary would also match the substring groups.
std::vector<Fault> faultsFor(const std::string& f, int nth) {
  std::vector<Fault> out;
  if (cannotFail(f)) return out;
  auto add = [&](DWORD e) { out.push_back(Fault{f, nth, e, 0}); };
  if (isAllocation(f)) {
    add(ERROR_NOT_ENOUGH_MEMORY);  // the allocator answers null
    return out;
  }
  add(ERROR_ACCESS_DENIED);
  add(ERROR_NOT_ENOUGH_MEMORY);
  add(ERROR_INVALID_HANDLE);
  // A deletion told that its object is not there has nothing left to do: "not found" is no
  // failure for it, and is not injected.
  const bool deletion = has(f, "Delete") || starts(f, "RemoveDirectory");
  if (isFileOrRegistry(f) && !deletion) {
    add(ERROR_FILE_NOT_FOUND);
    add(ERROR_PATH_NOT_FOUND);
  }
  if (isSpooler(f)) add(kRpcServerUnavailable);
  // A growth carries error 0; describe, runOnce and Sweeper::run tell it from a failure by its
  // nonzero grow.
  if (isTwoCallRead(f)) out.push_back(Fault{f, nth, 0, 4096});
  return out;
}

std::string resultName(Style style, DWORD r) {
  // Win32 codes are listed along with the PVX ones, so that a platform error passed on by a
  // Pvx-style export also gets a name. Codes in neither group are shown in hex.
  static const std::map<DWORD, const char*> pvx = {
#define N(x) {x, #x}
      N(PVX_OK), N(PVX_BAD_COMMAND_LINE), N(PVX_INF_NOT_FOUND), N(PVX_INF_INVALID), N(PVX_SOURCE_FILE_MISSING),
      N(PVX_FILE_WRITE_FAILED), N(PVX_INVALID_ARGUMENT), N(PVX_BAD_PRINTER_NAME), N(PVX_PRINTER_NAME_IN_USE),
      N(PVX_BAD_SHARE_NAME), N(PVX_SHARE_NAME_IN_USE), N(PVX_QUEUE_NAME_MISSING), N(PVX_BAD_LANGUAGE),
      N(PVX_BAD_SERVER_NAME), N(PVX_PORT_NAME_MISSING), N(PVX_SHARED_ON_UNC_PORT), N(PVX_PORT_SERVER_MISSING),
      N(PVX_PORT_QUEUE_MISSING), N(PVX_PORT_MONITOR_UNAVAILABLE), N(PVX_TCPIP_MONITOR_MISSING),
      N(PVX_PORT_EXISTS_DIFFERENT), N(PVX_PORT_TYPE_UNSUPPORTED), N(PVX_PORT_NOT_FOUND), N(PVX_PORT_IN_USE),
      N(PVX_BAD_PORT_TYPE), N(PVX_PORT_BUILT_IN), N(PVX_DRIVER_MISMATCH), N(PVX_UNSUPPORTED_PROCESSOR),
      N(PVX_UNSUPPORTED_OS), N(PVX_ACCESS_DENIED), N(PVX_SYSTEM_ERROR), N(PVX_ADD_DRIVER_FAILED),
      N(PVX_ADD_PRINTER_FAILED), N(PVX_ADD_PORT_FAILED), N(PVX_DELETE_PORT_FAILED), N(PVX_PRINTER_HAS_JOBS),
      N(PVX_DRIVER_IN_USE), N(PVX_DELETE_DRIVER_FAILED), N(PVX_DELETE_PRINTER_FAILED),
      N(PVX_DRIVER_FILES_SET_ASIDE), N(PVX_DRIVER_DIR_UNREADABLE), N(PVX_PORT_NAME_TOO_LONG),
      N(PVX_MODEL_NOT_IN_PACKAGE), N(PVX_PACKAGE_NEWER), N(PVX_PACKAGE_OLDER), N(PVX_DRIVER_UP_TO_DATE),
      N(PVX_DELETE_PENDING), N(PVX_PORT_CONFIG_UNREADABLE), N(PVX_SPOOLER_STOP_FAILED),
      N(PVX_SPOOLER_START_FAILED), N(PVX_DEPENDENT_STOP_FAILED), N(PVX_DEPENDENT_START_FAILED),
      N(PVX_SERVICE_QUERY_FAILED), N(PVX_SPOOLER_NOT_RUNNING), N(PVX_DRIVER_NOT_INSTALLED),
      N(PVX_PACKAGE_ALREADY_PRESENT), N(PVX_PACKAGE_INSTALL_FAILED), N(PVX_PACKAGE_PATH_FAILED),
      N(PVX_PACKAGE_UNINSTALL_FAILED), N(PVX_TEXT_CONVERSION_FAILED),
      N(ERROR_SUCCESS), N(ERROR_FILE_NOT_FOUND), N(ERROR_PATH_NOT_FOUND), N(ERROR_ACCESS_DENIED),
      N(ERROR_INVALID_HANDLE), N(ERROR_NOT_ENOUGH_MEMORY), N(ERROR_INVALID_DATA), N(ERROR_OUTOFMEMORY),
      N(ERROR_HANDLE_EOF), N(ERROR_INVALID_PARAMETER), N(ERROR_INSUFFICIENT_BUFFER), N(ERROR_MORE_DATA),
      {kRpcServerUnavailable, "RPC_S_SERVER_UNAVAILABLE"},
#undef N
  };
  static const std::map<DWORD, const char*> win32 = {
      {0, "0"}, {2, "ERROR_FILE_NOT_FOUND"}, {3, "ERROR_PATH_NOT_FOUND"}, {5, "ERROR_ACCESS_DENIED"},
      {6, "ERROR_INVALID_HANDLE"}, {8, "ERROR_NOT_ENOUGH_MEMORY"}, {13, "ERROR_INVALID_DATA"},
      {38, "ERROR_HANDLE_EOF"}, {87, "ERROR_INVALID_PARAMETER"}, {122, "ERROR_INSUFFICIENT_BUFFER"},
      {234, "ERROR_MORE_DATA"}, {1722, "RPC_S_SERVER_UNAVAILABLE"}, {1801, "ERROR_INVALID_PRINTER_NAME"},
      {1797, "ERROR_UNKNOWN_PRINTER_DRIVER"}, {3001, "ERROR_PRINTER_DRIVER_IN_USE"},
      {3009, "ERROR_PRINTER_HAS_JOBS_QUEUED"}, {3010, "ERROR_SUCCESS_REBOOT_REQUIRED"}, {1223, "ERROR_CANCELLED"}};
  switch (style) {
    case Style::Pvx: {
      auto it = pvx.find(r);
      return it != pvx.end() ? it->second : hex(r);
    }
    case Style::Win32: {
      auto it = win32.find(r);
      return it != win32.end() ? it->second : std::to_string(r);
    }
    case Style::Count:
    case Style::Exit: return std::to_string(static_cast<int>(r));
    default:  // an int answer (-1, -3) reads as itself
      // Only small negatives are shown as signed: 0xFFFFFFFD reads as -3, while 0x80004005 lies
      // far below -1000 as an int and stays 2147500037.
      return static_cast<int>(r) < 0 && static_cast<int>(r) > -1000 ? std::to_string(static_cast<int>(r))
                                                                     : std::to_string(r);
  }
}

Snapshot snapshot(sim::Machine& machine) {
  Snapshot out;
  for (const auto& [name, key] : machine.registry.roots()) walkKey(out, sim::narrow(name), key);
  std::error_code ec;
  const fs::path root = machine.filesRoot();
  // With the error code passed in, a failing step ends the walk instead of throwing.
  for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    // Paths are taken relative to the files root, so that machines with different roots yield the
    // same keys.
    std::string rel = it->path().lexically_relative(root).generic_string();
    for (char& c : rel) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (it->is_directory(ec)) {
      out["dir:" + rel] = "";
      continue;
    }
    std::ifstream in(it->path(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    // A hash is enough to tell whether contents differ, and keeps the snapshot small. In a finding
    // it appears as a number, not as file text.
    out["file:" + rel] = std::to_string(std::hash<std::string>()(bytes.str()));
  }
  for (const auto& [name, service] : machine.services)
    out["service:" + sim::narrow(name)] = std::to_string(service.state);
  return out;
}

void Sweeper::run(const Scenario& s) {
  // Scenarios of the same export share one tally. The reference stays valid because map nodes do
  // not move.
  ExportTally& tally = tallies_[s.exportName];
  ++tally.scenarios;
  const std::string where = s.exportName + " [" + s.label + "]";
  auto note = [&](const std::string& what) { findings_.push_back(where + ": " + what); };

  // The reference for all later comparisons. A bad result or a leak here is noted, but the sweep
  // goes on with it.
  Run clean = runOnce(s, nullptr, true);
  tally.results[resultName(s.style, clean.result)]++;
  if (!s.documented.count(clean.result)) {
    ++tally.bad;
    note("fault-free run gives " + resultName(s.style, clean.result) + ", outside the documented results");
  }
  if (!clean.leaks.empty()) {
    ++tally.leaks;
    note("fault-free run leaks " + clean.leaks);
  }
  // A non-empty success set replaces the rule of the style rather than adding to it.
  auto done = [&](DWORD r) { return s.success.empty() ? succeeded(s.style, r) : s.success.count(r) > 0; };
  auto comparable = [&](const std::string& key) { return !under(key, s.ignored); };

  // The faults: each logged call (at most maxPerFunction_ occurrences of one function).
  std::map<std::string, int> total;
  // Totals are needed before the second pass, since the spread of picked occurrences depends on
  // how many there are.
  for (const auto& f : clean.log) total[f]++;
  std::map<std::string, int> seen;
  std::vector<Fault> faults;
  for (const auto& f : clean.log) {
    const int nth = ++seen[f];
    const int n = total[f];
    if (maxPerFunction_ > 0 && n > maxPerFunction_) {
      // Evenly spread occurrences, the first and the last among them.
      bool pick = false;
      for (int k = 0; k < maxPerFunction_ && !pick; ++k)
        pick = nth == 1 + static_cast<int>((static_cast<long>(n - 1) * k) / (maxPerFunction_ - 1));
      if (!pick) continue;
    }
    auto found = faultsFor(f, nth);
    if (found.empty()) continue;
    // Counted after the empty check, so calls that cannot fail do not enter the number of calls
    // swept.
    ++tally.callsSwept;
    faults.insert(faults.end(), found.begin(), found.end());
  }

  for (const Fault& fault : faults) {
    ++tally.faults;
    Run r = runOnce(s, &fault, false);
    const std::string name = resultName(s.style, r.result);
    tally.results[name]++;
    const std::string at = describe(fault) + " -> " + name;
    // A grown two-call read passes on the platform's "buffer too small" when it does not retry.
    const bool passedOn = passesOn(s.passesErrorOf, fault.function) &&
                          (fault.grow ? r.result == ERROR_INSUFFICIENT_BUFFER || r.result == ERROR_MORE_DATA
                                      : r.result == fault.error);
    if (!s.documented.count(r.result) && !passedOn) {
      ++tally.bad;
      note(at + ": outside the documented results");
    }
    if (!r.leaks.empty()) {
      ++tally.leaks;
      note(at + ": leaks " + r.leaks);
    }
    // What changed, against the fault-free run.
    std::set<std::string> keys;
    for (const auto& [k, v] : r.after) keys.insert(k);
    for (const auto& [k, v] : clean.after) keys.insert(k);
    for (const auto& [k, v] : r.before) keys.insert(k);
    // A lookup told "not found" acts on the machine the platform described: its success is
    // checked only for what it must not change.
    const bool toldAbsent = fault.error == ERROR_FILE_NOT_FOUND || fault.error == ERROR_PATH_NOT_FOUND;
    // The effects must equal the fault-free ones when the run succeeded, and also when it gave the
    // same result as the fault-free run, even if that result is a failure.
    const bool sameAsClean = !toldAbsent && (r.result == clean.result || done(r.result));
    std::string problem;
    for (const auto& k : keys) {
      if (!comparable(k)) continue;
      auto x = r.after.find(k), f = clean.after.find(k), b = r.before.find(k);
      // True when the key is absent on both sides or present on both with equal text. The first
      // comparison has to stand first: it guarantees that the second iterator is valid once the
      // first is known to be.
      const bool xf = (x == r.after.end()) == (f == clean.after.end()) && (x == r.after.end() || x->second == f->second);
      const bool xb = (x == r.after.end()) == (b == r.before.end()) && (x == r.after.end() || x->second == b->second);
      // These exemptions come before the stricter checks below. An unreported key is free after a
      // success, but after a failure it must still match the state before the call or the
      // fault-free one; a mayStay key is exempt after any failure.
      if (matchesAny(k, s.unreported) && (xb || xf || done(r.result))) continue;
      if (!done(r.result) && matchesAny(k, s.mayStay)) continue;
      // A success has to show the full effect, so a key left as it was before is a problem if the
      // fault-free run changed it. Answer-style calls skip this and are held to the looser rule
      // below.
      if (sameAsClean && s.style != Style::Answer) {
        if (!xf) {
          problem = "succeeded without the fault-free run's effect at " + k + " (" + shortValue(r.after, k) +
                    ", fault-free " + shortValue(clean.after, k) + ")";
          break;
        }
        continue;
      }
      // A call that failed midway may leave each key either untouched or fully changed. If a value
      // was "1:a" before and is "1:b" after the fault-free run, either passes, but a missing value
      // or "1:" is reported.
      if (!xb && !xf) {
        problem = "changed " + k + " (" + shortValue(r.before, k) + " -> " + shortValue(r.after, k) +
                  ", fault-free " + shortValue(clean.after, k) + ")";
        break;
      }
      // Reached only by keys that passed the check above, so a new entry here equals the
      // fault-free one. A failed atomic add may not leave even that: the printer or port must be
      // gone again.
      if (s.atomicAdd && !done(r.result) && !xb && b == r.before.end() && isNewPrinterOrPort(k)) {
        problem = "left a half-made " + k;
        break;
      }
    }
    // The loop stops at its first problem, so a fault adds at most one loss, however many keys
    // differ.
    if (!problem.empty()) {
      ++tally.lost;
      note(at + ": " + problem);
    }
  }
}

}  // namespace sweep
