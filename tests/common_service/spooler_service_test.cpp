// Stopping and starting the spooler with its dependents, in both flavours: Dravo's (wide, list as
// an array) and Selvin's (ANSI, list as line-feed text), on the simulated machine's virtual clock.
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "common/spooler_service.h"
#include "kit_test.h"
#include "platform/sim/advapi32/services.h"

using kittest::KitTest;

namespace {

using Dravo = kit::DravoSpoolerFlavour;
using Selvin = kit::SelvinSpoolerFlavour;

// Runs the spooler's stop and start templates in both flavours and checks their return codes, the
// resulting service states, the list of dependents and the virtual time slept. A stop fills the
// fixture's list (`list_` and `count_` for Selvin, `array_` for Dravo), and a start takes such a
// list to restart the dependents. Tests shape the simulated services first through addService()
// and the references it returns, then run the operation, then read the outcome through state().
// Loops over several cases share one machine, so they must put back service states, slept time and
// injected faults themselves.
class SpoolerServiceTest : public KitTest {
 protected:
  void TearDown() override {
    array_.reset();  // Dravo's list is the caller's to free
    KitTest::TearDown();
  }
  // What is left open or allocated once the caller has freed Dravo's list.
  std::string leaks() {
    // Dravo's list has to go first, or its memory would be reported as leaked. After this call
    // `array_` is empty, so a later startDravo() needs it filled again.
    array_.reset();
    return machine().leaks();
  }
  sim::Service& service(const char* name) { return machine().services.at(sim::widen(name)); }
  sim::Service& spooler() { return service("Spooler"); }
  // Adding a name that already exists replaces its whole record, so loops call this to get a fresh
  // service with default timings and flags. The returned reference is to the machine's own entry,
  // and changes through it take effect there.
  sim::Service& addService(const char* name, std::vector<const char*> dependsOn = {"Spooler"}) {
    sim::Service s;
    s.name = sim::widen(name);
    s.displayName = s.name + u" service";
    for (const char* d : dependsOn) s.dependsOn.push_back(sim::widen(d));
    machine().services[s.name] = s;
    return machine().services.at(s.name);
  }
  DWORD state(const char* name) {
    // A pending service has to be settled before its field is read; reading `state` directly could
    // show a transition that the clock has already completed.
    sim::services::settle(service(name));
    return service(name).state;
  }

  // Selvin's pair through the line-feed list.
  DWORD stopSelvin() {
    // Marks the outputs with '#' and 77, so that a test can tell a list or count that was never
    // written from one written as empty. The zero in the last byte keeps string reads inside the
    // array.
    std::fill(std::begin(list_), std::end(list_), '#');
    list_[sizeof(list_) - 1] = 0;
    count_ = 77;
    kit::LineFeedServiceList<kit::Ansi> out(list_, &count_);
    return kit::StopSpoolerService<kit::Ansi, Selvin>(out);
  }
  // Takes its list from the caller instead of `list_`, so tests can pass malformed text or a count
  // that does not match it.
  DWORD startSelvin(const char* list, DWORD count) {
    kit::LineFeedServiceNames<kit::Ansi> names(list, count);
    return kit::StartSpoolerService<kit::Ansi, Selvin>(names);
  }
  // Dravo's pair through the array.
  DWORD stopDravo() { return kit::StopSpoolerService<kit::Wide, Dravo>(array_); }
  // Reads the names that stopDravo() left in `array_`, or those a test put there with begin() and
  // record().
  DWORD startDravo() { return kit::StartSpoolerService<kit::Wide, Dravo>(array_); }

  std::vector<std::string> arrayNames() {
    std::vector<std::string> out;
    for (DWORD i = 0; i < array_.count(); ++i) out.push_back(sim::narrow(array_.name(i)));
    return out;
  }

