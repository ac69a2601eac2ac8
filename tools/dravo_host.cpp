// dravo-host: the reference command-line installer host.
//
// It takes an installer command line, hands it to ParseCommandLine, shows the mode and the
// fields filled, runs the export the mode selects, and prints every result code by its name.
// Off Windows it works on a saved simulated machine (--new-machine makes a sample one); on
// Windows it loads Dravo.dll. Text for people, or with --json one JSON document for scripts, both
// from the same records. Exit status: 0 when every call succeeded, 1 when one failed (or a
// capture left something out), 2 when the host could not run (usage, a machine that cannot be
// loaded, locked or saved, a capture folder in use).
//
// --capture DIR writes the machine's printing state as a machine folder (tools/capture.h) and
// changes nothing. Two more runs leave every machine folder as it was: --what-if runs the same on
// a copy of the machine and prints what the run changed in the printing state, and --diff prints
// the difference between two saved machines. Both print that change section in one form
// (tools/machine_diff.h), so the two can be compared line for line. On Windows both run
// dravo-sim.exe, this program built on the simulated machine, --what-if on a capture of the
// computer taken for the run (tools/what_if_windows.h).
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/win32.h"
#include "include/dravo.h"
#include "include/selvin.h"
#include "tools/capture.h"
#include "tools/host_text.h"
#include "tools/printer_settings.h"
#include "tools/restore.h"
#include "tools/result_names.h"
#include "tools/sample_machine.h"
#include "tools/x64_driver.h"
#include "common/kit_version.h"
#include "dravo/printers/port_records.h"
#if KIT_ON_WINDOWS
#include "tools/what_if_windows.h"
#endif
#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>
#if !KIT_ON_WINDOWS
#include <chrono>

#include "tools/machine_diff.h"
#include "tools/machine_lock.h"
#include "platform/sim/core/host_os.h"
#include "platform/sim/core/machine.h"
#include "platform/sim/winspool/spooler_store.h"
#endif

namespace {

// The exports the host calls, resolved from Dravo.dll on Windows and linked in elsewhere.
struct DravoApi {
  decltype(&ParseCommandLine) parse = nullptr;
  decltype(&IsPrinterNameInUse) printerInUse = nullptr;
  decltype(&IsShareNameInUse) shareInUse = nullptr;
  decltype(&IsPrintPortAlreadyExisting) portExists = nullptr;
  decltype(&AddPavlixPrinterExt) addPrinter = nullptr;
  decltype(&AddPavlixPrinterExExt) addPrinterWithPort = nullptr;
  decltype(&RynCreatePortExt) createPort = nullptr;
  decltype(&ModifyPavlixPrinterExt) modifyPrinter = nullptr;
  decltype(&DeletePavlixPrinter) deletePrinter = nullptr;
  decltype(&DeletePavlixPrinterEx) deletePrinterAndPort = nullptr;
  decltype(&DeleteAllPavlixPrinters) deleteAll = nullptr;
  decltype(&DeleteAllPavlixPrintersEx) deleteAllAndPorts = nullptr;
  decltype(&ListPavlixQueues) listQueues = nullptr;
  decltype(&UpgradePavlixPrinterDriver) upgradeDriver = nullptr;
  decltype(&R_GetTargetEnvironmentA) targetEnvironment = nullptr;
  decltype(&R_UpgradePrinterDriverA) installDriver = nullptr;
  decltype(&R_EnumRynPrinterDriversA) enumDrivers = nullptr;
  // The kit's readers of the package's INF for "Windows x64", for the x64 driver step (Selvin's
  // exports; on Windows from Selvin.dll beside Dravo.dll, which only that step needs).
  decltype(&R_GetModelName) modelNames = nullptr;
  decltype(&R_GetInstallSectionName) installSection = nullptr;
  decltype(&R_GetCopyFiles) copyFiles = nullptr;
  decltype(&R_GetFileSrcDir64) sourceFolder64 = nullptr;

  bool Load(std::string& error) {
#if KIT_ON_WINDOWS
    HMODULE dll = LoadLibraryW(W("Dravo.dll"));
    if (!dll) {
      error = "cannot load Dravo.dll (error " + std::to_string(GetLastError()) + ")";
      return false;
    }
    auto get = [&](auto& slot, const char* name) {
      slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(reinterpret_cast<void*>(GetProcAddress(dll, name)));
      if (!slot) error += std::string(error.empty() ? "" : ", ") + "Dravo.dll lacks " + name;
    };
    get(parse, "ParseCommandLine");
    get(printerInUse, "IsPrinterNameInUse");
    get(shareInUse, "IsShareNameInUse");
    get(portExists, "IsPrintPortAlreadyExisting");
    get(addPrinter, "AddPavlixPrinterExt");
    get(addPrinterWithPort, "AddPavlixPrinterExExt");
    get(createPort, "RynCreatePortExt");
    get(modifyPrinter, "ModifyPavlixPrinterExt");
    get(deletePrinter, "DeletePavlixPrinter");
    get(deletePrinterAndPort, "DeletePavlixPrinterEx");
    get(deleteAll, "DeleteAllPavlixPrinters");
    get(deleteAllAndPorts, "DeleteAllPavlixPrintersEx");
    get(listQueues, "ListPavlixQueues");
    get(upgradeDriver, "UpgradePavlixPrinterDriver");
    get(targetEnvironment, "R_GetTargetEnvironmentA");
    get(installDriver, "R_UpgradePrinterDriverA");
    get(enumDrivers, "R_EnumRynPrinterDriversA");
    if (HMODULE selvin = LoadLibraryW(W("Selvin.dll"))) {
      auto take = [&](auto& slot, const char* name) {
        slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(
            reinterpret_cast<void*>(GetProcAddress(selvin, name)));
      };
      take(modelNames, "R_GetModelName");
      take(installSection, "R_GetInstallSectionName");
      take(copyFiles, "R_GetCopyFiles");
      take(sourceFolder64, "R_GetFileSrcDir64");
    }
    return error.empty();
#else
    parse = &ParseCommandLine;
    printerInUse = &IsPrinterNameInUse;
    shareInUse = &IsShareNameInUse;
    portExists = &IsPrintPortAlreadyExisting;
    addPrinter = &AddPavlixPrinterExt;
    addPrinterWithPort = &AddPavlixPrinterExExt;
    createPort = &RynCreatePortExt;
    modifyPrinter = &ModifyPavlixPrinterExt;
    deletePrinter = &DeletePavlixPrinter;
    deletePrinterAndPort = &DeletePavlixPrinterEx;
    deleteAll = &DeleteAllPavlixPrinters;
    deleteAllAndPorts = &DeleteAllPavlixPrintersEx;
    listQueues = &ListPavlixQueues;
    upgradeDriver = &UpgradePavlixPrinterDriver;
    targetEnvironment = &R_GetTargetEnvironmentA;
    installDriver = &R_UpgradePrinterDriverA;
    enumDrivers = &R_EnumRynPrinterDriversA;
    modelNames = &R_GetModelName;
    installSection = &R_GetInstallSectionName;
    copyFiles = &R_GetCopyFiles;
    sourceFolder64 = &R_GetFileSrcDir64;
    return true;
#endif
  }
};

using kittools::ToUtf8;
using kittools::ToWide;

// A code with a name in the kit's table prints as that name with the hexadecimal value; another
// prints as "Windows error 5". The workflows in tools/restore.h and tools/x64_driver.h get this
// function as a callback, so their lines read like the host's own.
std::string Describe(DWORD code) {
  char hex[16];
  std::snprintf(hex, sizeof(hex), "0x%lx", static_cast<unsigned long>(code));
  const char* name = kittools::NameOfResult(code);
  return name ? std::string(name) + " (" + hex + ")" : std::string("Windows error ") + std::to_string(code);
}

// Turns a mode into names joined by " | ". A name is taken when all its bits are still in rest,
// and those bits are then removed, so earlier table entries win over later ones that share bits
// with them. What no name covers is appended as a decimal number, and a mode of 0 gives "none".
std::string ModeNames(DWORD mode) {
  static const struct {
    DWORD bits;
    const char* name;
  } kModes[] = {{PVX_MODE_DELETE_ALL, "PVX_MODE_DELETE_ALL"}, {PVX_MODE_ADD, "PVX_MODE_ADD"},
                {PVX_MODE_MODIFY, "PVX_MODE_MODIFY"},         {PVX_MODE_DELETE, "PVX_MODE_DELETE"},
                {PVX_MODE_V, "PVX_MODE_V"},                   {PVX_MODE_CREATE_PORT, "PVX_MODE_CREATE_PORT"},
                {PVX_MODE_TP, "PVX_MODE_TP"},                 {PVX_MODE_TD, "PVX_MODE_TD"},
                {PVX_MODE_G, "PVX_MODE_G"},                   {PVX_MODE_CHECK_PORT, "PVX_MODE_CHECK_PORT"},
                {PVX_MODE_CHECK_PRINTER, "PVX_MODE_CHECK_PRINTER"}, {PVX_MODE_CHECK_SHARE, "PVX_MODE_CHECK_SHARE"},
                {PVX_MODE_LIST, "PVX_MODE_LIST"}};
  // PVX_MODE_DELETE_ALL stands first in the table and is matched as a whole, the way RunSelected
  // tests it. The nonzero test keeps an entry with no bits from matching each mode.
  std::string out;
  DWORD rest = mode;
  for (const auto& m : kModes)
    if ((rest & m.bits) == m.bits && m.bits) {
      out += (out.empty() ? "" : " | ") + std::string(m.name);
      rest &= ~m.bits;
    }
  if (rest) out += (out.empty() ? "" : " | ") + std::to_string(rest);
  return out.empty() ? "none" : out;
}


using Json = nlohmann::ordered_json;

// Success codes: PVX_OK, and PVX_DRIVER_FILES_SET_ASIDE (the operation completed).
bool Succeeded(DWORD code) { return code == PVX_OK || code == PVX_DRIVER_FILES_SET_ASIDE; }

// What a run did, kept as records: printed as text as it goes, or as one JSON document at the end.
class Output {
 public:
  // The document keeps its keys in the order they are added, so "host" comes first and the rest
  // follows the course of the run.
  explicit Output(bool json) : json_(json) { doc_["host"] = "dravo-host"; }
  bool json() const { return json_; }
  Json& doc() { return doc_; }

