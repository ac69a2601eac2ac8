// Dravo's exports, each with its documented results from include/dravo.h.
#include <cstring>

#include "include/dravo.h"
#include "machines.h"
#include "platform/sim/winspool/driver_store.h"

namespace sweepmachines {

namespace {

using sweep::Scenario;
using sweep::Style;
using Results = std::set<DWORD>;
using Setup = std::function<void(sim::Machine&)>;

// Widens a literal unit by unit, since char16_t and WCHAR are distinct types even where both have
// 16 bits. The loop reads until the terminating zero, so s must not be null; u"" gives an empty
// string whose c_str() is still a valid terminated text. A temporary such as w(u"Nobody") lives
// until the end of the full expression, long enough for the call it is an argument of, but its
// pointer must not be kept.
std::basic_string<WCHAR> w(const char16_t* s) {
  std::basic_string<WCHAR> out;
  for (; *s; ++s) out.push_back(static_cast<WCHAR>(*s));
  return out;
}

// Forms a union: the left set is taken by value, so constants such as kEntry stay unchanged, and
// std::set drops duplicates. In kAdd, PVX_INF_NOT_FOUND comes both from kDriverInstall and from
// the literal set and is held once.
Results operator+(Results a, const Results& b) {
  a.insert(b.begin(), b.end());
  return a;
}

// The entry checks every printer operation runs first.
const Results kEntry = {PVX_ACCESS_DENIED, PVX_UNSUPPORTED_OS, PVX_UNSUPPORTED_PROCESSOR, PVX_SERVICE_QUERY_FAILED,
                        PVX_SPOOLER_NOT_RUNNING};
// The package's driver installation: its steps' codes and the Windows errors the header says it
// passes on (out of memory, the model's line not found; the store's error is added per fault).
const Results kDriverInstall = {PVX_OK, PVX_DRIVER_FILES_SET_ASIDE, PVX_SYSTEM_ERROR, PVX_INF_NOT_FOUND,
                                PVX_INF_INVALID, PVX_SOURCE_FILE_MISSING, PVX_FILE_WRITE_FAILED,
                                PVX_ADD_DRIVER_FAILED, PVX_MODEL_NOT_IN_PACKAGE, PVX_DRIVER_DIR_UNREADABLE,
                                PVX_PACKAGE_OLDER, PVX_DRIVER_UP_TO_DATE, PVX_PACKAGE_INSTALL_FAILED,
                                ERROR_NOT_ENOUGH_MEMORY, ERROR_HANDLE_EOF};
// RynCreatePort's results.
const Results kCreatePort = {PVX_OK, PVX_INVALID_ARGUMENT, PVX_PORT_NAME_TOO_LONG, PVX_PORT_EXISTS_DIFFERENT,
                             PVX_PORT_CONFIG_UNREADABLE, PVX_PORT_TYPE_UNSUPPORTED, PVX_TCPIP_MONITOR_MISSING,
                             PVX_PORT_MONITOR_UNAVAILABLE, PVX_ADD_PORT_FAILED, PVX_SYSTEM_ERROR};
// AddPavlixPrinter's steps.
const Results kAdd = kEntry + kDriverInstall +
                     Results{PVX_INF_NOT_FOUND, PVX_QUEUE_NAME_MISSING, PVX_BAD_SERVER_NAME, PVX_PORT_NAME_MISSING,
                             PVX_PORT_NOT_FOUND, PVX_BAD_PRINTER_NAME, PVX_PRINTER_NAME_IN_USE, PVX_BAD_SHARE_NAME,
                             PVX_SHARED_ON_UNC_PORT, PVX_SHARE_NAME_IN_USE, PVX_BAD_LANGUAGE,
                             PVX_MODEL_NOT_IN_PACKAGE, PVX_ADD_PRINTER_FAILED};
// The sets at namespace scope are initialised in the order they are written, so each one built
// with + has to stand below its operands; above kEntry it would read a set that is not constructed
// yet.
const Results kModify = kEntry + Results{PVX_OK, PVX_INF_NOT_FOUND, PVX_INF_INVALID, PVX_BAD_PRINTER_NAME,
                                         PVX_PORT_NOT_FOUND, PVX_SHARED_ON_UNC_PORT, PVX_PRINTER_NAME_IN_USE,
                                         PVX_BAD_SHARE_NAME, PVX_SHARE_NAME_IN_USE, PVX_BAD_LANGUAGE,
                                         PVX_DRIVER_NOT_INSTALLED, PVX_MODEL_NOT_IN_PACKAGE, PVX_DRIVER_MISMATCH,
                                         PVX_SYSTEM_ERROR, ERROR_NOT_ENOUGH_MEMORY};
// Covers the removal of a printer alone. The port codes are left out, and the Ex scenario adds
// kDeletePort for them; the codes for removing a driver or restarting the spooler appear only in
// kDeleteAll.
const Results kDelete = kEntry + Results{PVX_OK, PVX_BAD_PRINTER_NAME, PVX_MODEL_NOT_IN_PACKAGE,
                                         PVX_DRIVER_NOT_INSTALLED, PVX_DRIVER_MISMATCH, PVX_INF_NOT_FOUND,
                                         PVX_INF_INVALID, PVX_PRINTER_HAS_JOBS, PVX_DELETE_PENDING,
                                         PVX_DELETE_PRINTER_FAILED, PVX_SYSTEM_ERROR, ERROR_NOT_ENOUGH_MEMORY};
// Has no kEntry part because RynDeletePort is checked against it directly. Where a printer
// operation also deletes ports, the entry codes come from the other operand, as in kDelete +
// kDeletePort.
const Results kDeletePort = {PVX_OK, PVX_PORT_NOT_FOUND, PVX_PORT_BUILT_IN, PVX_PORT_MONITOR_UNAVAILABLE,
                             PVX_PORT_IN_USE, PVX_DELETE_PORT_FAILED, PVX_SYSTEM_ERROR};
// Wider than kDelete, because deleting all printers goes on to the driver: hence the codes for a
// driver in use, for files set aside, and for stopping and starting the spooler and its
// dependents.
const Results kDeleteAll = kEntry + Results{PVX_OK, PVX_PRINTER_HAS_JOBS, PVX_DELETE_PENDING,
                                            PVX_DELETE_PRINTER_FAILED, PVX_DRIVER_FILES_SET_ASIDE, PVX_DRIVER_IN_USE,
                                            PVX_DELETE_DRIVER_FAILED, PVX_DRIVER_DIR_UNREADABLE, PVX_SYSTEM_ERROR,
                                            PVX_DRIVER_NOT_INSTALLED, PVX_MODEL_NOT_IN_PACKAGE, PVX_INF_NOT_FOUND,
                                            PVX_INF_INVALID, PVX_SPOOLER_STOP_FAILED, PVX_SPOOLER_START_FAILED,
                                            PVX_DEPENDENT_STOP_FAILED, PVX_DEPENDENT_START_FAILED,
                                            ERROR_NOT_ENOUGH_MEMORY};
const Results kList = kEntry + Results{PVX_OK, PVX_FILE_WRITE_FAILED, PVX_SYSTEM_ERROR, PVX_DRIVER_NOT_INSTALLED,
                                       PVX_MODEL_NOT_IN_PACKAGE, PVX_INF_NOT_FOUND, PVX_INF_INVALID,
                                       ERROR_NOT_ENOUGH_MEMORY};

// Ends in a backslash so that a printer name can be appended directly. With "spare plotter", the
// pattern kPrinters + printer + "*" covers the printer's key and what lies below it, while
// kPrinters + printer + "|description" names one value: the bar separates key and value.
const char kPrinters[] = "reg:hklm\\system\\currentcontrolset\\control\\print\\printers\\";
// Names a single value, without a star, so nothing else under that key is covered by it.
const char kDevice[] = "reg:hkcu\\software\\microsoft\\windows nt\\currentversion\\windows|device";
// Copies staged in a driver folder whose deletion after the installation failed stay behind;
// the kit ignores failed deletions of its staged copies.
const std::vector<std::string> kStagedCopies = {"file:c/windows/system32/spool/drivers/w32x86/rymox*",
                                                "file:c/windows/system32/spool/drivers/x64/rymox*"};
// What stays of an installed driver when a later step fails.
const std::vector<std::string> kInstalledDriver = {
    "reg:hklm\\system\\currentcontrolset\\control\\print\\environments\\*", "file:c/windows/system32/spool/drivers/*",
    "dir:c/windows/system32/spool/drivers/*", "file:c/windows/inf/*", "reg:hklm\\software\\microsoft\\windows\\currentversion\\setup*"};

// The functions whose failure the driver installation passes on as it is.
const std::set<std::string> kStoreRegistration = {"SetupCopyOEMInfW", "SetupCopyOEMInfA"};

// A failed add of `printer` leaves what it made ("nothing is undone when a later step fails"):
// the driver, the printer with what was written of it, the default; the comment and location of
// the creation are cleared as a best effort.
void addRules(Scenario& s, const std::string& printer) {
  // This assignment replaces the whole list with a copy of kInstalledDriver, so it has to come
  // before the push_back calls; placed after them it would drop the printer and default entries.
  // The shared constant itself is not changed.
  s.mayStay = kInstalledDriver;
  s.mayStay.push_back(kPrinters + printer + "*");
  s.mayStay.push_back(kDevice);
  s.unreported = kStagedCopies;
  s.passesErrorOf = kStoreRegistration;
  // A port the Ex forms created stays too.
  s.mayStay.push_back("reg:hklm\\system\\currentcontrolset\\control\\print\\monitors\\*");
  s.unreported.push_back(kPrinters + printer + "|description");
  s.unreported.push_back(kPrinters + printer + "|location");
}


using sweep::Add;

// A printer record as ParseCommandLine would fill it.
struct PrinterRecord {
  // Value-initialised, so fields the constructor does not set are zero rather than indeterminate.
  PVX_PRINTER_SETUP r{};
  // These strings own the text that r.ServerName and r.QueueName point to. The record therefore
  // has to live until the call taking &r.r returns, and it should be used where it was built: the
  // pointers in a copy would still lead to the strings of the source.
  std::basic_string<WCHAR> server, queue;
  // N is deduced from the array, so the copy cannot run past the field: at most N - 1 characters
  // are taken and the zero is written behind them. For N = 4 and u"DRIVE" the loop stops at i = 3,
  // leaving "DRI" and the terminator. It is static so that scenarios can also fill the arrays of a
  // PVX_PORT_SETUP with it.
  template <size_t N>
  static void put(WCHAR (&f)[N], const char16_t* t) {
    size_t i = 0;
    for (; t[i] && i + 1 < N; ++i) f[i] = static_cast<WCHAR>(t[i]);
    f[i] = 0;
  }
  PrinterRecord(const char16_t* name, const char16_t* share, const char16_t* port, DWORD flags,
                const char16_t* language, const char16_t* srv, const char16_t* q) {
    put(r.PrinterName, name);
    put(r.ShareName, share);
    put(r.PortName, port);
    r.Flags = flags;
    put(r.Language, language);
    server = w(srv);
    queue = w(q);
    // The pointers are taken only after both strings have their final text, because a later
    // assignment could move the buffer. An empty argument gives a pointer to an empty text, not a
    // null pointer.
    r.ServerName = server.data();
    r.QueueName = queue.data();
  }
};

// The machine from base holds the package's files and the foreign driver "Other Laser", but no
// driver of the package, so an add or upgrade started here has to install it first.
void withoutDriver(sim::Machine& m) { base(m); }
// The printers here are made by AddPavlixPrinter itself, so every scenario with this setup also
// depends on the add path having worked before its own call starts.
void withPrinters(sim::Machine& m) { populated(m); }
// The name under which the store published the package's INF.
std::string g_published;
// The store chooses the published name, so it is known only after this setup has run. It is kept
// in g_published because the setup and the call of a scenario are separate functions with no other
// way to pass it on.
void withInstalledPackage(sim::Machine& m) {
  populated(m);
  char name[260] = {};
  R_InstallPackageA((std::string(kPackageA) + "oemsetup.inf").c_str(), name);
  g_published = name;
}
// The x64 driver staged in its driver folder, as the caller of R_UpgradePrinterDriverA does.
void withStagedFiles(sim::Machine& m) {
  base(m);
  // Has to follow base, which sets the architecture to 0 for a 32-bit system; in the other order
  // base would undo this and the x64 scenario would run on the wrong machine.
  m.os.systemArchitecture = 9;
  char folder[MAX_PATH] = {};
  DWORD needed = 0;
  // The folder is asked of the spooler instead of being spelled out, so the files land where that
  // environment's drivers are staged. The cast is needed because the API declares the environment
  // name as non-const although a literal is passed.
  GetPrinterDriverDirectoryA(nullptr, const_cast<char*>("Windows x64"), 1, reinterpret_cast<BYTE*>(folder),
                             sizeof folder, &needed);
  for (const char* f : {"rymox.dll", "rymoxui.dll", "rymox.gpd", "rymox.hlp", "rymoxres.dll", "RYMOXID.DLL"})
    CopyFileA((std::string(kPackageA) + f).c_str(), (std::string(folder) + "\\" + f).c_str(), FALSE);
}

}  // namespace

// Registers scenarios without running them; their lambdas outlive this function. Whatever a lambda
// uses must therefore be captured by value, be static or be global. The reference that add
// returns, like out.back(), is for use before the next add only, since a growing vector may move
// its elements.
void dravoScenarios(std::vector<Scenario>& out) {
  Add add{out};
  // Captured by copy in each lambda that needs it; a reference to this local would dangle once the
  // function has returned.
  const auto pkg = w(kPackageW);
  // R marks calls that return a PVX status code, A those whose return value is itself the answer,
  // such as 0 or 1 from the lookups.
  const Style R = Style::Pvx, A = Style::Answer;

  // ---- the command line ----
  {
    // Static because both the call and the cleanup use them and these lambdas capture nothing: the
    // cleanup has to find the pointers the parser stored.
    static PVX_PRINTER_SETUP printer;
    static PVX_PORT_SETUP port;
    static WCHAR target[PVX_TARGET_NAME_LEN], list[PVX_LIST_FILE_LEN];
    auto& s = add("ParseCommandLine", "a printer to add on a new port, with server and queue", withPrinters, [] {
      // Both records start cleared on every call. The cleanup frees ServerName and QueueName
      // without resetting them, so if a later parse failed before setting them, the old pointers
      // would be freed a second time.
      printer = PVX_PRINTER_SETUP{};
      port = PVX_PORT_SETUP{};
      DWORD mode = 0;
      return ParseCommandLine(
          w(u"/tc IP_10.0.0.5 /ts 10.0.0.5 /tq lp /tt TCPIP /q Office /h plotsrv /p Lab2 /l DE").c_str(), &printer,
          &port, target, nullptr, list, &mode);
    }, R, {PVX_OK, PVX_BAD_COMMAND_LINE, PVX_BAD_PORT_TYPE, PVX_PORT_NAME_MISSING, PVX_PORT_SERVER_MISSING,
           PVX_PORT_QUEUE_MISSING, PVX_QUEUE_NAME_MISSING, PVX_BAD_PRINTER_NAME, PVX_BAD_SHARE_NAME,
           PVX_BAD_LANGUAGE, PVX_BAD_SERVER_NAME, PVX_INVALID_ARGUMENT, PVX_SYSTEM_ERROR});
    s.cleanup = [] {
      // The parser hands out the server and queue texts as process heap blocks that belong to the
      // caller. Either may still be null after a parse that failed early, hence the tests.
      if (printer.ServerName) HeapFree(GetProcessHeap(), 0, printer.ServerName);
      if (printer.QueueName) HeapFree(GetProcessHeap(), 0, printer.QueueName);
    };
  }

  // ---- lookups ----
  add("IsPrinterNameInUse", "a printer of that name", withPrinters,
      [] { return DWORD(IsPrinterNameInUse(w(u"Lab Plotter").c_str())); }, A, {0, 1});
  // Counterpart of the scenario before it: "Lab Plotter" is created by populated and "Nobody" by
  // no setup, so the two calls cover a hit and a miss.
  add("IsPrinterNameInUse", "no printer of that name", withPrinters,
      [] { return DWORD(IsPrinterNameInUse(w(u"Nobody").c_str())); }, A, {0, 1});
  // LABPLOT is the share name populated gives to "Lab Plotter"; the printer's own name would not
  // do here, because the lookup is for shares.
  add("IsShareNameInUse", "a share of that name", withPrinters,
      [] { return DWORD(IsShareNameInUse(w(u"LABPLOT").c_str())); }, A, {0, 1});
  add("IsShareNameInUse", "no share of that name", withPrinters,
      [] { return DWORD(IsShareNameInUse(w(u"NOSHARE").c_str())); }, A, {0, 1});
  add("IsPrintPortAlreadyExisting", "an existing port", withPrinters,
      [] { return DWORD(IsPrintPortAlreadyExisting(w(u"IP_SPARE").c_str())); }, A, {0, 1});
  add("IsPrintPortAlreadyExisting", "no such port", withPrinters,
      [] { return DWORD(IsPrintPortAlreadyExisting(w(u"IP_NONE").c_str())); }, A, {0, 1});
  add("R_GetTargetEnvironmentA", "a 32-bit workstation", withPrinters, [] {
    DWORD v = 0, b = 0, c = 0;
    return R_GetTargetEnvironmentA(&v, &b, &c);
  }, R, {PVX_OK, PVX_UNSUPPORTED_OS, PVX_UNSUPPORTED_PROCESSOR});

  // ---- ports ----
  add("RynCreatePort", "a new TCP/IP port", withPrinters, [] {
    // The port name is passed in an array of the full PVX_PORT_NAME_LEN rather than as a temporary
    // string.
    WCHAR name[PVX_PORT_NAME_LEN] = {};
    auto n = w(u"IP_NEW");
    // The size is in bytes and includes the terminator: "IP_NEW" has 6 characters, so 7 *
    // sizeof(WCHAR) bytes are copied. A longer name has to stay below PVX_PORT_NAME_LEN, as memcpy
    // does not check the target.
    std::memcpy(name, n.c_str(), (n.size() + 1) * sizeof(WCHAR));
    return RynCreatePort(PVX_PORT_TCPIP, name, w(u"192.0.2.50").c_str(), w(u"plot").c_str());
  }, R, kCreatePort).atomicAdd = true;
  add("RynCreatePort", "an existing TCP/IP port of that server", withPrinters, [] {
    WCHAR name[PVX_PORT_NAME_LEN] = {};
    auto n = w(u"IP_SPARE");
    std::memcpy(name, n.c_str(), (n.size() + 1) * sizeof(WCHAR));
    return RynCreatePort(PVX_PORT_TCPIP, name, w(u"192.0.2.12").c_str(), w(u"spare").c_str());
  }, R, kCreatePort).atomicAdd = true;
  // No port name is filled in, so the name field stays empty from the initialiser and the name has
  // to be derived from "q7" and "print.example".
  add("RynCreatePortExt", "a new TCP/IP port named from queue and server", withPrinters, [] {
    PVX_PORT_SETUP port{};
    port.Type = PVX_PORT_TCPIP;
    PrinterRecord::put(port.Server, u"print.example");
    PrinterRecord::put(port.Queue, u"q7");
    return RynCreatePortExt(&port);
  }, R, kCreatePort).atomicAdd = true;
  // Server "lprsrv" and queue "q1" match the port "lprsrv:q1" that base adds, so this request
  // meets a port that is already there, again without giving its name.
  add("RynCreatePortExt", "an existing LPR port", withPrinters, [] {
    PVX_PORT_SETUP port{};
    port.Type = PVX_PORT_LPR;
    PrinterRecord::put(port.Server, u"lprsrv");
    PrinterRecord::put(port.Queue, u"q1");
    return RynCreatePortExt(&port);
  }, R, kCreatePort).atomicAdd = true;
  // No printer made by base or populated uses IP_SPARE, which makes it the port that can be
  // deleted; IP_LAB in the next scenario carries "Lab Plotter".
  add("RynDeletePort", "an unused TCP/IP port", withPrinters,
      [] { return RynDeletePort(w(u"IP_SPARE").c_str()); }, R, kDeletePort);
  add("RynDeletePort", "a port in use", withPrinters,
      [] { return RynDeletePort(w(u"IP_LAB").c_str()); }, R, kDeletePort);
  add("RynDeletePort", "no such port", withPrinters,
      [] { return RynDeletePort(w(u"IP_NONE").c_str()); }, R, kDeletePort);

  // ---- drivers and the package store ----
  add("UpgradePavlixPrinterDriver", "driver not installed", withoutDriver,
      [pkg] { return UpgradePavlixPrinterDriver(pkg.c_str()); }, R, kEntry + kDriverInstall)
      .passesErrorOf = kStoreRegistration;
  // The chained assignment above yields the assigned set, not the scenario, so a second field has
  // to be reached through out.back(). This line must stay directly behind its add.
  out.back().unreported = kStagedCopies;
  add("UpgradePavlixPrinterDriver", "driver installed, up to date", withPrinters,
      [pkg] { return UpgradePavlixPrinterDriver(pkg.c_str()); }, R, kEntry + kDriverInstall)
      .passesErrorOf = kStoreRegistration;
  out.back().unreported = kStagedCopies;
  // The driver itself is not installed on this machine, only its files lie in the driver folder.
  // The documented set has no entry checks, and it accepts a plain 0 beside the installation
  // codes.
  add("R_UpgradePrinterDriverA", "x64 files staged", withStagedFiles,
      [] { return R_UpgradePrinterDriverA(64, 6, kModelA, kPackageA); }, R, Results{0} + kDriverInstall)
      .passesErrorOf = kStoreRegistration;
  out.back().unreported = kStagedCopies;
  add("R_InstallPackageA", "INF not in the store", withoutDriver, [] {
    char name[260] = {};
    return R_InstallPackageA((std::string(kPackageA) + "oemsetup.inf").c_str(), name);
  }, R, {PVX_OK, PVX_PACKAGE_ALREADY_PRESENT, PVX_PACKAGE_INSTALL_FAILED, PVX_SYSTEM_ERROR});
  // The setup has already made this same call with the same path, so the scenario sees a repeated
  // installation.
  add("R_InstallPackageA", "INF already in the store", withInstalledPackage, [] {
    char name[260] = {};
    return R_InstallPackageA((std::string(kPackageA) + "oemsetup.inf").c_str(), name);
  }, R, {PVX_OK, PVX_PACKAGE_ALREADY_PRESENT, PVX_PACKAGE_INSTALL_FAILED, PVX_SYSTEM_ERROR});
  // The version selects the way of removal named in the label. It is captured by value because the
  // loop variable ends with each round, whereas g_published is read inside the lambda: while
  // scenarios are being registered it is still empty, and only the setup fills it.
  for (DWORD version : {0x60001u, 0x50000u}) {
    add("R_UninstallPackageA", version == 0x60001 ? "a published INF, store removal" : "a published INF, direct",
        withInstalledPackage, [version] { return R_UninstallPackageA(version, g_published.c_str()); }, R, {PVX_OK, PVX_PACKAGE_UNINSTALL_FAILED, PVX_PACKAGE_PATH_FAILED, PVX_SYSTEM_ERROR});
  }
  add("R_UninstallPackageA", "no such INF", withInstalledPackage,
      [] { return R_UninstallPackageA(0x60001, "oem77.inf"); }, R,
      {PVX_OK, PVX_PACKAGE_UNINSTALL_FAILED, PVX_PACKAGE_PATH_FAILED, PVX_SYSTEM_ERROR});
  add("R_CheckingForPackageOnSystemA", "the package in the store", withInstalledPackage, [] {
    char names[1024] = {}, versions[1024] = {};
    DWORD count = 0;
    return R_CheckingForPackageOnSystemA(PVX_FAMILY_MOX, names, sizeof names, versions, sizeof versions, &count);
  }, R, {PVX_OK, PVX_INVALID_ARGUMENT, PVX_SYSTEM_ERROR, PVX_TEXT_CONVERSION_FAILED});
  add("R_EnumRynPrinterDriversA", "the package's driver installed", withPrinters, [] {
    char text[260] = {};
    DWORD count = 0;
    return R_EnumRynPrinterDriversA(kPackageA, text, &count, 86);
  }, R, {0, PVX_OK, PVX_INVALID_ARGUMENT, PVX_SYSTEM_ERROR});
  add("R_EnumRynPrinterDriversA", "the package's driver not installed", withoutDriver, [] {
    char text[260] = {};
    DWORD count = 0;
    return R_EnumRynPrinterDriversA(kPackageA, text, &count, 86);
  }, R, {0, PVX_OK, PVX_INVALID_ARGUMENT, PVX_SYSTEM_ERROR});
  add("R_CheckingForUpgradeScenarioA", "driver installed", withPrinters,
      [] { return R_CheckingForUpgradeScenarioA(kPackageA, 0); }, A, {0, 1});
  add("R_CheckingForUpgradeScenarioA", "driver not installed", withoutDriver,
      [] { return R_CheckingForUpgradeScenarioA(kPackageA, 0); }, A, {0, 1});
  // Of the two connections base adds, P1 on S1 uses the package's model and P2 on S2 uses "Other
  // Laser", so the search meets one that matches and one that does not.
  add("R_AreDriversInstalledOverConnectionsA", "a connection with the package's driver", withPrinters, [] {
    DWORD count = 0;
    char servers[260] = {};
    return R_AreDriversInstalledOverConnectionsA(kPackageA, &count, servers);
  }, A, {0, 1});
  add("R_CheckSystemFontA", "a registered font", withPrinters, [] { return R_CheckSystemFontA("Courier"); }, A,
      {0, 1});
  add("R_CheckSystemFontA", "no such font", withPrinters, [] { return R_CheckSystemFontA("Nofont"); }, A, {0, 1});
  // The export gives no result to check, so the lambda returns a fixed 0 and the documented set
  // holds just that value.
  add("R_SleepABit", "sleeps", withPrinters, [] {
    R_SleepABit();
    return DWORD(0);
  }, A, {0});

  // ---- printers ----
  auto addOne = [pkg](const char16_t* name, DWORD flags) {
    // Name and flags vary; the rest is fixed. IP_SPARE exists on both kinds of machine, so the
    // port step does not depend on whether the driver is installed. The share name stays empty
    // even when PVX_FLAG_SHARED is given.
    return AddPavlixPrinter(w(name).c_str(), w(u"").c_str(), w(u"IP_SPARE").c_str(), flags, w(u"FR").c_str(),
                            w(u"plotsrv").c_str(), w(u"spare").c_str(), w(u"").c_str(), pkg.c_str());
  };
  // The capture copies addOne together with the package path inside it, so the scenario does not
  // depend on locals of this function.
  add("AddPavlixPrinter", "driver installed, new shared default printer", withPrinters,
      [=] { return addOne(u"Spare Plotter", PVX_FLAG_SHARED | PVX_FLAG_DEFAULT | PVX_FLAG_SECURE); }, R, kAdd);
  // The name is the lower-case form of the printer just added, in line with the lower-case
  // registry patterns. A new name in the call needs the same change here, or the exemptions cover
  // a different key.
  addRules(out.back(), "spare plotter");
  add("AddPavlixPrinter", "driver not installed", withoutDriver, [=] { return addOne(u"Spare Plotter", 0); }, R,
      kAdd);
  addRules(out.back(), "spare plotter");
  // "Lab Plotter" already exists, so there is no new printer whose remains could be exempted:
  // addRules is not applied, and atomicAdd is set instead.
  add("AddPavlixPrinter", "the printer exists", withPrinters, [=] { return addOne(u"Lab Plotter", 0); }, R, kAdd)
      .atomicAdd = true;
  add("AddPavlixPrinterExt", "driver installed, new printer", withPrinters, [pkg] {
    PrinterRecord r(u"Spare Plotter", u"", u"IP_SPARE", PVX_FLAG_RAW_ONLY, u"", u"plotsrv", u"spare");
    return AddPavlixPrinterExt(&r.r, pkg.c_str());
  }, R, kAdd);
  addRules(out.back(), "spare plotter");
  add("AddPavlixPrinterEx", "driver installed, new printer on a new port", withPrinters, [pkg] {
    WCHAR port[PVX_PORT_NAME_LEN] = {};
    return AddPavlixPrinterEx(w(u"New Plotter").c_str(), w(u"").c_str(), port, 0, w(u"").c_str(),
                              w(u"plotsrv").c_str(), w(u"newq").c_str(), PVX_PORT_TCPIP, w(u"192.0.2.60").c_str(),
                              w(u"newq").c_str(), w(u"").c_str(), pkg.c_str());
  }, R, kAdd + kCreatePort);
  addRules(out.back(), "new plotter");
  // Server and queue repeat those of IP_SPARE, so the port step finds an existing port, while the
  // driver still has to be installed.
  add("AddPavlixPrinterExExt", "driver not installed, new printer on an existing port", withoutDriver, [pkg] {
    PrinterRecord r(u"New Plotter", u"", u"IP_SPARE", 0, u"", u"plotsrv", u"spare");
    PVX_PORT_SETUP port{};
    port.Type = PVX_PORT_TCPIP;
    PrinterRecord::put(port.Server, u"192.0.2.12");
    PrinterRecord::put(port.Queue, u"spare");
    return AddPavlixPrinterExExt(&r.r, &port, pkg.c_str());
  }, R, kAdd + kCreatePort);
  addRules(out.back(), "new plotter");

  // Changes everything at once: populated created "Office Plotter" on IP_OFFICE, unshared. Because
  // the printer is renamed, the exemptions below need both its old and its new key.
  add("ModifyPavlixPrinter", "rename, new port, shared, default", withPrinters, [pkg] {
    return ModifyPavlixPrinter(w(u"Office Plotter").c_str(), w(u"Office Two").c_str(), w(u"OFFICE2").c_str(),
                               w(u"IP_SPARE").c_str(), PVX_FLAG_SHARED | PVX_FLAG_DEFAULT, w(u"NL").c_str(),
                               w(u"srv2").c_str(), w(u"q2").c_str(), pkg.c_str());
  }, R, kModify);
  // Nothing is undone on a failure after the printer was written.
  out.back().mayStay = {kPrinters + std::string("office plotter*"), kPrinters + std::string("office two*"), kDevice};
  // Null stands for every setting that is not given; only the name matters, as the printer cannot
  // be found.
  add("ModifyPavlixPrinter", "no such printer", withPrinters, [pkg] {
    return ModifyPavlixPrinter(w(u"Nobody").c_str(), nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr,
                               pkg.c_str());
  }, R, kModify);
  add("ModifyPavlixPrinterExt", "language and RAW-only", withPrinters, [pkg] {
    // Empty strings stand for the fields that are not given. "UK" differs from the "DE" that
    // populated gave this printer, so the language really changes.
    PrinterRecord r(u"", u"", u"", PVX_FLAG_RAW_ONLY, u"UK", u"", u"");
    return ModifyPavlixPrinterExt(w(u"Lab Plotter").c_str(), &r.r, pkg.c_str());
  }, R, kModify);
  out.back().mayStay = {kPrinters + std::string("lab plotter*")};

  add("DeletePavlixPrinter", "a printer of the package", withPrinters,
      [pkg] { return DeletePavlixPrinter(w(u"Office Plotter").c_str(), pkg.c_str()); }, R, kDelete);
  add("DeletePavlixPrinter", "no such printer", withPrinters,
      [pkg] { return DeletePavlixPrinter(w(u"Nobody").c_str(), pkg.c_str()); }, R, kDelete);
  // "Office Plotter" is the only printer on IP_OFFICE, so its port is free to go once the printer
  // is deleted; port codes can therefore come back beside the printer codes.
  add("DeletePavlixPrinterEx", "a printer of the package and its port", withPrinters,
      [pkg] { return DeletePavlixPrinterEx(w(u"Office Plotter").c_str(), pkg.c_str()); }, R, kDelete + kDeletePort);
  add("DeleteAllPavlixPrinters", "two printers of the package", withPrinters,
      [pkg] { return DeleteAllPavlixPrinters(pkg.c_str()); }, R, kDeleteAll);
  add("DeleteAllPavlixPrinters", "no printer, driver not installed", withoutDriver,
      [pkg] { return DeleteAllPavlixPrinters(pkg.c_str()); }, R, kDeleteAll);
  // Only IP_LAB and IP_OFFICE belong to printers of the package. "Laser" on LPT1: uses the foreign
  // driver, and IP_SPARE has no printer.
  add("DeleteAllPavlixPrintersEx", "two printers of the package and their ports", withPrinters,
      [pkg] { return DeleteAllPavlixPrintersEx(pkg.c_str()); }, R, kDeleteAll + kDeletePort);

  add("ListPavlixQueues", "two printers of the package", withPrinters,
      [pkg] { return ListPavlixQueues(pkg.c_str(), w(u"C:\\queues.xml").c_str()); }, R, kList);
  // A value that is missing or unreadable is written "!ERROR": the listing differs, and succeeds.
  out.back().unreported = {"file:c/queues.xml"};
  // Without a printer of the package there are no printer values that could turn into "!ERROR", so
  // the listing is not exempted here.
  add("ListPavlixQueues", "no printer of the package", withoutDriver,
      [pkg] { return ListPavlixQueues(pkg.c_str(), w(u"C:\\queues.xml").c_str()); }, R, kList);
}

}  // namespace sweepmachines