  // Holds nothing defined until stopSelvin() has run, so only tests that stop first may pass it to
  // startSelvin().
  char list_[64];
  DWORD count_ = 0;
  kit::ServiceNameArray<kit::Wide> array_;
};

TEST_F(SpoolerServiceTest, PollingIntervalFollowsTheWaitHintWithinEachFlavoursBounds) {
  struct Case {
    DWORD hint, dravo, selvin;
  } cases[] = {{0, 1000, 5000}, {3000, 1000, 5000}, {30000, 3000, 5000}, {70000, 7000, 7000}, {200000, 10000, 10000}};
  // The interval is a tenth of the wait hint, held between 1 s and 10 s for Dravo and between 5 s
  // and 10 s for Selvin. A hint of 30000 gives 3000 for Dravo but is raised to 5000 for Selvin;
  // 200000 would give 20000 and is cut to 10000 for both.
  for (const Case& c : cases) {
    EXPECT_EQ(kit::ServicePollInterval<Dravo>(c.hint), c.dravo) << c.hint;
    EXPECT_EQ(kit::ServicePollInterval<Selvin>(c.hint), c.selvin) << c.hint;
  }
}

// The virtual time slept while a dependent with a given wait hint stops shows the interval used.
TEST_F(SpoolerServiceTest, DependentIsPolledAtTheIntervalOfItsWaitHint) {
  struct Case {
    DWORD hint, stopMs, dravoSlept, selvinSlept;
  } cases[] = {
      {3000, 2500, 3000, 5000},      // 1000 ms steps against 5000 ms steps
      {200000, 5000, 10000, 10000},  // both capped at 10 s
  };
  for (const Case& c : cases) {
    for (bool selvin : {false, true}) {
      SCOPED_TRACE(testing::Message() << "hint " << c.hint << (selvin ? " Selvin" : " Dravo"));
      // The previous pass left the spooler stopped, and stopping a stopped spooler would return at
      // once without polling Fax.
      spooler().state = SERVICE_RUNNING;
      sim::Service& fax = addService("Fax");
      fax.stopTimeMs = c.stopMs;
      fax.pendingWaitHint = c.hint;
      machine().sleptMs = 0;
      ASSERT_EQ(selvin ? stopSelvin() : stopDravo(), PVX_OK);
      // Sleep comes in whole intervals. With a hint of 3000, a stop of 2500 ms takes Dravo three
      // sleeps of 1000 and Selvin one of 5000; with 200000, a stop of 5000 ms is seen after one
      // sleep of 10000.
      EXPECT_EQ(machine().sleptMs, selvin ? c.selvinSlept : c.dravoSlept);
      EXPECT_EQ(state("Fax"), (DWORD)SERVICE_STOPPED);
      EXPECT_EQ(state("Spooler"), (DWORD)SERVICE_STOPPED);
    }
  }
}

TEST_F(SpoolerServiceTest, SpoolerStopIsPolledAtTheIntervalOfItsWaitHint) {
  struct Case {
    DWORD hint, stopMs, dravoSlept, selvinSlept;
  } cases[] = {{3000, 2500, 3000, 5000}, {200000, 5000, 10000, 10000}};
  for (const Case& c : cases) {
    for (bool selvin : {false, true}) {
      SCOPED_TRACE(testing::Message() << "hint " << c.hint << (selvin ? " Selvin" : " Dravo"));
      spooler().state = SERVICE_RUNNING;
      // No dependents exist in this test, so all the time slept belongs to the spooler's own stop.
      spooler().stopTimeMs = c.stopMs;
      spooler().pendingWaitHint = c.hint;
      machine().sleptMs = 0;
      ASSERT_EQ(selvin ? stopSelvin() : stopDravo(), PVX_OK);
      EXPECT_EQ(machine().sleptMs, selvin ? c.selvinSlept : c.dravoSlept);
    }
  }
}

TEST_F(SpoolerServiceTest, StoppingAStoppedSpoolerWritesNeitherListNorCount) {
  spooler().state = SERVICE_STOPPED;
  addService("Fax").state = SERVICE_STOPPED;
  machine().recordCalls(true);
  EXPECT_EQ(stopSelvin(), PVX_OK);
  // Success does not mean the count was written: a caller that passes it on to a start must set it
  // beforehand.
  EXPECT_EQ(count_, 77u);
  EXPECT_EQ(list_[0], '#');
  EXPECT_EQ(stopDravo(), PVX_OK);
  EXPECT_EQ(array_.count(), 0u);
  EXPECT_EQ(array_.data(), nullptr);
  // The log is compared with the plain name because ControlService has no A or W form.
  for (const std::string& call : machine().callLog()) EXPECT_NE(call, "ControlService");
}

TEST_F(SpoolerServiceTest, SpoolerWithoutActiveDependentsIsStoppedDirectly) {
  addService("Fax").state = SERVICE_STOPPED;  // inactive dependents are not listed
  EXPECT_EQ(stopSelvin(), PVX_OK);
  EXPECT_EQ(state("Spooler"), (DWORD)SERVICE_STOPPED);
  // With no active dependents Selvin's outputs stay untouched even though the spooler really was
  // stopped.
  EXPECT_EQ(count_, 77u);
  EXPECT_EQ(list_[0], '#');
  spooler().state = SERVICE_RUNNING;
  EXPECT_EQ(stopDravo(), PVX_OK);
  EXPECT_EQ(array_.count(), 0u);
  EXPECT_EQ(state("Spooler"), (DWORD)SERVICE_STOPPED);
}

// A dependent of a dependent is listed (and stopped) before the service it depends on.
TEST_F(SpoolerServiceTest, StopListsDependentsInStopOrderAndStartRestartsThemInListOrder) {
  addService("Fax");
  // Bridge depends on the spooler only through Fax, so this also checks that indirect dependents
  // are found.
  addService("Bridge", {"Fax"});
  addService("Notify");
  ASSERT_EQ(stopSelvin(), PVX_OK);
  EXPECT_STREQ(list_, "Bridge\nFax\nNotify\n");
  EXPECT_EQ(count_, 3u);
  for (const char* s : {"Bridge", "Fax", "Notify", "Spooler"}) EXPECT_EQ(state(s), (DWORD)SERVICE_STOPPED) << s;

  // Starting Bridge starts Fax, which it needs; Fax's own start then finds it running.
  ASSERT_EQ(startSelvin(list_, count_), PVX_OK);
  for (const char* s : {"Bridge", "Fax", "Notify", "Spooler"}) EXPECT_EQ(state(s), (DWORD)SERVICE_RUNNING) << s;

  // The start above brought all four services back up, so Dravo's stop meets the same situation
  // and must give the same order.
  ASSERT_EQ(stopDravo(), PVX_OK);
  EXPECT_EQ(arrayNames(), (std::vector<std::string>{"Bridge", "Fax", "Notify"}));
  ASSERT_NE(array_.data(), nullptr);
  // Index 3 is the entry after the three names. It must be a real, empty string and not a null
  // pointer, since a reader may look for the empty name to find the end.
  ASSERT_NE(array_.data()[3], nullptr);
  EXPECT_EQ(array_.data()[3][0], 0) << "the array ends with an empty name";
  ASSERT_EQ(startDravo(), PVX_OK);
  for (const char* s : {"Bridge", "Fax", "Notify", "Spooler"}) EXPECT_EQ(state(s), (DWORD)SERVICE_RUNNING) << s;
}

TEST_F(SpoolerServiceTest, StartGoesInListOrderAndStopsAtTheFirstDependentThatFails) {
  for (const char* s : {"Alpha", "Beta", "Gamma"}) addService(s).state = SERVICE_STOPPED;
  spooler().state = SERVICE_STOPPED;
  service("Beta").failsToStart = true;
  // The names are in reverse alphabetical order, so a start that sorted them would show up: Gamma
  // runs, Beta fails, and Alpha is never reached.
  EXPECT_EQ(startSelvin("Gamma\nBeta\nAlpha\n", 3), PVX_DEPENDENT_START_FAILED);
  EXPECT_EQ(state("Gamma"), (DWORD)SERVICE_RUNNING);
  EXPECT_EQ(state("Alpha"), (DWORD)SERVICE_STOPPED);
}

// The stuck dependent is waited for (30 s and one interval) and left; the next one is still
// stopped; the spooler then refuses to stop while a dependent runs.
TEST_F(SpoolerServiceTest, DependentThatNeverStopsIsLeftAndTheSpoolerStopThenFails) {
  struct Case {
    bool selvin;
    uint64_t slept;
  } cases[] = {{false, 31000}, {true, 35000}};
  // The wait ends only once more than 30 s have passed. Dravo's 1 s steps reach that at 31 s and
  // Selvin's 5 s steps at 35 s.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.selvin ? "Selvin" : "Dravo");
    // Returns services from the previous pass to running, as it left Fax stop-pending and Notify
    // stopped. The lookup is guarded because Fax and Notify do not exist yet on the first pass.
    for (const char* s : {"Spooler", "Fax", "Notify"})
      if (machine().services.count(sim::widen(s))) service(s).state = SERVICE_RUNNING;
    addService("Fax").neverStops = true;
    addService("Notify");
    machine().sleptMs = 0;
    EXPECT_EQ(c.selvin ? stopSelvin() : stopDravo(), PVX_SPOOLER_STOP_FAILED);
    EXPECT_EQ(machine().sleptMs, c.slept);
    EXPECT_EQ(state("Fax"), (DWORD)SERVICE_STOP_PENDING);
    EXPECT_EQ(state("Notify"), (DWORD)SERVICE_STOPPED);
    EXPECT_EQ(state("Spooler"), (DWORD)SERVICE_RUNNING);
    // The list names every dependent that was found active, including Fax, which never finished
    // stopping.
    if (c.selvin) {
      EXPECT_STREQ(list_, "Fax\nNotify\n");
      EXPECT_EQ(count_, 2u);
    } else {
      EXPECT_EQ(arrayNames(), (std::vector<std::string>{"Fax", "Notify"}));
    }
  }
}