  // A line for people; JSON has the same fact in its records.
  void text(const std::string& line) const {
    // Silent under --json, because standard output then has to hold nothing but the one document
    // printed at the end.
    if (!json_) std::printf("%s\n", line.c_str());
  }
  // A note of the host's own, in both forms.
  void note(const std::string& line) {
    text(line);
    doc_["notes"].push_back(line);
  }
  // An export's result: "<Export>: <PVX_NAME> (0x<hex>)". True when it succeeded.
  bool call(const std::string& name, DWORD code, Json details = Json::object(), bool ok = false) {
    // ok lets a caller accept a code that Succeeded does not know, as --upgrade-driver does for
    // PVX_DRIVER_UP_TO_DATE. The returned value and the "succeeded" field are the same, so the
    // exit status agrees with the record.
    ok = ok || Succeeded(code);
    text(name + ": " + Describe(code));
    Json record = Record(name, code, true);
    record["succeeded"] = ok;
    // The details are added after the fixed fields; a detail with the name of a fixed field would
    // replace it.
    for (auto& [key, value] : details.items()) record[key] = value;
    doc_["calls"].push_back(record);
    return ok;
  }
  // A check export's answer: "<Export>("<argument>") = <n>".
  void answer(const std::string& name, const std::string& argument, BOOL value) {
    // An answer of 0 or 1 is a result and not a failure, so nothing is returned and the exit
    // status stays untouched.
    text(name + "(\"" + argument + "\") = " + std::to_string(value));
    doc_["calls"].push_back({{"call", name}, {"argument", argument}, {"answer", value}});
  }
  // The entries of the host's x64 driver step.
  bool step(const kittools::X64DriverStep& step) {
    // An entry without a call is a plain remark and goes to the notes; one with a call becomes a
    // call record that also carries its text. The step's own verdict is passed through, so a
    // caller can print and test it in one expression.
    for (const auto& entry : step.entries) {
      text(entry.text);
      if (entry.call.empty()) {
        doc_["notes"].push_back(entry.text);
        continue;
      }
      Json record = Record(entry.call, entry.result, entry.kitResult);
      record["text"] = entry.text;
      doc_["calls"].push_back(record);
    }
    return step.ok;
  }

 private:
  // A call's record: its name, numeric result and, for a kit result code, the code's name.
  static Json Record(const std::string& call, DWORD result, bool kitResult) {
    // A number that is not a kit result is not looked up, since it could equal a kit code by
    // chance; its name is null in the document, as it is for an unknown kit code.
    const char* known = kitResult ? kittools::NameOfResult(result) : nullptr;
    return {{"call", call}, {"result", result}, {"name", known ? Json(known) : Json(nullptr)}};
  }

