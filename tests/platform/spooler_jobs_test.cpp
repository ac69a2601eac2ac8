// Print jobs and printer deletion on the simulated spooler: the EnumJobs window and sizes,
// deletion waiting for the last handle and the last job, and who may delete.
#include <string>
#include <vector>

#include "kit_test.h"
#include "platform/sim/winspool/jobs_store.h"

using kittest::KitTest;

namespace {

// Each test starts with one printer, Plotter A, and calls the Win32 spooler functions on it, while
// sim::jobs adds and removes jobs directly on the simulated machine. Open supplies the handles,
// and the access asked for there decides what later calls may do. Status reads a printer through
// such a handle, whereas Registered looks in the registry and needs none, so the deletion tests
// can tell a printer marked for deletion from one that is gone. The order of closing handles and
// removing jobs is itself under test.
const char16_t kPrintersKey[] = u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers";

class SpoolerJobsTest : public KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    sim::spooler::Printer p;
    p.name = u"Plotter A";
    p.portName = u"LPT1:";
    p.driverName = u"Ryn Driver";
    sim::spooler::addPrinter(machine(), p);
  }

  // The access goes in through the defaults record. On failure the result is null and nothing runs
  // after OpenPrinterW, so a test can read its last error.
  HANDLE Open(const char16_t* name, DWORD access = PRINTER_ALL_ACCESS) {
    PRINTER_DEFAULTSW defaults = {nullptr, nullptr, access};
    HANDLE h = nullptr;
    return OpenPrinterW(const_cast<LPWSTR>(name), &h, &defaults) ? h : nullptr;
  }

  bool Registered(const char16_t* name) {
    HKEY key = nullptr;
    std::u16string path = std::u16string(kPrintersKey) + u"\\" + name;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
  }

  // The first GetPrinterW call only fetches the size; the second fills the buffer.
  DWORD Status(HANDLE h) {
    DWORD needed = 0;
    GetPrinterW(h, 2, nullptr, 0, &needed);
    std::vector<BYTE> b(needed);
    if (!GetPrinterW(h, 2, b.data(), needed, &needed)) return ~0u;
    return reinterpret_cast<PRINTER_INFO_2W*>(b.data())->Status;
  }
};

TEST_F(SpoolerJobsTest, EnumJobsListsAWindowOfTheQueueWithTwoCallSizes) {
  HANDLE h = Open(u"Plotter A", PRINTER_ACCESS_USE);
  ASSERT_NE(h, nullptr);
  // Both start at 7 so that the zeros checked below must have been written by the call.
  DWORD needed = 7, count = 7;
  EXPECT_TRUE(EnumJobsW(h, 0, 1, 1, nullptr, 0, &needed, &count)) << "an empty queue fits in no bytes";
  EXPECT_EQ(needed, 0u);
  EXPECT_EQ(count, 0u);

  // The printer's name is in lower case here, yet the job joins the same queue: it is one of the
  // three counted in cJobs below.
  sim::jobs::add(machine(), u"plotter a", u"first.plt", JOB_STATUS_PAUSED);
  DWORD second = sim::jobs::add(machine(), u"Plotter A", u"second.plt", JOB_STATUS_PRINTING | JOB_STATUS_SPOOLING);
  sim::jobs::add(machine(), u"Plotter A", u"third.plt");

  // The first job index counts from 0, so a window of one job at 1 skips first.plt and holds
  // second.plt.
  EXPECT_FALSE(EnumJobsA(h, 1, 1, 1, nullptr, 0, &needed, &count));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);
  std::vector<BYTE> buffer(needed);
  // One byte short must fail and still leave the full size in needed, because the next call passes
  // it on.
  EXPECT_FALSE(EnumJobsA(h, 1, 1, 1, buffer.data(), needed - 1, &needed, &count));
  ASSERT_TRUE(EnumJobsA(h, 1, 1, 1, buffer.data(), needed, &needed, &count));
  ASSERT_EQ(count, 1u);
  auto* job = reinterpret_cast<JOB_INFO_1A*>(buffer.data());
  EXPECT_EQ(job->JobId, second);
  EXPECT_STREQ(job->pDocument, "second.plt");
  EXPECT_EQ(job->Status, (DWORD)(JOB_STATUS_PRINTING | JOB_STATUS_SPOOLING));
  // Position counts from 1, so the job at index 1 reports 2.
  EXPECT_EQ(job->Position, 2u);

  // Past the end: nothing, and success.
  EXPECT_TRUE(EnumJobsW(h, 3, 5, 2, nullptr, 0, &needed, &count));
  EXPECT_EQ(count, 0u);
  // With three jobs queued a null buffer is too small as well, so this error shows that the level
  // is judged before the size.
  EXPECT_FALSE(EnumJobsW(h, 0, 1, 3, nullptr, 0, &needed, &count));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_LEVEL);

  // The printer's record counts its jobs.
  GetPrinterW(h, 2, nullptr, 0, &needed);
  std::vector<BYTE> info(needed);
  ASSERT_TRUE(GetPrinterW(h, 2, info.data(), needed, &needed));
  EXPECT_EQ(reinterpret_cast<PRINTER_INFO_2W*>(info.data())->cJobs, 3u);
  EXPECT_TRUE(ClosePrinter(h));
}

