// The helper program and Selvin's process exports on the simulated machine: the shell restart
// on the virtual clock, sessions, launches and their parameters, process scans, the property
// sheet, and fault sweeps.
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "helper_test_support.h"
#include "include/selvin.h"
#include "selvin/utilities/helper_launch.h"

using kittest::KitTest;
using namespace helpertest;

namespace {

// Runs the helper program and the R_ exports inside the test process on a simulated machine and
// judges them by what they leave there: processes ended, launches recorded, property sheets shown
// and the virtual time used. The fixtures register the helper and a shell as programs; a test then
// adds live processes or arms a failing call, runs one operation and reads those records. The
// records pile up within a test, so tests that run several rounds clear them in between. The last
// part makes the platform calls of an operation fail one after another and checks its answer and
// what stays open.
constexpr DWORD kHelperFlags = 0x08000420;
constexpr char16_t kShell[] = u"C:\\WINDOWS\\explorer.exe";

class HelperMachineTest : public KitTest {
 protected:
  // Prepares what the tests below rely on: the helper under C:\Kit, the driver libraries and a
  // shell that can be started. No shell is running yet, so a test that needs one adds it.
  void SetUp() override {
    KitTest::SetUp();
    installHelper(machine());
    // The shell as a program that goes on running once started.
    machine().registerProgram(kShell, [] { return 0; });
    sim::ProgramTraits shell;
    shell.is64Bit = true;
    // The registered body returns at once; this trait is what keeps a started shell in the process
    // table, where the tests count it.
    shell.staysRunning = true;
    shell.gui = true;
    // These 300 ms are part of the clock totals expected below whenever the helper starts the
    // shell and waits until it is ready for input.
    shell.idleAfterMs = 300;
    machine().processTable.traits[kShell] = shell;
  }

  sim::ProcessTable& table() { return machine().processTable; }

  // Puts a running process straight into the table and returns its id. No launch is recorded, so
  // `launches` holds only what the code under test started. The defaults describe a 64-bit process
  // in session 1, the one the helper works in.
  DWORD addProcess(const std::u16string& image, DWORD session = 1, bool is64 = true) {
    sim::LiveProcess p;
    p.image = image;
    p.sessionId = session;
    p.is64Bit = is64;
    return table().add(p);
  }

  // Selvin.dll as the wizard host loaded it, from `path`.
  void loadSelvin(const std::u16string& path) {
    // The key stays Selvin.dll even when `path` names another file, so a test can let the lookup
    // by module name succeed and the check of the file name fail. A second call replaces the first
    // entry.
    sim::Module selvin;
    selvin.name = u"Selvin.dll";
    selvin.path = path;
    selvin.loadCount = 1;
    machine().modules[selvin.name] = selvin;
  }

  // Runs the helper to its end and returns its exit code. This start is itself recorded, so
  // launches[0] is the helper and a restarted shell is launches[1].
  DWORD restart() { return runWithLine(helperProgram(), "/ul"); }