  bool json_;
  // Holds the records until the end of the run; text mode fills it too, although it is printed
  // only with --json.
  Json doc_;
};

// The fields the parser filled, by name.
Json FilledFields(DWORD mode, const PVX_PRINTER_SETUP& p, const PVX_PORT_SETUP& port, const WCHAR* target,
                  const WCHAR* list) {
  // Builds the record that goes into the JSON document and that PrintFields turns into text, so
  // both forms show the same fields in the same order.
  Json fields = Json::object();
  auto put = [&](const char* name, const WCHAR* value) {
    // A null or empty string counts as not filled and is left out. ServerName and QueueName are
    // pointers that may be null, so the pointer is tested first.
    if (value && value[0]) fields[name] = ToUtf8(value);
  };
  put("target", target);
  put("PrinterName", p.PrinterName);
  put("ShareName", p.ShareName);
  put("PortName", p.PortName);
  put("Language", p.Language);
  put("ServerName", p.ServerName);
  put("QueueName", p.QueueName);
  put("DriverName", p.DriverName);
  // Shown for these modes even when it is 0, because no flags is a meaningful setting for a
  // printer that is added or changed.
  if (mode & (PVX_MODE_ADD | PVX_MODE_MODIFY)) fields["Flags"] = p.Flags;
  if (mode & PVX_MODE_CREATE_PORT) {
    // Indexed by port.Type, so the order must follow its values: 1 gives "TCPIP". A value outside
    // 0 to 2 shows as "?" and does not read past the array.
    static const char* kTypes[] = {"SMB", "TCPIP", "LPR"};
    fields["port.Type"] = port.Type >= 0 && port.Type <= 2 ? kTypes[port.Type] : "?";
  }
  put("port.Name", port.Name);
  put("port.Server", port.Server);
  put("port.Queue", port.Queue);
  put("list file", list);
  return fields;
}

std::string Hex(DWORD value) {
  char text[16];
  std::snprintf(text, sizeof(text), "0x%lx", static_cast<unsigned long>(value));
  return text;
}

void PrintFields(const Output& out, const Json& fields) {
  out.text("fields:");
  // snprintf cuts a longer line at the buffer's end; the JSON document keeps the full value.
  char line[600];
  // The name decides the form: Flags is a number in the record and is printed in hexadecimal,
  // port.Type is a bare word, and the remaining fields are strings in quotes.
  for (auto& [name, value] : fields.items()) {
    if (name == "Flags")
      std::snprintf(line, sizeof(line), "  %-12s %s", name.c_str(), Hex(value.get<DWORD>()).c_str());
    else if (name == "port.Type")
      std::snprintf(line, sizeof(line), "  %-12s %s", name.c_str(), value.get<std::string>().c_str());
    else
      std::snprintf(line, sizeof(line), "  %-12s \"%s\"", name.c_str(), value.get<std::string>().c_str());
    out.text(line);
  }
}

// Where a list file named by the command line lies on this computer's file system; a what-if run
// writes it into the machine's copy, which goes when the run ends.
std::string ListFileLocation(const WCHAR* list, bool whatIf) {
#if KIT_ON_WINDOWS
  WCHAR full[MAX_PATH];
  DWORD n = GetFullPathNameW(list, MAX_PATH, full, nullptr);
  return n && n < MAX_PATH ? ToUtf8(full) : ToUtf8(list);
#else
  std::filesystem::path host = sim::Machine::current().hostPath(sim::u16(list));
  if (host.empty()) return "(not a path on a drive of the machine)";
  host = sim::Machine::current().pathAfterSave(host);
  return host.string() + (whatIf ? " (in the what-if copy, removed when the run ends)" : "");
#endif
}

// ---- --show: the machine's printers, ports and drivers as plain tables ----

// A spooler enumeration into a vector (two calls: the size, then the records).
template <class Call>
std::vector<BYTE> Enumerate(Call call, DWORD& count) {
  // The records hold pointers to strings in the same buffer, so the caller must keep the vector
  // alive while it reads them. Returning it by value is harmless: the storage moves along and the
  // addresses stay.
  DWORD needed = 0;
  count = 0;
  std::vector<BYTE> buffer;
  // Success without a buffer means an empty list, and ERROR_INSUFFICIENT_BUFFER is the normal
  // answer with the size in needed. Another error returns an empty buffer.
  if (!call(nullptr, 0, &needed, &count) && GetLastError() != ERROR_INSUFFICIENT_BUFFER) return buffer;
  // The spare bytes keep the buffer from being empty even when needed is 0.
  buffer.resize(needed + 16);
  // If the list outgrew the buffer between the two calls, count is forced to 0, so a caller's loop
  // does not read records that were not filled.
  if (!call(buffer.data(), static_cast<DWORD>(buffer.size()), &needed, &count)) count = 0;
  return buffer;
}

// Reads one value of a printer's data as text. A value that is missing or larger than the buffer
// gives an empty string, and ReadPrinters leaves that name out.
std::string PrinterData(HANDLE printer, const WCHAR* name) {
  DWORD type = 0, needed = 0;
  BYTE data[1024] = {};
  if (GetPrinterDataW(printer, const_cast<LPWSTR>(name), &type, data, sizeof(data), &needed) != ERROR_SUCCESS)
    return "";
  if (type == REG_DWORD && needed == 4) {
    // Copied out, because a BYTE array gives no promise of the alignment a DWORD needs.
    DWORD v;
    std::memcpy(&v, data, 4);
    char text[16];
    std::snprintf(text, sizeof(text), "0x%lx", static_cast<unsigned long>(v));
    return text;
  }
  if (type == REG_SZ) {
    // needed is in bytes and usually counts the terminator: "EN" with its zero is 6 bytes, so 3
    // characters, and the loop after this line takes the zero off again.
    std::basic_string<WCHAR> text(reinterpret_cast<const WCHAR*>(data), needed / sizeof(WCHAR));
    while (!text.empty() && text.back() == 0) text.pop_back();
    return ToUtf8(text.c_str());
  }
  // Other types are shown by their size only, for instance "(12 bytes)".
  return "(" + std::to_string(needed) + " bytes)";
}

// The host and queue of a Standard TCP/IP port, asked of its monitor.
std::string TcpPortTarget(const WCHAR* port) {
  // A printer name of the form ",XcvPort " and a port name opens a channel to that port's monitor
  // instead of a printer.
  std::basic_string<WCHAR> name = ToWide(",XcvPort ") + port;
  // The Xcv channel is opened with administrative access. Where that is refused, the open fails
  // and the port is shown without a target.
  PRINTER_DEFAULTSW defaults = {nullptr, nullptr, SERVER_ACCESS_ADMINISTER};
  HANDLE xcv = nullptr;
  if (!OpenPrinterW(name.data(), &xcv, &defaults)) return "";
  dravo::ConfigInfoData1 request = {};
  request.Version = 1;
  dravo::PortData1 answer = {};
  // status starts at 1, so an answer that leaves it unset does not pass for success.
  DWORD needed = 0, status = 1;
  BOOL ok = XcvDataW(xcv, W("GetConfigInfo"), reinterpret_cast<PBYTE>(&request), sizeof(request),
                     reinterpret_cast<PBYTE>(&answer), sizeof(answer), &needed, &status);
  ClosePrinter(xcv);
  // Two results count: ok says whether the request reached the monitor, and status is the
  // monitor's own error code.
  if (!ok || status != 0) return "";
  // The last element of each fixed-size field is set to zero before it is read as a string,
  // because a full field need not carry a terminator.
  answer.HostAddress[48] = answer.IpAddress[15] = answer.Queue[32] = 0;
  // The host name is preferred; the numeric address is used when the name is empty.
  const WCHAR* host = answer.HostAddress[0] ? answer.HostAddress : answer.IpAddress;
  return "host " + ToUtf8(host) + ", queue " + ToUtf8(answer.Queue) +
         (answer.Protocol == dravo::kTcpProtocolLpr ? " (LPR)" : " (RAW)");
}


// What the host does beyond the parser's records: the package folder, and whether the removal
// modes delete the printers' ports too.
struct HostOptions {
  // Empty when no --package was given; otherwise the form that PreparePackage makes, which is
  // handed to the exports as it is.
  std::basic_string<WCHAR> folder;
  // Picks the Ex form of the two removal exports in RunSelected; other modes ignore it.
  bool withPorts = false;
  bool whatIf = false;  // the run works on a copy of the machine
};

// True when the mode adds or modifies a printer (the checks come first, as in RunSelected).
bool ChangesPrinter(DWORD mode) {
  // This must agree with the order of the branches in RunSelected: a mode with both a check bit
  // and the add bit runs only the check, so no x64 driver may be installed for it.
  if (mode & (PVX_MODE_CHECK_PORT | PVX_MODE_CHECK_PRINTER | PVX_MODE_CHECK_SHARE)) return false;
  return (mode & (PVX_MODE_ADD | PVX_MODE_MODIFY)) != 0;
}

kittools::X64DriverApi X64Calls(const DravoApi& api) {
  return {api.targetEnvironment, api.installDriver, api.modelNames, api.installSection, api.copyFiles,
          api.sourceFolder64};
}

// Whether the host's x64 step may go before the kit's call. When the kit will refuse the package
// (it is older than an installed driver) or the model named is not among the package's x64
// models, the kit answers first (PVX_PACKAGE_OLDER, PVX_MODEL_NOT_IN_PACKAGE, ...) and the x64
// step runs only after the kit's call succeeded: a run that fails changes no driver. A package
// with no x64 models at all is the x64 step's to refuse, before the kit adds anything.
bool X64StepFirst(const kittools::X64DriverApi& x64, const std::basic_string<WCHAR>& folder, const WCHAR* model) {
  if (kittools::ComparePackageWithInstalled(folder).older) return false;
  kittools::X64Driver driver;
  std::string error;
  if (!model || !model[0]) return true;
  return kittools::ReadX64Driver(x64, folder, model, driver, error) ||
         !kittools::ReadX64Driver(x64, folder, W(""), driver, error);
}

// Hands the workflows in tools/restore.h the exports they call. The pointers are copied, so api
// must have been loaded before this.
kittools::QueueApi QueueCalls(const DravoApi& api) {
  kittools::QueueApi calls;
  calls.printerInUse = api.printerInUse;
  calls.addPrinter = api.addPrinter;
  calls.addPrinterWithPort = api.addPrinterWithPort;
  calls.deletePrinter = api.deletePrinter;
  calls.deleteAll = api.deleteAll;
  calls.listQueues = api.listQueues;
  calls.upgradeDriver = api.upgradeDriver;
  calls.enumDrivers = api.enumDrivers;
  calls.x64 = X64Calls(api);
  return calls;
}

// A restore's outcome as a record: each queue, and the summary.
Json RestoreRecord(const kittools::RestoreRun& run) {
  // Indexed by the outcome's numeric value: the order has to follow the enumeration in
  // tools/restore.h, and a new outcome there needs a word here.
  static const char* kOutcomes[] = {"re-created", "skipped", "failed", "still present"};
  Json queues = Json::array();
  for (const kittools::QueueResult& q : run.queues) {
    Json record = {{"printer", q.printer}, {"outcome", kOutcomes[static_cast<int>(q.outcome)]}};
    // A queue for which no export was called has no code to show, so the three call fields are
    // left out instead of holding a misleading 0.
    if (!q.call.empty()) {
      const char* name = kittools::NameOfResult(q.result);
      record["call"] = q.call;
      record["result"] = q.result;
      record["name"] = name ? Json(name) : Json(nullptr);
    }
    if (!q.reason.empty()) record["reason"] = q.reason;
    queues.push_back(record);
  }
  // The totals stand beside the list, so a script can judge the restore without counting the
  // queues.
  Json record = {{"queues", queues},
                 {"re-created", run.recreated},
                 {"skipped", run.skipped},
                 {"failed", run.failed},
                 {"still present", run.present}};
  if (!run.error.empty()) record["error"] = run.error;
  return record;
}

// Prints a workflow's lines (its calls as call records) as the other modes print theirs.
void PrintEntries(Output& out, const std::vector<kittools::X64DriverEntry>& entries) {
  // Wraps the entries in a step so that Output::step can print and record them. The step's verdict
  // is not used here: the workflow's own ok decides, and the caller reads it.
  kittools::X64DriverStep step;
  step.entries = entries;
  out.step(step);
}

// Runs the export the mode selects; false when an export failed.
bool RunSelected(Output& out, const DravoApi& api, DWORD mode, PVX_PRINTER_SETUP& p, PVX_PORT_SETUP& port,
                 const WCHAR* target, const WCHAR* list, const HostOptions& options) {
  // A mode can carry several bits, and the first branch that fits decides, so the order of the
  // branches is a rule: checks, adding, changing, deleting, listing, creating a port. Just one
  // branch runs.
  const WCHAR* folder = options.folder.c_str();
  if (mode & PVX_MODE_CHECK_PORT) {
    // The three checks end at the final return true: "not in use" is an answer and must not turn
    // into a failed exit status.
    out.answer("IsPrintPortAlreadyExisting", ToUtf8(p.PortName), api.portExists(p.PortName));
  } else if (mode & PVX_MODE_CHECK_PRINTER) {
    out.answer("IsPrinterNameInUse", ToUtf8(p.PrinterName), api.printerInUse(p.PrinterName));
  } else if (mode & PVX_MODE_CHECK_SHARE) {
    out.answer("IsShareNameInUse", ToUtf8(p.ShareName), api.shareInUse(p.ShareName));
  } else if ((mode & PVX_MODE_ADD) && (mode & PVX_MODE_CREATE_PORT)) {
    // Adding with a new port is tested before plain adding, which would otherwise match as well
    // and drop the port. The export runs in a statement of its own, so that the PortName shown
    // below is read after it.
    DWORD code = api.addPrinterWithPort(&p, &port, folder);
    bool ok = out.call("AddPavlixPrinterExExt", code, {{"port used", ToUtf8(p.PortName)}});
    char line[400];
    // The name goes into a fixed buffer and may be cut in the text; the call record above has it
    // in full.
    std::snprintf(line, sizeof(line), "  %-12s \"%s\"", "port used", ToUtf8(p.PortName).c_str());
    out.text(line);
    return ok;
  } else if (mode & PVX_MODE_ADD) {
    return out.call("AddPavlixPrinterExt", api.addPrinter(&p, folder));
  } else if (mode & PVX_MODE_MODIFY) {
    // target names the existing printer, while p holds what it is to become.
    return out.call("ModifyPavlixPrinterExt", api.modifyPrinter(target, &p, folder));
  } else if (mode & PVX_MODE_DELETE) {
    // target names the printer for both forms; the Ex form removes its port as well.
    if (options.withPorts) return out.call("DeletePavlixPrinterEx", api.deletePrinterAndPort(target, folder));
    return out.call("DeletePavlixPrinter", api.deletePrinter(target, folder));
  } else if ((mode & PVX_MODE_DELETE_ALL) == PVX_MODE_DELETE_ALL) {
    // The test for this branch compares the whole value and not just a nonzero overlap, so a mode
    // with only part of PVX_MODE_DELETE_ALL's bits does not reach this call.
    bool ok = options.withPorts ? out.call("DeleteAllPavlixPrintersEx", api.deleteAllAndPorts(folder))
                                : out.call("DeleteAllPavlixPrinters", api.deleteAll(folder));
    // The kit removed the x86 driver with the printers; the x64 driver the host installed goes too.
    return ok && out.step(kittools::RemoveX64DriverWhenNeeded(X64Calls(api), options.folder, Describe));
  } else if (mode & PVX_MODE_LIST) {
    DWORD code = api.listQueues(folder, list);
    Json details = Json::object();
    std::string location = ListFileLocation(list, options.whatIf);
    // The location is put into the record for a successful code only, for the same reason that
    // holds for the text line below.
    if (Succeeded(code)) details["list file"] = location;
    bool ok = out.call("ListPavlixQueues", code, details);
    // Only a listing that succeeded left a file to point at.
    if (ok) out.text("list file: " + location);
    return ok;
  } else if ((mode & PVX_MODE_CREATE_PORT) && !(mode & (PVX_MODE_MODIFY | PVX_MODE_DELETE | PVX_MODE_DELETE_ALL))) {
    // Reached only when no add, modify or delete bit is set with it; in those combinations the
    // port is not created by a call of its own.
    bool ok = out.call("RynCreatePortExt", api.createPort(&port), {{"port.Name", ToUtf8(port.Name)}});
    char line[400];
    std::snprintf(line, sizeof(line), "  %-12s \"%s\"", "port.Name", ToUtf8(port.Name).c_str());
    out.text(line);
    return ok;
  } else {
    // A mode without an export is no error: the note tells the reader, and the run counts as
    // successful.
    out.note("next: nothing the kit runs for this mode; the host decides");
  }
  return true;
}

// ---- --show: the machine's printers, ports and drivers, as records and as plain tables ----

Json ReadPrinters() {
  // Asks for level 2, which brings name, share, port, driver and attributes in one record; the
  // package's own values are read per printer below.
  DWORD count = 0;
  auto buffer = Enumerate(
      [](LPBYTE b, DWORD size, LPDWORD needed, LPDWORD returned) {
        return EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, b, size, needed, returned);
      },
      count);
  Json printers = Json::array();
  const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data());
  for (DWORD i = 0; i < count; ++i) {
    const PRINTER_INFO_2W& p = info[i];
    Json data = Json::object();
    HANDLE printer = nullptr;
    // A printer that cannot be opened is still listed, with an empty data object.
    if (OpenPrinterW(p.pPrinterName, &printer, nullptr)) {
      // Names without a value are skipped, so a printer that does not carry them shows no printer
      // data.
      for (const WCHAR* name : {W("Language"), W("Server"), W("Queue")}) {
        std::string value = PrinterData(printer, name);
        if (!value.empty()) data[ToUtf8(name)] = value;
      }
      ClosePrinter(printer);
    }
    // The field names used here are read again by Show, so a renamed one has to change there too.
    // The share name may be null for a printer that is not shared.
    printers.push_back({{"name", ToUtf8(p.pPrinterName)},
                        {"share", p.pShareName ? ToUtf8(p.pShareName) : ""},
                        {"port", ToUtf8(p.pPortName)},
                        {"driver", ToUtf8(p.pDriverName)},
                        {"attributes", p.Attributes},
                        {"data", data}});
  }
  return printers;
}