TEST_F(SpoolerServiceTest, SlowDependentWithinThirtySecondsStops) {
  sim::Service& fax = addService("Fax");
  fax.stopTimeMs = 29000;
  fax.pendingWaitHint = 200000;
  EXPECT_EQ(stopDravo(), PVX_OK);
  // The hint gives the longest interval, 10 s. Fax needs 29 s, so the third check, at 30 s, finds
  // it stopped just inside the limit.
  EXPECT_EQ(machine().sleptMs, 30000u);
  EXPECT_EQ(state("Spooler"), (DWORD)SERVICE_STOPPED);
}

TEST_F(SpoolerServiceTest, SpoolerThatDoesNotStopInTimeFails) {
  spooler().neverStops = true;
  spooler().pendingWaitHint = 200000;
  EXPECT_EQ(stopSelvin(), PVX_SPOOLER_STOP_FAILED);
  // After three sleeps of 10 s the wait stands at exactly 30 s, which is not yet past the limit,
  // so a fourth follows and the total is 40 s.
  EXPECT_EQ(machine().sleptMs, 40000u);
  // `neverStops` is still set; only the state has to return from stop-pending for the second
  // flavour to try again.
  spooler().state = SERVICE_RUNNING;
  machine().sleptMs = 0;
  EXPECT_EQ(stopDravo(), PVX_SPOOLER_STOP_FAILED);
  EXPECT_EQ(machine().sleptMs, 40000u);
}

