// The service-manager answers the spooler service code relies on, checked against the simulated
// machine and against Wine alike. Nothing here stops or starts a service.
#include <utility>
#include <vector>

#include "common/handles.h"
#include "kit_test.h"

using kittest::KitTest;

namespace {

// Opens the Spooler service with chosen rights and checks the results and error codes of the
// status, dependents, start and stop calls. The fixture connects to the service manager before a
// test's body runs, and open() gets its service handles through that connection. The tests shared
// by both platforms leave the spooler as it is: they lack the right to change it, or ask for a
// start only once it is seen running. The last test adds services to the simulated machine and
// really stops the spooler there, so it is compiled only when KIT_ON_WINDOWS is 0.
class ServiceApiTest : public KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    // Connecting is all that opening a service by name needs, so the fixture asks for no wider
    // manager right.
    manager_.reset(OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT));
    ASSERT_TRUE(manager_) << GetLastError();
  }
  void TearDown() override {
    manager_.reset();
    KitTest::TearDown();
  }
  kit::ScopedService open(const char* name, DWORD access) {
    return kit::ScopedService(OpenServiceA(manager_.get(), name, access));
  }
  kit::ScopedService manager_;
};

TEST_F(ServiceApiTest, StatusQueryWantsRoomForTheWholeRecord) {
  kit::ScopedService spooler = open("Spooler", SERVICE_QUERY_STATUS);
  ASSERT_TRUE(spooler) << GetLastError();
  DWORD needed = 0;
  BYTE small[8];
  // Eight bytes cannot hold the record of nine DWORDs, so the call must fail and report the full
  // size, 9 * 4 = 36, in `needed`.
  EXPECT_FALSE(QueryServiceStatusEx(spooler.get(), SC_STATUS_PROCESS_INFO, small, sizeof(small), &needed));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(needed, 36u);
  SERVICE_STATUS_PROCESS status{};
  ASSERT_TRUE(QueryServiceStatusEx(spooler.get(), SC_STATUS_PROCESS_INFO, reinterpret_cast<LPBYTE>(&status),
                                   sizeof(status), &needed));
  EXPECT_TRUE(status.dwCurrentState == SERVICE_RUNNING || status.dwCurrentState == SERVICE_STOPPED)
      << status.dwCurrentState;
}

TEST_F(ServiceApiTest, DependentsFirstCallWithoutBufferSucceedsOnlyWhenThereAreNone) {
  kit::ScopedService spooler = open("Spooler", SERVICE_ENUMERATE_DEPENDENTS);
  ASSERT_TRUE(spooler) << GetLastError();
  DWORD needed = 0, count = 0;
  // Which dependents are active depends on the machine, so both outcomes pass: success must mean a
  // count of zero, and a failure must be ERROR_MORE_DATA with a size to allocate.
  if (EnumDependentServicesA(spooler.get(), SERVICE_ACTIVE, nullptr, 0, &needed, &count)) {
    EXPECT_EQ(count, 0u);
  } else {
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_MORE_DATA);
    EXPECT_GT(needed, 0u);
  }
}

TEST_F(ServiceApiTest, CallsWithoutTheirRightOrOnAMissingServiceFail) {
  kit::ScopedService missing = open("NoSuchServiceHere", SERVICE_QUERY_STATUS);
  EXPECT_FALSE(missing);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_SERVICE_DOES_NOT_EXIST);

  kit::ScopedService spooler = open("Spooler", SERVICE_QUERY_STATUS);
  ASSERT_TRUE(spooler) << GetLastError();
  SERVICE_STATUS status{};
  // The handle carries only the query right, so both requests are refused before the service's
  // state matters and the spooler keeps running or stays stopped.
  EXPECT_FALSE(ControlService(spooler.get(), SERVICE_CONTROL_STOP, &status));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
  EXPECT_FALSE(StartServiceA(spooler.get(), 0, nullptr));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
}

TEST_F(ServiceApiTest, StartingARunningServiceFails) {
  kit::ScopedService spooler = open("Spooler", SERVICE_START | SERVICE_QUERY_STATUS);
  ASSERT_TRUE(spooler) << GetLastError();
  SERVICE_STATUS status{};
  ASSERT_TRUE(QueryServiceStatus(spooler.get(), &status));
  // On a stopped spooler the start below would succeed and change the machine, so the test ends
  // here instead.
  if (status.dwCurrentState != SERVICE_RUNNING) GTEST_SKIP() << "the spooler is not running here";
  EXPECT_FALSE(StartServiceA(spooler.get(), 0, nullptr));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_SERVICE_ALREADY_RUNNING);
}

#if !KIT_ON_WINDOWS
// The simulated machine's own controls: a stop of a stopped service, a stop with a running
// dependent, and the dependents listed in stop order.
TEST_F(ServiceApiTest, SimulatedStopsFollowTheManagersRules) {
  // Builds a chain: Bridge needs Fax and Fax needs Spooler, which makes Bridge an indirect
  // dependent of the spooler.
  for (auto [name, needs] : {std::pair{u"Fax", u"Spooler"}, std::pair{u"Bridge", u"Fax"}}) {
    sim::Service s;
    s.name = name;
    s.displayName = name;
    s.dependsOn = {needs};
    machine().services[name] = s;
  }
  kit::ScopedService spooler = open("Spooler", SERVICE_STOP | SERVICE_ENUMERATE_DEPENDENTS);
  SERVICE_STATUS status{};
  EXPECT_FALSE(ControlService(spooler.get(), SERVICE_CONTROL_STOP, &status));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_DEPENDENT_SERVICES_RUNNING);

  DWORD needed = 0, count = 0;
  ASSERT_FALSE(EnumDependentServicesA(spooler.get(), SERVICE_ACTIVE, nullptr, 0, &needed, &count));
  // The names in the records point into this same buffer, so it must outlive every use of
  // `records`.
  std::vector<BYTE> buffer(needed);
  ASSERT_TRUE(EnumDependentServicesA(spooler.get(), SERVICE_ACTIVE, reinterpret_cast<ENUM_SERVICE_STATUSA*>(buffer.data()),
                                     needed, &needed, &count));
  ASSERT_EQ(count, 2u);
  auto* records = reinterpret_cast<ENUM_SERVICE_STATUSA*>(buffer.data());
  EXPECT_STREQ(records[0].lpServiceName, "Bridge");
  EXPECT_STREQ(records[1].lpServiceName, "Fax");

  // The states are set directly, without a stop request, so that only the spooler's own stop is
  // tested next.
  machine().services.at(u"Bridge").state = SERVICE_STOPPED;
  machine().services.at(u"Fax").state = SERVICE_STOPPED;
  ASSERT_TRUE(ControlService(spooler.get(), SERVICE_CONTROL_STOP, &status));
  EXPECT_EQ(status.dwCurrentState, (DWORD)SERVICE_STOPPED);
  EXPECT_FALSE(ControlService(spooler.get(), SERVICE_CONTROL_STOP, &status));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_SERVICE_NOT_ACTIVE);
}
#endif

}  // namespace