Json ReadPorts() {
  DWORD count = 0;
  auto buffer = Enumerate(
      [](LPBYTE b, DWORD size, LPDWORD needed, LPDWORD returned) {
        return EnumPortsW(nullptr, 2, b, size, needed, returned);
      },
      count);
  Json ports = Json::array();
  const auto* info = reinterpret_cast<const PORT_INFO_2W*>(buffer.data());
  for (DWORD i = 0; i < count; ++i) {
    // The monitor name may be null and then becomes an empty string, which also keeps the port
    // from being asked for a target.
    std::string monitor = info[i].pMonitorName ? ToUtf8(info[i].pMonitorName) : "";
    // GetConfigInfo with these records is a request of the Standard TCP/IP monitor, so ports of
    // other monitors get an empty target and are not asked.
    std::string target = monitor == "Standard TCP/IP Port" ? TcpPortTarget(info[i].pPortName) : "";
    ports.push_back({{"name", ToUtf8(info[i].pPortName)}, {"monitor", monitor}, {"target", target}});
  }
  return ports;
}

Json ReadDrivers() {
  Json drivers = Json::array();
  // Drivers are kept per environment, so both are asked in turn and the results joined. An
  // environment whose listing fails adds no rows and does not disturb the other.
  for (const WCHAR* environment : {W("Windows NT x86"), W("Windows x64")}) {
    DWORD count = 0;
    auto buffer = Enumerate(
        [environment](LPBYTE b, DWORD size, LPDWORD needed, LPDWORD returned) {
          return EnumPrinterDriversW(nullptr, const_cast<LPWSTR>(environment), 2, b, size, needed, returned);
        },
        count);
    const auto* info = reinterpret_cast<const DRIVER_INFO_2W*>(buffer.data());
    for (DWORD i = 0; i < count; ++i)
      drivers.push_back({{"name", ToUtf8(info[i].pName)},
                         {"environment", ToUtf8(environment)},
                         {"version", info[i].cVersion},
                         {"driver file", ToUtf8(info[i].pDriverPath)}});
  }
  return drivers;
}

// ---- --show with the spooler stopped: what the registry holds, where the spooler keeps it ----

const WCHAR kPrintKey[] = W("SYSTEM\\CurrentControlSet\\Control\\Print");

// An open registry key, closed when it goes.
class Key {
 public:
  Key(HKEY parent, const std::basic_string<WCHAR>& path) {
    if (RegOpenKeyExW(parent, path.c_str(), 0, KEY_READ, &key_) != ERROR_SUCCESS) key_ = nullptr;
  }
  ~Key() {
    if (key_) RegCloseKey(key_);
  }
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  HKEY get() const { return key_; }

