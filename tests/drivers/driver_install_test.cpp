// Driver installation and upgrade on the simulated machine: the package fixtures installed,
// found up to date, upgraded and refused when older; files set aside; bad packages; every failing
// platform call in turn.
#include <filesystem>
#include <functional>
#include <set>

#include "driver_test_util.h"
#include "package_fixture.h"
#include "tests/dravo/dravo_test_util.h"

namespace {

using namespace drivertest;

class DriverInstallTest : public kittest::KitTest {
 protected:
  // Builds a path below the x86 driver folder. Installed files are in its subfolder "3" and staged
  // ones directly in it, so folder(u"3\\") + f and folder(f) tell the two apart.
  std::u16string folder(const char16_t* sub) { return std::u16string(kX86Folder) + u"\\" + sub; }
  // A path counts as existing when the simulated machine can read a file there.
  bool exists(const std::u16string& path) { return machine().readFile(path).has_value(); }
  // Runs the whole upgrade from a package fixture, with the export copying the files itself. Tests
  // that stage files by hand call R_UpgradePrinterDriverA instead.
  DWORD upgrade(const std::string& package) {
    return UpgradePavlixPrinterDriver(kitpkg::packageFolderW(package).c_str());
  }
};

// The steps build on one another: the up-to-date, upgrade and older results depend on the driver
// installed just before, so their order matters.
TEST_F(DriverInstallTest, PackageInstallsThenIsUpToDateThenUpgradesAndRefusesAnOlderOne) {
  EXPECT_EQ(upgrade("mox3215"), PVX_OK);
  // Entries have the form model/version, so "/3" means a version 3 driver.
  EXPECT_EQ(installed(machine(), sim::spooler::kEnvX86), std::vector<std::string>{"Ryn Mox 4200/3"});
  for (const char16_t* f : {u"rymox.dll", u"rymoxui.dll", u"rymox.gpd", u"rymox.hlp", u"rymoxres.dll", u"RYMOXID.DLL"}) {
    // After a successful installation the files must be in the version folder and the staged
    // copies gone.
    EXPECT_TRUE(exists(folder(u"3\\") + f)) << sim::narrow(f);
    EXPECT_FALSE(exists(folder(f))) << "staged copy left: " << sim::narrow(f);
  }
  EXPECT_TRUE(exists(u"C:\\WINDOWS\\INF\\oem0.inf"));
  EXPECT_TRUE(exists(u"C:\\WINDOWS\\INF\\oem0.pnf"));

  // Recording starts only now, so the log holds the calls of the second upgrade and none of the
  // installation before it.
  machine().recordCalls(true);
  EXPECT_EQ(upgrade("mox3215"), PVX_DRIVER_UP_TO_DATE);
  // Up to date has to mean untouched: no file copied or deleted and no driver added, whatever else
  // the check reads.
  for (const std::string& call : machine().callLog())
    EXPECT_TRUE(call != "CopyFileW" && call != "AddPrinterDriverExW" && call != "DeleteFileW") << call;

  EXPECT_EQ(upgrade("mox3216"), PVX_OK);
  EXPECT_EQ(upgrade("mox3216"), PVX_DRIVER_UP_TO_DATE);
  // By now mox3216 is installed, so this older package is refused rather than put over it.
  EXPECT_EQ(upgrade("mox3214"), PVX_PACKAGE_OLDER);
  EXPECT_FALSE(exists(u"C:\\WINDOWS\\INF\\oem1.inf")) << "the same INF is published once";
}

TEST_F(DriverInstallTest, AFileInUseIsSetAside) {
  ASSERT_EQ(upgrade("mox3215"), PVX_OK);
  // Marks the installed copy in the version folder, the one the next upgrade has to replace.
  machine().filesInUse.insert(folder(u"3\\rymox.dll"));
  EXPECT_EQ(upgrade("mox3216"), PVX_DRIVER_FILES_SET_ASIDE);
  // The old file is moved to the numbered subfolder "1" of the version folder, which frees its
  // name for the new file.
  EXPECT_TRUE(exists(folder(u"3\\1\\rymox.dll")));
  DWORD folders = 0, files = 0;
  // Counts subfolders and the files in them separately, here one folder with one file.
  EXPECT_EQ(dravo::CountSetAsideFiles(dravo::kArchX86, &folders, &files), PVX_OK);
  EXPECT_EQ(folders, 1u);
  EXPECT_EQ(files, 1u);
}

TEST_F(DriverInstallTest, AMissingVersionFolderCountsAsNothingSetAside) {
  std::filesystem::remove_all(machine().hostPath(folder(u"3")));
  // Starting from 7 proves that the function writes both results; zeros at the start would hide a
  // missing write.
  DWORD folders = 7, files = 7;
  EXPECT_EQ(dravo::CountSetAsideFiles(dravo::kArchX86, &folders, &files), PVX_OK);
  EXPECT_EQ(folders + files, 0u);
  // An installation must also work when the version folder is not there yet.
  EXPECT_EQ(upgrade("mox3215"), PVX_OK);
}

TEST_F(DriverInstallTest, SourceFilesMustBeRegularFiles) {
  std::u16string pkg = sim::fromAnsi(kitpkg::packageFolderA("mox3215"));
  // Each case spoils an intact package in its own way. The lambdas hold `pkg` by reference, so it
  // must outlive the table.
  struct Case {
    const char* name;
    std::function<void()> damage;
  } cases[] = {
      {"missing", [&] { std::filesystem::remove(machine().hostPath(pkg + u"rymox.hlp")); }},
      {"a folder", [&] {
         // The file has to go first, since a folder cannot be created under a name that a file
         // holds.
         std::filesystem::remove(machine().hostPath(pkg + u"rymox.hlp"));
         std::filesystem::create_directories(machine().hostPath(pkg + u"rymox.hlp"));
       }},
  };
  for (const Case& c : cases) {
    kitpkg::packageFolderA("mox3215");
    // remove_all deletes a file as well as a folder, so whatever an earlier case left at this path
    // is cleared. The package is then written again, and each case starts with a complete one.
    std::filesystem::remove_all(machine().hostPath(pkg + u"rymox.hlp"));
    kitpkg::packageFolderA("mox3215");
    c.damage();
    EXPECT_EQ(dravo::CopyDriverFiles(Wd(kModel).c_str(), (WText(pkg.begin(), pkg.end())).c_str()),
              PVX_SOURCE_FILE_MISSING)
        << c.name;
  }
  // A wildcard in a file name never matches another file.
  machine().writeFile(u"C:\\Wild\\oemsetup.inf",
                      "[Version]\r\nSignature=\"$Windows NT$\"\r\n[Manufacturer]\r\nR=R\r\n[R]\r\nM=S\r\n"
                      "[S]\r\nCopyFiles=@a*.dll\r\n");
  // This file fits the pattern a*.dll. A lookup that expanded wildcards would find it and wrongly
  // report the source as present.
  machine().writeFile(u"C:\\Wild\\abc.dll", "x");
  EXPECT_EQ(dravo::CopyDriverFiles(Wd("M").c_str(), Wd("C:\\Wild\\").c_str()), PVX_SOURCE_FILE_MISSING);
}

// A package written as text, its files staged in the x86 driver folder as a caller of
// R_UpgradePrinterDriverA stages them.
class DriverRecordTest : public DriverInstallTest {
 protected:
  // Each test supplies only the section [S] that the model points to, plus any sections it refers
  // to. The model name is quoted in the INF, so it may be any text without quotes.
  DWORD install(const std::string& sections, const std::string& model = "M") {
    machine().writeFile(u"C:\\Pkg\\oemsetup.inf",
                        "[Version]\r\nSignature=\"$Windows NT$\"\r\nClass=Printer\r\n"
                        "[Manufacturer]\r\nR=R\r\n[R]\r\n\"" + model + "\"=S\r\n" + sections);
    // All six files are staged every time, whatever the INF names. A refusal therefore comes from
    // the INF and not from a missing file.
    for (const char16_t* f : {u"d.dll", u"c.dll", u"x.dat", u"h.hlp", u"a.dll", u"b.dll"})
      machine().writeFile(folder(f), "file");
    return R_UpgradePrinterDriverA(86, 5, model.c_str(), "C:\\Pkg\\");
  }
  std::vector<std::u16string> dependentFiles() {
    auto list = sim::spooler::drivers(machine(), sim::spooler::kEnvX86);
    // "(none)" stands for no installed driver, which keeps that apart from a driver with an empty
    // list of dependent files.
    return list.empty() ? std::vector<std::u16string>{u"(none)"} : list[0].dependentFiles;
  }
};

TEST_F(DriverRecordTest, FileNamesFromTheInfMustBePlainNames) {
  // The rows put a path where a plain name belongs: a parent folder, an absolute path, "..", a
  // forward slash, a network path reached through DataSection, and a parent path in a direct
  // CopyFiles entry.
  const char* cases[] = {
      "[S]\r\nDriverFile=..\\d.dll\r\nDataFile=x.dat\r\n",
      "[S]\r\nDriverFile=d.dll\r\nConfigFile=C:\\WINDOWS\\c.dll\r\nDataFile=x.dat\r\n",
      "[S]\r\nDriverFile=d.dll\r\nDataFile=..\r\n",
      "[S]\r\nDriverFile=d.dll\r\nDataFile=x.dat\r\nHelpFile=sub/h.hlp\r\n",
      "[S]\r\nDataSection=D\r\nDataFile=x.dat\r\n[D]\r\nDriverFile=\\\\server\\d.dll\r\n",
      "[S]\r\nDriverFile=d.dll\r\nDataFile=x.dat\r\nCopyFiles=@..\\..\\a.dll\r\n",
      "[S]\r\nDataFile=x.dat\r\n",  // no driver file at all
  };
  for (const char* inf : cases) {
    EXPECT_EQ(install(inf), PVX_INF_INVALID) << inf;
    // The return code alone is not enough: no driver may have been registered before the bad name
    // was noticed.
    EXPECT_TRUE(installed(machine(), sim::spooler::kEnvX86).empty()) << inf;
  }
}

TEST_F(DriverRecordTest, DependentFilesLeaveOutOnlyTheMainFiles) {
  // The first gathered file is a dependent file here; it stays in the list.
  ASSERT_EQ(install("[S]\r\nDriverFile=d.dll\r\nConfigFile=c.dll\r\nDataFile=x.dat\r\nHelpFile=h.hlp\r\n"
                    "CopyFiles=@a.dll,F\r\n[F]\r\nd.dll\r\nc.dll\r\nx.dat\r\nh.hlp\r\nb.dll\r\n"),
            PVX_OK);
  // The gathered names are a.dll, d.dll, c.dll, x.dat, h.hlp and b.dll. Taking out the driver,
  // configuration, data and help files leaves a.dll and b.dll in their order.
  EXPECT_EQ(dependentFiles(), (std::vector<std::u16string>{u"a.dll", u"b.dll"}));
  // Without a configuration file the driver file serves as both.
  machine().registry.erase(sim::spooler::driversKey(sim::spooler::kEnvX86, 3));
  // The drivers key is erased first, so the next record read is the one from this installation.
  // Both copied files are main files here, which leaves the dependent list empty.
  ASSERT_EQ(install("[S]\r\nDriverFile=d.dll\r\nDataFile=x.dat\r\nCopyFiles=F\r\n[F]\r\nd.dll\r\nx.dat\r\n"), PVX_OK);
  EXPECT_TRUE(dependentFiles().empty());
  auto list = sim::spooler::drivers(machine(), sim::spooler::kEnvX86);
  // Asserted before list[0] is used, since indexing an empty list would be undefined.
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].configFile, u"d.dll");
  // The INF calls its manufacturer "R", so this text does not come from the INF.
  EXPECT_EQ(list[0].manufacturer, u"Rynhold Imaging");
}

