#include "tools/restore.h"

#include <cstdint>
#include <map>
#include <set>

#include "platform/sim/core/machine_file.h"
#include "tools/host_text.h"
#include "tools/printer_settings.h"

namespace kittools {

namespace {

bool Succeeded(DWORD code) { return code == PVX_OK || code == PVX_DRIVER_FILES_SET_ASIDE; }

const char kError[] = "!ERROR";

// How a queue is named in its lines: its printer name, or where it lies when that is unusable.
std::string Label(const ListedQueue& listed) {
  if (!listed.printer.empty() && listed.printer != kError) return listed.printer;
  return "queue \"" + listed.queue + "\" (line " + std::to_string(listed.line) + ")";
}

// UTF-16 from the UTF-8 the XML reader gives (always well-formed).
WideText Utf16(const std::string& utf8) {
  WideText out;
  kittools::DecodeUtf8(utf8, out);
  return out;
}

// Copies UTF-16 text into a fixed record field; SetupFromListing has checked that it fits.
template <size_t N>
void Put(WCHAR (&field)[N], const std::string& utf8) {
  WideText wide = Utf16(utf8);
  size_t n = wide.size() < N - 1 ? wide.size() : N - 1;
  wide.copy(field, n);
  field[n] = 0;
}

// The LPR port's parts fit the port record (the kit would refuse longer ones before it looked
// for the port); longer ones are looked for by the port name alone.
bool FitsPortRecord(const QueueSetup& setup) {
  return Utf16(setup.server).size() < PVX_PORT_SERVER_LEN && Utf16(setup.portQueue).size() < PVX_PORT_QUEUE_LEN;
}

// One add of the printer `setup` describes: the export it called and its result.
std::pair<const char*, DWORD> AddPrinter(const QueueApi& api, const WideText& folder, const QueueSetup& setup) {
  PVX_PRINTER_SETUP printer{};
  Put(printer.PrinterName, setup.printer);
  Put(printer.ShareName, setup.share);
  Put(printer.PortName, setup.port);
  Put(printer.Language, setup.language);
  printer.Flags = setup.flags;
  WideText queue = Utf16(setup.queue);
  printer.QueueName = queue.data();
  printer.ServerName = nullptr;  // the computer's own name, as when the printer was added
  bool makesPort = setup.portKind == PortKind::TcpIp || (setup.portKind == PortKind::Lpr && FitsPortRecord(setup));
  if (!makesPort) return {"AddPavlixPrinterExt", api.addPrinter(&printer, folder.c_str())};
  PVX_PORT_SETUP port{};
  port.Type = setup.portKind == PortKind::TcpIp ? PVX_PORT_TCPIP : PVX_PORT_LPR;
  Put(port.Name, setup.port);
  Put(port.Server, setup.server);
  Put(port.Queue, setup.portQueue);
  return {"AddPavlixPrinterExExt", api.addPrinterWithPort(&printer, &port, folder.c_str())};
}

bool LocalPrinters(std::vector<std::pair<WideText, WideText>>& printers);

WCHAR UpperAscii(WCHAR c) { return c >= 'a' && c <= 'z' ? static_cast<WCHAR>(c - 'a' + 'A') : c; }

WideText UpperCase(WideText text) {
  for (WCHAR& c : text) c = UpperAscii(c);
  return text;
}

QueueResult RestoreQueue(const QueueApi& api, const WideText& folder, const ListedQueue& listed, bool rollingBack,
                         bool retry, const std::map<WideText, WideText>& present, const Describe& describe,
                         std::vector<X64DriverEntry>& entries) {
  QueueResult result;
  result.printer = Label(listed);
  QueueSetup setup;
  if (!SetupFromListing(listed, setup, result.reason)) {
    result.outcome = QueueOutcome::Skipped;
    entries.push_back({result.printer + ": skipped: " + result.reason});
    return result;
  }
  WideText name = Utf16(setup.printer);
  // The spooler takes names that differ only in case for one printer: such a queue is not
  // re-created (and a printer of the other spelling is never taken for the add's own).
  auto same = present.find(UpperCase(name));
  if (same != present.end() && same->second != name) {
    result.outcome = QueueOutcome::Skipped;
    result.reason = "the printer \"" + ToUtf8(same->second.c_str()) + "\" is there, whose name differs only in case";
    entries.push_back({result.printer + ": skipped: " + result.reason});
    return result;
  }
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto [call, code] = AddPrinter(api, folder, setup);
    result.call = call;
    result.result = code;
    // The add's own test of the name tells a printer that is there: no printer is listed twice
    // (asking IsPrinterNameInUse first would list every printer once more for each queue).
    if (code == PVX_PRINTER_NAME_IN_USE) {
      result.outcome = rollingBack ? QueueOutcome::StillPresent : QueueOutcome::Skipped;
      result.reason = "the printer name is already in use";
      entries.push_back({result.printer + (rollingBack ? ": still present" : ": skipped: " + result.reason), call,
                         code, true});
      return result;
    }
    entries.push_back({result.printer + ": " + call + ": " + describe(code), call, code, true});
    if (Succeeded(code)) {
      result.outcome = QueueOutcome::Recreated;
      return result;
    }
    // A printer the failed add created but could not finish is deleted before the second try;
    // the name was free before the add (no printer of it, in any case, was there), so the
    // printer there now is the add's own. Any other failure is the add's answer: not retried.
    if (attempt > 0) break;
    bool halfMade = code == PVX_ADD_PRINTER_FAILED && api.printerInUse(name.c_str());
    if (!halfMade) {
      if (retry) continue;
      break;
    }
    DWORD removed = api.deletePrinter(name.c_str(), folder.c_str());
    entries.push_back({result.printer + ": DeletePavlixPrinter: " + describe(removed), "DeletePavlixPrinter", removed,
                       true});
    if (!Succeeded(removed)) break;
  }
  result.outcome = QueueOutcome::Failed;
  return result;
}

// Every local printer, by name and driver name; false when the spooler cannot list them.
bool LocalPrinters(std::vector<std::pair<WideText, WideText>>& printers) {
  DWORD needed = 0, count = 0;
  if (!EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &count) &&
      GetLastError() != ERROR_INSUFFICIENT_BUFFER)
    return false;
  std::vector<BYTE> buffer(needed + 16);
  if (!EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, buffer.data(), static_cast<DWORD>(buffer.size()), &needed, &count))
    return false;
  const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data());
  printers.clear();
  for (DWORD i = 0; i < count; ++i)
    printers.emplace_back(info[i].pPrinterName ? info[i].pPrinterName : W(""),
                          info[i].pDriverName ? info[i].pDriverName : W(""));
  return true;
}