// Each failing call of the stop, with the code it must give. `nth` counts calls of that function;
// functions with a width get the flavour's A or W suffix.
TEST_F(SpoolerServiceTest, EveryStopFailureHasItsCode) {
  struct Case {
    const char* function;
    bool perWidth;
    int nth;
    DWORD expected;
    // Rows that leave this out get false, and Fax then needs no polling. The two rows that set it
    // need the second and third status queries to fall on Fax.
    bool slowFax;  // Fax stays stop-pending a while, so it is polled
  } cases[] = {
      {"OpenSCManager", true, 1, PVX_ACCESS_DENIED},
      {"OpenService", true, 1, PVX_ACCESS_DENIED},
      {"QueryServiceStatusEx", false, 1, PVX_SPOOLER_STOP_FAILED},
      {"EnumDependentServices", true, 1, PVX_SYSTEM_ERROR},
      {"HeapAlloc", false, 1, PVX_SYSTEM_ERROR},
      {"EnumDependentServices", true, 2, PVX_SYSTEM_ERROR},
      {"OpenService", true, 2, PVX_DEPENDENT_STOP_FAILED},
      {"ControlService", false, 1, PVX_DEPENDENT_STOP_FAILED},
      {"QueryServiceStatusEx", false, 2, PVX_DEPENDENT_STOP_FAILED, true},
      {"QueryServiceStatusEx", false, 3, PVX_DEPENDENT_STOP_FAILED, true},
      {"OpenService", true, 3, PVX_ACCESS_DENIED},
      {"ControlService", false, 2, PVX_SPOOLER_STOP_FAILED},
  };
  for (bool selvin : {false, true}) {
    for (const Case& c : cases) {
      // Builds the name under which the machine knows the call, such as OpenServiceA for Selvin
      // and OpenServiceW for Dravo.
      std::string fn = std::string(c.function) + (c.perWidth ? (selvin ? "A" : "W") : "");
      SCOPED_TRACE(fn + " #" + std::to_string(c.nth) + (selvin ? " Selvin" : " Dravo"));
      spooler().state = SERVICE_RUNNING;
      sim::Service& fax = addService("Fax");
      if (c.slowFax) fax.stopTimeMs = 4000;
      // Clears the previous row's fault first, so that exactly one is set for this run.
      machine().clearFaults();
      machine().failCall(fn, ERROR_ACCESS_DENIED, c.nth);
      // The injected error is the same for all rows, so the differing results show that the code
      // follows from the step that failed and not from the Windows error.
      EXPECT_EQ(selvin ? stopSelvin() : stopDravo(), c.expected);
      EXPECT_EQ(leaks(), "");
    }
  }
}