// A model name longer than the record's field is refused before the package's INF is published:
// the refusal leaves the store as it was.
TEST_F(DriverRecordTest, AModelNameLongerThanTheRecordFieldIsInvalid) {
  // One character too many: 259 characters and a terminator fill the field's 260. The last line of
  // the test shows that 259 is accepted.
  std::string longName(260, 'M');
  EXPECT_EQ(install("[S]\r\nDriverFile=d.dll\r\nDataFile=x.dat\r\n", longName), PVX_INF_INVALID);
  EXPECT_FALSE(exists(u"C:\\WINDOWS\\INF\\oem0.inf")) << "nothing published";
  EXPECT_EQ(install("[S]\r\nDriverFile=d.dll\r\nDataFile=x.dat\r\n", std::string(259, 'M')), PVX_OK);
}

TEST_F(DriverRecordTest, UpgradeArgumentsAndTheX64Environment) {
  // Recorded from the start so that the empty log proves the arguments are checked before any
  // platform call.
  machine().recordCalls(true);
  // 70 is neither of the two architecture values used here, 86 and 64. Bad arguments return 0
  // rather than one of the PVX codes.
  EXPECT_EQ(R_UpgradePrinterDriverA(70, 5, "M", "C:\\Pkg\\"), 0u);
  EXPECT_EQ(R_UpgradePrinterDriverA(86, 5, "", "C:\\Pkg\\"), 0u);
  EXPECT_EQ(R_UpgradePrinterDriverA(86, 5, "M", nullptr), 0u);
  EXPECT_TRUE(machine().callLog().empty());

  // The manufacturer line names a second model list for NTamd64. There M leads to S64, while the
  // plain list leads to S86, for which the INF has no section.
  machine().writeFile(u"C:\\Pkg\\oemsetup.inf",
                      "[Version]\r\nSignature=\"$Windows NT$\"\r\n[Manufacturer]\r\nR=R,NTamd64\r\n[R]\r\n"
                      "M=S86\r\n[R.NTamd64]\r\nM=S64\r\n[S64]\r\nDriverFile=d64.dll\r\nDataFile=x.dat\r\n");
  // The files are staged in the x64 folder only, where a driver for that environment is expected.
  for (const char16_t* f : {u"d64.dll", u"x.dat"}) machine().writeFile(std::u16string(kX64Folder) + u"\\" + f, "x");
  EXPECT_EQ(R_UpgradePrinterDriverA(64, 6, "M", "C:\\Pkg\\"), PVX_OK);
  EXPECT_EQ(installed(machine(), sim::spooler::kEnvX64), std::vector<std::string>{"M/3"});
  EXPECT_TRUE(exists(std::u16string(kX64Folder) + u"\\3\\d64.dll"));
  EXPECT_FALSE(exists(std::u16string(kX64Folder) + u"\\d64.dll")) << "staged files of x64 removed";
  // Files not staged: the spooler refuses the driver.
  EXPECT_EQ(R_UpgradePrinterDriverA(86, 6, "M", "C:\\Pkg\\"), PVX_INF_INVALID);  // S86 does not exist
}

