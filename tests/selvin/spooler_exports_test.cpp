// Selvin's spooler service exports, through the Win32 surface alone: natively against the
// simulated machine, and under Wine against Wine's own "Spooler" service, which each test leaves
// in the state it found it.
#include <cstring>
#include <string>
#include <vector>

#include "include/selvin.h"
#include "kit_test.h"

using kittest::KitTest;

namespace {

class SelvinSpoolerExportsTest : public KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    wasRunning_ = spoolerRunning();
  }
  void TearDown() override {
    if (spoolerRunning() != wasRunning_) {
      char list[1024] = "";
      DWORD count = 0;
      if (wasRunning_)
        R_StartPrintSpoolerService("", 0);
      else
        R_StopPrintSpoolerService(list, &count);
    }
    KitTest::TearDown();
  }

  // The spooler's state as the service manager reports it.
  static bool spoolerRunning() {
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
    if (!manager) return false;
    SC_HANDLE spooler = OpenServiceA(manager, "Spooler", SERVICE_QUERY_STATUS);
    SERVICE_STATUS status{};
    bool running = spooler && QueryServiceStatus(spooler, &status) && status.dwCurrentState == SERVICE_RUNNING;
    if (spooler) CloseServiceHandle(spooler);
    CloseServiceHandle(manager);
    return running;
  }

  bool wasRunning_ = false;
};

TEST_F(SelvinSpoolerExportsTest, StatusFollowsTheServiceManager) {
  EXPECT_EQ(R_GetPrintSpoolerServiceStatus(), spoolerRunning() ? PVX_OK : PVX_SPOOLER_NOT_RUNNING);
}

TEST_F(SelvinSpoolerExportsTest, StopThenStartBringsTheSpoolerBack) {
  ASSERT_EQ(R_StartPrintSpoolerService("", 0), PVX_OK);
  ASSERT_EQ(R_GetPrintSpoolerServiceStatus(), PVX_OK);

  char list[4096];
  std::memset(list, '#', sizeof(list));
  list[sizeof(list) - 1] = 0;
  DWORD count = 99;
  ASSERT_EQ(R_StopPrintSpoolerService(list, &count), PVX_OK);
  EXPECT_FALSE(spoolerRunning());
  EXPECT_EQ(R_GetPrintSpoolerServiceStatus(), PVX_SPOOLER_NOT_RUNNING);
  if (count == 99) {
    EXPECT_EQ(list[0], '#') << "without dependents the list is not written";
    count = 0;
    list[0] = 0;
  }

  // Stopping it again changes nothing and writes nothing.
  char again[8] = "#######";
  DWORD againCount = 7;
  EXPECT_EQ(R_StopPrintSpoolerService(again, &againCount), PVX_OK);
  EXPECT_STREQ(again, "#######");
  EXPECT_EQ(againCount, 7u);

  // A malformed list is read only once the spooler runs again: the spooler is started and the
  // list is reported as a dependent that cannot be started. A running spooler is left alone.
  EXPECT_EQ(R_StartPrintSpoolerService("NoLineFeed", 1), PVX_DEPENDENT_START_FAILED);
  EXPECT_TRUE(spoolerRunning());
  EXPECT_EQ(R_StartPrintSpoolerService(nullptr, 1), PVX_OK);
  char relist[4096] = "";
  DWORD recount = 99;
  ASSERT_EQ(R_StopPrintSpoolerService(relist, &recount), PVX_OK);
  EXPECT_FALSE(spoolerRunning());
  if (recount != 99) {  // the dependents that ran again are the ones to start now
    std::memcpy(list, relist, sizeof(relist));
    count = recount;
  }

  EXPECT_EQ(R_StartPrintSpoolerService(list, count), PVX_OK);
  EXPECT_TRUE(spoolerRunning());
  EXPECT_EQ(R_GetPrintSpoolerServiceStatus(), PVX_OK);
  // A running spooler is left alone.
  EXPECT_EQ(R_StartPrintSpoolerService(nullptr, 0), PVX_OK);
}

#if KIT_ON_WINDOWS && defined(SELVIN_DLL_PATH)
// The built library answers by the undecorated names, as the wizard host looks them up.
TEST_F(SelvinSpoolerExportsTest, TheLibraryExportsTheServiceCallsByName) {
  std::string path = SELVIN_DLL_PATH;
  if (!path.empty() && path[0] == '/') path = "Z:" + path;  // a build folder seen through Wine's drive Z:
  for (char& c : path)
    if (c == '/') c = '\\';
  HMODULE dll = LoadLibraryA(path.c_str());
  ASSERT_NE(dll, nullptr) << path << " error " << GetLastError();
  using StatusCall = DWORD(WINAPI*)(void);
  auto status = reinterpret_cast<StatusCall>(
      reinterpret_cast<void (*)()>(GetProcAddress(dll, "R_GetPrintSpoolerServiceStatus")));
  ASSERT_NE(status, nullptr);
  EXPECT_NE(GetProcAddress(dll, "R_StopPrintSpoolerService"), nullptr);
  EXPECT_NE(GetProcAddress(dll, "R_StartPrintSpoolerService"), nullptr);
  EXPECT_EQ(status(), R_GetPrintSpoolerServiceStatus());
  FreeLibrary(dll);
}
#endif