// The printers of the package that the listing does not hold (left out for want of a queue
// name, or because they could not be read): an upgrade would delete them and never bring them
// back. False when the printers cannot be listed.
bool PrintersMissingFromListing(const std::vector<ListedQueue>& queues, const std::set<WideText>& models,
                                std::vector<std::string>& missing) {
  std::vector<std::pair<WideText, WideText>> printers;
  if (!LocalPrinters(printers)) return false;
  std::set<WideText> listed, drivers = models;
  for (const ListedQueue& q : queues) listed.insert(Utf16(q.printer));
  for (const auto& [name, driver] : printers)
    if (listed.count(name)) drivers.insert(driver);
  missing.clear();
  for (const auto& [name, driver] : printers)
    if (drivers.count(driver) && !listed.count(name)) missing.push_back(ToUtf8(name.c_str()));
  return true;
}

// The package's models installed as drivers; false when the kit cannot tell.
bool PackageModels(const QueueApi& api, const WideText& folder, std::set<WideText>& models) {
  char names[260] = {};
  DWORD count = 0;
  std::string folderA = ToNarrow(folder.c_str(), CP_ACP);
  if (api.enumDrivers(folderA.c_str(), names, &count, 86) != PVX_OK) return false;
  std::string all(names);
  for (size_t start = 0; count && start <= all.size();) {
    size_t bang = all.find('!', start);
    std::string name = all.substr(start, bang == std::string::npos ? std::string::npos : bang - start);
    WideText wide = ToWide(name);
    if (!name.empty() && wide.empty()) return false;
    if (!wide.empty()) models.insert(wide);
    if (bang == std::string::npos) break;
    start = bang + 1;
  }
  return true;
}

