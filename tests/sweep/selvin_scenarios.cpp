// Selvin's exports, each with its documented results from include/selvin.h.
#include <cstring>
#include <string>

#include "include/dravo.h"
#include "include/selvin.h"
#include "machines.h"
#include "model_driver.h"
#include "platform/sim/winspool/driver_store.h"
#include "rtgpm.h"

namespace sweepmachines {

namespace {

using sweep::Scenario;
using sweep::Style;
using Results = std::set<DWORD>;
using Setup = std::function<void(sim::Machine&)>;

// The w32x86 paths in the R_DeleteDriver scenario spell out the driver folder of this environment,
// so the two must change together.
const char kEnv[] = "Windows NT x86";
// Results holds DWORDs, so a negative answer has to be listed in its unsigned form: -1 becomes
// 0xFFFFFFFF and -3 becomes 0xFFFFFFFD. The scenarios wrap such calls in DWORD(...) to make both
// sides compare alike.
const DWORD kMinus1 = static_cast<DWORD>(-1);
const DWORD kMinus3 = static_cast<DWORD>(-3);

// The helper program and a driver library that answers its model query.
void installHelper(sim::Machine& machine) {
  // Both images run the same rtgpm::Run and differ only in the bitness recorded for them.
  for (const char16_t* image : {u"C:\\Kit\\RynTamGPM64.exe", u"C:\\Kit\\RynTamGPM86.exe"}) {
    machine.registerProgram(image, [] { return rtgpm::Run(); });
    sim::ProgramTraits traits;
    // The search covers the whole path, not just the file name: RynTamGPM64.exe counts as 64-bit
    // and RynTamGPM86.exe does not, but a folder with 64 in its name would turn both into 64-bit
    // programs.
    traits.is64Bit = std::u16string(image).find(u"64") != std::u16string::npos;
    machine.processTable.traits[image] = traits;
  }
  sim::Module driver;
  driver.name = u"modeldrv.dll";
  driver.path = u"C:\\Drivers\\modeldrv.dll";
  // The export points at the function linked into this test program, so whoever looks it up gets
  // an address that can really be called. The step through void* keeps the compiler from warning
  // about a cast between unlike function types.
  driver.exports["AcquirePrinterModelName"] =
      reinterpret_cast<FARPROC>(reinterpret_cast<void*>(&AcquirePrinterModelName));
  // The map is keyed by the bare file name, while the path field holds the full path that the
  // R_GetRCIMessage scenario passes.
  machine.modules[driver.name] = driver;
}

// The starting machine of most scenarios. It adds no printer to what populated() sets up, so the
// printer counts expected further down (3 local, 2 connections, 5 together) rest on populated()
// and change with it.
void selvinBase(sim::Machine& m) {
  populated(m);
  installHelper(m);
  // A fax service that depends on the spooler, and a program to start.
  sim::Service fax;
  fax.name = u"Fax";
  fax.displayName = u"Fax";
  // This dependency is what gives R_StopPrintSpoolerService a dependent to deal with, and the name
  // Fax is the one handed back to R_StartPrintSpoolerService.
  fax.dependsOn = {u"Spooler"};
  fax.processId = 1400;
  m.services[fax.name] = fax;
  // Registering only makes the program startable; no process of it exists yet. R_StopProcess on
  // idle.exe therefore meets a program that is known but not running.
  m.registerProgram(u"C:\\Tools\\idle.exe", [] { return 0; });
  // The plotter driver of the CAD host, and its copy in \_RYN_ with its read-me.
  m.writeFile(u"C:\\WINDOWS\\ryngdi7.hdi", "hdi");
  // With both copies present, a scenario picks its case by deleting one, as the second
  // R_DeleteACAD_TAM_HDI scenario does with the Windows one.
  m.writeFile(u"C:\\_RYN_\\ryngdi7.hdi", "hdi");
  m.writeFile(u"C:\\_RYN_\\README.TXT", "read me");
}
// Fax is stopped along with the spooler, because a running service whose dependency is stopped
// would be a state Windows does not reach by itself.
void spoolerStopped(sim::Machine& m) {
  selvinBase(m);
  m.services[u"Fax"].state = 1;      // SERVICE_STOPPED
  m.services[u"Spooler"].state = 1;
}
// The package's driver installed, no printer of it.
void driverOnly(sim::Machine& m) {
  // Starts from base() instead of populated(), then installs the driver through the export itself,
  // so that the deletion scenarios find a driver laid out as a real installation leaves it.
  base(m);
  installHelper(m);
  // kPackageW is made of char16_t and the export takes WCHAR, which need not be the same type
  // here. The range constructor converts unit by unit, and the length has to be counted with the
  // char16_t traits because the source is of that type.
  std::basic_string<WCHAR> pkg(kPackageW, kPackageW + std::char_traits<char16_t>::length(kPackageW));
  UpgradePavlixPrinterDriver(pkg.c_str());
}

// The package's files staged in the driver folder of "Windows NT x86", as R_AddDriver's caller
// does.
void staged(sim::Machine& m) {
  // The parameter m is not touched: the platform calls work on whichever machine is current, so
  // this setup relies on m having been made current before it runs. Level 1 returns the folder as
  // a plain string without a closing backslash, hence the one added in the copy below.
  char folder[MAX_PATH] = {};
  DWORD needed = 0;
  GetPrinterDriverDirectoryA(nullptr, const_cast<char*>(kEnv), 1, reinterpret_cast<BYTE*>(folder), sizeof folder,
                             &needed);
  // The files go into the environment's folder itself, not its version subfolder 3, because
  // AddPrinterDriver takes them from there and moves them into place. The package path is joined
  // without a separator, so kPackageA must end in a backslash. FALSE lets a copy replace a file
  // already there.
  for (const char* f : {"RYMOXID.DLL", "rymox.dll", "rymox.gpd", "rymox.hlp", "rymoxres.dll", "rymoxui.dll"})
    CopyFileA((std::string(kPackageA) + f).c_str(), (std::string(folder) + "\\" + f).c_str(), FALSE);
}

using sweep::Add;

// Returns a temporary, so a c_str() taken from it is valid only until the end of the full
// expression. The callers use it directly as a call argument, which is within that time.
std::string pkgFile(const char* name) { return std::string(kPackageA) + name; }

}  // namespace

// Appends the scenarios to out; nothing is called on a machine yet, since setups and calls are
// stored and run later by the sweeper. The first argument of each add is the name under which
// results are tallied and compared with the .def files, so a misspelt one shows up as a missing
// export. Settings made through out.back() apply to the scenario added last and must follow its
// add directly.
void selvinScenarios(std::vector<Scenario>& out) {
  Add add{out};
  // The style tells how a result is to be read, which matters because the same number differs
  // between them: 0 is success for a Win32 code, but failure for a BOOL.
  const Style R = Style::Pvx, E = Style::Win32, B = Style::Bool, N = Style::Count, A = Style::Answer;
  const std::set<std::string> setupCalls = {"Setup*"};
  // Patterns for platform calls whose own error code an export may hand on, in addition to the
  // results listed for it. They keep the lists short, but a pattern that is too wide would also
  // let a wrong result pass.
  const std::set<std::string> spoolerCalls = {"*Printer*", "*Port*", "*Monitor*", "Xcv*", "*Job*"};
  // Names of registry state are written in lower case, with a bar between key and value, whatever
  // case the program used: the printer New Plotter appears below as new plotter.
  const std::string printers = "reg:hklm\\system\\currentcontrolset\\control\\print\\printers\\";
  // The Device value holds the current user's default printer, so it changes when the default is
  // set or passed on.
  const std::string device = "reg:hkcu\\software\\microsoft\\windows nt\\currentversion\\windows|device";

  // ---- the spooler service ----
  const Results serviceStatus = {PVX_OK, PVX_SPOOLER_NOT_RUNNING, PVX_SERVICE_QUERY_FAILED, PVX_ACCESS_DENIED,
                                 PVX_SYSTEM_ERROR};
  add("R_GetPrintSpoolerServiceStatus", "running", selvinBase, [] { return R_GetPrintSpoolerServiceStatus(); }, R,
      serviceStatus);
  add("R_GetPrintSpoolerServiceStatus", "stopped", spoolerStopped, [] { return R_GetPrintSpoolerServiceStatus(); },
      R, serviceStatus);
  const Results stop = {PVX_OK, PVX_ACCESS_DENIED, PVX_SPOOLER_STOP_FAILED, PVX_SYSTEM_ERROR,
                        PVX_DEPENDENT_STOP_FAILED, PVX_INVALID_ARGUMENT};
  // The list and the count are made inside the lambda because the sweep runs the call again for
  // each fault, and each run must start with empty ones. The buffers of the other scenarios follow
  // the same rule.
  add("R_StopPrintSpoolerService", "running with a running dependent", selvinBase, [] {
    char list[SELVIN_SERVICE_LIST_BYTES(4)] = "";
    DWORD count = 0;
    return R_StopPrintSpoolerService(list, &count);
  }, R, stop);
  add("R_StopPrintSpoolerService", "already stopped", spoolerStopped, [] {
    char list[SELVIN_SERVICE_LIST_BYTES(4)] = "";
    DWORD count = 0;
    return R_StopPrintSpoolerService(list, &count);
  }, R, stop);
  const Results start = {PVX_OK, PVX_ACCESS_DENIED, PVX_SPOOLER_START_FAILED, PVX_SERVICE_QUERY_FAILED,
                         PVX_DEPENDENT_START_FAILED, PVX_SYSTEM_ERROR};
  // The list is one service name ended by a line feed, and the count beside it says 1.
  add("R_StartPrintSpoolerService", "stopped, with the dependent to start again", spoolerStopped,
      [] { return R_StartPrintSpoolerService("Fax\n", 1); }, R, start);
  // The same arguments with both services up, so the call meets a spooler that needs no start.
  add("R_StartPrintSpoolerService", "already running", selvinBase,
      [] { return R_StartPrintSpoolerService("Fax\n", 1); }, R, start);

  // ---- the package's INF and version resources ----
  add("R_GetModelName", "the package's models", selvinBase, [] {
    char buffer[512] = {};
    return R_GetModelName(buffer, kEnv, sizeof buffer, kPackageA);
  }, E, {8, 0, 122, 8, 3, 87}).passesErrorOf = setupCalls;
  add("R_GetInstallSectionName", "a listed model", selvinBase, [] {
    char buffer[260] = {};
    return R_GetInstallSectionName(nullptr, kEnv, kModelA, buffer, sizeof buffer, kPackageA);
  }, E, {8, 0, 13, 38, 8, 3, 87}).passesErrorOf = setupCalls;
  add("R_GetInstallSectionName", "a model not listed", selvinBase, [] {
    char buffer[260] = {};
    return R_GetInstallSectionName(nullptr, kEnv, "No Such Model", buffer, sizeof buffer, kPackageA);
  }, E, {8, 0, 13, 38, 8, 3, 87}).passesErrorOf = setupCalls;
  // size goes in as the capacity and is passed by address, so it is set anew in each run; a value
  // left over from an earlier run would change the next one.
  add("R_GetCopyFiles", "the model's install section", selvinBase, [] {
    char buffer[1024] = {};
    DWORD size = sizeof buffer;
    return R_GetCopyFiles(nullptr, "RYNMOX", buffer, &size, kPackageA);
  }, B, {0, 1, 3}).passesErrorOf = {"SetupOpenInfFileA"};
  add("R_GetUnilgFiles", "a section without _UNILG copy lists", selvinBase, [] {
    char buffer[1024] = {};
    DWORD size = sizeof buffer;
    return R_GetUnilgFiles(nullptr, "RYNMOX", buffer, &size, kPackageA);
  }, B, {0, 1}).passesErrorOf = {"SetupOpenInfFileA"};
  add("R_GetDllVersionInfo", "a file with a version resource", selvinBase, [] {
    char buffer[260] = {};
    DWORD capacity = sizeof buffer;
    return R_GetDllVersionInfo(pkgFile("RYMOXID.DLL").c_str(), "FileVersion", buffer, &capacity);
  }, B, {0, 1});
  add("R_GetDllLanguage", "a file with a version resource", selvinBase, [] {
    DWORD language = 0;
    return R_GetDllLanguage(pkgFile("RYMOXID.DLL").c_str(), &language);
  }, B, {0, 1});
  // The three exports share one signature, which the braced list needs: all its pairs must have
  // the same type.
  for (auto fn : {std::make_pair("R_GetFileSrcDir", &R_GetFileSrcDir),
                  std::make_pair("R_GetFileSrcDir64", &R_GetFileSrcDir64),
                  std::make_pair("R_GetFileSrcDir86", &R_GetFileSrcDir86)}) {
    // The pointer is copied and captured by value because the scenario runs long after this loop
    // has ended; a reference to fn would dangle by then.
    auto call = fn.second;
    add(fn.first, "a listed file", selvinBase, [call] {
      char buffer[260] = {};
      return call(buffer, "rymox.dll", kPackageA);
    }, E, {8, 0, 8, 13, 122, 87}).passesErrorOf = {"SetupOpenInfFileA"};
  }
  add("R_FindInfFilePath", "the INF in the package folder", selvinBase,
      [] { return DWORD(R_FindInfFilePath(32, kPackageA)); }, A, {1, 0, kMinus1});

  // ---- test page, plotter driver, system checks, browsing ----
  add("R_PrintTestPage", "a printer of the package", selvinBase,
      [] { return R_PrintTestPage("Lab Plotter", 0, nullptr); }, B, {0, 1});
  add("R_DeleteACAD_TAM_HDI", "the plotter driver in the Windows folder", selvinBase,
      [] { return R_DeleteACAD_TAM_HDI(); }, B, {0, 1});
  // The deletion must come after selvinBase, which writes both copies. What remains is the copy in
  // \_RYN_ with its read-me.
  add("R_DeleteACAD_TAM_HDI", "the plotter driver only in \\_RYN_", [](sim::Machine& m) {
    selvinBase(m);
    DeleteFileW(W("C:\\WINDOWS\\ryngdi7.hdi"));
  }, [] { return R_DeleteACAD_TAM_HDI(); }, B, {0, 1});
  // The read-me and the folder go as a best effort: the result tells of the driver file.
  out.back().unreported = {"file:c/_ryn_/readme.txt", "dir:c/_ryn_"};
  add("R_IsWindowsXP", "Windows 7", selvinBase, [] { return R_IsWindowsXP(); }, A, {0, 1});
  add("R_BrowseNetForPrinters", "no answer scripted", selvinBase, [] {
    char printer[260] = {};
    return R_BrowseNetForPrinters(nullptr, "Pick", printer);
  }, B, {0, 1});
  add("R_BrowseNetForComputers", "no answer scripted", selvinBase, [] {
    char computer[260] = {};
    return R_BrowseNetForComputers(nullptr, "Pick", computer);
  }, B, {0, 1});

  // ---- the helper and processes ----
  {
    // Spelt as single characters because a string literal has no prefix that fits WCHAR on each
    // platform. The text must stay the same as the PLOT passed to the export below.
    std::basic_string<WCHAR> text = {'P', 'L', 'O', 'T', 0};
    // The expected answer comes from the driver library's own function, so it follows any change
    // made there instead of being a second copy of the number.
    const DWORD answer = static_cast<DWORD>(modeldrv::AnswerFor(text.c_str()));
    add("R_GetRCIMessage", "a model query through the driver library", selvinBase, [] {
      return DWORD(R_GetRCIMessage("C:\\Kit\\RynTamGPM64.exe", "PLOT", "C:\\Drivers\\modeldrv.dll"));
    }, A, {answer, 255, 1, kMinus3});
  }
  // The export returns nothing, so the lambda supplies a constant 0. This scenario can fail only
  // through something leaked or lost, not through its result.
  add("R_UnlockAllBrute", "restarts the shell", selvinBase, [] {
    R_UnlockAllBrute();
    return DWORD(0);
  }, A, {0});
  add("R_ShowPrinterProperties", "a printer, no answer scripted", selvinBase,
      [] { return DWORD(R_ShowPrinterProperties("Lab Plotter", nullptr)); }, A, {0, 1});
  add("R_StopProcess", "a program that does not run", selvinBase, [] { return DWORD(R_StopProcess("idle.exe")); },
      B, {0, 1});
  add("R_StartProcess", "a program that does not run", selvinBase,
      [] { return DWORD(R_StartProcess("idle.exe", "C:\\Tools\\")); }, B, {0, 1});
  // The process is listed with its full path while the export gets the bare file name, so this
  // also covers matching one against the other.
  add("R_StopProcess", "the running shell", [](sim::Machine& m) {
    selvinBase(m);
    sim::LiveProcess explorer;
    explorer.image = u"C:\\WINDOWS\\explorer.exe";
    m.processTable.add(explorer);
  }, [] { return DWORD(R_StopProcess("explorer.exe")); }, B, {0, 1});
  // The answer about the user comes back through the pointer; the return value is only the error
  // code, which is what the listed results describe.
  add("R_CheckUserRight", "an administrator", selvinBase, [] {
    unsigned char answer = 0;
    return R_CheckUserRight(&answer);
  }, E, {8, 0, 87}).passesErrorOf = {"*Token*", "*Sid*", "GetVersionEx*", "RtlGetVersion"};

  // ---- drivers ----
  add("R_GetDrvOSVersion", "the package's driver", selvinBase, [] {
    int version = 0;
    return R_GetDrvOSVersion(kEnv, kModelA, &version);
  }, B, {0, 1});
  add("R_GetDrvOSVersion", "a driver not installed", selvinBase, [] {
    int version = 0;
    return R_GetDrvOSVersion(kEnv, "No Such Driver", &version);
  }, B, {0, 1});
  add("R_GetDrvPreviousNames", "the package's driver", selvinBase, [] {
    char buffer[260] = {};
    return R_GetDrvPreviousNames(kEnv, kModelA, buffer, sizeof buffer);
  }, A, {0, 1});
  add("R_CheckPrinterDriverFileStillInUse", "another driver's configuration file", selvinBase,
      [] { return R_CheckPrinterDriverFileStillInUse(3, "rymoxui.dll", "CONFIG", "Other Laser"); }, A, {0, 1});
  // Begins with base() and installs nothing, as selvinBase would make this the case of the next
  // scenario. The files must be staged, since R_AddDriver expects its caller to have copied them.
  add("R_AddDriver", "driver not installed", [](sim::Machine& m) {
    base(m);
    installHelper(m);
    staged(m);
  }, [] {
    DWORD error = 0;
    return R_AddDriver(0, kEnv, 4, 1, kModelA, 260, kPackageA, &error);
  }, B, {0, 1});
  // The driver's date, version and hardware id are read as a best effort.
  out.back().unreported = {"*|driverdatedata", "*|driverversiondata", "*|hardwareid"};
  // The same call as above on a machine that already has the driver, with the files staged over it
  // again.
  add("R_AddDriver", "driver installed", [](sim::Machine& m) {
    selvinBase(m);
    staged(m);
  }, [] {
    DWORD error = 0;
    return R_AddDriver(0, kEnv, 4, 1, kModelA, 260, kPackageA, &error);
  }, B, {0, 1});
  // The driver's date, version and hardware id are read as a best effort.
  out.back().unreported = {"*|driverdatedata", "*|driverversiondata", "*|hardwareid"};
  const std::set<std::string> driverCalls = {"EnumPrinterDrivers*", "DeletePrinterDriver*", "LoadLibrary*",
                                             "GetProcAddress"};
  add("R_DeleteDriver", "driver without printers", driverOnly, [] { return R_DeleteDriver(kModelA, kEnv, 4, 0); },
      E, {8, 0, 3010, 87, 3001, 1797}).passesErrorOf = driverCalls;
  // 3010: the driver is gone and files that could not be deleted wait, moved into a numbered
  // folder, for the next start.
  out.back().success = {0, 3010};
  // Files left for the next start are recorded under the Session Manager key, and the folder they
  // were moved to lies below 3. These traces belong to result 3010, so they are not held against
  // the export.
  out.back().unreported = {"dir:c/windows/system32/spool/drivers/w32x86/3/*",
                           "file:c/windows/system32/spool/drivers/w32x86/3/*",
                           "reg:hklm\\system\\currentcontrolset\\control\\session manager*"};
  // populated() has two printers on this driver, the same two that R_LocalPrintersEnum counts for
  // kModelA. 3010 is not declared a success here, unlike in the scenario before.
  add("R_DeleteDriver", "driver in use by printers", selvinBase,
      [] { return R_DeleteDriver(kModelA, kEnv, 4, 0); }, E, {8, 0, 3010, 8, 87, 3001, 1797})
      .passesErrorOf = driverCalls;
  add("R_DeleteDriverFiles", "files of a driver without printers", driverOnly, [] {
    char folder[MAX_PATH] = {};
    DWORD needed = 0;
    GetPrinterDriverDirectoryA(nullptr, const_cast<char*>(kEnv), 1, reinterpret_cast<BYTE*>(folder), sizeof folder,
                               &needed);
    // Builds full paths into version folder 3, each ended by a line feed. Only two of the
    // package's files are named.
    std::string list = std::string(folder) + "\\3\\rymox.hlp\n" + folder + "\\3\\rymoxres.dll\n";
    // The export takes a writable buffer, so the text is copied into a vector and closed with a
    // zero by hand, since the range copy leaves the string's terminator out.
    std::vector<char> buffer(list.begin(), list.end());
    buffer.push_back(0);
    return R_DeleteDriverFiles(buffer.data(), "No Such Driver", kEnv, 3, 0);
  }, A, {0, 1});
  add("R_DriversEnum", "two drivers", selvinBase, [] {
    char buffer[2048] = {};
    DWORD needed = 0, count = 0;
    return R_DriversEnum(kEnv, 3, buffer, sizeof buffer, &needed, &count);
  }, B, {0, 1});

  // ---- printers ----
  add("R_AddPrinter", "a new printer with a language", selvinBase, [] {
    return R_AddPrinter(2, "NULL", "New Plotter", "IP_SPARE", kModelA, "WinPrint", "DE", 4, "host", 0,
                        "C:\\Kit\\RynTamGPM86.exe");
  }, E, {8, 0, 87});
  {
    // The reference is kept inside this block because the next add may make the vector grow and
    // move its scenarios, after which s would point at freed memory.
    Scenario& s = out.back();
    s.passesErrorOf = spoolerCalls;
    s.passesErrorOf.insert("CreateProcess*");  // the helper cannot be started
    s.atomicAdd = true;
    // The printer stays created when the helper could not be started or its record read.
    s.mayStay = {printers + "new plotter*"};
    // Failures of the language data, of clearing the texts and of the default are not reported.
    s.unreported = {printers + "new plotter\\printerdriverdata|language", printers + "new plotter|description",
                    printers + "new plotter|location", device};
  }
  // Lab Plotter exists already, so 1802, the Windows code for that, joins the results. Nothing new
  // is created, and the exceptions made for New Plotter are not needed.
  add("R_AddPrinter", "the printer exists", selvinBase, [] {
    return R_AddPrinter(2, "NULL", "Lab Plotter", "IP_SPARE", kModelA, "WinPrint", "DE", 0, "host", 0,
                        "C:\\Kit\\RynTamGPM86.exe");
  }, E, {8, 0, 87, 1802}).passesErrorOf = spoolerCalls;
  add("R_ResetPrinterDefaultLanguage", "a printer", selvinBase,
      [] { return R_ResetPrinterDefaultLanguage("Lab Plotter", "FR"); }, B, {0, 1});
  // Laser is the default printer of the populated machine, so deleting it also touches the Device
  // value; the Office Plotter scenario below leaves the default alone.
  add("R_DeletePrinter", "the default printer", selvinBase, [] { return R_DeletePrinter("Laser", 2); }, E,
      {8, 0, 3009, 8, 1801, 5}).passesErrorOf = spoolerCalls;
  // The header does not say what a deletion reports when the default cannot be passed on; it
  // reports the deletion.
  out.back().unreported = {device};
  add("R_DeletePrinter", "no such printer", selvinBase, [] { return R_DeletePrinter("Nobody", 2); }, E,
      {8, 0, 3009, 8, 1801, 5}).passesErrorOf = spoolerCalls;
  // The last argument matches the length of the share name: 6 for OFFICE and for NOBODY further
  // down, 0 for the empty name when unsharing.
  add("R_SetPrinterShared", "share under a new name", selvinBase,
      [] { return R_SetPrinterShared("Office Plotter", 1, "OFFICE", 6); }, E, {8, 0, 87})
      .passesErrorOf = spoolerCalls;
  add("R_SetPrinterShared", "unshare", selvinBase, [] { return R_SetPrinterShared("Lab Plotter", 0, "", 0); }, E,
      {8, 0, 87}).passesErrorOf = spoolerCalls;
  add("R_IsPrinterShared", "a shared printer", selvinBase, [] { return DWORD(R_IsPrinterShared("Lab Plotter")); },
      A, {8, 0, kMinus1});
  add("R_IsPrinterShared", "no such printer", selvinBase, [] { return DWORD(R_IsPrinterShared("Nobody")); }, A,
      {8, 0, kMinus1});
  add("R_SetPrinterShared", "no such printer", selvinBase,
      [] { return R_SetPrinterShared("Nobody", 1, "NOBODY", 6); }, E, {8, 0, 87, 1801})
      .passesErrorOf = spoolerCalls;
  add("R_ResetPrinterDefaultLanguage", "no such printer", selvinBase,
      [] { return R_ResetPrinterDefaultLanguage("Nobody", "FR"); }, B, {0, 1});
  add("R_DeletePrinter", "a printer that is not the default", selvinBase,
      [] { return R_DeletePrinter("Office Plotter", 2); }, E, {8, 0, 3009, 1801, 5}).passesErrorOf = spoolerCalls;
  add("R_ShareNamesEnum", "one shared printer", selvinBase, [] {
    char buffer[1024] = {};
    return R_ShareNamesEnum(buffer, sizeof buffer);
  }, E, {8, 0, 122, 8}).passesErrorOf = {"EnumPrinters*"};
  // Only the full count or -1 is accepted. If a platform call fails halfway and the export returns
  // the 2 printers it had so far, the result lies outside the set and is reported.
  add("R_LocalPrintersEnum", "every local printer", selvinBase, [] {
    char buffer[4096] = {};
    return DWORD(R_LocalPrintersEnum(buffer, sizeof buffer, ""));
  }, N, {3, kMinus1});
  // Two of the three local printers use this driver; the filter is the only difference from the
  // call above, where an empty name means no filter.
  add("R_LocalPrintersEnum", "the printers of one driver", selvinBase, [] {
    char buffer[4096] = {};
    return DWORD(R_LocalPrintersEnum(buffer, sizeof buffer, kModelA));
  }, N, {2, kMinus1});
  add("R_ConnectedPrintersEnum", "every connection", selvinBase, [] {
    char buffer[4096] = {};
    return DWORD(R_ConnectedPrintersEnum(buffer, sizeof buffer, ""));
  }, N, {2, kMinus1});
  // One of the two connections uses kModelA.
  add("R_AreConnectedPrinters", "connections of one driver", selvinBase,
      [] { return DWORD(R_AreConnectedPrinters(kModelA)); }, N, {1, kMinus1});
  // 3 local printers and 2 connections make 5, so this number has to move with either of the
  // counts above.
  add("R_IsPrinter", "local printers and connections", selvinBase, [] { return DWORD(R_IsPrinter()); }, N,
      {5, kMinus1});

  // ---- ports and monitors ----
  add("R_AddLocalPort", "a new file port", selvinBase, [] { return R_AddLocalPort("C:\\out.prn", 4); }, B, {0, 1})
      .atomicAdd = true;
  // LPT1: is already there, so the setting for additions is tested here against a port that the
  // call did not create.
  add("R_AddLocalPort", "an existing port", selvinBase, [] { return R_AddLocalPort("LPT1:", 4); }, B, {0, 1})
      .atomicAdd = true;
  // With no answer scripted for the dialog, 1223, the Windows code for an operation cancelled by
  // the user, is among the accepted results.
  add("R_AddPort", "the local monitor's dialog, no answer scripted", selvinBase,
      [] { return R_AddPort(nullptr, "Local Port"); }, E, {8, 0, 1223}).passesErrorOf = spoolerCalls;
  add("R_ConfigurePort", "a TCP/IP port, no answer scripted", selvinBase,
      [] { return R_ConfigurePort(nullptr, "IP_LAB"); }, E, {8, 0, 1223}).passesErrorOf = spoolerCalls;
  // Besides 0 and 1 this export may return PVX_SYSTEM_ERROR, so its result cannot be read as a
  // plain BOOL.
  add("R_PortsEnumeration", "every port", selvinBase, [] {
    char buffer[4096] = {};
    DWORD needed = 0, count = 0;
    return R_PortsEnumeration(buffer, sizeof buffer, &needed, &count);
  }, B, {0, 1, PVX_SYSTEM_ERROR});
  add("R_MonitorsEnum", "the installed monitors", selvinBase, [] {
    char buffer[4096] = {};
    return R_MonitorsEnum(buffer, sizeof buffer);
  }, B, {0, 1});
}

}  // namespace sweepmachines