  std::vector<std::u16string> endedImages() {
    std::vector<std::u16string> out;
    for (const auto& e : table().ended) out.push_back(e.image);
    return out;
  }
};

// ---------------------------------------------------------------- the shell restart

TEST_F(HelperMachineTest, ShellRestartEndsInOrderWaitsAndStartsTheShellAgain) {
  // The table order differs from the expected order on purpose: splwow64.exe ends last and both
  // spellings of iexplore.exe go together, because the helper works name by name and ignores case.
  // notepad.exe is on no list and must survive.
  DWORD shell = addProcess(kShell);
  addProcess(u"C:\\Program Files\\Internet Explorer\\IEXPLORE.EXE");
  addProcess(u"C:\\WINDOWS\\system32\\notepad.exe");
  addProcess(u"C:\\Program Files\\Internet Explorer\\iexplore.exe");
  addProcess(u"C:\\WINDOWS\\splwow64.exe");
  uint64_t start = machine().now();

  EXPECT_EQ(restart(), 0u);

  ASSERT_EQ(endedImages(), (std::vector<std::u16string>{kShell, u"C:\\Program Files\\Internet Explorer\\IEXPLORE.EXE",
                                                        u"C:\\Program Files\\Internet Explorer\\iexplore.exe",
                                                        u"C:\\WINDOWS\\splwow64.exe"}));
  EXPECT_EQ(table().ended[0].id, shell);
  // The wait follows each end before the next one, so the four processes end at 0, 2000, 4000 and
  // 6000 ms after the start.
  for (size_t i = 0; i < table().ended.size(); ++i)
    EXPECT_EQ(table().ended[i].atMs, start + 2000 * i) << "2000 ms after each process ended";
  EXPECT_EQ(table().countNamed(u"notepad.exe"), 1u);

  // The helper itself, then the shell: started 5000 ms after the last wait, as its own program.
  ASSERT_EQ(table().launches.size(), 2u);
  const sim::Launch& again = table().launches[1];
  EXPECT_EQ(again.application, kShell);
  EXPECT_EQ(again.commandLine, u"");
  EXPECT_EQ(again.inheritHandles, FALSE);
  EXPECT_EQ(again.flags, kHelperFlags);
  EXPECT_EQ(again.atMs, start + 4 * 2000 + 5000);
  EXPECT_FALSE(again.asUser) << "not elevated: started as the helper runs";
  EXPECT_EQ(table().countNamed(u"explorer.exe"), 1u);
  // Added up: four waits make 8000 ms, the pause before the start brings it to 13000, readiness to
  // 13300 and the final pause to 18300.
  EXPECT_EQ(machine().now(), start + 4 * 2000 + 5000 + 300 + 5000) << "ready for input, then 5000 ms more";
}

TEST_F(HelperMachineTest, ShellRestartStartsNoSecondShellWhenItCameBackByItself) {
  sim::LiveProcess shell;
  shell.image = kShell;
  // The shell is back after 1000 ms, within the 2000 ms wait that follows its end, so the look for
  // a running shell finds it and the helper starts none.
  shell.restartsAfterMs = 1000;
  table().add(shell);
  uint64_t start = machine().now();
  EXPECT_EQ(restart(), 0u);
  EXPECT_EQ(table().launches.size(), 1u) << "only the helper was started";
  EXPECT_EQ(table().countNamed(u"explorer.exe"), 1u);
  // One wait after the end and the 5000 ms pause give 7000 ms. The wait for readiness and the last
  // pause belong to a start and are missing here.
  EXPECT_EQ(machine().now(), start + 2000 + 5000);
}

TEST_F(HelperMachineTest, ShellRestartStaysInTheHelpersSession) {
  // Both processes sit in session 2 while the helper runs in session 1. The session limits the
  // look for a running shell as well as the ending, which is why a second explorer.exe is started.
  addProcess(kShell, 2);
  addProcess(u"C:\\Program Files\\Internet Explorer\\iexplore.exe", 2);
  EXPECT_EQ(restart(), 0u);
  EXPECT_TRUE(table().ended.empty()) << "another user's shell and browser";
  ASSERT_EQ(table().launches.size(), 2u) << "this session has no shell: it gets one";
  EXPECT_EQ(table().countNamed(u"explorer.exe"), 2u);
}

TEST_F(HelperMachineTest, ShellRestartStartsTheShellWhenTheListCannotBeReadAfterwards) {
  addProcess(kShell);
  // Lists: one per name ended, then the look for a running shell.
  machine().failCall("EnumProcesses", ERROR_ACCESS_DENIED, 4);
  // The list is read once for each of the three names even when nothing matches, so the fourth
  // read is the look for a shell. Its failure counts as "no shell found": otherwise the user would
  // be left without one.
  EXPECT_EQ(restart(), 0u);
  EXPECT_EQ(table().ended.size(), 1u);
  EXPECT_EQ(table().launches.size(), 2u);
  EXPECT_EQ(table().countNamed(u"explorer.exe"), 1u);
}

TEST_F(HelperMachineTest, ShellRestartEndsNothingWithoutTheWindowsDirectoryOrItsSession) {
  addProcess(kShell);
  // Without either answer the helper cannot tell which shell is meant or whose processes it may
  // end, so it neither ends nor starts anything. Its exit code is 0 all the same and does not
  // reveal the failure.
  for (const char* call : {"GetWindowsDirectoryW", "ProcessIdToSessionId"}) {
    machine().failCall(call, ERROR_ACCESS_DENIED);
    EXPECT_EQ(restart(), 0u) << call;
    EXPECT_TRUE(table().ended.empty()) << call;
    EXPECT_EQ(table().launches.size(), 1u) << call;
    table().launches.clear();
  }
}

TEST_F(HelperMachineTest, ShellRestartSkipsProcessesItCannotOpenOrEnd) {
  sim::LiveProcess locked;
  locked.image = kShell;
  // A process that cannot be opened hides its name, so it is neither ended nor counted as the
  // running shell.
  locked.openable = false;
  table().add(locked);
  sim::LiveProcess stubborn;
  // The folder is an arbitrary one: the browser is matched by its file name. Its end is tried and
  // fails, which adds the one 2000 ms wait to the total of 12300 ms.
  stubborn.image = u"C:\\x\\iexplore.exe";
  stubborn.terminateFails = true;
  table().add(stubborn);
  uint64_t start = machine().now();
  EXPECT_EQ(restart(), 0u);
  EXPECT_TRUE(table().ended.empty());
  EXPECT_EQ(table().launches.size(), 2u) << "a shell that cannot be inspected is not seen: one is started";
  EXPECT_EQ(machine().now(), start + 2000 + 5000 + 300 + 5000) << "the failed end is still followed by its wait";
}

TEST_F(HelperMachineTest, AnElevatedRestartStartsTheShellAsTheUserHadIt) {
  table().currentElevated = true;  // the helper inherits the elevated token
  table().currentTokenUser = u"ADMIN";
  // `failing` names the call that is made to fail, or is null for none. `asUser`, `user` and
  // `elevated` describe the launch of the new shell, not the shell that was ended.
  struct Case {
    const char* what;
    bool shellElevated;
    const char* failing;
    bool asUser;
    std::u16string user;
    bool elevated;
  } cases[] = {
      {"a user's shell comes back with the user's token", false, nullptr, true, u"USER", false},
      {"an elevated shell comes back as the helper runs", true, nullptr, false, u"ADMIN", true},
      {"no start with the user's token: as the helper runs", false, "CreateProcessAsUserW", false, u"ADMIN", true},
      {"no copy of the user's token: as the helper runs", false, "DuplicateTokenEx", false, u"ADMIN", true},
      {"the user's token cannot be opened: as the helper runs", false, "OpenProcessToken", false, u"ADMIN", true},
  };
  // Each round first removes whatever still runs, including the shell the previous round started,
  // so that exactly one shell with the wanted elevation is there to be ended.
  for (const Case& c : cases) {
    while (!table().running().empty()) table().end(table().running().front().id, 0, 0);
    table().launches.clear();
    sim::LiveProcess shell;
    shell.image = kShell;
    shell.elevated = c.shellElevated;
    table().add(shell);
    // The helper asks for its own token first, then the shell's.
    if (c.failing) machine().failCall(c.failing, ERROR_PRIVILEGE_NOT_HELD, std::string(c.failing) == "OpenProcessToken" ? 2 : 1);
    EXPECT_EQ(restart(), 0u) << c.what;
    // Disarms the failure before the next case, which may expect the same call to work.
    machine().clearFaults();
    ASSERT_EQ(table().launches.size(), 2u) << c.what;
    // The user's token is used only if the old shell was not elevated and each step to get and use
    // its token worked. In the other cases the shell still starts, but with the helper's own
    // token, here ADMIN and elevated.
    EXPECT_EQ(table().launches[1].asUser, c.asUser) << c.what;
    EXPECT_EQ(table().launches[1].tokenUser, c.user) << c.what;
    EXPECT_EQ(table().launches[1].elevated, c.elevated) << c.what;
    ASSERT_EQ(table().running().size(), 1u);
    EXPECT_EQ(table().running()[0].elevated, c.elevated) << c.what;
  }
}

// The position of the markers decides: "/h A /ul /mp ..." is a model query and ends nothing, while
// "/ul /h A /mp x" restarts the shell.
TEST_F(HelperMachineTest, UlOnlyRestartsTheShellWhenNoOtherJobComesFirst) {
  addProcess(kShell);
  struct Case {
    std::string line;
    bool restarts;
  } cases[] = {
      {"/h A /ul /mp C:\\Drivers\\modeldrv.dll", false},
      {"/hw 1 /p Printer /ul", false},
      {"/ul /h A /mp x", true},
      {"\"C:\\Kit\\RynTamGPM64.exe\" /ul", true},
  };
  for (const Case& c : cases) {
    table().ended.clear();
    runWithLine(helperProgram(), c.line);
    // The exit code is not looked at, since the lines run different jobs. An ended process is the
    // sign of a restart, as the shell is the only one here the helper would end.
    EXPECT_EQ(!table().ended.empty(), c.restarts) << c.line;
    // Makes sure the next line finds a shell to end; without one a restart would leave `ended`
    // empty and look like no restart.
    if (table().countNamed(u"explorer.exe") == 0) addProcess(kShell);
  }
}

// ---------------------------------------------------------------- R_UnlockAllBrute

TEST_F(HelperMachineTest, UnlockAllBruteStartsTheHelperOfTheSystemsBitnessBesideSelvin) {
  // The setup registers the helpers only under C:\Kit. They are needed in this folder too, because
  // the export looks beside the loaded Selvin.dll.
  machine().registerProgram(u"C:\\Program Files\\Kit\\RynTamGPM64.exe", [] { return rtgpm::Run(); });
  machine().registerProgram(u"C:\\Program Files\\Kit\\RynTamGPM86.exe", [] { return rtgpm::Run(); });
  // The file name is in capitals to show that its comparison with Selvin.dll ignores case.
  loadSelvin(u"C:\\Program Files\\Kit\\SELVIN.DLL");
  R_UnlockAllBrute();
  ASSERT_EQ(table().launches.size(), 2u) << "the helper, then the shell";
  EXPECT_EQ(table().launches[0].application, u"C:\\Program Files\\Kit\\RynTamGPM64.exe");
  EXPECT_EQ(table().launches[0].commandLine, u"/ul");
  EXPECT_EQ(table().launches[0].inheritHandles, FALSE);
  EXPECT_EQ(table().launches[0].flags, kHelperFlags);

  table().launches.clear();
  // The presence of this key is what tells the export that the system is 64-bit; once it is gone
  // the helper with 86 in its name is chosen.
  machine().registry.erase(u"HKLM\\SOFTWARE\\Wow6432Node");  // a 32-bit system
  R_UnlockAllBrute();
  ASSERT_FALSE(table().launches.empty());
  EXPECT_EQ(table().launches[0].application, u"C:\\Program Files\\Kit\\RynTamGPM86.exe");
}

TEST_F(HelperMachineTest, UnlockAllBruteStartsNothingWhenItCannotOrMustNot) {
  // Registered without a folder, so that a start that had lost its path would find a program to
  // run.
  machine().registerProgram(u"RynTamGPM64.exe", [] { return rtgpm::Run(); });
  // The rows build on each other and must keep their order: the first loads the module that the
  // second removes. In the fourth, the folder with its final backslash has 3 + 245 + 1 = 249
  // characters; Selvin.dll makes 259, which still fits MAX_PATH with its terminator, but
  // RynTamGPM64.exe makes 264, which does not.
  struct Case {
    const char* what;
    std::function<void()> arrange;
  } cases[] = {
      {"Windows 2000", [&] {
         loadSelvin(u"C:\\Kit\\Selvin.dll");
         machine().os.major = 5;
         machine().os.minor = 0;
       }},
      {"Selvin.dll is not loaded", [&] { machine().modules.erase(u"Selvin.dll"); }},
      {"the module's file is not named Selvin.dll", [&] { loadSelvin(u"C:\\Kit\\NotSelvin.dll"); }},
      {"the helper's path does not fit", [&] { loadSelvin(u"C:\\" + std::u16string(245, u'k') + u"\\Selvin.dll"); }},
      {"the module path cannot be read", [&] {
         loadSelvin(u"C:\\Kit\\Selvin.dll");
         machine().failAlways("GetModuleFileNameA", ERROR_ACCESS_DENIED);
       }},
  };
  for (const Case& c : cases) {
    c.arrange();
    R_UnlockAllBrute();
    // Every attempt to start a program is a launch, also one of a path that names no program.
    EXPECT_TRUE(table().launches.empty()) << c.what;
    table().launches.clear();
    machine().clearFaults();
    // Undoes the Windows 2000 row; if the version stayed at 5.0, the later rows would pass for
    // that reason alone.
    machine().os.major = 6;
    machine().os.minor = 1;
  }
}

// ---------------------------------------------------------------- R_GetRCIMessage

TEST_F(HelperMachineTest, ModelQueryLaunchesTheHelperWithTheComposedLineAndNoHandles) {
  EXPECT_EQ(R_GetRCIMessage("C:\\Kit\\RynTamGPM64.exe", "Plot", "C:\\Drivers\\modeldrv.dll"), (int)answerFor("Plot"));
  ASSERT_EQ(table().launches.size(), 1u);
  EXPECT_EQ(table().launches[0].commandLine, u"/h Plot /mp C:\\Drivers\\modeldrv.dll");
  EXPECT_EQ(table().launches[0].inheritHandles, FALSE);
  EXPECT_EQ(table().launches[0].flags, kHelperFlags);
  EXPECT_EQ(machine().processes.at(0).commandLine, u"/h Plot /mp C:\\Drivers\\modeldrv.dll")
      << "the child sees the line without a program name";
}

TEST_F(HelperMachineTest, ModelQueryWithAMarkerStartsNothing) {
  // Put into the line, this text would give "/h A /ul /mp ...", with a marker of another job
  // inside the query. The export answers -3 before any process is started, and treats a null text
  // alike.
  EXPECT_EQ(R_GetRCIMessage("C:\\Kit\\RynTamGPM64.exe", "A /ul", "C:\\Drivers\\modeldrv.dll"), -3);
  EXPECT_EQ(R_GetRCIMessage("C:\\Kit\\RynTamGPM64.exe", nullptr, "C:\\Drivers\\modeldrv.dll"), -3);
  EXPECT_TRUE(machine().processes.empty());
}

TEST_F(HelperMachineTest, ModelQueryGivesMinusThreeWhenTheWaitOrTheExitCodeFails) {
  for (const char* call : {"WaitForSingleObject", "GetExitCodeProcess"}) {
    // Both calls come after the start, so the helper may well have run its query; without its exit
    // code the export still has no answer to give and reports -3.
    machine().failCall(call, ERROR_ACCESS_DENIED);
    EXPECT_EQ(R_GetRCIMessage("C:\\Kit\\RynTamGPM64.exe", "Plot", "C:\\Drivers\\modeldrv.dll"), -3) << call;
  }
  machine().failCall("WaitForInputIdle", ERROR_ACCESS_DENIED);
  EXPECT_EQ(R_GetRCIMessage("C:\\Kit\\RynTamGPM64.exe", "Plot", "C:\\Drivers\\modeldrv.dll"), (int)answerFor("Plot"))
      << "a console program never becomes ready for input: that wait does not decide";
}

// ---------------------------------------------------------------- the property sheet

class PropertySheetTest : public HelperMachineTest {
 protected:
  void SetUp() override {
    HelperMachineTest::SetUp();
    sim::spooler::Printer p;
    // The name contains a blank, so the request tests also show that the printer name is taken
    // whole from the line.
    p.name = u"Big Plotter";
    p.driverName = u"Ryn Plotter";
    p.portName = u"LPT1:";
    sim::spooler::addPrinter(machine(), p);
  }
};

TEST_F(PropertySheetTest, ShowPrinterPropertiesShowsTheSheetAndReturnsItsAnswer) {
  EXPECT_NE(R_ShowPrinterProperties("Big Plotter", reinterpret_cast<HWND>(0x1234)), 0);
  ASSERT_EQ(machine().propertySheets.shown.size(), 1u);
  EXPECT_EQ(machine().propertySheets.shown[0].printer, u"Big Plotter");
  EXPECT_EQ(machine().propertySheets.shown[0].owner, 0x1234u);

  // The sheet is still shown but answers FALSE, so 0 can mean a refused sheet as well as a missing
  // printer; the count of two sheets below tells them apart.
  machine().propertySheets.result = FALSE;
  EXPECT_EQ(R_ShowPrinterProperties("Big Plotter", nullptr), 0);
  EXPECT_EQ(R_ShowPrinterProperties("No Such Plotter", nullptr), 0);
  EXPECT_EQ(R_ShowPrinterProperties(nullptr, nullptr), 0);
  EXPECT_EQ(machine().propertySheets.shown.size(), 2u) << "no sheet without a printer";
}

TEST_F(PropertySheetTest, HelperPropertiesRequestReadsTheOwnerHandleAsAnUnsignedNumber) {
  // The number is read as 32-bit unsigned decimal: leading blanks and a plus are accepted, reading
  // stops at the first other character, and no digits give 0. Values that are too large stick at
  // 4294967295. A minus wraps around, so "-1" gives 4294967295 and "-4294967295" gives 1.
  struct Case {
    std::string handle;
    uintptr_t owner;
  } cases[] = {{"4660", 4660}, {"abc", 0}, {"", 0}, {"  +17x", 17}, {"4294967295", 4294967295u},
               {"4294967296", 4294967295u}, {"99999999999999999999", 4294967295u}, {"-1", 4294967295u},
               {"-4294967295", 1}};
  for (const Case& c : cases) {
    machine().propertySheets.shown.clear();
    // The exit code is 1 in every row: an unreadable handle costs the sheet its owner, not its
    // display.
    EXPECT_EQ(runWithLine(helperProgram(), "/hw " + c.handle + " /p Big Plotter"), 1u) << c.handle;
    ASSERT_EQ(machine().propertySheets.shown.size(), 1u) << c.handle;
    EXPECT_EQ(machine().propertySheets.shown[0].owner, c.owner) << c.handle;
    EXPECT_EQ(machine().propertySheets.shown[0].printer, u"Big Plotter");
  }
}

TEST_F(PropertySheetTest, PrinterCreationsLineCarriesTheOwnerAndRefusesMarkers) {
  // The handle is written in decimal, 0x2A as 42, which is the form the helper reads back.
  selvin::HelperCommandLine line = selvin::PropertiesRequestLine(reinterpret_cast<HWND>(0x2A), "Big Plotter");
  ASSERT_TRUE(line.ok());
  EXPECT_STREQ(line.text(), "/hw 42 /p Big Plotter");
  DWORD code = 0;
  EXPECT_EQ(selvin::RunHelper("C:\\Kit\\RynTamGPM64.exe", line, selvin::HelperWait::kReadyThenEnd, &code),
            selvin::HelperOutcome::kFinished);
  EXPECT_EQ(code, 1u);
  ASSERT_EQ(machine().propertySheets.shown.size(), 1u);
  EXPECT_EQ(machine().propertySheets.shown[0].owner, 42u);

  selvin::HelperCommandLine bad = selvin::PropertiesRequestLine(nullptr, "Plotter /ul");
  EXPECT_FALSE(bad.ok());
  // A line that is not ok can be handed on: it is refused without a start, so the process count
  // below stays at the one from the first request.
  EXPECT_EQ(selvin::RunHelper("C:\\Kit\\RynTamGPM64.exe", bad, selvin::HelperWait::kReadyThenEnd, &code),
            selvin::HelperOutcome::kRefused);
  EXPECT_EQ(machine().processes.size(), 1u);
}

// ---------------------------------------------------------------- R_StopProcess and R_StartProcess

TEST_F(HelperMachineTest, StopProcessEndsEveryMatchItCanInspect) {
  // The two matches are in sessions 1 and 3 and differ in case: unlike the shell restart, this
  // scan crosses sessions. plotmon64.exe stays because the whole file name has to match.
  DWORD a = addProcess(u"C:\\Tools\\plotmon.exe", 1, false);
  DWORD b = addProcess(u"C:\\Other\\PLOTMON.EXE", 3, false);
  addProcess(u"C:\\Tools\\plotmon64.exe", 1, false);
  addProcess(u"C:\\Tools\\plotmon.exe", 1, true);  // 64-bit: a 32-bit caller cannot read its modules
  sim::LiveProcess locked;
  locked.image = u"C:\\Tools\\plotmon.exe";
  locked.is64Bit = false;
  locked.openable = false;
  table().add(locked);
  sim::LiveProcess self;
  // Taking the current id makes this entry the caller itself; it matches by name and bitness, so
  // only the id protects it.
  self.id = table().currentId;
  self.image = u"C:\\Kit\\plotmon.exe";
  self.is64Bit = false;
  table().add(self);

  EXPECT_EQ(R_StopProcess("PlotMon.exe"), 1);
  ASSERT_EQ(table().ended.size(), 2u);
  EXPECT_EQ(table().ended[0].id, a);
  EXPECT_EQ(table().ended[1].id, b);
  EXPECT_EQ(table().ended[0].exitCode, 0u);
  EXPECT_NE(table().find(table().currentId), nullptr) << "the caller is never ended";
  EXPECT_EQ(machine().now(), 0u) << "no wait after ending";

  // 1 means that the scan ran, not that something was ended. 0 is left for a list that could not
  // be read or a null name.
  EXPECT_EQ(R_StopProcess("nothing.exe"), 1);
  machine().failCall("EnumProcesses", ERROR_ACCESS_DENIED);
  EXPECT_EQ(R_StopProcess("plotmon.exe"), 0);
  EXPECT_EQ(R_StopProcess(nullptr), 0);
}

TEST_F(HelperMachineTest, ScansReadMoreThan1024Processes) {
  // These entries fill the list past 1024, so the target added next is found only if the whole
  // list is read.
  for (int i = 0; i < 1500; ++i) addProcess(u"C:\\Srv\\worker.exe", 1, false);
  DWORD last = addProcess(u"C:\\Srv\\target.exe", 1, false);
  EXPECT_EQ(R_StartProcess("target.exe", "C:\\Srv\\"), 1);
  EXPECT_TRUE(machine().processes.empty()) << "the instance beyond the 1024th was found";
  EXPECT_EQ(R_StopProcess("target.exe"), 1);
  ASSERT_EQ(table().ended.size(), 1u);
  EXPECT_EQ(table().ended[0].id, last);
  // The helper's scan too: a shell listed after 1500 processes is ended.
  addProcess(kShell);
  restart();
  // The stopped target.exe is still in `ended`, so only the last entry is compared.
  EXPECT_EQ(endedImages().back(), kShell);
}

TEST_F(HelperMachineTest, StartProcessStartsOnlyWhenNoInstanceRuns) {
  machine().registerProgram(u"C:\\Tools\\plotmon.exe", [] { return 0; });
  sim::ProgramTraits traits;
  traits.staysRunning = true;
  traits.gui = true;
  traits.idleAfterMs = 700;
  table().traits[u"C:\\Tools\\plotmon.exe"] = traits;

  EXPECT_EQ(R_StartProcess("plotmon.exe", "C:\\Tools\\"), 1);
  ASSERT_EQ(table().launches.size(), 1u);
  EXPECT_EQ(table().launches[0].application, u"C:\\Tools\\plotmon.exe");
  EXPECT_EQ(table().launches[0].commandLine, u"");
  EXPECT_EQ(table().launches[0].inheritHandles, FALSE);
  EXPECT_EQ(table().launches[0].flags, 0u);
  EXPECT_EQ(machine().now(), 700u) << "waited until it was ready for input";

  // The name matches the running instance in spite of its case, so 1 comes back without a second
  // launch.
  EXPECT_EQ(R_StartProcess("PLOTMON.EXE", "C:\\Tools\\"), 1) << "it runs now";
  EXPECT_EQ(table().launches.size(), 1u);

  // Folder and name are joined as they are, so the folder must end in a backslash. The failed
  // start still gives 1, since only the scan and the preparation decide the answer.
  EXPECT_EQ(R_StartProcess("other.exe", "C:\\Tools"), 1) << "\"C:\\Toolsother.exe\" does not start";
  EXPECT_EQ(table().launches.size(), 2u);
  EXPECT_EQ(table().launches[1].application, u"C:\\Toolsother.exe");
  EXPECT_EQ(table().launches[1].id, 0u) << "an attempt that started nothing";
  EXPECT_EQ(machine().processes.size(), 1u);

  machine().failCall("EnumProcesses", ERROR_ACCESS_DENIED);
  EXPECT_EQ(R_StartProcess("x.exe", "C:\\Tools\\"), 0);
  machine().failCall("HeapAlloc", ERROR_NOT_ENOUGH_MEMORY, 2);  // the path, after the process list
  EXPECT_EQ(R_StartProcess("x.exe", "C:\\Tools\\"), 0);
  EXPECT_EQ(R_StartProcess(nullptr, "C:\\Tools\\"), 0);
  EXPECT_EQ(R_StartProcess("x.exe", nullptr), 0);
}

// ---------------------------------------------------------------- fault sweeps

// Fails each platform call of `operation` in turn (as many as a clean run makes): the result is
// always one of `allowed` (when given), and nothing is left open. An operation with one answer
// whatever happens (the shell restart, the property request) is swept for what it leaves open.
void sweep(sim::Machine& machine, const char* what, const std::function<void()>& arrange,
           const std::function<int()>& operation, const std::optional<std::set<int>>& allowed) {
  // The clean run comes first to count the calls. Arranging happens before the count is taken, so
  // only calls of the operation itself are included.
  arrange();
  int before = machine.callCount();
  operation();
  int calls = machine.callCount() - before;
  // With no calls the loop below would not run and the sweep would pass without testing anything.
  ASSERT_GT(calls, 0) << what;
  for (int n = 1; n <= calls; ++n) {
    arrange();
    machine.clearFaults();
    // Armed after arrange(), so that the failure falls into the operation and not into its
    // preparation.
    machine.failNthCall(n, ERROR_ACCESS_DENIED);
    int result = operation();
    machine.clearFaults();
    if (allowed) {
      EXPECT_TRUE(allowed->count(result)) << what << ": call " << n << " failed gave " << result;
    }
    EXPECT_EQ(machine.leaks(), "") << what << ": call " << n;
  }
}

TEST_F(HelperMachineTest, FaultSweeps) {
  // Gives every round the same three processes, so that call n of a faulty round meets the state
  // the clean run was counted in.
  auto reset = [&] {
    while (!table().running().empty()) table().end(table().running().front().id, 0, 0);
    table().ended.clear();
    table().launches.clear();
    addProcess(kShell);
    addProcess(u"C:\\x\\iexplore.exe");
    addProcess(u"C:\\Tools\\plotmon.exe", 1, false);
  };
  const int answer = static_cast<int>(answerFor("Plot"));
  // Helper and caller share the machine, so the failure can strike on either side: 1 comes from a
  // helper that could not ask the library, -3 from a caller that got no exit code.
  sweep(machine(), "R_GetRCIMessage", reset,
        [] { return R_GetRCIMessage("C:\\Kit\\RynTamGPM64.exe", "Plot", "C:\\Drivers\\modeldrv.dll"); },
        {{answer, 1, -3}});
  // The helper's own calls: its entry point run as the machine runs a child, without a launch.
  auto helper = [&](const char16_t* line) {
    return static_cast<int>(*machine().runProgram(u"C:\\Kit\\RynTamGPM64.exe", line, u"C:\\"));
  };
  sweep(machine(), "helper shell restart", reset, [&] { return helper(u"/ul"); }, std::nullopt);
  sweep(machine(), "helper model query", reset, [&] { return helper(u"/h Plot /mp C:\\Drivers\\modeldrv.dll"); },
        {{answer, 1}});
  sweep(machine(), "helper properties request", reset, [&] { return helper(u"/hw 5 /p LPT1:"); }, std::nullopt);
  // Without a loaded Selvin.dll the export starts nothing, and the sweep would miss the launch and
  // the restart behind it.
  loadSelvin(u"C:\\Kit\\Selvin.dll");
  sweep(machine(), "R_UnlockAllBrute", reset, [] {
    R_UnlockAllBrute();
    return 0;
  }, std::nullopt);
  // 0 means the scan did not run: then nothing was ended or started (2 marks the contrary).
  auto plotmonRuns = [&] {
    for (const auto& p : table().running())
      if (p.image == u"C:\\Tools\\plotmon.exe") return true;
    return false;
  };
  sweep(machine(), "R_StopProcess", reset, [&] {
    int r = R_StopProcess("plotmon.exe");
    // If the answer is 0 although plotmon.exe is gone, the result becomes 2, which is not in the
    // allowed set and fails the sweep.
    return r == 0 && !plotmonRuns() ? 2 : r;
  }, {{0, 1}});
  sweep(machine(), "R_StartProcess", reset, [&] {
    int r = R_StartProcess("absent.exe", "C:\\Tools\\");
    // Even a failed attempt to start absent.exe is recorded as a launch, so an empty list proves
    // that none was tried.
    return r == 0 && !table().launches.empty() ? 2 : r;
  }, {{0, 1}});
  // Only the package folder's INF is there: a failed look may miss it, never find the other.
  machine().writeFile(u"C:\\Pkg\\oemsetup.inf", "[Version]\r\n");
  sweep(machine(), "R_FindInfFilePath", reset, [] { return R_FindInfFilePath(32, "C:\\Pkg\\"); }, {{0, -1}});
  // A nonzero answer means the sheet was shown: 2 marks an answer without a sheet.
  sim::spooler::Printer plotter;
  plotter.name = u"Big Plotter";
  plotter.driverName = u"Ryn Plotter";
  plotter.portName = u"LPT1:";
  sim::spooler::addPrinter(machine(), plotter);
  sweep(machine(), "R_ShowPrinterProperties", reset, [&] {
    // `reset` does not touch the sheets, so they are cleared here; otherwise those of earlier
    // rounds would spoil the count of one.
    machine().propertySheets.shown.clear();
    int r = R_ShowPrinterProperties("Big Plotter", nullptr);
    return r && machine().propertySheets.shown.size() != 1 ? 2 : r;
  }, {{0, 1}});
}

}  // namespace