TEST_F(SpoolerServiceTest, SpoolerQueryFailingWhileItStopsFails) {
  // Four seconds keep the spooler stop-pending after the request, so a second status query is
  // made. The first is the check before the stop.
  spooler().stopTimeMs = 4000;
  machine().failCall("QueryServiceStatusEx", ERROR_ACCESS_DENIED, 2);
  EXPECT_EQ(stopSelvin(), PVX_SPOOLER_STOP_FAILED);
  spooler().state = SERVICE_RUNNING;
  machine().failCall("QueryServiceStatusEx", ERROR_ACCESS_DENIED, 2);
  EXPECT_EQ(stopDravo(), PVX_SPOOLER_STOP_FAILED);
}

TEST_F(SpoolerServiceTest, SelvinStartOfARunningSpoolerStartsNothingDravosFails) {
  addService("Fax").state = SERVICE_STOPPED;
  machine().recordCalls(true);
  EXPECT_EQ(startSelvin("Fax\n", 1), PVX_OK);
  EXPECT_EQ(state("Fax"), (DWORD)SERVICE_STOPPED);
  const auto& calls = machine().callLog();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "StartServiceA"), 0);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "EnumPrintersA"), 1) << "Selvin enumerates printers at the end";

  // Builds by hand the list a Dravo stop would have left: begin() with the number of names, then
  // record() for each.
  ASSERT_EQ(array_.begin(1), PVX_OK);
  ASSERT_EQ(array_.record(u"Fax"), PVX_OK);
  // Dravo asks for the start without checking the state first, so a running spooler makes the
  // request fail, and the dependents are not tried.
  EXPECT_EQ(startDravo(), PVX_SPOOLER_START_FAILED);
  EXPECT_EQ(state("Fax"), (DWORD)SERVICE_STOPPED);
}

TEST_F(SpoolerServiceTest, SpoolerStartWaitsWhilePending) {
  spooler().state = SERVICE_STOPPED;
  spooler().startTimeMs = 2500;
  spooler().pendingWaitHint = 3000;
  EXPECT_EQ(startDravo(), PVX_OK);
  // A start of 2500 ms is seen after three sleeps of 1000 here, and after one of 5000 for Selvin
  // below.
  EXPECT_EQ(machine().sleptMs, 3000u);
  spooler().state = SERVICE_STOPPED;
  machine().sleptMs = 0;
  machine().recordCalls(true);
  EXPECT_EQ(startSelvin("", 0), PVX_OK);
  EXPECT_EQ(machine().sleptMs, 5000u);
  EXPECT_EQ(std::count(machine().callLog().begin(), machine().callLog().end(), "EnumPrintersA"), 1);
}

