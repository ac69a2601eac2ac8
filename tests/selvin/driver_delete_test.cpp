// R_DeleteDriver and R_DeleteDriverFiles on the simulated machine: the plain and the extended
// deletion, shared files kept, help indexes and compiled PPDs, loaded files deferred to the next
// start (and gone after it), and every platform call failed in turn.
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "include/selvin.h"
#include "kit_test.h"
#include "platform/sim/kernel32/files_pending.h"

using kittest::KitTest;

namespace {

const char kX64[] = "Windows x64";
const char kX86[] = "Windows NT x86";
const std::string kX64Dir = "C:\\WINDOWS\\system32\\spool\\drivers\\x64\\3\\";
const std::string kX86Dir = "C:\\WINDOWS\\system32\\spool\\drivers\\W32X86\\3\\";

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// True when the deletion of `path` at the next start is recorded.
bool Scheduled(sim::Machine& m, const std::string& path) {
  for (const auto& op : sim::pending::operations(m))
    if (op.first == sim::fromAnsi("\\??\\" + path) && op.second.empty()) return true;
  return false;
}

class SelvinDriverDeleteTest : public KitTest {
 protected:
  // Driver "Ryn A" and, sharing one file (spelt in another case), "Ryn B"; plus their files and a
  // file of nobody's in the version folder.
  std::string install(const char* environment) {
    std::string dir = environment == std::string(kX64) ? kX64Dir : kX86Dir;
    sim::spooler::Driver a;
    a.name = u"Ryn A";
    a.environment = sim::fromAnsi(environment);
    a.driverPath = u"ryn.dll";
    a.configFile = u"rynui.dll";
    a.dataFile = u"ryn.ppd";
    a.helpFile = u"ryn.hlp";
    a.dependentFiles = {u"shared.dll", u"ryn.dll.mui"};
    sim::spooler::addDriver(machine(), a);
    sim::spooler::Driver b;
    b.name = u"Ryn B";
    b.environment = a.environment;
    b.driverPath = u"b.dll";
    b.configFile = u"b.dll";
    b.dataFile = u"b.gpd";
    b.dependentFiles = {u"SHARED.DLL"};
    sim::spooler::addDriver(machine(), b);
    for (const char* f : {"ryn.dll", "rynui.dll", "ryn.ppd", "ryn.abd", "ryn.hlp", "ryn.gid", "shared.dll",
                          "ryn.dll.mui", "b.dll", "b.gpd", "nobody.txt"})
      machine().writeFile(sim::fromAnsi(dir + f), "x");
    return dir;
  }
  void expectKept(const std::string& dir) {
    for (const char* f : {"shared.dll", "b.dll", "b.gpd", "nobody.txt"}) EXPECT_TRUE(Exists(dir + f)) << f;
  }
  void expectGone(const std::string& dir) {
    for (const char* f : {"ryn.dll", "rynui.dll", "ryn.ppd", "ryn.abd", "ryn.hlp", "ryn.gid", "ryn.dll.mui"})
      EXPECT_FALSE(Exists(dir + f)) << f;
  }
  // Every file of "Ryn A" is gone from its place or waits there for the next start (the
  // compiled PPD only where the library cleans up itself: the extended deletion leaves the files
  // to the spooler, which knows only the driver's own).
  void expectSettled(const std::string& dir, bool withCompiledPpd, const std::string& context) {
    for (const char* f : {"ryn.dll", "rynui.dll", "ryn.ppd", "ryn.abd", "ryn.hlp", "ryn.gid", "ryn.dll.mui"}) {
      if (!withCompiledPpd && std::string(f) == "ryn.abd") continue;
      EXPECT_TRUE(!Exists(dir + f) || Scheduled(machine(), dir + f)) << context << ": " << f;
    }
  }
  bool installed(const char* environment, const char* name) {
    int version = 0;
    return R_GetDrvOSVersion(environment, name, &version) == 1;
  }
};

TEST_F(SelvinDriverDeleteTest, PlainDeletionCleansUpTheFilesNoOtherDriverUses) {
  std::string dir = install(kX64);
  EXPECT_EQ(R_DeleteDriver("Ryn A", kX64, 3, 0), 0u);
  EXPECT_FALSE(installed(kX64, "Ryn A"));
  EXPECT_TRUE(installed(kX64, "Ryn B"));
  expectGone(dir);
  expectKept(dir);
  EXPECT_TRUE(sim::pending::operations(machine()).empty());
}

TEST_F(SelvinDriverDeleteTest, TheShellRestartFlagRunsTheHelperBeforeTheCleanup) {
  // The helper of the system's bitness beside Selvin.dll; a stand-in that only records its run.
  sim::Module selvin;
  selvin.name = u"Selvin.dll";
  selvin.path = u"C:\\Kit\\Selvin.dll";
  selvin.loadCount = 1;
  machine().modules[selvin.name] = selvin;
  machine().registerProgram(u"C:\\Kit\\RynTamGPM64.exe", [] { return 0; });
  auto restarts = [&] {
    return std::count_if(machine().processes.begin(), machine().processes.end(),
                         [](const auto& p) { return p.commandLine.find(u"/ul") != std::u16string::npos; });
  };
  std::string dir = install(kX64);
  std::string list = dir + "ryn.dll\n";
  EXPECT_EQ(R_DeleteDriverFiles(list.data(), "Ryn A", kX64, 3, 0), 0u);
  EXPECT_EQ(restarts(), 0);
  EXPECT_EQ(R_DeleteDriverFiles(list.data(), "Ryn A", kX64, 3, 1), 0u);
  EXPECT_EQ(restarts(), 1);
  // The deletion runs it first and once more through its file cleanup.
  EXPECT_EQ(R_DeleteDriver("Ryn A", kX64, 3, 1), 0u);
  EXPECT_EQ(restarts(), 3);
  expectGone(dir);
}

TEST_F(SelvinDriverDeleteTest, ExtendedDeletionLeavesTheFilesToTheSpoolerAndTakesTheHelpIndex) {
  for (int level : {3, 5}) {
    std::string dir = install(kX86);
    machine().recordCalls(true);
    EXPECT_EQ(R_DeleteDriver("Ryn A", kX86, level, 0), 0u);
    const auto& log = machine().callLog();
    EXPECT_NE(std::find(log.begin(), log.end(), "DeletePrinterDriverExA"), log.end()) << "x86 always: " << level;
    machine().recordCalls(false);
    EXPECT_FALSE(installed(kX86, "Ryn A"));
    EXPECT_FALSE(Exists(dir + "ryn.gid"));
    EXPECT_FALSE(Exists(dir + "ryn.dll"));
    expectKept(dir);
    EXPECT_TRUE(R_DeleteDriver("Ryn B", kX86, level, 0) == 0);
  }
  install(kX64);
  EXPECT_EQ(R_DeleteDriver("Ryn A", kX64, 4, 0), 0u) << "x64 from level 4";
}

TEST_F(SelvinDriverDeleteTest, ALoadedFileWaitsForTheNextStartOnEitherPath) {
  // Plain path: moved into a new numbered folder beside it, then gone at the restart.
  std::string dir = install(kX64);
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  unsigned long long seconds = ((static_cast<unsigned long long>(now.dwHighDateTime) << 32) | now.dwLowDateTime) /
                               10000000ull;
  std::string taken = dir + std::to_string(seconds % 32768);
  ASSERT_TRUE(CreateDirectoryA(taken.c_str(), nullptr));  // an existing folder is never used
  machine().filesInUse.insert(sim::fromAnsi(dir + "ryn.dll"));
  EXPECT_EQ(R_DeleteDriver("Ryn A", kX64, 3, 0), 3010u);
  EXPECT_FALSE(Exists(dir + "ryn.dll"));
  std::string holding = dir + std::to_string((seconds + 1) % 32768);
  EXPECT_TRUE(Exists(holding + "\\ryn.dll"));
  expectKept(dir);
  auto ops = sim::pending::operations(machine());
  ASSERT_EQ(ops.size(), 2u);
  EXPECT_EQ(ops[0].first, sim::fromAnsi("\\??\\" + holding + "\\ryn.dll"));
  EXPECT_EQ(ops[1].first, sim::fromAnsi("\\??\\" + holding));
  sim::pending::restart(machine());
  EXPECT_FALSE(Exists(holding));
  EXPECT_TRUE(Exists(taken));

  // Extended path: the spooler sets the file aside into "3\temp" as a ".tmp" file.
  dir = install(kX86);
  machine().filesInUse.insert(sim::fromAnsi(dir + "ryn.dll"));
  EXPECT_EQ(R_DeleteDriver("Ryn A", kX86, 5, 0), 3010u);
  EXPECT_TRUE(Exists(dir + "temp\\1.tmp"));
  sim::pending::restart(machine());
  EXPECT_FALSE(Exists(dir + "temp\\1.tmp"));
  EXPECT_EQ(R_DeleteDriver("Ryn B", kX86, 5, 0), 0u) << "nothing new in temp";
}

TEST_F(SelvinDriverDeleteTest, ZeroMeansTheDriverAndItsFilesAreGone) {
  // Each listing of the drivers failed in turn, on the plain path: the answer is either 0 with
  // the driver and its files gone, or the listing's error with the driver still installed.
  for (int nth = 1; nth <= 8; ++nth) {
    std::string dir = install(kX64);
    machine().failCall("EnumPrinterDriversA", ERROR_ACCESS_DENIED, nth);
    DWORD r = R_DeleteDriver("Ryn A", kX64, 3, 0);
    machine().clearFaults();
    if (r == 0) {
      EXPECT_FALSE(installed(kX64, "Ryn A")) << "listing " << nth;
      expectGone(dir);
      EXPECT_TRUE(sim::pending::operations(machine()).empty()) << "listing " << nth;
    } else {
      EXPECT_EQ(r, (DWORD)ERROR_ACCESS_DENIED) << "listing " << nth;
      EXPECT_TRUE(installed(kX64, "Ryn A")) << "listing " << nth;
      EXPECT_TRUE(Exists(dir + "ryn.dll")) << "listing " << nth;
    }
    expectKept(dir);
    R_DeleteDriver("Ryn A", kX64, 3, 0);
  }
}

TEST_F(SelvinDriverDeleteTest, FilesThatCannotBeMovedAreScheduledWhereTheyLie) {
  // A folder that is gone counts as the file being gone.
  std::string gone = "C:\\gone\\ryn.dll\n";
  EXPECT_EQ(R_DeleteDriverFiles(gone.data(), "Ryn A", kX64, 3, 0), 0u);
  EXPECT_FALSE(Exists("C:\\gone"));
  EXPECT_TRUE(sim::pending::operations(machine()).empty());
  // A loaded file whose move into the holding folder fails is scheduled under its own name.
  std::string dir = install(kX64);
  machine().filesInUse.insert(sim::fromAnsi(dir + "ryn.dll"));
  std::string list = dir + "ryn.dll\n";
  machine().failCall("MoveFileExA", ERROR_ACCESS_DENIED, 1);
  EXPECT_EQ(R_DeleteDriverFiles(list.data(), "Ryn A", kX64, 3, 0), 1u);
  machine().clearFaults();
  EXPECT_TRUE(Exists(dir + "ryn.dll"));
  EXPECT_TRUE(Scheduled(machine(), dir + "ryn.dll"));
  sim::pending::restart(machine());
  EXPECT_FALSE(Exists(dir + "ryn.dll"));
}

TEST_F(SelvinDriverDeleteTest, TheFileListHoldsAtMost16640Bytes) {
  // The list takes the driver's files in order while each one and its line feed still leave
  // room for the terminator in 16640 bytes; the first that does not fit ends it, and the files
  // from there on are not the cleanup's. The last dependent before "after.dll" fills the list
  // exactly, or is one byte too long.
  for (size_t over : {0, 1}) {
    sim::spooler::Driver big;
    big.name = u"Ryn Big";
    big.environment = sim::fromAnsi(kX64);
    big.driverPath = u"big.dll";
    std::vector<std::string> names;
    size_t length = kX64Dir.size() + 7 + 1;  // big.dll and its line feed
    const size_t filler = kX64Dir.size() + 100;
    while (length + filler + 1 + kX64Dir.size() + 60 + 2 <= 16640) {
      names.push_back("dep" + std::to_string(1000 + names.size()) + std::string(89, 'x') + ".dll");
      length += filler + 1;
    }
    size_t last = 16640 + over - 2 - length - kX64Dir.size();  // the name's length
    names.push_back(std::string(last - 4, 'z') + ".dll");
    names.push_back("after.dll");
    for (const std::string& n : names) big.dependentFiles.push_back(sim::fromAnsi(n));
    sim::spooler::addDriver(machine(), big);
    machine().writeFile(sim::fromAnsi(kX64Dir + "big.dll"), "x");
    for (const std::string& n : names) machine().writeFile(sim::fromAnsi(kX64Dir + n), "x");

    EXPECT_EQ(R_DeleteDriver("Ryn Big", kX64, 3, 0), 0u) << over;
    EXPECT_FALSE(Exists(kX64Dir + "big.dll"));
    EXPECT_FALSE(Exists(kX64Dir + names[names.size() - 3])) << over;
    EXPECT_EQ(Exists(kX64Dir + names[names.size() - 2]), over == 1) << "the one that fills the list, " << over;
    EXPECT_TRUE(Exists(kX64Dir + "after.dll")) << over;
    for (const std::string& n : names) DeleteFileA((kX64Dir + n).c_str());
  }
}

TEST_F(SelvinDriverDeleteTest, RefusalsTouchNoFile) {
  std::string dir = install(kX64);
  sim::spooler::Printer p;
  p.name = u"Plotter";
  p.portName = u"LPT1:";
  p.driverName = u"Ryn A";
  sim::spooler::addPrinter(machine(), p);
  for (int level : {3, 5}) {
    EXPECT_EQ(R_DeleteDriver("Ryn A", kX64, level, 0), (DWORD)ERROR_PRINTER_DRIVER_IN_USE);
    EXPECT_EQ(R_DeleteDriver("Ryn None", kX64, level, 0), (DWORD)ERROR_UNKNOWN_PRINTER_DRIVER);
  }
  EXPECT_TRUE(installed(kX64, "Ryn A"));
  EXPECT_TRUE(Exists(dir + "ryn.dll"));
  EXPECT_TRUE(Exists(dir + "ryn.gid"));
  EXPECT_EQ(R_DeleteDriver(nullptr, kX64, 3, 0), 87u);
}

TEST_F(SelvinDriverDeleteTest, CleanupEntriesCompareAsPathsAndNameFilesOnly) {
  std::string dir = install(kX64);
  machine().writeFile(u"C:\\t\\x.hlp\\r.hlp", "x");
  machine().writeFile(u"C:\\t\\x.hlp\\r.gid", "x");
  machine().writeFile(u"C:\\t\\x.gid\\r.gid", "x");
  machine().writeFile(u"C:\\t\\folder\\inside.dll", "x");
  // Companions that are folders: the user's data inside them is not the driver's.
  machine().writeFile(u"C:\\t\\r.hlp", "x");
  machine().writeFile(u"C:\\t\\r.gid\\user.txt", "x");
  machine().writeFile(u"C:\\t\\p.ppd", "x");
  machine().writeFile(u"C:\\t\\p.abd\\user.txt", "x");
  machine().writeFile(u"C:\\t\\keep.dll", "x");
  std::string list = dir + "RYN.DLL.mui\n" +                      // not another driver's "ryn.dll"
                     "C:/WINDOWS/system32/spool/drivers/x64/3/Shared.dll\n" +  // another driver's, spelt otherwise
                     "C:\\t\\x.hlp\\r.hlp\n" +                     // companion: the extension only
                     "C:\\t\\r.hlp\nC:\\t\\p.ppd\n" +                // companions that are folders
                     "C:\\t\\folder\n" +                           // a folder
                     "C:\\t\\folder\\..\\keep.dll\n" +             // a ".." part
                     "relative.dll\n\n";
  std::vector<char> buffer(list.begin(), list.end());
  buffer.push_back(0);
  EXPECT_EQ(R_DeleteDriverFiles(buffer.data(), "Ryn A", kX64, 3, 0), 0u);
  EXPECT_EQ(std::string(buffer.data()).find("Shared.dll"), std::string::npos) << "shared entries leave the list";
  EXPECT_FALSE(Exists(dir + "ryn.dll.mui"));
  EXPECT_TRUE(Exists(dir + "shared.dll"));
  EXPECT_FALSE(Exists("C:\\t\\x.hlp\\r.hlp"));
  EXPECT_FALSE(Exists("C:\\t\\x.hlp\\r.gid"));
  EXPECT_TRUE(Exists("C:\\t\\x.gid\\r.gid"));
  EXPECT_TRUE(Exists("C:\\t\\folder\\inside.dll"));
  EXPECT_FALSE(Exists("C:\\t\\r.hlp"));
  EXPECT_FALSE(Exists("C:\\t\\p.ppd"));
  EXPECT_TRUE(Exists("C:\\t\\r.gid\\user.txt"));
  EXPECT_TRUE(Exists("C:\\t\\p.abd\\user.txt"));
  EXPECT_TRUE(sim::pending::operations(machine()).empty()) << "nothing moved or scheduled";
  EXPECT_TRUE(Exists("C:\\t\\keep.dll"));
  // When the drivers cannot be listed nothing is deleted.
  std::string one = "C:\\t\\keep.dll\n";
  std::vector<char> b2(one.begin(), one.end());
  b2.push_back(0);
  machine().failAlways("EnumPrinterDriversA", ERROR_ACCESS_DENIED);
  EXPECT_EQ(R_DeleteDriverFiles(b2.data(), "Ryn A", kX64, 3, 0), 0u);
  machine().clearFaults();
  EXPECT_TRUE(Exists("C:\\t\\keep.dll"));
  EXPECT_EQ(R_DeleteDriverFiles(nullptr, "Ryn A", kX64, 3, 0), 0u);
}

TEST_F(SelvinDriverDeleteTest, EveryFailingCallGivesADocumentedResultAndTouchesNothingElse) {
  struct Case {
    const char* env;
    int level;
  } cases[] = {{kX64, 3}, {kX86, 5}};
  for (const Case& c : cases) {
    std::string dir = install(c.env);
    machine().filesInUse.insert(sim::fromAnsi(dir + "rynui.dll"));
    int before = machine().callCount();
    machine().recordCalls(true);
    DWORD first = R_DeleteDriver("Ryn A", c.env, c.level, 0);
    std::vector<std::string> names = machine().callLog();
    machine().recordCalls(false);
    ASSERT_TRUE(first == 0 || first == 3010) << first;
    int calls = machine().callCount() - before;
    for (int n = 1; n <= calls; ++n) {
      dir = install(c.env);
      machine().filesInUse.insert(sim::fromAnsi(dir + "rynui.dll"));
      machine().failNthCall(n, ERROR_INVALID_FUNCTION);
      DWORD r = R_DeleteDriver("Ryn A", c.env, c.level, 0);
      machine().clearFaults();
      // rynui.dll is loaded, so a cleanup either defers it (3010) or fails before the driver goes.
      if (r == 0 || r == 3010) {
        EXPECT_FALSE(installed(c.env, "Ryn A")) << c.env << " call " << n << " gave " << r;
        expectSettled(dir, c.env == std::string(kX64), std::string(c.env) + " call " + std::to_string(n));
        if (r == 0) {
          EXPECT_FALSE(c.env == std::string(kX64)) << "call " << n << " (" << names[n - 1] << "): 0 while rynui.dll waits";
        }
      } else {
        EXPECT_TRUE(r == 8 || r == ERROR_INVALID_FUNCTION) << c.env << " call " << n << " gave " << r;
        EXPECT_TRUE(installed(c.env, "Ryn A")) << c.env << " call " << n << " gave " << r;
        EXPECT_TRUE(Exists(dir + "ryn.hlp")) << c.env << " call " << n;
      }
      expectKept(dir);
      EXPECT_EQ(machine().leaks(), "") << c.env << " call " << n;
      R_DeleteDriver("Ryn A", c.env, c.level, 0);
    }
  }
  // The cleanup on its own.
  std::string dir = install(kX64);
  std::string list = dir + "ryn.dll\n" + dir + "shared.dll\n" + dir + "ryn.hlp\n";
  int before = machine().callCount();
  std::vector<char> buffer(list.begin(), list.end());
  buffer.push_back(0);
  R_DeleteDriverFiles(buffer.data(), "Ryn A", kX64, 3, 0);
  int calls = machine().callCount() - before;
  for (int n = 1; n <= calls; ++n) {
    install(kX64);
    machine().filesInUse.insert(sim::fromAnsi(dir + "ryn.dll"));
    std::vector<char> b(list.begin(), list.end());
    b.push_back(0);
    machine().failNthCall(n, ERROR_INVALID_FUNCTION);
    DWORD r = R_DeleteDriverFiles(b.data(), "Ryn A", kX64, 3, 0);
    machine().clearFaults();
    // 0: nothing was deferred, so the loaded ryn.dll was never reached (the drivers could not be
    // listed) and every file is still there; 1: each file is gone or waits for the next start.
    if (r == 0) {
      for (const char* f : {"ryn.dll", "ryn.hlp", "ryn.gid"}) EXPECT_TRUE(Exists(dir + f)) << "call " << n << ": " << f;
    } else {
      EXPECT_EQ(r, 1u) << "call " << n;
      EXPECT_FALSE(Exists(dir + "ryn.hlp") && !Scheduled(machine(), dir + "ryn.hlp")) << "call " << n;
    }
    expectKept(dir);
    EXPECT_EQ(machine().leaks(), "") << "call " << n;
  }
}

}  // namespace