// The first value in which the printer as listed now differs from the element it was made
// from; empty when they agree.
std::string Difference(const ListedQueue& wanted, const ListedQueue& made) {
  auto text = [](const std::optional<std::string>& v) { return v ? "\"" + *v + "\"" : std::string("none"); };
  if (made.queue != wanted.queue) return "queue name \"" + made.queue + "\"";
  if (made.share != wanted.share) return "share name " + text(made.share);
  if (made.language != wanted.language) return "language " + text(made.language);
  if (made.attr != wanted.attr) return "attr \"" + made.attr + "\"";
  if (made.port != wanted.port) return "port \"" + made.port + "\"";
  if (made.portType != wanted.portType || made.server != wanted.server || made.portQueue != wanted.portQueue)
    return "port type, server or queue";
  return "";
}

bool SameQueues(const std::vector<ListedQueue>& a, const std::vector<ListedQueue>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].printer != b[i].printer || !Difference(a[i], b[i]).empty()) return false;
  return true;
}

// The spooler runs, started when a failed step left it stopped (the kit restarts it before it
// deletes every printer). True when it runs; waits at most thirty seconds for it.
bool SpoolerRunning(std::vector<X64DriverEntry>& entries) {
  SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
  if (!manager) return false;
  SC_HANDLE spooler = OpenServiceW(manager, W("Spooler"), SERVICE_START | SERVICE_QUERY_STATUS);
  bool running = false;
  if (spooler) {
    SERVICE_STATUS status = {};
    bool started = false;
    for (int waited = 0; QueryServiceStatus(spooler, &status) && waited <= 30000; waited += 250) {
      if (status.dwCurrentState == SERVICE_RUNNING) {
        running = true;
        break;
      }
      if (status.dwCurrentState == SERVICE_STOPPED && !started) {
        started = true;
        BOOL ok = StartServiceW(spooler, 0, nullptr);
        entries.push_back({std::string("the spooler was stopped: StartServiceW: ") +
                           (ok ? "started" : "Windows error " + std::to_string(GetLastError()))});
        if (!ok) break;
      }
      Sleep(250);
    }
    CloseServiceHandle(spooler);
  }
  CloseServiceHandle(manager);
  return running;
}

// Where a restore lists the queues it re-created to check them: beside the listing it read.
WideText CheckPath(const WideText& listing) { return listing + W(".check"); }

void Append(std::vector<X64DriverEntry>& to, const std::vector<X64DriverEntry>& from) {
  to.insert(to.end(), from.begin(), from.end());
}

}  // namespace

std::string RestoreRun::Summary() const {
  std::string line = "restore: " + std::to_string(recreated) + " re-created, " + std::to_string(skipped) +
                     " skipped, " + std::to_string(failed) + " failed";
  if (present) line += ", " + std::to_string(present) + " still present";
  return line;
}

bool LoadListing(const WideText& path, std::vector<ListedQueue>& queues, std::string& error) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    error = "cannot open the listing " + ToUtf8(path.c_str()) + " (Windows error " + std::to_string(GetLastError()) + ")";
    return false;
  }
  std::string bytes;
  DWORD high = 0;
  DWORD size = GetFileSize(file, &high);
  bool ok = size != INVALID_FILE_SIZE && high == 0;
  if (ok) {
    bytes.resize(size);
    DWORD done = 0;
    while (ok && done < size) {
      DWORD read = 0;
      ok = ReadFile(file, bytes.data() + done, size - done, &read, nullptr) && read > 0;
      done += read;
    }
  }
  DWORD why = GetLastError();
  CloseHandle(file);
  if (!ok) {
    error = "cannot read the listing " + ToUtf8(path.c_str()) + " (Windows error " + std::to_string(why) + ")";
    return false;
  }
  if (!ReadListing(bytes, queues, error)) {
    error = "the listing " + ToUtf8(path.c_str()) + " cannot be read: " + error;
    return false;
  }
  return true;
}