  std::vector<std::basic_string<WCHAR>> Subkeys() const {
    std::vector<std::basic_string<WCHAR>> names;
    WCHAR name[256];
    for (DWORD i = 0; key_; ++i) {
      DWORD chars = 256;
      if (RegEnumKeyExW(key_, i, name, &chars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
      names.emplace_back(name, chars);
    }
    return names;
  }
  std::vector<std::basic_string<WCHAR>> ValueNames() const {
    std::vector<std::basic_string<WCHAR>> names;
    WCHAR name[256];
    for (DWORD i = 0; key_; ++i) {
      DWORD chars = 256;
      if (RegEnumValueW(key_, i, name, &chars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
      names.emplace_back(name, chars);
    }
    return names;
  }
  std::string Text(const WCHAR* name) const {
    WCHAR data[1024] = {};
    DWORD type = 0, size = sizeof(data) - sizeof(WCHAR);
    if (!key_ || RegQueryValueExW(key_, name, nullptr, &type, reinterpret_cast<LPBYTE>(data), &size) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ))
      return "";
    return ToUtf8(data);
  }
  DWORD Number(const WCHAR* name) const {
    DWORD value = 0, type = 0, size = sizeof(value);
    if (!key_ || RegQueryValueExW(key_, name, nullptr, &type, reinterpret_cast<LPBYTE>(&value), &size) != ERROR_SUCCESS ||
        type != REG_DWORD)
      return 0;
    return value;
  }

 private:
  HKEY key_ = nullptr;
};

std::basic_string<WCHAR> Join(const WCHAR* a, const std::basic_string<WCHAR>& b) {
  return std::basic_string<WCHAR>(a) + W("\\") + b;
}

Json RegistryPrinters() {
  Json printers = Json::array();
  std::basic_string<WCHAR> root = Join(kPrintKey, W("Printers"));
  for (const auto& name : Key(HKEY_LOCAL_MACHINE, root).Subkeys()) {
    Key printer(HKEY_LOCAL_MACHINE, Join(root.c_str(), name));
    Key data(HKEY_LOCAL_MACHINE, Join(Join(root.c_str(), name).c_str(), W("PrinterDriverData")));
    Json values = Json::object();
    for (const WCHAR* value : {W("Language"), W("Server"), W("Queue")}) {
      std::string text = data.Text(value);
      if (text.empty() && data.Number(value)) text = Hex(data.Number(value));
      if (!text.empty()) values[ToUtf8(value)] = text;
    }
    printers.push_back({{"name", ToUtf8(name.c_str())},
                        {"share", printer.Text(W("Share Name"))},
                        {"port", printer.Text(W("Port"))},
                        {"driver", printer.Text(W("Printer Driver"))},
                        {"attributes", printer.Number(W("Attributes"))},
                        {"data", values}});
  }
  return printers;
}

Json RegistryPorts() {
  Json ports = Json::array();
  for (const auto& name :
       Key(HKEY_LOCAL_MACHINE, W("SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Ports")).ValueNames())
    ports.push_back({{"name", ToUtf8(name.c_str())}, {"monitor", "Local Port"}, {"target", ""}});
  std::basic_string<WCHAR> monitors = Join(kPrintKey, W("Monitors"));
  for (const auto& monitor : Key(HKEY_LOCAL_MACHINE, monitors).Subkeys()) {
    if (monitor == W("Local Port")) continue;
    for (const auto& name : Key(HKEY_LOCAL_MACHINE, Join(Join(monitors.c_str(), monitor).c_str(), W("Ports"))).Subkeys())
      ports.push_back({{"name", ToUtf8(name.c_str())}, {"monitor", ToUtf8(monitor.c_str())}, {"target", ""}});
  }
  return ports;
}

Json RegistryDrivers() {
  Json drivers = Json::array();
  for (const WCHAR* environment : {W("Windows NT x86"), W("Windows x64")}) {
    std::basic_string<WCHAR> versions = Join(Join(Join(kPrintKey, W("Environments")).c_str(), environment).c_str(), W("Drivers"));
    for (const auto& version : Key(HKEY_LOCAL_MACHINE, versions).Subkeys()) {
      if (version.rfind(W("Version-"), 0) != 0) continue;
      DWORD number = static_cast<DWORD>(std::strtoul(ToUtf8(version.c_str() + 8).c_str(), nullptr, 10));
      std::basic_string<WCHAR> folder = Join(versions.c_str(), version);
      for (const auto& name : Key(HKEY_LOCAL_MACHINE, folder).Subkeys())
        drivers.push_back({{"name", ToUtf8(name.c_str())},
                           {"environment", ToUtf8(environment)},
                           {"version", number},
                           {"driver file", Key(HKEY_LOCAL_MACHINE, Join(folder.c_str(), name)).Text(W("Driver"))}});
    }
  }
  return drivers;
}

// The spooler's state, when it is not running: the state's name; empty while it runs (or when
// the service cannot be asked, and the spooler's own answers tell).
std::string SpoolerNotRunning() {
  SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
  if (!manager) return "";
  SC_HANDLE spooler = OpenServiceW(manager, W("Spooler"), SERVICE_QUERY_STATUS);
  SERVICE_STATUS status = {};
  bool known = spooler && QueryServiceStatus(spooler, &status);
  if (spooler) CloseServiceHandle(spooler);
  CloseServiceHandle(manager);
  if (!known || status.dwCurrentState == SERVICE_RUNNING) return "";
  switch (status.dwCurrentState) {
    case SERVICE_STOPPED: return "stopped";
    case SERVICE_START_PENDING: return "starting";
    case SERVICE_STOP_PENDING: return "stopping";
    case SERVICE_PAUSED: return "paused";
    default: return "state " + std::to_string(status.dwCurrentState);
  }
}

void Show(Output& out) {
  std::string down = SpoolerNotRunning();
  Json shown = down.empty()
                   ? Json{{"printers", ReadPrinters()}, {"ports", ReadPorts()}, {"drivers", ReadDrivers()}}
                   : Json{{"spooler", down},
                          {"printers", RegistryPrinters()},
                          {"ports", RegistryPorts()},
                          {"drivers", RegistryDrivers()}};
  out.doc()["show"] = shown;
  if (out.json()) return;
  if (!down.empty())
    std::printf("the spooler is not running (%s): the printers, ports and drivers as the registry holds them\n",
                down.c_str());
  const Json& printers = shown["printers"];
  std::printf("printers (%zu):\n", printers.size());
  std::printf("  %-22s %-14s %-22s %-20s %-10s %s\n", "name", "share", "port", "driver", "attributes", "printer data");
  for (const Json& p : printers) {
    std::string data;
    for (auto& [name, value] : p["data"].items())
      data += (data.empty() ? "" : ", ") + name + "=" + value.get<std::string>();
    std::printf("  %-22s %-14s %-22s %-20s %-10s %s\n", p["name"].get<std::string>().c_str(),
                p["share"].get<std::string>().c_str(), p["port"].get<std::string>().c_str(),
                p["driver"].get<std::string>().c_str(), Hex(p["attributes"].get<DWORD>()).c_str(), data.c_str());
  }
  const Json& ports = shown["ports"];
  std::printf("ports (%zu):\n", ports.size());
  std::printf("  %-22s %-22s %s\n", "name", "monitor", "target");
  for (const Json& p : ports)
    std::printf("  %-22s %-22s %s\n", p["name"].get<std::string>().c_str(), p["monitor"].get<std::string>().c_str(),
                p["target"].get<std::string>().c_str());
  std::printf("drivers:\n");
  std::printf("  %-22s %-16s %-8s %s\n", "name", "environment", "version", "driver file");
  for (const Json& d : shown["drivers"])
    std::printf("  %-22s %-16s %-8lu %s\n", d["name"].get<std::string>().c_str(),
                d["environment"].get<std::string>().c_str(), static_cast<unsigned long>(d["version"].get<DWORD>()),
                d["driver file"].get<std::string>().c_str());
}

// A whole unsigned 32-bit number, decimal or 0x-hexadecimal; false for anything else.
bool ParseNumber(const std::string& text, DWORD& value) {
  // strtoull would accept a sign or a leading blank, and would turn "-1" into a huge number
  // without an error, so these are refused first.
  if (text.empty() || text[0] == '-' || text[0] == '+' || text[0] == ' ') return false;
  // strtoull reports an overflow through errno only and does not clear it, so an old value would
  // look like a failure here.
  errno = 0;
  char* end = nullptr;
  unsigned long long n = std::strtoull(text.c_str(), &end, 0);
  // end must have moved and must stand at the terminator: "12x" is refused. The last test refuses
  // what does not fit a DWORD, such as 0x100000000.
  if (errno != 0 || end == text.c_str() || *end != 0 || n > 0xFFFFFFFFull) return false;
  value = static_cast<DWORD>(n);
  return true;
}

// The package folder as the exports take it: a Windows path with a trailing backslash. Off
// Windows the folder's files are copied into the simulated machine first.
bool PreparePackage(const std::string& hostFolder, std::basic_string<WCHAR>& folder) {
#if KIT_ON_WINDOWS
  std::basic_string<WCHAR> wide = ToWide(hostFolder);
  WCHAR full[MAX_PATH];
  DWORD n = GetFullPathNameW(wide.c_str(), MAX_PATH, full, nullptr);
  if (n == 0 || n >= MAX_PATH) return false;
  DWORD attributes = GetFileAttributesW(full);
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
  folder = full;
  if (folder.back() != '\\') folder += W("\\");
  return true;
#else
  sim::u16 inside;
  if (!kittools::CopyPackageIntoMachine(sim::Machine::current(), hostFolder, inside)) return false;
  folder.assign(inside.begin(), inside.end());
  return true;
#endif
}

#if !KIT_ON_WINDOWS
// A fresh temporary folder, removed with everything in it when the run ends. A run killed
// before it could remove its folder leaves it behind: each folder holds an ".owner" file that its
// run keeps locked, and the next run removes every folder of a run that is gone (whose lock it can
// take, or that has no such file and is older than a minute).
class TempFolder {
 public:
  static constexpr const char* kPrefix = "dravo-host";

  bool Make(std::string& error) {
    std::error_code ec;
    std::filesystem::path temp = std::filesystem::temp_directory_path(ec);
    if (!ec) RemoveStaleCopies(temp);
    path_ = sim::hostos::MakeTempFolder(kPrefix, error);
    if (path_.empty()) return false;
    owner_ = std::make_unique<sim::hostos::FileLock>();
    std::string why;
    if (owner_->TryLock(path_ / ".owner", sim::hostos::FileLock::Kind::Exclusive, true, why) !=
        sim::hostos::FileLock::Result::Locked) {
      error = "cannot lock the temporary folder " + path_.string() + (why.empty() ? "" : ": " + why);
      return false;
    }
    return true;
  }
  ~TempFolder() {
    owner_.reset();  // a locked file cannot be removed on Windows
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }

  // Removes the folders of runs that are gone: their ".owner" lock can be taken, or they have no
  // such file and are older than a minute (a run that was killed between making and locking it).
  static void RemoveStaleCopies(const std::filesystem::path& temp) {
    namespace fs = std::filesystem;
    const std::string prefix = std::string(kPrefix) + "-";
    std::error_code ec;
    for (fs::directory_iterator it(temp, ec), end; !ec && it != end; it.increment(ec)) {
      const fs::path& folder = it->path();
      if (folder.filename().string().rfind(prefix, 0) != 0 || !it->is_directory(ec) || it->is_symlink(ec)) continue;
      bool gone = false;
      {
        sim::hostos::FileLock probe;
        std::string why;
        switch (probe.TryLock(folder / ".owner", sim::hostos::FileLock::Kind::Exclusive, false, why)) {
          case sim::hostos::FileLock::Result::Locked:
            gone = true;
            break;
          case sim::hostos::FileLock::Result::Missing: {
            auto age = fs::file_time_type::clock::now() - fs::last_write_time(folder, ec);
            gone = !ec && age > std::chrono::minutes(1);
            break;
          }
          default:
            break;
        }
      }
      std::error_code removed;
      if (gone) fs::remove_all(folder, removed);
    }
  }

 private:
  std::filesystem::path path_;
  std::unique_ptr<sim::hostos::FileLock> owner_;
};

// Loads the machine saved in `folder` from a copy of it in `copy`: loading makes the folders a
// machine needs, and the saved folder is only read.
std::unique_ptr<sim::Machine> LoadCopy(const std::filesystem::path& folder, const std::filesystem::path& copy,
                                       std::string& error) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // The whole folder is copied, with machine.txt and the files below it, so the run has its own
  // set to change.
  fs::copy(folder, copy, fs::copy_options::recursive, ec);
  if (ec) {
    error = "cannot copy " + folder.string() + ": " + ec.message();
    return nullptr;
  }
  // The machine is loaded from the copy and goes on using it, so the copy has to outlast the
  // returned object. On failure the pointer is null and error says why.
  std::unique_ptr<sim::Machine> machine = sim::Machine::load(copy, &error);
  // Messages name the machine the user gave, not the copy.
  for (size_t at; !machine && (at = error.find(copy.string())) != std::string::npos;)
    error.replace(at, copy.string().size(), folder.string());
  return machine;
}

// --diff: the difference between the machines of two folders, neither of them written.
int RunDiff(const std::vector<std::string>& folders, bool json, double waitSeconds) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // Both folders are checked before a lock is taken or a copy made, so a mistyped name fails at
  // once.
  for (const std::string& folder : folders)
    if (!fs::exists(fs::path(folder) / "machine.txt", ec)) {
      std::fprintf(stderr, "dravo-host: no machine in %s\n", folder.c_str());
      return 2;
    }
  // The declaration order is also the clean-up order in reverse: the machines go first, then the
  // temporary folder they use, and the locks last.
  kittools::MachineLock locks[2];
  TempFolder scratch;
  std::string error;
  if (!scratch.Make(error)) {
    std::fprintf(stderr, "dravo-host: %s\n", error.c_str());
    return 2;
  }
  std::unique_ptr<sim::Machine> machines[2];
  for (int i = 0; i < 2; ++i) {
    // A shared lock lets other readers in but keeps a changing run from rewriting the folder while
    // it is copied. It is held until the comparison is done.
    if (!locks[i].Acquire(folders[i], kittools::MachineLock::Kind::Shared, waitSeconds, error)) {
      std::fprintf(stderr, "dravo-host: %s\n", error.c_str());
      return 2;
    }
    // The copies lie in subfolders named 0 and 1, so the two machines cannot mix, even when both
    // arguments name the same folder.
    machines[i] = LoadCopy(folders[i], scratch.path() / std::to_string(i), error);
    if (!machines[i]) {
      std::fprintf(stderr, "dravo-host: cannot load the machine: %s\n", error.c_str());
      return 2;
    }
  }
  // The first folder is the "before" side; swapping the arguments turns additions into removals.
  std::vector<kittools::MachineChange> changes = kittools::DiffMachines(*machines[0], *machines[1]);
  if (json) {
    Json doc = {{"host", "dravo-host"}, {"before", folders[0]}, {"after", folders[1]}};
    doc["changes"] = kittools::ChangesJson(changes);
    // Differences do not change the status: this says only that the comparison was made.
    doc["exit"] = 0;
    std::printf("%s\n", doc.dump(2).c_str());
  } else {
    std::printf("before: %s\nafter: %s\n%s", folders[0].c_str(), folders[1].c_str(),
                kittools::ChangesText(changes).c_str());
  }
  return 0;
}
#endif

// --capture: writes the machine folder and reports what it could not read. 0 when all was
// read, 1 when something was left out, 2 when the folder is in use or cannot be written.
int RunCapture(Output& out, const std::string& folder, const kittools::CaptureOptions& options) {
  kittools::CaptureRun run = kittools::CaptureMachine(std::filesystem::u8path(folder), options);
  if (run.status != kittools::CaptureRun::Status::Written) {
    std::fprintf(stderr, "dravo-host: %s\n", run.error.c_str());
    return 2;
  }
  Json leftOut = Json::array();
  for (const kittools::LeftOut& l : run.leftOut) {
    std::fprintf(stderr, "dravo-host: left out %s: %s\n", l.what.c_str(), l.why.c_str());
    leftOut.push_back({{"what", l.what}, {"why", l.why}});
  }
  out.text("capture: " + folder + " (" + std::to_string(run.printers) + " printer(s), " + std::to_string(run.keys) +
           " registry key(s), " + std::to_string(run.files) + " file(s)" +
           (run.leftOut.empty() ? ")" : "; " + std::to_string(run.leftOut.size()) + " thing(s) left out)"));
  int status = run.leftOut.empty() ? 0 : 1;
  if (out.json()) {
    out.doc()["capture"] = {{"folder", folder}, {"printers", run.printers}, {"keys", run.keys},
                            {"files", run.files}, {"left out", leftOut}};
    out.doc()["exit"] = status;
    std::printf("%s\n", out.doc().dump(2).c_str());
  }
  return status;
}

#if defined(_WIN32) && !KIT_ON_WINDOWS
// The Windows build of the simulated machine's host.
const char kProgramName[] = "dravo-sim";
const char kProgramDescription[] =
    "The simulated-machine host of the Dravo library, built for Windows: the same program as the\n"
    "simulated-machine dravo-host off Windows. It works only on a saved machine folder (a capture that\n"
    "dravo-host.exe --capture wrote, or a sample machine of --new-machine) and never reads or changes the\n"
    "Windows it runs on: not its printers, ports, drivers or registry. It hands an installer command line\n"
    "to ParseCommandLine, runs the export the mode selects on the machine and prints each result by\n"
    "name. This build has no typefaces (FreeType is not built in): text is not measured and the test\n"
    "page's picture is not drawn; nothing of installing printers needs them.";
#else
const char kProgramName[] = "dravo-host";
const char kProgramDescription[] =
    "The reference command-line installer host of the Dravo library: hands an installer command line\n"
    "to ParseCommandLine, prints the mode and the fields filled, runs the export the mode selects and\n"
    "prints each result by name. Off Windows it works on a saved simulated machine; on Windows it\n"
    "loads Dravo.dll beside it and works on the real system (--what-if and --diff excepted: they run\n"
    "dravo-sim.exe, the simulated machine, beside it).";
#endif

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{kProgramDescription, kProgramName};
  app.allow_windows_style_options(false);
  app.set_version_flag("--version", std::string(kProgramName) + " " + KIT_VERSION_TEXT);
  std::string machineDir = ".demo/machine", packageDir, osName = "win10-x64", modeText, commandLine;
  std::string restoreListing, upgradeListing;
  bool fresh = false, show = false, upgrade = false, json = false, inPlace = false, allowDowngrade = false;
  std::vector<std::string> diffFolders;
  std::string captureDir;
  kittools::CaptureOptions captureOptions;
  double waitSeconds = -1;
  HostOptions options;
  app.add_option("--machine", machineDir, "the saved simulated machine to work on")->capture_default_str();
  app.add_flag("--new-machine", fresh, "make a sample machine in the --machine folder when none is saved there");
  app.add_option("--os", osName,
                 "the sample machine's system: win10-x64 (a 64-bit Windows 10 22H2 workstation, the kit\n"
                 "under WOW64) or win7-x86 (a 32-bit Windows 7 SP1)")
      ->check(CLI::IsMember({"win10-x64", "win7-x86"}))
      ->capture_default_str();
  unsigned codePage = 1252;
  app.add_option("--code-page", codePage,
                 "the new machine's ANSI code page: 1252 (Western, the default), 932 (Japanese), 936\n"
                 "(Simplified Chinese), 949 (Korean) or 950 (Traditional Chinese)");
  app.add_option("--package", packageDir, "the driver package folder (oemsetup.inf and the driver files)");
  app.add_option("--mode", modeText, "the value the mode variable holds before the call (for /v): decimal or 0x...");
  app.add_flag("--with-ports", options.withPorts, "the removal modes (/u) delete each removed printer's port too");
  app.add_flag("--upgrade-driver", upgrade, "bring the package's driver up to date (UpgradePavlixPrinterDriver)");
  app.add_option("--restore", restoreListing,
                 "re-create the queues of a queue listing (the file /list writes; a path as the kit sees it:\n"
                 "inside the simulated machine off Windows) with the package of --package");
  app.add_flag("--upgrade-in-place", inPlace,
               "list the package's queues to a file that is kept, delete the printers (their ports stay),\n"
               "bring the driver up to date and re-create the queues; when the deletion or the upgrade\n"
               "fails, the deleted queues are re-created at once");
  app.add_flag("--allow-downgrade", allowDowngrade,
               "--upgrade-in-place installs the package's driver even when it is older than the installed one");
  app.add_option("--listing", upgradeListing,
                 "where --upgrade-in-place writes its listing (a path as the kit sees it; default: a new\n"
                 "file in \"<system drive>\\Dravo upgrades\\\")");
  app.add_flag("--show", show, "list the printers, ports and drivers (after the command line, if any)");
  app.add_flag("--what-if", options.whatIf,
               "run the same on a copy of the --machine folder and print what it changed (as --diff prints\n"
               "it); the folder itself is not written. On Windows dravo-host captures this computer into a\n"
               "temporary folder (reading it only), rehearses there with dravo-sim.exe beside it and removes\n"
               "the folder: the computer is not changed");
  app.add_option("--diff", diffFolders,
                 "print the changes in the printing state from the machine saved in the first DIR to the one\n"
                 "in the second and run nothing else; neither folder is written (on Windows with dravo-sim.exe)")
      ->expected(2)
      ->type_name("DIR");
  app.add_flag("--json", json, "print one JSON document (the calls, their results and outputs) instead of text");
  app.add_option("--wait", waitSeconds,
                 "wait at most SECONDS while another run works on the machine (default: as long as it takes)")
      ->check(CLI::NonNegativeNumber);
  app.add_option("--capture", captureDir,
                 "write this machine's printing state (the print registry, the spooler's services, the published\n"
                 "INF files and the spool folders' driver files) as a machine folder DIR that --machine loads;\n"
                 "DIR must be new or empty. It only reads the machine: on Windows the real one, run it as an\n"
                 "administrator; elsewhere the saved --machine")
      ->option_text("DIR");
  app.add_flag("--with-files", captureOptions.withFiles,
               "--capture copies the driver files' contents (without it each holds only its version resource)");
  app.add_option("command-line", commandLine, "the installer command line, one argument (quote it)");
  app.footer(
      "On 64-bit Windows the host installs the package's x64 driver (R_UpgradePrinterDriverA) before it adds\n"
      "or modifies a printer or upgrades the driver, and removes it after a delete-all.\n"
      "Exit status: 0 when every call succeeded (PVX_OK, PVX_DRIVER_FILES_SET_ASIDE, and PVX_DRIVER_UP_TO_DATE\n"
      "for --upgrade-driver), 1 when one failed or --capture left something out, 2 when the host could not run\n"
      "(a malformed, unknown or incomplete option, a machine that cannot be loaded, locked or saved, a capture\n"
      "folder that is not new or empty).\n"
      "--what-if and --diff print a line \"changes: N\" and one indented line per change: printers (added,\n"
      "removed, each registry value), printer data, ports, monitors, drivers, the default printer, and the\n"
      "files of the driver folders, the INF store and the catalogs (added, removed, version, size or hash).\n"
      "Other state is left out, the package folder the host copies into the machine (C:\\Packages\\...)\n"
      "too: it is not something the command line changes. --diff exits 0 when it compared the machines,\n"
      "whether or not they differ, and 2 when one cannot be loaded.");
  auto usageError = [&](const std::string& why) {
    std::fprintf(stderr, "dravo-host: %s\n%s", why.c_str(), app.help().c_str());
    return 2;
  };
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    std::printf("%s", app.help().c_str());
    return 0;
  } catch (const CLI::CallForVersion&) {
    std::printf("%s\n", app.version().c_str());
    return 0;
  } catch (const CLI::ParseError& e) {
    return usageError(e.what());
  }
  bool haveLine = app.count("command-line") > 0;
  const bool whatIf = options.whatIf;
  bool diff = app.count("--diff") > 0;