// Each failing call of the start, with the code it must give. The spooler is stopped and takes
// 2 s to start; the list names Fax, which also takes 2 s. Dravo starts the spooler at once and
// polls it twice (1 s steps); Selvin queries it first and polls it once (5 s steps).
TEST_F(SpoolerServiceTest, EveryStartFailureHasItsCode) {
  struct Case {
    const char* function;
    bool perWidth;
    int nth;
    DWORD expected;
  };
  // Queries 1 to 3 belong to the spooler: right after the start, at 1 s, and at 2 s when it runs.
  // Query 4 is then Fax's first and query 5 the first in its wait. A query that fails in the wait
  // gives PVX_SERVICE_QUERY_FAILED for the spooler but PVX_DEPENDENT_START_FAILED for Fax.
  const Case dravo[] = {
      {"OpenSCManager", true, 1, PVX_ACCESS_DENIED},
      {"OpenService", true, 1, PVX_ACCESS_DENIED},
      {"StartService", true, 1, PVX_SPOOLER_START_FAILED},
      {"QueryServiceStatusEx", false, 1, PVX_SERVICE_QUERY_FAILED},  // right after the start
      {"QueryServiceStatusEx", false, 2, PVX_SERVICE_QUERY_FAILED},  // in the wait
      {"OpenService", true, 2, PVX_ACCESS_DENIED},                   // the dependent
      {"StartService", true, 2, PVX_DEPENDENT_START_FAILED},
      {"QueryServiceStatusEx", false, 4, PVX_SERVICE_QUERY_FAILED},
      {"QueryServiceStatusEx", false, 5, PVX_DEPENDENT_START_FAILED},  // ends its wait, still pending
  };
  // The query before the start shifts the numbers by one, but a single 5 s step then sees the
  // spooler running, so Fax's queries are again 4 and 5.
  const Case selvin[] = {
      {"OpenSCManager", true, 1, PVX_ACCESS_DENIED},
      {"OpenService", true, 1, PVX_ACCESS_DENIED},
      {"QueryServiceStatusEx", false, 1, PVX_SPOOLER_START_FAILED},  // before the start
      {"StartService", true, 1, PVX_SPOOLER_START_FAILED},
      {"QueryServiceStatusEx", false, 2, PVX_SERVICE_QUERY_FAILED},  // right after the start
      {"QueryServiceStatusEx", false, 3, PVX_SPOOLER_START_FAILED},  // ends the wait, still pending
      {"OpenService", true, 2, PVX_ACCESS_DENIED},
      {"StartService", true, 2, PVX_DEPENDENT_START_FAILED},
      {"QueryServiceStatusEx", false, 4, PVX_SERVICE_QUERY_FAILED},
      {"QueryServiceStatusEx", false, 5, PVX_DEPENDENT_START_FAILED},
  };
  // An ASSERT that fails in here leaves only this lambda, so the remaining rows still run.
  auto run = [&](const Case& c, bool isSelvin) {
    std::string fn = std::string(c.function) + (c.perWidth ? (isSelvin ? "A" : "W") : "");
    SCOPED_TRACE(fn + " #" + std::to_string(c.nth) + (isSelvin ? " Selvin" : " Dravo"));
    spooler().state = SERVICE_STOPPED;
    spooler().startTimeMs = 2000;
    sim::Service& fax = addService("Fax");
    fax.state = SERVICE_STOPPED;
    fax.startTimeMs = 2000;
    // Refilled for each row because leaks() at the end of the previous one released the array.
    // Selvin's rows do not use it.
    ASSERT_EQ(array_.begin(1), PVX_OK);
    ASSERT_EQ(array_.record(u"Fax"), PVX_OK);
    machine().clearFaults();
    machine().failCall(fn, ERROR_ACCESS_DENIED, c.nth);
    EXPECT_EQ(isSelvin ? startSelvin("Fax\n", 1) : startDravo(), c.expected);
    EXPECT_EQ(leaks(), "");
  };
  for (const Case& c : dravo) run(c, false);
  for (const Case& c : selvin) run(c, true);
}

TEST_F(SpoolerServiceTest, ServicesThatNeverStartFailAfterTheWait) {
  struct Case {
    bool selvin, dependent;
    DWORD expected;
    uint64_t slept;
  } cases[] = {
      {false, false, PVX_SPOOLER_START_FAILED, 31000},
      {true, false, PVX_SPOOLER_START_FAILED, 35000},
      {false, true, PVX_DEPENDENT_START_FAILED, 31000},
      {true, true, PVX_DEPENDENT_START_FAILED, 35000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.selvin ? "Selvin" : "Dravo") << (c.dependent ? " dependent" : " spooler"));
    spooler().state = SERVICE_STOPPED;
    // Both flags are written on every pass, so the spooler recovers in the rows where only Fax
    // must hang.
    spooler().neverStarts = !c.dependent;
    sim::Service& fax = addService("Fax");
    fax.state = SERVICE_STOPPED;
    fax.neverStarts = c.dependent;
    ASSERT_EQ(array_.begin(1), PVX_OK);
    ASSERT_EQ(array_.record(u"Fax"), PVX_OK);
    machine().sleptMs = 0;
    EXPECT_EQ(c.selvin ? startSelvin("Fax\n", 1) : startDravo(), c.expected);
    // When Fax is the one that hangs, the spooler starts without any sleep, so the total is again
    // 30 s plus one interval: 31 s or 35 s.
    EXPECT_EQ(machine().sleptMs, c.slept);
  }
}