RestoreRun RestoreQueues(const QueueApi& api, const WideText& folder, const std::vector<ListedQueue>& queues,
                         bool rollingBack, const WideText& check, const Describe& describe, bool retry) {
  RestoreRun run;
  // The printers there before the restore, by their names in upper case (the spooler compares
  // names without regard to case). When they cannot be listed, the add's own test of the name
  // still tells a printer of the same spelling.
  std::map<WideText, WideText> present;
  std::vector<std::pair<WideText, WideText>> printers;
  if (LocalPrinters(printers))
    for (const auto& [name, driver] : printers) present.emplace(UpperCase(name), name);
  for (const ListedQueue& listed : queues) {
    QueueResult result = RestoreQueue(api, folder, listed, rollingBack, retry, present, describe, run.entries);
    switch (result.outcome) {
      case QueueOutcome::Recreated: ++run.recreated; break;
      case QueueOutcome::Skipped: ++run.skipped; break;
      case QueueOutcome::Failed: ++run.failed; break;
      case QueueOutcome::StillPresent: ++run.present; break;
    }
    run.queues.push_back(std::move(result));
  }
  if (!check.empty() && run.recreated) CheckRecreated(api, folder, queues, check, describe, run);
  run.ok = run.skipped == 0 && run.failed == 0;
  run.entries.push_back({run.Summary()});
  return run;
}

void CheckRecreated(const QueueApi& api, const WideText& folder, const std::vector<ListedQueue>& queues,
                    const WideText& check, const Describe& describe, RestoreRun& run) {
  DWORD code = api.listQueues(folder.c_str(), check.c_str());
  std::vector<ListedQueue> listed;
  std::string error;
  bool read = Succeeded(code) && LoadListing(check, listed, error);
  DeleteFileW(check.c_str());
  if (!read) {
    run.entries.push_back({"restore: the re-created queues cannot be checked (ListPavlixQueues: " + describe(code) +
                           (error.empty() ? "" : "; " + error) + ")"});
    return;
  }
  std::map<std::string, const ListedQueue*> now;
  for (const ListedQueue& q : listed) now[q.printer] = &q;
  for (size_t i = 0; i < queues.size() && i < run.queues.size(); ++i) {
    QueueResult& result = run.queues[i];
    if (result.outcome != QueueOutcome::Recreated) continue;
    auto found = now.find(queues[i].printer);
    std::string difference = found == now.end() ? "no such printer" : Difference(queues[i], *found->second);
    if (difference.empty()) continue;
    // The add reported success but the printer is not what the listing holds: it goes and is made again.
    run.entries.push_back({result.printer + ": re-created, but the listing shows " + difference + "; made again"});
    --run.recreated;
    QueueSetup setup;
    std::string reason;
    SetupFromListing(queues[i], setup, reason);
    WideText name = Utf16(setup.printer);
    DWORD removed = api.deletePrinter(name.c_str(), folder.c_str());
    run.entries.push_back({result.printer + ": DeletePavlixPrinter: " + describe(removed), "DeletePavlixPrinter", removed, true});
    DWORD added = removed;
    if (Succeeded(removed)) {
      auto [call, code2] = AddPrinter(api, folder, setup);
      added = code2;
      result.call = call;
      run.entries.push_back({result.printer + ": " + call + ": " + describe(added), call, added, true});
    } else {
      result.call = "DeletePavlixPrinter";
    }
    result.result = added;
    result.outcome = Succeeded(added) ? QueueOutcome::Recreated : QueueOutcome::Failed;
    ++(Succeeded(added) ? run.recreated : run.failed);
  }
}