#if KIT_ON_WINDOWS
  // Rehearsals run on the simulated machine (dravo-sim.exe), on a capture of this computer taken
  // for the run; the computer itself is only read.
  if (whatIf && (app.count("--machine") || fresh || app.count("--os") || app.count("--capture")))
    return usageError(
        "on Windows --what-if rehearses on a capture of this computer taken for the run: --machine, --new-machine,\n"
        "--os and --capture do not go with it (dravo-sim.exe --machine DIR --what-if rehearses on a saved capture)");
  if (whatIf) return kittools::RunOnSimulatedMachine(true);
#endif
  if (diff) {
    if (haveLine || show || upgrade || whatIf || fresh || app.count("--restore") || inPlace ||
        app.count("--machine") || app.count("--package") || app.count("--mode") || app.count("--listing") ||
        app.count("--with-ports") || app.count("--os"))
      return usageError("--diff compares two machine folders and runs nothing else (only --json and --wait go with it)");
#if KIT_ON_WINDOWS
    return kittools::RunOnSimulatedMachine(false);
#else
    return RunDiff(diffFolders, json, waitSeconds);
#endif
  }
  DWORD mode = 0;
  if (!modeText.empty() && !ParseNumber(modeText, mode))
    return usageError("--mode takes a number of 32 bits, not \"" + modeText + "\"");
  bool restore = app.count("--restore") > 0;
  bool capture = app.count("--capture") > 0;
  if (capture && (haveLine || show || upgrade || restore || inPlace || fresh || whatIf))
    return usageError("--capture is a run of its own: it goes with --machine (off Windows) and --with-files only");
  if (app.count("--with-files") && !capture) return usageError("--with-files goes with --capture");
  if (capture && captureDir.empty()) return usageError("--capture needs the folder to write");
  if (!haveLine && !show && !upgrade && !restore && !inPlace && !capture)
    return usageError(
        "nothing to do: give a command line, --show, --upgrade-driver, --restore, --upgrade-in-place or --capture");
  if ((restore || inPlace) && packageDir.empty())
    return usageError(std::string(restore ? "--restore" : "--upgrade-in-place") + " needs --package");
  if (restore && inPlace) return usageError("--restore and --upgrade-in-place are two runs, not one");
  if (restore && restoreListing.empty()) return usageError("--restore needs the listing's path");
  if (app.count("--listing") && !inPlace) return usageError("--listing goes with --upgrade-in-place");
  if (allowDowngrade && !inPlace) return usageError("--allow-downgrade goes with --upgrade-in-place");
  if (!kittools::KnownCodePage(codePage))
    return usageError("--code-page takes 1252, 932, 936, 949 or 950, not " + std::to_string(codePage));
  kittools::SampleSystem sampleSystem = kittools::SampleSystem::Win10x64;
  kittools::ParseSampleSystem(osName, sampleSystem);
  Output out(json);

