// The entry checks (rights, platform, spooler) and the target environment on machines of every
// kind the kit meets.
#include "dravo/frontend/entry_checks.h"
#include "dravo/packages/target_environment.h"
#include "dravo_test_util.h"

namespace {

// The group lists decide each rights case through these SIDs: kAdmins grants wherever it is an
// enabled group, kPowerUsers only on some system versions, and kUsers alone grants nothing.
constexpr char kAdmins[] = "S-1-5-32-544";
constexpr char kUsers[] = "S-1-5-32-545";
constexpr char kPowerUsers[] = "S-1-5-32-547";

class EntryChecks : public kittest::KitTest {
 protected:
  // Sets version and platform only; the architecture and the token groups keep what earlier
  // statements of the same test gave them. Leaving out the platform puts it back to NT, so Os(5,
  // 2) after Os(4, 90, VER_PLATFORM_WIN32_WINDOWS) describes an NT system again.
  void Os(DWORD major, DWORD minor, DWORD platform = VER_PLATFORM_WIN32_NT) {
    machine().os.major = major;
    machine().os.minor = minor;
    machine().os.platform = platform;
  }
};

// Changes nothing on the simulated machine, so its defaults have to pass rights, platform and
// spooler checks alike; the other tests rely on this and break one condition at a time.
TEST_F(EntryChecks, AdministratorsPass) { EXPECT_EQ(dravo::RunEntryChecks(), PVX_OK); }

TEST_F(EntryChecks, RightsTest) {
  // Users plus Power Users is denied on 5.1 but accepted on 5.0, 5.2 and 6.1, so the exception
  // covers that one version and is no "5.1 and later" range.
  struct Case {
    std::vector<std::string> groups;
    DWORD major, minor;
    DWORD result;
  } cases[] = {
      {{kUsers}, 6, 1, PVX_ACCESS_DENIED},
      {{kUsers, kPowerUsers}, 5, 1, PVX_ACCESS_DENIED},  // Power Users do not count on 5.1
      {{kUsers, kPowerUsers}, 5, 0, PVX_OK},
      {{kUsers, kPowerUsers}, 5, 2, PVX_OK},
      {{kUsers, kPowerUsers}, 6, 1, PVX_OK},
      {{kUsers, kAdmins}, 5, 1, PVX_OK},
      // A filtered token keeps Administrators only to deny access: that grants nothing.
      {{kUsers, std::string(kAdmins) + ";deny-only"}, 6, 1, PVX_ACCESS_DENIED},
  };
  for (const auto& c : cases) {
    machine().tokenGroups = c.groups;
    Os(c.major, c.minor);
    // The failure message names the last group, which is the deciding one in these rows; a row
    // needs at least one group, because back() on an empty vector is undefined.
    EXPECT_EQ(dravo::CheckRights(), c.result) << c.groups.back() << " on " << c.major << "." << c.minor;
  }
}

TEST_F(EntryChecks, UnreadableTokenIsDenied) {
  machine().tokenReadable = false;
  EXPECT_EQ(dravo::RunEntryChecks(), PVX_ACCESS_DENIED);
  // The token is made readable again so that the next failure has one cause only.
  machine().tokenReadable = true;
  // Only the second GetTokenInformation call fails here: a token that could be opened and partly
  // queried still has to end in a denial.
  machine().failCall("GetTokenInformation", ERROR_ACCESS_DENIED, 2);
  EXPECT_EQ(dravo::RunEntryChecks(), PVX_ACCESS_DENIED);
}

TEST_F(EntryChecks, PlatformChecksFollowTheRightsTest) {
  Os(4, 0);
  EXPECT_EQ(dravo::RunEntryChecks(), PVX_UNSUPPORTED_OS);
  // Refused like NT 4.0 above, though this case also changes the platform.
  Os(4, 90, VER_PLATFORM_WIN32_WINDOWS);
  EXPECT_EQ(dravo::RunEntryChecks(), PVX_UNSUPPORTED_OS);
  Os(5, 2);
  machine().os.systemArchitecture = PROCESSOR_ARCHITECTURE_IA64;
  EXPECT_EQ(dravo::RunEntryChecks(), PVX_UNSUPPORTED_PROCESSOR);
  // The processor is still IA64, so two checks would now fail; getting PVX_ACCESS_DENIED instead
  // of PVX_UNSUPPORTED_PROCESSOR is what shows the order.
  machine().tokenGroups = {kUsers};
  EXPECT_EQ(dravo::RunEntryChecks(), PVX_ACCESS_DENIED) << "rights come first";
}

TEST_F(EntryChecks, SpoolerMustRunAndItsManagerOpen) {
  machine().services[u"Spooler"].state = SERVICE_STOPPED;
  EXPECT_EQ(dravo::RunEntryChecks(), PVX_SPOOLER_NOT_RUNNING);
  // The service runs again before the manager's access is cut down, so the denial below comes from
  // the manager and not from the stopped service.
  machine().services[u"Spooler"].state = SERVICE_RUNNING;
  machine().scmGrantedAccess = GENERIC_READ;
  EXPECT_EQ(dravo::RunEntryChecks(), PVX_ACCESS_DENIED);
}

TEST_F(EntryChecks, TargetEnvironment) {
  // The bitness follows the system, not the process: a 32-bit and a 64-bit process on AMD64 both
  // get 64.
  struct Case {
    WORD arch;
    bool process32;
    DWORD bitness;
  } arches[] = {
      {PROCESSOR_ARCHITECTURE_AMD64, true, 64},   // the 32-bit kit on 64-bit Windows
      {PROCESSOR_ARCHITECTURE_AMD64, false, 64},  // the x64 build
      {PROCESSOR_ARCHITECTURE_INTEL, true, 86},
  };
  for (const auto& a : arches) {
    machine().os.systemArchitecture = a.arch;
    machine().os.process32 = a.process32;
    DWORD version = 0, bitness = 0, productClass = 0;
    ASSERT_EQ(dravo::GetTargetEnvironment(&version, &bitness, &productClass), PVX_OK);
    // The major version sits in the high word and the minor in the low one: 6.1 gives 6 * 0x10000
    // + 1 = 0x60001.
    EXPECT_EQ(version, 0x60001u);
    EXPECT_EQ(bitness, a.bitness) << a.arch << " " << a.process32;
    EXPECT_EQ(productClass, 1u);
  }
}

TEST_F(EntryChecks, ProductClasses) {
  // For servers, 0x0010 alone gives class 2, while 0x0110 and 0x0000 both give 3. The same 0x0010
  // on a domain controller gives 0, so the product type counts before the suite bits.
  struct Case {
    BYTE type;
    WORD suite;
    DWORD productClass;
  } cases[] = {{VER_NT_WORKSTATION, 0x0100, 1},
               {VER_NT_SERVER, 0x0010, 2},
               {VER_NT_SERVER, 0x0110, 3},
               {VER_NT_SERVER, 0x0000, 3},
               {VER_NT_DOMAIN_CONTROLLER, 0x0010, 0}};
  for (const auto& c : cases) {
    machine().os.productType = c.type;
    machine().os.suiteMask = c.suite;
    // No row expects 9, so a call that returns PVX_OK without writing the class fails, even in the
    // row that expects 0.
    DWORD productClass = 9;
    ASSERT_EQ(dravo::GetTargetEnvironment(nullptr, nullptr, &productClass), PVX_OK);
    EXPECT_EQ(productClass, c.productClass) << int(c.type) << " " << c.suite;
  }
}

TEST_F(EntryChecks, VersionIsStoredEvenWhenTheChecksFail) {
  Os(4, 0);
  DWORD version = 0;
  // The version output is filled before the platform is judged, so a caller can read 4.0 as
  // 0x40000 next to the error code.
  EXPECT_EQ(dravo::GetTargetEnvironment(&version, nullptr, nullptr), PVX_UNSUPPORTED_OS);
  EXPECT_EQ(version, 0x40000u);
  Os(6, 1);
  machine().os.systemArchitecture = PROCESSOR_ARCHITECTURE_IA64;
  machine().os.process32 = false;
  EXPECT_EQ(R_GetTargetEnvironmentA(&version, nullptr, nullptr), PVX_UNSUPPORTED_PROCESSOR);
  EXPECT_EQ(version, 0x60001u);
  // With no readable version the export reports an unsupported system; the content of the version
  // variable is not checked for this case.
  machine().os.versionReadable = false;
  EXPECT_EQ(R_GetTargetEnvironmentA(&version, nullptr, nullptr), PVX_UNSUPPORTED_OS);
}

TEST_F(EntryChecks, MissingOrFailingWow64ProbeMeansA32BitSystem) {
  machine().os.systemArchitecture = PROCESSOR_ARCHITECTURE_AMD64;
  machine().os.process32 = true;
  DWORD bitness = 0;
  // The system is AMD64 with a 32-bit process, which normally gives 64. When the WOW64 question
  // cannot be answered the call still succeeds and falls back to 86, and a failing DuplicateHandle
  // below has the same effect.
  machine().failCall("IsWow64Process", ERROR_ACCESS_DENIED, 1);
  ASSERT_EQ(dravo::GetTargetEnvironment(nullptr, &bitness, nullptr), PVX_OK);
  EXPECT_EQ(bitness, 86u);
  machine().failCall("DuplicateHandle", ERROR_ACCESS_DENIED, 1);
  ASSERT_EQ(dravo::GetTargetEnvironment(nullptr, &bitness, nullptr), PVX_OK);
  EXPECT_EQ(bitness, 86u);
  // Removes the export itself, as on Windows versions without IsWow64Process.
  machine().modules[u"kernel32.dll"].exports.erase("IsWow64Process");
  ASSERT_EQ(dravo::GetTargetEnvironment(nullptr, &bitness, nullptr), PVX_OK);
  EXPECT_EQ(bitness, 86u);
}

// Failing each platform call of the entry checks in turn gives a documented code and leaks
// nothing.
TEST_F(EntryChecks, FailingAnyCallGivesADocumentedCode) {
  // The first pass runs without faults and only counts the platform calls; the loop then fails
  // call 1, call 2 and so on up to that count.
  machine().recordCalls(true);
  ASSERT_EQ(dravo::RunEntryChecks(), PVX_OK);
  size_t calls = machine().callLog().size();
  // Guards against a short or empty log, with which the loop would pass while testing next to
  // nothing.
  ASSERT_GT(calls, 5u);
  for (size_t n = 1; n <= calls; ++n) {
    machine().clearFaults();
    machine().failNthCall(static_cast<int>(n), ERROR_ACCESS_DENIED);
    DWORD r = dravo::RunEntryChecks();
    // PVX_OK is accepted because one failing call need not fail the checks.
    // PVX_SPOOLER_NOT_RUNNING is not accepted: a failed call must not be reported as a stopped
    // service.
    EXPECT_TRUE(r == PVX_OK || r == PVX_ACCESS_DENIED || r == PVX_UNSUPPORTED_OS || r == PVX_SERVICE_QUERY_FAILED)
        << "call " << n << " (" << machine().callLog()[n - 1] << ") gave " << std::hex << r;
    // Checked in each round, so whatever was opened before call n must be released on that error
    // path too.
    EXPECT_EQ(machine().leaks(), "") << "call " << n;
  }
}

}  // namespace