TEST_F(SpoolerServiceTest, SelvinListMustHoldCountNamesEachEndingInALineFeed) {
  // These sit on either side of the limit: a name of 259 characters is accepted and one of 260 is
  // refused.
  std::string longest(259, 'S'), tooLong(260, 'S');
  struct Case {
    std::string text;
    DWORD count;
    DWORD expected;
  } cases[] = {
      {"Fax\nNotify\n", 2, PVX_OK},
      {"Fax\nNotify\n", 1, PVX_OK},  // only the first `count` names are read
      {"Fax\nNotify", 2, PVX_DEPENDENT_START_FAILED},
      {"Fax\n", 2, PVX_DEPENDENT_START_FAILED},
      {"\n", 1, PVX_DEPENDENT_START_FAILED},
      {longest + "\n", 1, PVX_OK},
      {tooLong + "\n", 1, PVX_DEPENDENT_START_FAILED},
  };
  // The refused texts lack the last line feed, hold fewer names than `count`, contain an empty
  // name or exceed the length limit.
  for (const Case& c : cases) {
    kit::LineFeedServiceNames<kit::Ansi> names(c.text.c_str(), c.count);
    EXPECT_EQ(names.prepare(), c.expected) << c.text.substr(0, 20) << " count " << c.count;
    if (c.expected == PVX_OK) {
      EXPECT_EQ(names.count(), c.count);
    }
  }
  // A null list is accepted only with a count of zero, where there is nothing to read.
  kit::LineFeedServiceNames<kit::Ansi> none(nullptr, 0), missing(nullptr, 1);
  EXPECT_EQ(none.prepare(), PVX_OK);
  EXPECT_EQ(missing.prepare(), PVX_DEPENDENT_START_FAILED);
}

// The spooler comes first: a stopped one is started before the list is read, and a running one
// is left alone without reading it.
TEST_F(SpoolerServiceTest, SelvinStartsTheSpoolerWhateverTheListHolds) {
  sim::Service& fax = addService("Fax");
  fax.state = SERVICE_STOPPED;
  for (const char* list : {"Fax", static_cast<const char*>(nullptr)}) {
    // A null `const char*` must not be passed on as trace text, so it is replaced by a label.
    SCOPED_TRACE(list ? list : "(null)");
    spooler().state = SERVICE_STOPPED;
    EXPECT_EQ(startSelvin(list, 1), PVX_DEPENDENT_START_FAILED);
    EXPECT_EQ(state("Spooler"), (DWORD)SERVICE_RUNNING);
    EXPECT_EQ(state("Fax"), (DWORD)SERVICE_STOPPED);
    EXPECT_EQ(startSelvin(list, 1), PVX_OK) << "a running spooler is left alone";
    EXPECT_EQ(state("Fax"), (DWORD)SERVICE_STOPPED);
  }
  EXPECT_EQ(leaks(), "");
}

TEST_F(SpoolerServiceTest, SelvinStopWithoutListOrCountStopsNothing) {
  addService("Fax");
  DWORD count = 0;
  kit::LineFeedServiceList<kit::Ansi> noList(nullptr, &count);
  // The extra parentheses keep the macro from splitting its arguments at the comma between the
  // template parameters.
  EXPECT_EQ((kit::StopSpoolerService<kit::Ansi, Selvin>(noList)), PVX_INVALID_ARGUMENT);
  char list[16];
  kit::LineFeedServiceList<kit::Ansi> noCount(list, nullptr);
  EXPECT_EQ((kit::StopSpoolerService<kit::Ansi, Selvin>(noCount)), PVX_INVALID_ARGUMENT);
  EXPECT_EQ(state("Fax"), (DWORD)SERVICE_RUNNING);
  EXPECT_EQ(state("Spooler"), (DWORD)SERVICE_RUNNING);
}

// Each copy asks only for the rights its table names: a spooler that grants interrogate, start,
// stop, enumerate-dependents and query-status serves Selvin but not Dravo's full-access stop.
TEST_F(SpoolerServiceTest, EachFlavourAsksForItsOwnRights) {
  spooler().grantedAccess = SERVICE_INTERROGATE | SERVICE_START | SERVICE_STOP | SERVICE_ENUMERATE_DEPENDENTS |
                            SERVICE_QUERY_STATUS;
  addService("Fax").grantedAccess = SERVICE_START | SERVICE_STOP | SERVICE_QUERY_STATUS;
  // The refusal leaves the spooler running, so Selvin's stop on the next line still has something
  // to stop.
  EXPECT_EQ(stopDravo(), PVX_ACCESS_DENIED);
  EXPECT_EQ(stopSelvin(), PVX_OK);
  EXPECT_EQ((kit::GetSpoolerServiceStatus<kit::Ansi, Selvin>()), PVX_SPOOLER_NOT_RUNNING);
  // Uses the list that Selvin's stop wrote above; Fax is the one name in it.
  EXPECT_EQ(startSelvin(list_, count_), PVX_OK);
  EXPECT_EQ(state("Fax"), (DWORD)SERVICE_RUNNING);
  // With the manager granting only the connect right, the status check is refused already at the
  // manager, so it asks for more than that.
  machine().scmGrantedAccess = SC_MANAGER_CONNECT;
  EXPECT_EQ((kit::GetSpoolerServiceStatus<kit::Ansi, Selvin>()), PVX_ACCESS_DENIED);
}