#if !KIT_ON_WINDOWS
  // The arguments are checked before a machine is made or changed. A saved machine is never
  // replaced behind the user's back: one that cannot be read is an error, and so is a folder
  // without a machine unless --new-machine asks for a sample machine there.
  namespace fs = std::filesystem;
  std::error_code ec;
  if (!packageDir.empty() && !fs::is_directory(packageDir, ec)) {
    std::fprintf(stderr, "dravo-host: no package folder %s\n", packageDir.c_str());
    return 2;
  }
  fs::path machineFile = fs::path(machineDir) / "machine.txt";
  if (whatIf && !fs::exists(machineFile, ec))
    return usageError("--what-if needs a saved machine in " + machineDir + "; it makes none (run --new-machine first)");
  if (!fresh && !fs::exists(machineFile, ec)) {
    std::fprintf(stderr, "dravo-host: no machine in %s (give --new-machine to make a sample machine there)\n",
                 machineDir.c_str());
    return 2;
  }
  // Runs on one machine folder take turns: a run that only reads shares the folder.
  // A what-if run only reads the folder: it runs on a copy.
  bool readOnly = whatIf || (!haveLine && !upgrade && !restore && !inPlace && fs::exists(machineFile, ec));
  kittools::MachineLock lock;
  std::string lockError;
  if (!lock.Acquire(machineDir, readOnly ? kittools::MachineLock::Kind::Shared : kittools::MachineLock::Kind::Exclusive,
                    waitSeconds, lockError)) {
    std::fprintf(stderr, "dravo-host: %s\n", lockError.c_str());
    return 2;
  }
  // A what-if run works on a copy in a temporary folder (removed after the machines that use it)
  // and compares it at the end with the machine as saved, read from a second copy.
  TempFolder scratch;
  std::unique_ptr<sim::Machine> before;
  std::unique_ptr<sim::Machine> machine;
  out.doc()["machine"] = machineDir;
  if (whatIf) {
    std::string error;
    if (!scratch.Make(error) || !(before = LoadCopy(machineDir, scratch.path() / "before", error)) ||
        !(machine = LoadCopy(machineDir, scratch.path() / "run", error))) {
      std::fprintf(stderr, "dravo-host: cannot load the machine: %s\n", error.c_str());
      return 2;
    }
    out.doc()["what if"] = true;
    out.text("machine: " + machineDir + " (what if: the run works on a copy; the folder is not changed)");
  } else if (!fs::exists(machineFile, ec)) {
    // Made in a folder of its own and moved into the machine folder whole by the save.
    machine = std::make_unique<sim::Machine>();
    kittools::MakeSampleMachine(*machine, sampleSystem);
    kittools::SetCodePage(*machine, codePage);
    out.doc()["new machine"] = osName;
    out.text("machine: new sample machine in " + machineDir);
  } else {
    // A run that changes the machine works on a stage of the folder, moved in whole by the
    // save: killed at any moment, the folder is the machine before the run or the one after it.
    std::string error;
    machine = readOnly ? sim::Machine::load(machineDir, &error) : sim::Machine::loadForChange(machineDir, &error);
    if (!machine) {
      std::fprintf(stderr, "dravo-host: cannot load the machine: %s\n", error.c_str());
      return 2;
    }
    if (app.count("--code-page") && machine->os.ansiCodePage != codePage)
      return usageError("--code-page makes a new machine in that code page; the machine in " + machineDir +
                        " is in code page " + std::to_string(machine->os.ansiCodePage));
    out.text("machine: " + machineDir);
  }
  sim::ScopedMachine use(*machine);