#if !KIT_ON_WINDOWS
TEST_F(SelvinSpoolerExportsTest, DependentsTravelFromStopToStartAsLineFeedText) {
  for (const char16_t* name : {u"Fax", u"Notify"}) {
    sim::Service s;
    s.name = name;
    s.dependsOn = {u"Spooler"};
    machine().services[name] = s;
  }
  char list[2 * SELVIN_SERVICE_NAME_ROOM + 1];
  DWORD count = 0;
  EXPECT_EQ(R_StopPrintSpoolerService(nullptr, &count), PVX_INVALID_ARGUMENT) << "no room for the names";
  EXPECT_EQ(machine().services.at(u"Fax").state, (DWORD)SERVICE_RUNNING);
  ASSERT_EQ(R_StopPrintSpoolerService(list, &count), PVX_OK);
  EXPECT_STREQ(list, "Fax\nNotify\n");
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(machine().services.at(u"Notify").state, (DWORD)SERVICE_STOPPED);
  ASSERT_EQ(R_StartPrintSpoolerService(list, count), PVX_OK);
  EXPECT_EQ(machine().services.at(u"Fax").state, (DWORD)SERVICE_RUNNING);
  EXPECT_EQ(machine().services.at(u"Notify").state, (DWORD)SERVICE_RUNNING);
}

TEST_F(SelvinSpoolerExportsTest, StatusReportsEachFailure) {
  machine().failCall("OpenSCManagerA", ERROR_ACCESS_DENIED);
  EXPECT_EQ(R_GetPrintSpoolerServiceStatus(), PVX_ACCESS_DENIED);
  machine().failCall("OpenServiceA", ERROR_ACCESS_DENIED);
  EXPECT_EQ(R_GetPrintSpoolerServiceStatus(), PVX_ACCESS_DENIED);
  machine().failCall("QueryServiceStatusEx", ERROR_ACCESS_DENIED);
  EXPECT_EQ(R_GetPrintSpoolerServiceStatus(), PVX_SERVICE_QUERY_FAILED);
  machine().services.at(u"Spooler").state = SERVICE_START_PENDING;
  machine().services.at(u"Spooler").neverStarts = true;
  EXPECT_EQ(R_GetPrintSpoolerServiceStatus(), PVX_SPOOLER_NOT_RUNNING);
  machine().services.at(u"Spooler").state = SERVICE_RUNNING;
}

// Without an enabled Administrators group the service manager grants reading and querying only:
// the spooler exports, which ask for full access, are denied and change nothing.
TEST_F(SelvinSpoolerExportsTest, ATokenWithoutAdministratorsIsDeniedTheSpooler) {
  const std::vector<std::string> tokens[] = {{"S-1-5-32-545", "S-1-1-0"},
                                             {"S-1-5-32-545", "S-1-5-32-544;deny-only"},
                                             {"S-1-5-32-545", "S-1-5-32-547"}};  // Power Users
  for (const auto& groups : tokens) {
    SCOPED_TRACE(groups.back());
    machine().tokenGroups = groups;
    EXPECT_EQ(R_GetPrintSpoolerServiceStatus(), PVX_ACCESS_DENIED);
    char list[64] = "";
    DWORD count = 0;
    EXPECT_EQ(R_StopPrintSpoolerService(list, &count), PVX_ACCESS_DENIED);
    EXPECT_EQ(machine().services.at(u"Spooler").state, (DWORD)SERVICE_RUNNING);

    EXPECT_EQ(OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS), nullptr);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
    ASSERT_NE(manager, nullptr) << "connecting needs no administrator";
    EXPECT_EQ(OpenServiceA(manager, "Spooler", SERVICE_ALL_ACCESS), nullptr);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
    EXPECT_EQ(OpenServiceA(manager, "Spooler", SERVICE_STOP), nullptr);
    SC_HANDLE spooler = OpenServiceA(manager, "Spooler", SERVICE_QUERY_STATUS);
    EXPECT_NE(spooler, nullptr) << "querying needs no administrator";
    if (spooler) CloseServiceHandle(spooler);
    CloseServiceHandle(manager);
  }
  machine().tokenGroups = {"S-1-5-32-544", "S-1-5-32-545"};
  EXPECT_EQ(R_GetPrintSpoolerServiceStatus(), PVX_OK);
}
#endif

}  // namespace