RestoreRun RestoreFromListing(const QueueApi& api, const WideText& folder, const WideText& listing,
                              const Describe& describe) {
  std::vector<ListedQueue> queues;
  RestoreRun run;
  if (!LoadListing(listing, queues, run.error)) {
    run.entries.push_back({"restore: " + run.error});
    return run;
  }
  // An older package than the installed driver is refused by each add: its x64 driver is not
  // installed first (a restore that fails changes no driver).
  VersionCheck version = ComparePackageWithInstalled(folder);
  X64DriverStep x64;
  if (version.older)
    x64.entries.push_back({"x64 driver: not installed: the package's driver " + version.package +
                           " is older than the installed " + version.installed});
  else
    x64 = InstallX64DriverWhenNeeded(api.x64, folder, WideText(), describe);
  if (!x64.ok) {
    run.entries = x64.entries;
    run.error = "the package's x64 driver could not be installed";
    run.entries.push_back({"restore: nothing re-created: " + run.error});
    return run;
  }
  RestoreRun restored = RestoreQueues(api, folder, queues, false, CheckPath(listing), describe);
  restored.entries.insert(restored.entries.begin(), x64.entries.begin(), x64.entries.end());
  return restored;
}

namespace {

const char kListingError[] = "!ERROR";

// The queue as the add makes it again on a port that is there (the ports stay while the printers
// go): the first port of the printer's list, by its name. The whole list, and every other
// setting, is put back after the add.
ListedQueue OnExistingPort(ListedQueue listed, const WideText& port) {
  std::string name = machinefile::utf8(port);
  listed.port = name;
  size_t colon = name.find(':');
  if (IsFixedPort(name)) {
    listed.portType.reset();
    listed.server.reset();
    listed.portQueue.reset();
  } else if (colon == std::string::npos) {
    listed.portType = "LPR";
    listed.server = kListingError;
    listed.portQueue = kListingError;
  } else {
    listed.portType = "LPR";
    listed.server = name.substr(0, colon);
    listed.portQueue = name.substr(colon + 1);
  }
  return listed;
}

// The names of the ports there, in upper case; false when they cannot be listed.
bool PortNames(std::set<WideText>& names) {
  DWORD needed = 0, count = 0;
  if (!EnumPortsW(nullptr, 1, nullptr, 0, &needed, &count) && GetLastError() != ERROR_INSUFFICIENT_BUFFER) return false;
  std::vector<BYTE> buffer(needed + 16);
  if (!EnumPortsW(nullptr, 1, buffer.data(), static_cast<DWORD>(buffer.size()), &needed, &count)) return false;
  const auto* info = reinterpret_cast<const PORT_INFO_1W*>(buffer.data());
  for (DWORD i = 0; i < count; ++i)
    if (info[i].pName) names.insert(UpperCase(info[i].pName));
  return true;
}

// Puts back what the add does not set on each re-created printer and reads it again: a printer
// whose settings differ from the saved ones is a failure. Each printer is tried twice (a second
// try after a failed call of the first).
void PutBackSaved(const std::vector<SavedPrinter>& saved, RestoreRun& restore) {
  for (size_t i = 0; i < saved.size() && i < restore.queues.size(); ++i) {
    QueueResult& result = restore.queues[i];
    if (result.outcome != QueueOutcome::Recreated) continue;
    std::string error, difference = "not read";
    for (int attempt = 0; attempt < 2 && !difference.empty(); ++attempt) {
      SavedPrinter now;
      if (PutBackSettings(saved[i], error) && ReadPrinterSettings(saved[i].name, now, error))
        difference = SettingsDifference(saved[i], now);
      else
        difference = error;
    }
    if (difference.empty()) continue;
    restore.entries.push_back({result.printer + ": re-created, but its settings are not the saved ones: " + difference});
    result.outcome = QueueOutcome::Failed;
    result.reason = "its settings could not be put back: " + difference;
    --restore.recreated;
    ++restore.failed;
  }
  restore.ok = restore.skipped == 0 && restore.failed == 0;
  restore.entries.push_back({"settings put back: " + std::to_string(restore.recreated) + " printer(s)"});
}

}  // namespace

WideText SavedPrintersPath(const WideText& listing) { return listing + W(".printers"); }