TEST_F(SpoolerJobsTest, DeletionWaitsForTheLastHandleAndTheLastJob) {
  // Opened before the deletion, since later opens are refused.
  HANDLE other = Open(u"Plotter A", PRINTER_ACCESS_USE);
  DWORD job = sim::jobs::add(machine(), u"Plotter A", u"plot.plt");
  HANDLE h = Open(u"Plotter A");
  ASSERT_NE(h, nullptr);
  ASSERT_TRUE(DeletePrinter(h));
  EXPECT_EQ(Status(other) & PRINTER_STATUS_PENDING_DELETION, (DWORD)PRINTER_STATUS_PENDING_DELETION)
      << "handles already open keep working";
  EXPECT_EQ(Open(u"Plotter A", PRINTER_ACCESS_USE), nullptr) << "a printer pending deletion takes no new handle";
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PRINTER_NAME);
  EXPECT_TRUE(ClosePrinter(h));
  EXPECT_TRUE(ClosePrinter(other));
  EXPECT_TRUE(Registered(u"Plotter A")) << "its job still holds it";
  // Both handles are closed by now, so removing the last job completes the deletion.
  EXPECT_TRUE(sim::jobs::remove(machine(), job));
  EXPECT_FALSE(Registered(u"Plotter A"));
  EXPECT_FALSE(sim::jobs::remove(machine(), job));

  // With nothing else holding it, the printer goes with the deleting handle.
  sim::spooler::Printer p;
  p.name = u"Plotter B";
  p.portName = u"LPT1:";
  p.driverName = u"Ryn Driver";
  sim::spooler::addPrinter(machine(), p);
  h = Open(u"Plotter B");
  ASSERT_TRUE(DeletePrinter(h));
  // DeletePrinter only marks the printer; the key stays until its handle closes.
  EXPECT_TRUE(Registered(u"Plotter B"));
  EXPECT_TRUE(ClosePrinter(h));
  EXPECT_FALSE(Registered(u"Plotter B"));
}

TEST_F(SpoolerJobsTest, DeletionNeedsTheRightToDeleteAndARunningSpooler) {
  HANDLE user = Open(u"Plotter A", PRINTER_ACCESS_USE);
  ASSERT_NE(user, nullptr);
  EXPECT_FALSE(DeletePrinter(user));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
  EXPECT_TRUE(ClosePrinter(user));
  EXPECT_TRUE(Registered(u"Plotter A"));

  EXPECT_FALSE(DeletePrinter(nullptr));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);

  HANDLE h = Open(u"Plotter A");
  // The handle has full access, so the failure can only come from the injected error.
  machine().failCall("DeletePrinter", ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_FALSE(DeletePrinter(h));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_NOT_ENOUGH_MEMORY);
  // Deletion takes effect at the last close, so the registry is checked only after it.
  EXPECT_TRUE(ClosePrinter(h));
  EXPECT_TRUE(Registered(u"Plotter A")) << "a failed deletion leaves the printer";
}

}  // namespace
