// The capture of a machine's printing state on the simulated machine: what cannot be read is
// left out by name and the rest is still captured and loads; every platform call failed in turn
// leaves no handle open, changes nothing of the machine and still writes a folder that loads.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/win32.h"
#include "platform/sim/core/machine.h"
#include "platform/sim/winspool/jobs_store.h"
#include "platform/sim/core/machine_file.h"
#include "platform/sim/winspool/spooler_store.h"
#include "platform/sim/version/version_info.h"
#include "tools/capture.h"

namespace fs = std::filesystem;

namespace {

const char16_t kDriverFile[] = u"C:\\WINDOWS\\system32\\spool\\drivers\\x64\\3\\ryn.dll";

struct Captured {
  Captured() {
    machine.installDefaults();
    sim::VersionInfo info;
    info.file = {3, 2, 1, 5};
    machine.writeFile(kDriverFile, sim::buildVersionBlock(info) + std::string(4000, 'x'));
  }
  ~Captured() {
    std::error_code ec;
    fs::remove_all(folder, ec);
  }
  std::string Text() const {
    std::ifstream in(folder / "machine.txt", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  sim::Machine machine;
  fs::path folder = fs::temp_directory_path() / ("capture-test-" + std::to_string(::getpid()));
};

TEST(Capture, AKeyThatCannotBeReadIsLeftOutAndTheRestLoads) {
  Captured c;
  sim::ScopedMachine use(c.machine);
  // The first open is the print key itself; the second is its first subkey.
  c.machine.failCall("RegOpenKeyExW", ERROR_ACCESS_DENIED, 2);
  kittools::CaptureRun run = kittools::CaptureMachine(c.folder, {});
  ASSERT_EQ(run.status, kittools::CaptureRun::Status::Written) << run.error;
  ASSERT_EQ(run.leftOut.size(), 1u);
  EXPECT_EQ(run.leftOut[0].why, "error 5");
  EXPECT_NE(run.leftOut[0].what.find("HKLM\\SYSTEM\\CurrentControlSet\\Control\\Print\\"), std::string::npos);
  std::string text = c.Text();
  EXPECT_EQ(text.rfind(machinefile::formatLine() + "\n", 0), 0u) << text.substr(0, 40);
  EXPECT_NE(text.find("left-out\t" + machinefile::escape(run.leftOut[0].what) + "\terror 5\n"), std::string::npos);
  std::string error;
  auto loaded = sim::Machine::load(c.folder, &error);
  ASSERT_TRUE(loaded) << error;
  EXPECT_TRUE(loaded->registry.find(u"HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Ports"));
  EXPECT_EQ(c.machine.leaks(), "");
}

TEST(Capture, ADriverFileKeepsItsVersionAndItsSizeIsRecorded) {
  Captured c;
  sim::ScopedMachine use(c.machine);
  kittools::CaptureRun run = kittools::CaptureMachine(c.folder, {});
  ASSERT_EQ(run.status, kittools::CaptureRun::Status::Written) << run.error;
  EXPECT_TRUE(run.leftOut.empty());
  std::string error;
  auto loaded = sim::Machine::load(c.folder, &error);
  ASSERT_TRUE(loaded) << error;
  sim::ScopedMachine useLoaded(*loaded);
  DWORD ignored = 0, size = GetFileVersionInfoSizeW(reinterpret_cast<LPCWSTR>(kDriverFile), &ignored);
  ASSERT_NE(size, 0u);
  WIN32_FIND_DATAW found = {};
  HANDLE find = FindFirstFileW(reinterpret_cast<LPCWSTR>(kDriverFile), &found);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  FindClose(find);
  EXPECT_EQ(found.nFileSizeLow, c.machine.readFile(kDriverFile)->size());
  EXPECT_LT(loaded->readFile(kDriverFile)->size(), c.machine.readFile(kDriverFile)->size());
  // A file written on the loaded machine (a driver upgrade) has its own size again, also once
  // the machine is saved and loaded.
  loaded->writeFile(kDriverFile, "new");
  find = FindFirstFileW(reinterpret_cast<LPCWSTR>(kDriverFile), &found);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  FindClose(find);
  EXPECT_EQ(found.nFileSizeLow, 3u);
  ASSERT_TRUE(loaded->save(c.folder));
  std::string text = c.Text();
  EXPECT_EQ(text.find("\nsize\t"), std::string::npos) << text.substr(0, 600);
}

// The number of jobs EnumJobs lists, or the error it fails with (0 when it sets none).
std::string JobsOf(const char16_t* printer) {
  HANDLE handle = nullptr;
  if (!OpenPrinterW(reinterpret_cast<LPWSTR>(const_cast<char16_t*>(printer)), &handle, nullptr)) return "no printer";
  DWORD needed = 0, count = 0;
  SetLastError(0xdeadbeef);
  BOOL ok = EnumJobsW(handle, 0, 0xFFFFFFFF, 1, nullptr, 0, &needed, &count);
  DWORD error = GetLastError();
  if (!ok && error == ERROR_INSUFFICIENT_BUFFER) {
    std::vector<BYTE> list(needed);
    SetLastError(0xdeadbeef);
    ok = EnumJobsW(handle, 0, 0xFFFFFFFF, 1, list.data(), needed, &needed, &count);
    error = GetLastError();
  }
  ClosePrinter(handle);
  return ok ? std::to_string(count) + " job(s)" : "error " + std::to_string(error);
}

// Each printer's jobs come back as their number; a printer whose jobs the spooler could not list
// keeps failing with the same error, also one the spooler did not set.
TEST(Capture, JobsComeBackAsTheirNumberOrTheListingsError) {
  for (DWORD error : {DWORD(ERROR_NOT_SUPPORTED), DWORD(0)}) {
    Captured c;
    sim::ScopedMachine use(c.machine);
    for (const char16_t* name : {u"Busy", u"Idle", u"Unlisted"}) {
      sim::spooler::Printer p;
      p.name = name;
      p.portName = u"LPT1:";
      p.driverName = u"Generic";
      sim::spooler::addPrinter(c.machine, p);
    }
    sim::jobs::add(c.machine, u"Busy");
    sim::jobs::add(c.machine, u"Busy");
    c.machine.jobQueue.listingErrors[u"Unlisted"] = error;
    ASSERT_EQ(JobsOf(u"Busy"), "2 job(s)");
    ASSERT_EQ(JobsOf(u"Unlisted"), "error " + std::to_string(error));
    ASSERT_EQ(kittools::CaptureMachine(c.folder, {}).status, kittools::CaptureRun::Status::Written);
    std::string error2;
    auto loaded = sim::Machine::load(c.folder, &error2);
    ASSERT_TRUE(loaded) << error2;
    sim::ScopedMachine useLoaded(*loaded);
    EXPECT_EQ(JobsOf(u"Busy"), "2 job(s)");
    EXPECT_EQ(JobsOf(u"Idle"), "0 job(s)");
    EXPECT_EQ(JobsOf(u"Unlisted"), "error " + std::to_string(error));
  }
}

// The jobs are asked of each printer the print registry holds. With the spooler stopped they are
// left out once, for all printers, and the printers' registrations are still captured; a
// registration the spooler does not know is left out by its name.
TEST(Capture, JobsOfPrintersTheSpoolerCannotOpenAreLeftOut) {
  for (bool stopped : {true, false}) {
    Captured c;
    sim::ScopedMachine use(c.machine);
    for (const char16_t* name : {u"First", u"Second"}) {
      sim::spooler::Printer p;
      p.name = name;
      p.portName = u"LPT1:";
      p.driverName = u"Generic";
      sim::spooler::addPrinter(c.machine, p);
    }
    sim::jobs::add(c.machine, u"Second");
    // A registration with a name no printer can have.
    c.machine.registry.setString(sim::joinPath(sim::spooler::printersKey(), u"Bad,Name"), u"Name", u"Bad,Name");
    if (stopped) c.machine.services[u"Spooler"].state = SERVICE_STOPPED;
    kittools::CaptureRun run = kittools::CaptureMachine(c.folder, {});
    ASSERT_EQ(run.status, kittools::CaptureRun::Status::Written) << run.error;
    ASSERT_EQ(run.leftOut.size(), 1u);
    std::string text = c.Text();
    EXPECT_NE(text.find("Printers\\\\Second\n"), std::string::npos) << text;
    if (stopped) {
      EXPECT_EQ(run.leftOut[0].what, "printers' jobs");
      EXPECT_EQ(run.leftOut[0].why, "error 1722");
      EXPECT_EQ(run.printers, 0u);
      EXPECT_EQ(text.find("\njobs\t"), std::string::npos) << text;
    } else {
      EXPECT_EQ(run.leftOut[0].what, "jobs of Bad,Name");
      EXPECT_EQ(run.leftOut[0].why, "error " + std::to_string(ERROR_INVALID_PRINTER_NAME));
      EXPECT_EQ(run.printers, 3u);
      EXPECT_NE(text.find("\njobs\tSecond\t1\n"), std::string::npos) << text;
    }
  }
}

TEST(Capture, AFolderInUseIsRefusedAndKept) {
  Captured c;
  sim::ScopedMachine use(c.machine);
  fs::create_directories(c.folder);
  std::ofstream(c.folder / "keep.txt") << "mine";
  kittools::CaptureRun run = kittools::CaptureMachine(c.folder, {});
  EXPECT_EQ(run.status, kittools::CaptureRun::Status::FolderInUse);
  EXPECT_FALSE(fs::exists(c.folder / "machine.txt"));
  EXPECT_TRUE(fs::exists(c.folder / "keep.txt"));
}

// Every platform call of a capture failed in turn: nothing leaks, the machine is unchanged, and
// the folder written loads.
TEST(Capture, EachCallFailedInTurn) {
  Captured probe;
  int calls = 0;
  {
    sim::ScopedMachine use(probe.machine);
    int before = probe.machine.callCount();
    ASSERT_EQ(kittools::CaptureMachine(probe.folder, {}).status, kittools::CaptureRun::Status::Written);
    calls = probe.machine.callCount() - before;
  }
  ASSERT_GT(calls, 20);
  for (int n = 1; n <= calls; ++n) {
    Captured c;
    sim::ScopedMachine use(c.machine);
    std::ostringstream registryBefore;
    c.machine.save(c.folder / "before");
    std::string before;
    {
      std::ifstream in(c.folder / "before" / "machine.txt", std::ios::binary);
      std::stringstream s;
      s << in.rdbuf();
      before = s.str();
    }
    c.machine.failNthCall(n, ERROR_ACCESS_DENIED);
    kittools::CaptureRun run = kittools::CaptureMachine(c.folder / "capture", {});
    c.machine.clearFaults();
    ASSERT_EQ(run.status, kittools::CaptureRun::Status::Written) << "call " << n << ": " << run.error;
    EXPECT_EQ(c.machine.leaks(), "") << "call " << n;
    std::string error;
    EXPECT_TRUE(sim::Machine::load(c.folder / "capture", &error)) << "call " << n << ": " << error;
    c.machine.save(c.folder / "after");
    std::ifstream in(c.folder / "after" / "machine.txt", std::ios::binary);
    std::stringstream after;
    after << in.rdbuf();
    EXPECT_EQ(after.str(), before) << "call " << n;
  }
}

}  // namespace