UpgradeRun UpgradeInPlace(const QueueApi& api, const WideText& folder, const WideText& listing,
                          const Describe& describe, bool allowDowngrade) {
  UpgradeRun run;
  auto stop = [&](const std::string& step, const std::string& why) {
    run.failedStep = step;
    run.entries.push_back({"upgrade in place: " + why + "; nothing was deleted"});
    return run;
  };

  // 0. Never older unless asked: the kit's own check would find no driver to compare once the
  // printers (and with them the driver) are gone.
  VersionCheck version = ComparePackageWithInstalled(folder);
  if (version.older) {
    run.entries.push_back({"the package's driver " + version.package + " is older than the installed " +
                           version.installed + " (" + version.environment + ")"});
    if (!allowDowngrade)
      return stop("the version", "the package is older than the installed driver (" + version.package + " < " +
                                     version.installed + "); --allow-downgrade installs it");
    run.entries.push_back({"--allow-downgrade: the older driver is installed"});
  }

  // 1. The listing, read back and checked before anything is deleted. With no printer of the
  // package the kit writes no file, so an older file of that name would be read as this one's.
  WideText again = CheckPath(listing), savedPath = SavedPrintersPath(listing);
  DeleteFileW(listing.c_str());
  DeleteFileW(again.c_str());
  DeleteFileW(savedPath.c_str());
  DWORD code = api.listQueues(folder.c_str(), listing.c_str());
  run.entries.push_back({"ListPavlixQueues: " + describe(code), "ListPavlixQueues", code, true});
  if (!Succeeded(code)) return stop("ListPavlixQueues", "the queues could not be listed");
  std::vector<ListedQueue> queues;
  std::string error;
  // No printer of the package: the kit writes no listing, and there is nothing to re-create.
  if (GetFileAttributesW(listing.c_str()) != INVALID_FILE_ATTRIBUTES) {
    if (!LoadListing(listing, queues, error)) return stop("the listing", error);
  }
  // The listing writes a value it could not read as absent in places (a "Language" that did not
  // answer): a second listing must be the same document before the printers may go.
  code = api.listQueues(folder.c_str(), again.c_str());
  std::vector<ListedQueue> second;
  bool same = Succeeded(code) && (queues.empty() ? GetFileAttributesW(again.c_str()) == INVALID_FILE_ATTRIBUTES
                                                 : LoadListing(again, second, error) && SameQueues(queues, second));
  DeleteFileW(again.c_str());
  if (!same) return stop("the listing", "a second listing is not the same (ListPavlixQueues: " + describe(code) + ")");
  run.entries.push_back({"listing read back: " + std::to_string(queues.size()) + " queue(s)"});
  std::set<WideText> models;
  if (!PackageModels(api, folder, models))
    return stop("the listing", "the package's installed models cannot be read to check the listing");
  std::vector<std::string> missing;
  if (!PrintersMissingFromListing(queues, models, missing))
    return stop("the listing", "the printers cannot be listed to check the listing (Windows error " +
                                   std::to_string(GetLastError()) + ")");
  for (const std::string& name : missing) run.entries.push_back({name + ": not in the listing (no queue name)"});
  if (!missing.empty())
    return stop("the listing", std::to_string(missing.size()) + " printer(s) of the package are not in the listing");

  // 2. Each printer saved whole, on ports that are there, and a queue the add can make again.
  std::set<WideText> ports;
  if (!queues.empty() && !PortNames(ports))
    return stop("the ports", "the ports cannot be listed (Windows error " + std::to_string(GetLastError()) + ")");
  std::vector<SavedPrinter> saved(queues.size());
  std::vector<ListedQueue> recreate;
  size_t unusable = 0;
  for (size_t i = 0; i < queues.size(); ++i) {
    const ListedQueue& listed = queues[i];
    QueueSetup setup;
    std::string reason;
    // Every value of the element but the port's (the port stays) must be one the add takes.
    bool usable = SetupFromListing(OnExistingPort(listed, W("FILE:")), setup, reason);
    if (!usable) {
      // `reason` says why
    } else if (!ReadPrinterSettings(Utf16(listed.printer), saved[i], reason)) {
      reason = "its settings cannot be saved: " + reason;
    } else if (saved[i].Ports().empty()) {
      reason = "it has no port";
    } else {
      for (const WideText& port : saved[i].Ports())
        if (reason.empty() && !ports.count(UpperCase(port))) reason = "its port \"" + ToUtf8(port.c_str()) + "\" is not there";
      if (reason.empty()) {
        recreate.push_back(OnExistingPort(listed, saved[i].Ports().front()));
        if (!SetupFromListing(recreate.back(), setup, reason)) reason = "on its port: " + reason;
      }
    }
    if (reason.empty()) continue;
    ++unusable;
    run.entries.push_back({Label(listed) + ": cannot be re-created: " + reason});
  }
  if (unusable) return stop("the listing", std::to_string(unusable) + " queue(s) of the listing cannot be re-created");
  if (!queues.empty()) {
    std::string text = SavedPrintersText(saved);
    std::vector<SavedPrinter> back;
    if (!WriteFileChecked(savedPath, text, error)) return stop("the saved settings", error);
    if (!ReadWholeFile(savedPath, text, error) || !ParseSavedPrinters(text, back, error) || !(back == saved))
      return stop("the saved settings", "the file of saved settings does not read back whole" +
                                            (error.empty() ? std::string() : ": " + error));
    run.entries.push_back({"settings saved: " + std::to_string(saved.size()) + " printer(s) in " +
                           ToUtf8(savedPath.c_str())});
  }

  auto recreateAll = [&](bool rollingBack) {
    run.restore = RestoreQueues(api, folder, recreate, rollingBack, WideText(), describe, true);
    run.restore.entries.pop_back();  // the summary goes after the settings
    PutBackSaved(saved, run.restore);
    run.restore.entries.push_back({run.restore.Summary()});
    Append(run.entries, run.restore.entries);
  };
  auto rollBack = [&](const std::string& step) {
    run.failedStep = step;
    run.entries.push_back({"upgrade in place: " + step + " failed; re-creating the deleted queues from the saved settings"});
    if (!SpoolerRunning(run.entries)) run.entries.push_back({"upgrade in place: the spooler does not run"});
    recreateAll(true);
    return run;
  };

  // 3. The printers go; their ports stay.
  run.deleted = true;
  code = api.deleteAll(folder.c_str());
  run.entries.push_back({"DeleteAllPavlixPrinters: " + describe(code), "DeleteAllPavlixPrinters", code, true});
  if (!Succeeded(code)) return rollBack("DeleteAllPavlixPrinters");

  // 4. The driver: on 64-bit Windows its x64 part first, as --upgrade-driver does (the version
  // was checked before anything changed).
  X64DriverStep x64 = InstallX64DriverWhenNeeded(api.x64, folder, WideText(), describe);
  Append(run.entries, x64.entries);
  if (!x64.ok) return rollBack("the x64 driver");
  code = api.upgradeDriver(folder.c_str());
  run.entries.push_back({"UpgradePavlixPrinterDriver: " + describe(code), "UpgradePavlixPrinterDriver", code, true});
  if (!Succeeded(code) && code != PVX_DRIVER_UP_TO_DATE) return rollBack("UpgradePavlixPrinterDriver");

  // 5. The queues come back, each with every saved setting.
  recreateAll(false);
  run.ok = run.restore.ok;
  if (!run.ok) run.failedStep = "the restore";
  return run;
}

WideText NewListingPath() {
  WCHAR windows[MAX_PATH] = {};
  UINT n = GetWindowsDirectoryW(windows, MAX_PATH);
  if (n < 3 || n >= MAX_PATH || windows[1] != ':') return WideText();
  WideText folder = WideText(windows, 2) + W("\\Dravo upgrades");
  if (!CreateDirectoryW(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return WideText();
  for (int i = 1; i < 100000; ++i) {
    WideText path = folder + W("\\queues-") + ToWide(std::to_string(i)) + W(".xml");
    if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES && GetLastError() == ERROR_FILE_NOT_FOUND)
      return path;
  }
  return WideText();
}

}  // namespace kittools