TEST_F(DriverRecordTest, CheckFindsOnlyVersion3DriversAndNeedsOneModelWhenNoneIsNamed) {
  machine().writeFile(u"C:\\Pkg\\oemsetup.inf",
                      "[Version]\r\nSignature=\"$Windows NT$\"\r\n[Manufacturer]\r\nR=R\r\n[R]\r\nM1=S\r\nM2=S\r\n");
  // Has the name of a package model but version 2, so it must be passed over as if no driver were
  // installed.
  sim::spooler::Driver v2;
  v2.name = u"M1";
  v2.version = 2;
  sim::spooler::addDriver(machine(), v2);
  WCHAR model[dravo::kModelNameChars] = {};
  // A bit set beforehand shows whether the result is added to the caller's state or replaces it.
  DWORD state = 0x8000;
  machine().recordCalls(true);
  // The model is empty and the package offers both M1 and M2, so there is no single one to choose.
  EXPECT_EQ(dravo::CheckPackageDriver(model, &state, Wd("C:\\Pkg\\").c_str(), true), PVX_MODEL_NOT_IN_PACKAGE);
  // That refusal must come from the package alone, before the spooler is asked for its drivers.
  for (const std::string& call : machine().callLog()) EXPECT_NE(call, "EnumPrinterDriversW");
  dravo::WideText name = Wd("M1");
  // Only the characters are copied; the terminator comes from the zeroed array.
  std::copy(name.begin(), name.end(), model);
  // The last argument decides what a missing driver means: with false it is an error, with true
  // the call succeeds and reports it through the state.
  EXPECT_EQ(dravo::CheckPackageDriver(model, &state, Wd("C:\\Pkg\\").c_str(), false), PVX_DRIVER_NOT_INSTALLED);
  EXPECT_EQ(dravo::CheckPackageDriver(model, &state, Wd("C:\\Pkg\\").c_str(), true), PVX_OK);
  // The earlier bit has survived, with only the absent flag added to it.
  EXPECT_EQ(state, 0x8000u | dravo::PVX_DRIVER_ABSENT);
}