TEST_F(SpoolerServiceTest, DravoListThatCannotBeAllocatedIsASystemError) {
  addService("Fax");
  machine().failCall("HeapAlloc", ERROR_NOT_ENOUGH_MEMORY, 2);  // the first is the enumeration's
  EXPECT_EQ(stopDravo(), PVX_SYSTEM_ERROR);
  // The list is allocated before any stop request goes out, so this failure leaves the dependents
  // untouched.
  EXPECT_EQ(state("Fax"), (DWORD)SERVICE_RUNNING);
  machine().failCall("HeapAlloc", ERROR_NOT_ENOUGH_MEMORY, 5);  // a name's copy
  EXPECT_EQ(stopDravo(), PVX_SYSTEM_ERROR);
}

// Failing every platform call of a stop and of a start in turn: each gives a documented code,
// and nothing is left open.
TEST_F(SpoolerServiceTest, FailingAnyCallGivesADocumentedCodeAndLeaksNothing) {
  const DWORD stopCodes[] = {PVX_OK, PVX_ACCESS_DENIED, PVX_SPOOLER_STOP_FAILED, PVX_SYSTEM_ERROR,
                             PVX_DEPENDENT_STOP_FAILED};
  const DWORD startCodes[] = {PVX_OK, PVX_ACCESS_DENIED, PVX_SPOOLER_START_FAILED, PVX_SERVICE_QUERY_FAILED,
                              PVX_DEPENDENT_START_FAILED};
  auto reset = [&] {
    machine().clearFaults();
    for (auto& [name, s] : machine().services) s.state = SERVICE_RUNNING;
  };
  addService("Fax").stopTimeMs = 3000;
  addService("Bridge", {"Fax"}).startTimeMs = 3000;
  addService("Notify");
  for (bool selvin : {false, true}) {
    for (int n = 1;; ++n) {
      SCOPED_TRACE(testing::Message() << (selvin ? "Selvin" : "Dravo") << " call #" << n);
      reset();
      int before = machine().callCount();
      machine().failNthCall(n, ERROR_ACCESS_DENIED);
      DWORD stop = selvin ? stopSelvin() : stopDravo();
      EXPECT_NE(std::find(std::begin(stopCodes), std::end(stopCodes), stop), std::end(stopCodes)) << std::hex << stop;
      EXPECT_EQ(leaks(), "");
      if (static_cast<int>(machine().callCount() - before) < n) break;  // the fault fell past the last call
    }
    for (int n = 1;; ++n) {
      SCOPED_TRACE(testing::Message() << (selvin ? "Selvin" : "Dravo") << " start call #" << n);
      reset();
      ASSERT_EQ(selvin ? stopSelvin() : stopDravo(), PVX_OK);
      int before = machine().callCount();
      machine().failNthCall(n, ERROR_ACCESS_DENIED);
      DWORD start = selvin ? startSelvin(list_, count_) : startDravo();
      EXPECT_NE(std::find(std::begin(startCodes), std::end(startCodes), start), std::end(startCodes))
          << std::hex << start;
      EXPECT_EQ(leaks(), "");
      if (static_cast<int>(machine().callCount() - before) < n) break;
    }
  }
}

}  // namespace

namespace {

TEST_F(SpoolerServiceTest, SlowServicesKeepTheirBehaviourAcrossSaveAndLoad) {
  sim::Service& fax = addService("Fax");
  fax.stopTimeMs = 2500;
  fax.pendingWaitHint = 3000;
  // An empty dependency list must survive the round trip too, next to Fax's list with one name.
  spooler().dependsOn.clear();
  // The process id keeps test processes running at the same time from sharing a folder.
  auto folder = std::filesystem::temp_directory_path() / ("selvin-service-save-" + std::to_string(::getpid()));
  ASSERT_TRUE(machine().save(folder));
  std::string error;
  auto loaded = sim::Machine::load(folder, &error);
  // Removed before the result is checked, so a failed load leaves no files behind. The checks
  // below then work on the loaded machine alone.
  std::filesystem::remove_all(folder);
  ASSERT_TRUE(loaded) << error;
  const sim::Service& back = loaded->services.at(u"Fax");
  EXPECT_EQ(back.stopTimeMs, 2500u);
  EXPECT_EQ(back.pendingWaitHint, 3000u);
  EXPECT_EQ(back.dependsOn, std::vector<sim::u16>{u"Spooler"});
  EXPECT_TRUE(loaded->services.at(u"Spooler").dependsOn.empty());
}

}  // namespace