#endif
  if (capture) return RunCapture(out, captureDir, captureOptions);

  DravoApi api;
  std::string loadError;
  if (!api.Load(loadError)) {
    std::fprintf(stderr, "dravo-host: %s\n", loadError.c_str());
    return 2;
  }

  std::basic_string<WCHAR>& folder = options.folder;
  if (!packageDir.empty()) {
    if (!PreparePackage(packageDir, folder)) {
      std::fprintf(stderr, "dravo-host: no package folder %s\n", packageDir.c_str());
      return 2;
    }
    out.doc()["package"] = ToUtf8(folder.c_str());
    out.text("package: " + ToUtf8(folder.c_str()));
  }

  bool ok = true;
  if (upgrade) {
    bool x64First = X64StepFirst(X64Calls(api), folder, W(""));
    ok = !x64First || out.step(kittools::InstallX64DriverWhenNeeded(X64Calls(api), folder, W(""), Describe));
    if (ok) {
      DWORD code = api.upgradeDriver(folder.c_str());
      ok = out.call("UpgradePavlixPrinterDriver", code, Json::object(), code == PVX_DRIVER_UP_TO_DATE);
      if (ok && !x64First) ok = out.step(kittools::InstallX64DriverWhenNeeded(X64Calls(api), folder, W(""), Describe));
    }
  }
  if (restore) {
    kittools::RestoreRun run = kittools::RestoreFromListing(QueueCalls(api), folder, ToWide(restoreListing), Describe);
    out.doc()["listing"] = restoreListing;
    out.text("listing: " + restoreListing);
    PrintEntries(out, run.entries);
    out.doc()["restore"] = RestoreRecord(run);
    ok = run.ok && ok;
  }
  if (inPlace) {
    std::basic_string<WCHAR> listing = upgradeListing.empty() ? kittools::NewListingPath() : ToWide(upgradeListing);
    if (listing.empty()) {
      out.note("upgrade in place: no file can be made for the listing; nothing was changed");
      ok = false;
    } else {
      std::string location = ListFileLocation(listing.c_str(), whatIf);
      out.doc()["listing"] = ToUtf8(listing.c_str());
      out.doc()["list file"] = location;
      out.text("listing: " + ToUtf8(listing.c_str()) + " (kept, on this computer " + location + ")");
      kittools::UpgradeRun run = kittools::UpgradeInPlace(QueueCalls(api), folder, listing, Describe, allowDowngrade);
      PrintEntries(out, run.entries);
      if (run.deleted) out.doc()["restore"] = RestoreRecord(run.restore);
      if (!run.failedStep.empty()) {
        out.doc()["failed step"] = run.failedStep;
        out.text("upgrade in place: failed at " + run.failedStep +
                 (run.deleted ? "; " + run.restore.Summary() : std::string()));
      } else {
        out.text("upgrade in place: done");
      }
      ok = run.ok && ok;
    }
  }
  if (haveLine) {
    PVX_PRINTER_SETUP printer{};
    PVX_PORT_SETUP port{};
    WCHAR target[PVX_TARGET_NAME_LEN] = {};
    WCHAR list[PVX_LIST_FILE_LEN] = {};
    std::basic_string<WCHAR> line = ToWide(commandLine);
    out.doc()["command line"] = commandLine;
    out.text("command line: " + commandLine);
    DWORD result = api.parse(line.c_str(), &printer, &port, target, nullptr, list, &mode);
    bool parsed = result == PVX_OK;
    Json parseDetails = Json::object();
    if (parsed) {
      parseDetails["mode"] = mode;
      parseDetails["mode names"] = ModeNames(mode);
      parseDetails["fields"] = FilledFields(mode, printer, port, target, list);
    }
    ok = out.call("ParseCommandLine", result, parseDetails) && ok;
    if (parsed) {
      out.text("mode: " + Hex(mode) + " = " + ModeNames(mode));
      PrintFields(out, parseDetails["fields"]);
      bool needsPackage = (mode & (PVX_MODE_ADD | PVX_MODE_MODIFY | PVX_MODE_DELETE | PVX_MODE_LIST)) ||
                          (mode & PVX_MODE_DELETE_ALL) == PVX_MODE_DELETE_ALL;
      if (needsPackage && folder.empty())
        out.note("(no --package given: the export is called with an empty package folder)");
      bool x64Step = ChangesPrinter(mode) && !folder.empty();
      bool x64First = x64Step && X64StepFirst(X64Calls(api), folder, printer.DriverName);
      bool ready = !x64First ||
                   out.step(kittools::InstallX64DriverWhenNeeded(X64Calls(api), folder, printer.DriverName, Describe));
      bool ran = ready && RunSelected(out, api, mode, printer, port, target, list, options);
      if (ran && x64Step && !x64First)
        ran = out.step(kittools::InstallX64DriverWhenNeeded(X64Calls(api), folder, printer.DriverName, Describe));
      ok = ran && ok;
    }
    if (printer.ServerName) HeapFree(GetProcessHeap(), 0, printer.ServerName);
    if (printer.QueueName) HeapFree(GetProcessHeap(), 0, printer.QueueName);
  }
  if (show) Show(out);

#if !KIT_ON_WINDOWS
  if (whatIf) {
    std::vector<kittools::MachineChange> changes = kittools::DiffMachines(*before, *machine);
    if (json)
      out.doc()["changes"] = kittools::ChangesJson(changes);
    else
      std::printf("%s", kittools::ChangesText(changes).c_str());
  }
  // A run that only read the machine leaves its file alone: other readers may hold it too.
  if (!readOnly && !machine->save(machineDir)) {
    std::fprintf(stderr, "dravo-host: cannot save the machine to %s\n", machineDir.c_str());
    return 2;
  }
#endif
  int status = ok ? 0 : 1;
  if (json) {
    out.doc()["exit"] = status;
    std::printf("%s\n", out.doc().dump(2).c_str());
  }
  return status;
}