// Every platform call of an installation failed in turn: a documented code, nothing leaked.
TEST_F(DriverInstallTest, FaultSweepOverTheUpgradeExports) {
  // Each pass below uses a machine of its own and checks that one for leaks itself.
  checkLeaks_ = false;
  // The codes the two exports' comments name: the entry checks, the package check, the copy of
  // the files, the installation; and the Windows errors the header says are passed on.
  const std::set<DWORD> documented = {
      PVX_OK, PVX_DRIVER_UP_TO_DATE, PVX_PACKAGE_OLDER, PVX_DRIVER_FILES_SET_ASIDE, PVX_ACCESS_DENIED,
      PVX_UNSUPPORTED_OS, PVX_UNSUPPORTED_PROCESSOR, PVX_SERVICE_QUERY_FAILED, PVX_SPOOLER_NOT_RUNNING,
      PVX_INF_NOT_FOUND, PVX_INF_INVALID, PVX_MODEL_NOT_IN_PACKAGE, PVX_SOURCE_FILE_MISSING, PVX_FILE_WRITE_FAILED,
      PVX_ADD_DRIVER_FAILED, PVX_DRIVER_DIR_UNREADABLE, PVX_SYSTEM_ERROR,
  };
  // Index 0 is the export that copies the package files itself, and index 1 the one that expects
  // them to be staged.
  for (int exportIndex = 0; exportIndex < 2; ++exportIndex) {
    for (int n = 1;; ++n) {
      // A new machine for each pass, so nothing half installed by one failure can change the next.
      // `scope` is declared after it and so ends before the machine is destroyed.
      sim::Machine fresh;
      fresh.installDefaults();
      sim::ScopedMachine scope(fresh);
      std::string pkg = kitpkg::packageFolderA("mox3215");
      // Staged for index 1 only, since the other export has to bring its files over itself.
      if (exportIndex == 1)
        for (const char* f : {"rymox.dll", "rymoxui.dll", "rymox.gpd", "rymox.hlp", "rymoxres.dll", "RYMOXID.DLL"})
          fresh.writeFile(std::u16string(kX86Folder) + u"\\" + sim::fromAnsi(f), "staged");
      // Recording and the fault start together after the set-up, so the n-th call of the export is
      // entry n - 1 of the log.
      fresh.recordCalls(true);
      fresh.failNthCall(n, ERROR_ACCESS_DENIED);
      int before = fresh.callCount();
      DWORD r = exportIndex == 0 ? UpgradePavlixPrinterDriver(WText(pkg.begin(), pkg.end()).c_str())
                                 : R_UpgradePrinterDriverA(86, 5, kModel, pkg.c_str());
      int calls = fresh.callCount() - before;
      // The comparison guards the index: in the last pass n is larger than the number of calls and
      // there is no such entry.
      std::string failed = n <= calls ? fresh.callLog()[static_cast<size_t>(n - 1)] : "none";
      // A result passes if it is a documented code, or if it is the injected Windows error coming
      // from a call whose errors may be passed on.
      EXPECT_TRUE(documented.count(r) || dravotest::PassedOnWindowsError(r, failed, ERROR_ACCESS_DENIED))
          << "export " << exportIndex << " call " << n << " (" << failed << "): " << std::hex << r;
      EXPECT_EQ(fresh.leaks(), "") << "export " << exportIndex << " call " << n;
      // The first pass whose fault was not reached ends the sweep. With 40 calls that is pass 41,
      // which still has to return a documented code and leak nothing.
      if (n > calls) break;
    }
  }
}

}  // namespace
