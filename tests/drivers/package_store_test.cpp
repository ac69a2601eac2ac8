// The package store and the scenario checks on the simulated machine: registering and removing
// INF files, listing the kit's packages, drivers of the package, printer connections, fonts.
#include <cstring>
#include <set>

#include "driver_test_util.h"
#include <functional>
#include <tuple>
#include "platform/sim/version/version_info.h"

namespace {

using namespace drivertest;

// Runs the package exports on a simulated machine, where an INF and its catalog written as
// ordinary files can be registered, listed and removed again. Inf builds the INF text with the
// models M1 and M2, and the fixture's `package` places it in a folder beside its catalog. The
// tests compare returned codes, text and count buffers and the files in the INF folder. Steps
// within a test build on each other, since a published name depends on what was registered before.
// The closing sweep sets the fixture's machine aside and builds a fresh one for each round.
std::string Inf(const char* catalog, const char* version, const char* provider = "Rynhold Imaging") {
  return std::string("[Version]\r\nSignature=\"$Windows NT$\"\r\nClass=Printer\r\nProvider=") + provider +
         "\r\nCatalogFile=" + catalog + "\r\nDriverVer=05/16/2008," + version +
         "\r\n[Manufacturer]\r\nR=R\r\n[R]\r\nM1=S\r\nM2=S\r\n";
}

class PackageStoreTest : public kittest::KitTest {
 protected:
  bool exists(const std::u16string& path) { return machine().readFile(path).has_value(); }
  // `catalog` has to be the name that the INF carries as CatalogFile, because registration fails
  // without that file. A dummy text is enough as its content.
  void package(const char16_t* folder, const std::string& inf, const char16_t* catalog) {
    machine().writeFile(std::u16string(folder) + u"\\oemsetup.inf", inf);
    machine().writeFile(std::u16string(folder) + u"\\" + catalog, "catalog");
  }
};

TEST_F(PackageStoreTest, InstallTwiceListByFamilyAndRemoveOnBothBranches) {
  package(u"C:\\Mox", Inf("rymox.cat", "2.1.0.36"), u"rymox.cat");
  package(u"C:\\Tam", Inf("ryntam.cat", "2.2.0.5", "Hendro Systems"), u"ryntam.cat");
  char name[260] = {};
  EXPECT_EQ(R_InstallPackageA("C:\\Mox\\oemsetup.inf", name), PVX_OK);
  EXPECT_STREQ(name, "OEM0.INF");
  // Cleared so that the name below must come from the second call. That call reports the existing
  // copy and publishes no other, which is why the next package becomes OEM1.
  std::memset(name, 0, sizeof(name));
  EXPECT_EQ(R_InstallPackageA("C:\\Mox\\oemsetup.inf", name), PVX_PACKAGE_ALREADY_PRESENT);
  EXPECT_STREQ(name, "OEM0.INF");
  EXPECT_EQ(R_InstallPackageA("C:\\Tam\\oemsetup.inf", name), PVX_OK);
  EXPECT_STREQ(name, "OEM1.INF");
  machine().writeFile(u"C:\\WINDOWS\\INF\\oem2.inf", Inf("other.cat", "9.9.9.9"));  // not the kit's
  machine().writeFile(u"C:\\WINDOWS\\INF\\oem3.inf", "");                          // empty: skipped

  struct Case {
    // 0x20 selects the ryntam package alone and 0x30 both, so the added bit 0x10 brings in rymox.
    // With no bit set the call still succeeds and sets the count to 0, but does not write the
    // texts.
    DWORD mask;
    const char* names;
    const char* versions;
    DWORD count;
  } cases[] = {{0x30, "oem0.inf!oem1.inf", "2.1.0.36!2.2.0.5", 2},
               {0x20, "oem1.inf", "2.2.0.5", 1},
               {0, "untouched", "untouched", 0}};
  for (const Case& c : cases) {
    // The preset texts and the 99 show which outputs a call wrote.
    char names[64] = "untouched", versions[64] = "untouched";
    DWORD count = 99;
    EXPECT_EQ(R_CheckingForPackageOnSystemA(c.mask, names, 64, versions, 64, &count), PVX_OK) << c.mask;
    EXPECT_STREQ(names, c.names);
    EXPECT_STREQ(versions, c.versions);
    EXPECT_EQ(count, c.count);
  }
  // Capacities: the joined text and its terminator fit exactly; one byte less does not.
  char names[18], versions[17];
  DWORD count = 0;
  EXPECT_EQ(R_CheckingForPackageOnSystemA(0x30, names, 18, versions, 17, &count), PVX_OK);
  EXPECT_EQ(R_CheckingForPackageOnSystemA(0x30, names, 17, versions, 17, &count), PVX_SYSTEM_ERROR);
  EXPECT_EQ(R_CheckingForPackageOnSystemA(0x30, names, 18, versions, 16, &count), PVX_SYSTEM_ERROR);
  EXPECT_EQ(R_CheckingForPackageOnSystemA(0x30, nullptr, 18, versions, 17, &count), PVX_INVALID_ARGUMENT);

  // Windows 2000 deletes the files directly; XP and later use the store's removal.
  EXPECT_EQ(R_UninstallPackageA(0x50000, "OEM0.INF"), PVX_OK);
  EXPECT_FALSE(exists(u"C:\\WINDOWS\\INF\\oem0.inf"));
  EXPECT_FALSE(exists(u"C:\\WINDOWS\\INF\\oem0.pnf"));
  EXPECT_EQ(R_UninstallPackageA(0x50000, "oem0.inf"), PVX_PACKAGE_UNINSTALL_FAILED) << "already gone";
  // 0x50001 holds major version 5 and minor version 1 and takes the other branch. The outcome must
  // be the same, including the failure for a package that is already gone.
  EXPECT_EQ(R_UninstallPackageA(0x50001, "oem1.inf"), PVX_OK);
  EXPECT_FALSE(exists(u"C:\\WINDOWS\\INF\\oem1.inf"));
  EXPECT_FALSE(exists(u"C:\\WINDOWS\\INF\\oem1.pnf"));
  EXPECT_EQ(R_UninstallPackageA(0x50001, "oem1.inf"), PVX_PACKAGE_UNINSTALL_FAILED);
  // A published INF without its .pnf is still removed.
  machine().writeFile(u"C:\\WINDOWS\\INF\\oem7.inf", "x");
  EXPECT_EQ(R_UninstallPackageA(0x50000, "oem7.inf"), PVX_OK);
}

// A store that cannot be listed is an error, never an empty list; a store without published INF
// files is an empty list.
TEST_F(PackageStoreTest, AStoreThatCannotBeListedIsAnError) {
  char names[64] = "untouched", versions[64] = "untouched";
  DWORD count = 77;
  // The empty listing must also leave the texts as they are; the comparisons with "untouched"
  // further down rely on it.
  EXPECT_EQ(R_CheckingForPackageOnSystemA(0xF0, names, 64, versions, 64, &count), PVX_OK);
  EXPECT_EQ(count, 0u) << "no published INF";
  package(u"C:\\Mox", Inf("rymox.cat", "1.0.0.1"), u"rymox.cat");
  char published[260];
  ASSERT_EQ(R_InstallPackageA("C:\\Mox\\oemsetup.inf", published), PVX_OK);
  machine().writeFile(u"C:\\WINDOWS\\INF\\oem1.inf", "");  // a second entry, so that the listing goes on
  // Failing the first search and then the continuation covers a folder that cannot be opened and a
  // listing that breaks off half-way, which could otherwise pass for a complete one.
  for (const char* call : {"FindFirstFileW", "FindNextFileW"}) {
    // Set again for each round, so the 77 afterwards proves that a failed listing writes no count,
    // not even a partial one.
    count = 77;
    machine().failCall(call, ERROR_ACCESS_DENIED);
    EXPECT_EQ(R_CheckingForPackageOnSystemA(0xF0, names, 64, versions, 64, &count), PVX_SYSTEM_ERROR) << call;
    EXPECT_EQ(count, 77u) << call;
    EXPECT_STREQ(names, "untouched") << call;
    machine().clearFaults();
  }
}

TEST_F(PackageStoreTest, OnlyPublishedNamesAreRemoved) {
  // Both files exist, so a refusal has to come from the name and not from a missing file. Seen
  // from the INF folder, the relative path below does lead to hosts.inf.
  machine().writeFile(u"C:\\WINDOWS\\INF\\printer.inf", "x");
  machine().writeFile(u"C:\\WINDOWS\\system32\\drivers\\etc\\hosts.inf", "x");
  // The accepted shape is oem, digits and .inf with nothing around it. The names here lack the
  // digits, have a letter after them, carry a folder or add an ending.
  for (const char* name : {"printer.inf", "..\\system32\\drivers\\etc\\hosts.inf", "oem.inf", "oem1a.inf",
                           "C:\\WINDOWS\\INF\\oem1.inf", "oem1.inf.bak"})
    for (DWORD version : {0x50000u, 0x60001u})
      EXPECT_EQ(R_UninstallPackageA(version, name), PVX_PACKAGE_UNINSTALL_FAILED) << name << " " << version;
  EXPECT_TRUE(exists(u"C:\\WINDOWS\\INF\\printer.inf"));
  EXPECT_TRUE(exists(u"C:\\WINDOWS\\system32\\drivers\\etc\\hosts.inf"));
  EXPECT_EQ(R_UninstallPackageA(0x60001, nullptr), PVX_SYSTEM_ERROR);
  // The INF exists and its name is valid, which leaves the missing library as the cause of the
  // failure.
  machine().modules.erase(u"setupapi.dll");
  machine().writeFile(u"C:\\WINDOWS\\INF\\oem4.inf", "x");
  EXPECT_EQ(R_UninstallPackageA(0x60001, "oem4.inf"), PVX_PACKAGE_UNINSTALL_FAILED) << "no setup library";
}

TEST_F(PackageStoreTest, InstallNeedsTheCatalogAndAnOutputBuffer) {
  // Written directly and not with `package`, which would add the catalog.
  machine().writeFile(u"C:\\NoCat\\oemsetup.inf", Inf("rymox.cat", "1.1.1.1"));
  char name[260] = "untouched";
  EXPECT_EQ(R_InstallPackageA("C:\\NoCat\\oemsetup.inf", name), PVX_PACKAGE_INSTALL_FAILED);
  EXPECT_STREQ(name, "untouched");
  package(u"C:\\Mox", Inf("rymox.cat", "2.1.0.36"), u"rymox.cat");
  EXPECT_EQ(R_InstallPackageA("C:\\Mox\\oemsetup.inf", nullptr), PVX_SYSTEM_ERROR);
  // Without a buffer the call must stop before it registers: otherwise the package would stay
  // published under a name the caller never learns.
  EXPECT_FALSE(exists(u"C:\\WINDOWS\\INF\\oem0.inf")) << "nothing registered without a buffer";
  EXPECT_EQ(R_InstallPackageA(nullptr, name), PVX_SYSTEM_ERROR);
  EXPECT_EQ(R_InstallPackageA("", name), PVX_SYSTEM_ERROR);
}

TEST_F(PackageStoreTest, InstalledModelsAreListedOncePerName) {
  package(u"C:\\Pkg", Inf("rymox.cat", "1.1.1.1"), u"rymox.cat");
  // Combines the exclusions: M1 is installed in versions 3 and 2 but must be listed once, Other is
  // installed but not in the INF, and for x64 only M2 is present.
  struct Installed {
    const char16_t* name;
    const char16_t* environment;
    DWORD version;
  } drivers[] = {{u"M1", sim::spooler::kEnvX86, 3}, {u"M1", sim::spooler::kEnvX86, 2}, {u"M2", sim::spooler::kEnvX86, 3},
                 {u"Other", sim::spooler::kEnvX86, 3}, {u"M2", sim::spooler::kEnvX64, 3}};
  for (const Installed& i : drivers) {
    sim::spooler::Driver d;
    d.name = i.name;
    d.environment = i.environment;
    d.version = i.version;
    sim::spooler::addDriver(machine(), d);
  }
  struct Case {
    DWORD architecture;
    const char* text;
    DWORD count;
  } cases[] = {{86, "M1!M2", 2}, {64, "M2", 1}, {0, "M1!M2", 2}};  // 0: a 32-bit caller's environment
  // For 86 the drivers M1, M1, M2 and Other shrink to M1!M2 with count 2. The count is that of the
  // joined names, not of the drivers found.
  for (const Case& c : cases) {
    char text[260] = "untouched";
    DWORD count = 99;
    EXPECT_EQ(R_EnumRynPrinterDriversA("C:\\Pkg\\", text, &count, c.architecture), PVX_OK) << c.architecture;
    EXPECT_STREQ(text, c.text);
    EXPECT_EQ(count, c.count);
  }
  char text[260];
  DWORD count = 0;
  // An empty or null folder gives 0, whereas a folder without an INF, a null buffer and a failed
  // enumeration give PVX_INVALID_ARGUMENT.
  EXPECT_EQ(R_EnumRynPrinterDriversA("", text, &count, 86), 0u);
  EXPECT_EQ(R_EnumRynPrinterDriversA(nullptr, text, &count, 86), 0u);
  EXPECT_EQ(R_EnumRynPrinterDriversA("C:\\None\\", text, &count, 86), PVX_INVALID_ARGUMENT);
  EXPECT_EQ(R_EnumRynPrinterDriversA("C:\\Pkg\\", nullptr, &count, 86), PVX_INVALID_ARGUMENT);
  machine().failCall("EnumPrinterDriversW", ERROR_ACCESS_DENIED);
  EXPECT_EQ(R_EnumRynPrinterDriversA("C:\\Pkg\\", text, &count, 86), PVX_INVALID_ARGUMENT);
}

TEST_F(PackageStoreTest, AJoinedListThatDoesNotFitIsRefused) {
  // 26 models of 19 characters joined by "!" need 26 * 20 - 1 bytes: more than 259.
  std::string inf = Inf("rymox.cat", "1.1.1.1");
  // Cuts the model section off, so that the 26 generated models replace M1 and M2.
  inf.resize(inf.find("[R]"));
  inf += "[R]\r\n";
  for (int i = 0; i < 26; ++i) {
    // 6 + 11 + 1 + 1 = 19 characters. The repeated letter runs from a to z and keeps the names
    // distinct, since the closing digit recurs after ten.
    std::string name = "Model-" + std::string(11, static_cast<char>('a' + i)) + "-" + std::to_string(i % 10);
    inf += name + "=S\r\n";
    sim::spooler::Driver d;
    d.name = sim::fromAnsi(name);
    // Installed as well as named in the INF, because a model is listed only when it is both.
    sim::spooler::addDriver(machine(), d);
  }
  machine().writeFile(u"C:\\Pkg\\oemsetup.inf", inf);
  char text[260] = "untouched";
  DWORD count = 99;
  EXPECT_EQ(R_EnumRynPrinterDriversA("C:\\Pkg\\", text, &count, 86), PVX_SYSTEM_ERROR);
  // The list is not cut to the buffer: text and count stay as they were, so a partial list cannot
  // be taken for a whole one.
  EXPECT_STREQ(text, "untouched");
  EXPECT_EQ(count, 99u);
}

TEST_F(PackageStoreTest, ConnectionsNameTheirServersOnce) {
  package(u"C:\\Pkg", Inf("rymox.cat", "1.1.1.1"), u"rymox.cat");
  using sim::spooler::addConnection;
  // S1 serves two matching models and is named once. S3 is left out for its driver and S4 because
  // it cannot be reached. The count of 2 is that of the servers, not of the three connections
  // behind them.
  addConnection(machine(), u"S1", u"P1", u"M1");
  addConnection(machine(), u"S1", u"P2", u"M2");
  addConnection(machine(), u"S2", u"P3", u"M1");
  addConnection(machine(), u"S3", u"P4", u"Other");
  addConnection(machine(), u"S4", u"P5", u"M2");
  sim::spooler::setServerReachable(machine(), u"S4", false);
  addConnection(machine(), u"", u"P6", u"M1");  // a server name of two backslashes alone names none
  DWORD count = 0;
  char servers[260] = "untouched";
  EXPECT_EQ(R_AreDriversInstalledOverConnectionsA("C:\\Pkg\\", &count, servers), 1u);
  EXPECT_EQ(count, 2u);
  EXPECT_STREQ(servers, "S1, S2");

  EXPECT_EQ(R_AreDriversInstalledOverConnectionsA("C:\\Pkg\\", nullptr, servers), 0u);
  EXPECT_EQ(R_AreDriversInstalledOverConnectionsA("C:\\None\\", &count, servers), 0u);
  machine().failCall("EnumPrintersW", ERROR_ACCESS_DENIED);
  EXPECT_EQ(R_AreDriversInstalledOverConnectionsA("C:\\Pkg\\", &count, servers), 0u);
}

TEST_F(PackageStoreTest, NoConnectionWithAPackageModelLeavesTheBufferAlone) {
  package(u"C:\\Pkg", Inf("rymox.cat", "1.1.1.1"), u"rymox.cat");
  sim::spooler::addConnection(machine(), u"S3", u"P4", u"Other");
  DWORD count = 99;
  char servers[260] = "untouched";
  // No match is a success with count 0. The text is not emptied, so a caller has to look at the
  // count before reading it.
  EXPECT_EQ(R_AreDriversInstalledOverConnectionsA("C:\\Pkg\\", &count, servers), 1u);
  EXPECT_EQ(count, 0u);
  EXPECT_STREQ(servers, "untouched");
}

TEST_F(PackageStoreTest, FontsAndPause) {
  EXPECT_EQ(R_CheckSystemFontA("Arial"), 1u);
  // A part of a registered font name is enough, but case counts: arial is not found although Arial
  // is.
  EXPECT_EQ(R_CheckSystemFontA("(TrueType)"), 1u);
  EXPECT_EQ(R_CheckSystemFontA("arial"), 0u);
  EXPECT_EQ(R_CheckSystemFontA("Wingdings"), 0u);
  EXPECT_EQ(R_CheckSystemFontA(nullptr), 0u);
  // A registry failure looks the same to the caller as an absent font.
  machine().failCall("RegQueryInfoKeyW", ERROR_ACCESS_DENIED);
  EXPECT_EQ(R_CheckSystemFontA("Arial"), 0u);
  uint64_t before = machine().now();
  R_SleepABit();
  EXPECT_EQ(machine().now() - before, 1500u);
}

TEST_F(PackageStoreTest, UpgradeScenarioComparesTheTamIdentity) {
  // Writes a file that consists of version information alone. A second call for the same path
  // replaces the version, which the later half of the test uses.
  auto identity = [&](const std::u16string& path, const char16_t* version) {
    sim::VersionInfo info;
    info.tables = {{u"040904b0", {{u"FileVersion", version}}}};
    // Language 0x0409 and code page 1200, which is 0x04b0, together name the table 040904b0, so
    // the translation leads to the strings above.
    info.translations = {{0x0409, 1200}};
    machine().writeFile(path, sim::buildVersionBlock(info));
  };
  identity(u"C:\\Pkg\\RYNTAMID.DLL", u"2.2.0.6");
  identity(std::u16string(kX64Folder) + u"\\3\\RYNTAMID.DLL", u"2.2.1.5");
  identity(std::u16string(kX86Folder) + u"\\3\\RYTAMID.DLL", u"2.2.1.4");
  EXPECT_EQ(R_CheckingForUpgradeScenarioA("C:\\Pkg\\", 0), 0u);  // 2.2.0.6 is not newer than 2.2.1.4
  identity(u"C:\\Pkg\\RYNTAMID.DLL", u"2.2.1.5");
  EXPECT_EQ(R_CheckingForUpgradeScenarioA("C:\\Pkg\\", 0), 1u);  // the older identity name is compared
  EXPECT_EQ(R_CheckingForUpgradeScenarioA("C:\\Pkg\\", 1), 0u);  // equal
  EXPECT_EQ(R_CheckingForUpgradeScenarioA("", 1), 0u);
}

// Every platform call of each export failed in turn: a documented result, nothing leaked, and a
// success only with what the export gives without a failure (a failed call is never a success
// that found less).
TEST_F(PackageStoreTest, FaultSweepOverTheStoreAndQueryExports) {
  // The sweep looks for leaks itself, on each round's own machine.
  checkLeaks_ = false;
  using Call = std::function<DWORD()>;
  using Outcome = std::function<std::string()>;
  // A null `outcome` limits the check to the returned codes, as for the exports that answer just 0
  // or 1.
  struct Export {
    const char* name;
    Call call;
    std::set<DWORD> results;
    Outcome outcome;  // what a PVX_OK gives, compared with the run without a failure
  };
  // Shared by the lambdas through reference captures. Each round clears them, so that nothing from
  // an earlier run can pass for output.
  char buffer[260], versions[260];
  DWORD count = 0;
  auto outputs = [&] { return std::string(buffer) + "|" + versions + "|" + std::to_string(count); };
  // Asks the current machine, because during the sweep that is the round's own and not the
  // fixture's.
  auto published = [&] { return std::string(sim::Machine::current().readFile(u"C:\\WINDOWS\\INF\\oem0.inf") ? "kept" : "gone"); };
  std::vector<Export> exports = {
      {"R_InstallPackageA", [&] { return R_InstallPackageA("C:\\Pkg\\oemsetup.inf", buffer); },
       {PVX_OK, PVX_PACKAGE_ALREADY_PRESENT, PVX_PACKAGE_INSTALL_FAILED, PVX_SYSTEM_ERROR}, [&] { return std::string(buffer); }},
      {"R_UninstallPackageA 2000", [&] { return R_UninstallPackageA(0x50000, "oem0.inf"); },
       {PVX_OK, PVX_PACKAGE_UNINSTALL_FAILED, PVX_PACKAGE_PATH_FAILED, PVX_SYSTEM_ERROR}, published},
      {"R_UninstallPackageA XP", [&] { return R_UninstallPackageA(0x50001, "oem0.inf"); },
       {PVX_OK, PVX_PACKAGE_UNINSTALL_FAILED, PVX_PACKAGE_PATH_FAILED, PVX_SYSTEM_ERROR}, published},
      {"R_CheckingForPackageOnSystemA",
       [&] { return R_CheckingForPackageOnSystemA(0xF0, buffer, 260, versions, 260, &count); },
       {PVX_OK, PVX_SYSTEM_ERROR, PVX_TEXT_CONVERSION_FAILED}, outputs},
      {"R_EnumRynPrinterDriversA", [&] { return R_EnumRynPrinterDriversA("C:\\Pkg\\", buffer, &count, 86); },
       {0, PVX_OK, PVX_INVALID_ARGUMENT, PVX_SYSTEM_ERROR}, outputs},
      {"R_CheckingForUpgradeScenarioA", [&] { return R_CheckingForUpgradeScenarioA("C:\\Pkg\\", 0); }, {0, 1}, nullptr},
      {"R_AreDriversInstalledOverConnectionsA",
       [&] { return R_AreDriversInstalledOverConnectionsA("C:\\Pkg\\", &count, buffer); }, {0, 1}, nullptr},
      {"R_CheckSystemFontA", [&] { return R_CheckSystemFontA("Arial"); }, {0, 1}, nullptr},
  };
  for (const Export& e : exports) {
    // Remembers a run that succeeded although a call failed. It can be judged only at the end,
    // when the run without a failure shows what a success has to give.
    struct Success {
      int call;
      DWORD result;
      std::string outcome, failed;
    };
    std::vector<Success> successes;
    // Goes on until n exceeds the number of calls made: with 12 calls, round 13 has no failure and
    // becomes the reference.
    for (int n = 1;; ++n) {
      // A new machine per round, since an uninstall that worked would leave nothing for the next
      // round to remove.
      sim::Machine fresh;
      fresh.installDefaults();
      sim::ScopedMachine scope(fresh);
      fresh.writeFile(u"C:\\Pkg\\oemsetup.inf", Inf("rymox.cat", "1.1.1.1"));
      fresh.writeFile(u"C:\\Pkg\\rymox.cat", "catalog");
      char name[260];
      // Registers the package before the fault is armed. In the sweep R_InstallPackageA therefore
      // meets an existing copy, and the uninstall has oem0.inf to remove.
      ASSERT_EQ(R_InstallPackageA("C:\\Pkg\\oemsetup.inf", name), PVX_OK);
      sim::spooler::Driver d;
      d.name = u"M1";
      sim::spooler::addDriver(fresh, d);
      sim::spooler::addConnection(fresh, u"S1", u"P1", u"M1");
      std::memset(buffer, 0, sizeof(buffer));
      std::memset(versions, 0, sizeof(versions));
      count = 0;
      // Recording starts after the preparation, so entry n - 1 of the log is the export's nth
      // call, the one that failed.
      fresh.recordCalls(true);
      fresh.failNthCall(n, ERROR_ACCESS_DENIED);
      int before = fresh.callCount();
      DWORD r = e.call();
      int calls = fresh.callCount() - before;
      // Disarmed before the checks, so that a fault not yet reached cannot disturb them.
      fresh.clearFaults();
      EXPECT_TRUE(e.results.count(r)) << e.name << " call " << n << ": " << std::hex << r;
      EXPECT_EQ(fresh.leaks(), "") << e.name << " call " << n;
      if (n > calls) {
        for (const Success& success : successes) {
          // The listing reads each published INF: one that cannot be opened or a line that cannot
          // be read look like an INF that is not the kit's (left out) or a package without a
          // driver version (listed without one).
          bool infRead = e.name == std::string("R_CheckingForPackageOnSystemA") &&
                         (success.failed == "SetupOpenInfFileW" || success.failed == "SetupGetLineTextW");
          // The code must agree as well: a failed lookup that turned PVX_PACKAGE_ALREADY_PRESENT
          // into PVX_OK would show up here.
          EXPECT_EQ(success.result, r) << e.name << ": call " << success.call << " failed";
          if (infRead)
            EXPECT_TRUE(success.outcome == "||0" || success.outcome == "oem0.inf||1")
                << "call " << success.call << " (" << success.failed << "): " << success.outcome;
          else
            EXPECT_EQ(success.outcome, e.outcome())
                << e.name << ": call " << success.call << " failed (" << success.failed << ")";
        }
        break;
      }
      // Reached only while n is at most the number of calls, so the log has an entry n - 1. The
      // outcome is taken now, before this machine goes away and the buffers are cleared.
      if ((r == PVX_OK || r == PVX_PACKAGE_ALREADY_PRESENT) && e.outcome) successes.push_back({n, r, e.outcome(), fresh.callLog()[static_cast<size_t>(n - 1)]});
    }
  }
}

}  // namespace
