// The package store, driver installation and driver queries against a real Win32 surface: the
// simulated machine natively, and Wine's INF store, spooler and registry under Wine. Every case
// sets up its state through Win32 calls and leaves the machine as it found it.
#include <cstring>
#include <string>
#include <vector>

#include "include/dravo.h"
#include "kit_test.h"
#include "package_fixture.h"

namespace {

// The model that the package fixture's INF offers. The spooler must list the installed driver
// under exactly this name.
const char kModel[] = "Ryn Mox 4200";
// The driver files copied from the package folder into the spooler's driver folder before the
// driver is registered.
const char* const kFiles[] = {"rymox.dll", "rymoxui.dll", "rymox.gpd", "rymox.hlp", "rymoxres.dll", "RYMOXID.DLL"};

class DriverConformanceTest : public kittest::KitTest {};

std::string DriverFolder(const char* environment) {
  // Zeroed, so a failed query reports the error through EXPECT and returns an empty text rather
  // than stray bytes.
  char folder[MAX_PATH] = {};
  DWORD needed = 0;
  // The const_cast is needed because the Win32 declaration takes a non-const string. Size and
  // result are in bytes, which equal characters in the ANSI form.
  EXPECT_TRUE(GetPrinterDriverDirectoryA(nullptr, const_cast<char*>(environment), 1,
                                         reinterpret_cast<BYTE*>(folder), sizeof(folder), &needed))
      << GetLastError();
  return folder;
}

std::vector<std::string> DriverNames(const char* environment) {
  DWORD needed = 0, count = 0;
  // The first call has no buffer and serves only to learn the size, so its failure is expected and
  // its result ignored.
  EnumPrinterDriversA(nullptr, const_cast<char*>(environment), 2, nullptr, 0, &needed, &count);
  // The extra 16 bytes keep the buffer from being empty when no driver is installed and `needed`
  // is zero.
  std::vector<BYTE> buffer(needed + 16);
  std::vector<std::string> names;
  if (!EnumPrinterDriversA(nullptr, const_cast<char*>(environment), 2, buffer.data(),
                           static_cast<DWORD>(buffer.size()), &needed, &count))
    return names;
  // The strings of the records lie in the same buffer. They are copied into std::string below
  // because the buffer is gone once the function returns.
  auto* records = reinterpret_cast<DRIVER_INFO_2A*>(buffer.data());
  for (DWORD i = 0; i < count; ++i) names.push_back(records[i].pName ? records[i].pName : "");
  return names;
}

// Compares whole names with case, so a driver whose name merely contains the wanted one is no
// match.
bool Contains(const std::vector<std::string>& list, const std::string& name) {
  for (const auto& s : list)
    if (s == name) return true;
  return false;
}

TEST_F(DriverConformanceTest, PackageStoreRoundTrip) {
  std::string inf = kitpkg::packageFolderA("mox3215") + "oemsetup.inf";
  char name[260] = {};
  DWORD r = R_InstallPackageA(inf.c_str(), name);
  // Both codes are fine, since the store may already hold the package from an earlier run. The
  // rest of the test needs the published name, hence ASSERT.
  ASSERT_TRUE(r == PVX_OK || r == PVX_PACKAGE_ALREADY_PRESENT) << std::hex << r;
  ASSERT_EQ(std::strncmp(name, "OEM", 3), 0) << name;
  char again[260] = {};
  // Installing the same INF again must not publish a second copy. It reports the package as
  // present and returns the name it already has.
  EXPECT_EQ(R_InstallPackageA(inf.c_str(), again), PVX_PACKAGE_ALREADY_PRESENT);
  EXPECT_STREQ(again, name);

  char names[1024] = {}, versions[1024] = {};
  DWORD count = 0;
  EXPECT_EQ(R_CheckingForPackageOnSystemA(PVX_FAMILY_MOX, names, sizeof(names), versions, sizeof(versions), &count),
            PVX_OK);
  EXPECT_GE(count, 1u);
  // The store and the query may write the published name in different case, so both sides are
  // lowered before the search. The cast to unsigned char is needed because tolower is undefined
  // for negative values.
  std::string lowerName = name;
  for (char& c : lowerName) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  std::string listed = names;
  for (char& c : listed) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  EXPECT_NE(listed.find(lowerName), std::string::npos) << names;
  // The package folder mox3215 carries driver version 3.2.1.5.
  EXPECT_NE(std::string(versions).find("3.2.1.5"), std::string::npos) << versions;

  if (kittest::onWine()) {
    // Wine publishes the INF under its own file name (OEMSETUP.INF), which is no oemN.inf name
    // that the kit agrees to remove; the store's own removal takes it out again.
    SetupUninstallOEMInfA(name, SUOI_FORCEDELETE, nullptr);
    // Leaves the test here, so the two removals below run only where the published name has the
    // oemN.inf form.
    GTEST_SKIP() << "Wine publishes " << name << ", not an oemN.inf name";
  }
  EXPECT_EQ(R_UninstallPackageA(0x60001, name), PVX_OK);
  // The second removal must fail, which shows that the first one really took the package out.
  EXPECT_EQ(R_UninstallPackageA(0x60001, name), PVX_PACKAGE_UNINSTALL_FAILED);
}

TEST_F(DriverConformanceTest, X64DriverInstallsIntoTheSpoolerAndIsListed) {
  std::string pkg = kitpkg::packageFolderA("mox3215");
  // The spooler expects a driver's files in the folder of its environment before the driver is
  // added, so they are copied there first. FALSE lets the copy replace files left by an earlier
  // run.
  std::string staging = DriverFolder("Windows x64");
  for (const char* f : kFiles)
    ASSERT_TRUE(CopyFileA((pkg + f).c_str(), (staging + "\\" + f).c_str(), FALSE)) << f << " " << GetLastError();
  // 64 selects the x64 environment. PVX_DRIVER_FILES_SET_ASIDE counts as success too: the driver
  // is installed, but a file in use had to be moved out of the way.
  DWORD r = R_UpgradePrinterDriverA(64, 6, kModel, pkg.c_str());
  EXPECT_TRUE(r == PVX_OK || r == PVX_DRIVER_FILES_SET_ASIDE) << std::hex << r;
  EXPECT_TRUE(Contains(DriverNames("Windows x64"), kModel));

  char text[260] = {};
  DWORD count = 0;
  EXPECT_EQ(R_EnumRynPrinterDriversA(pkg.c_str(), text, &count, 64), PVX_OK);
  EXPECT_EQ(count, 1u);
  EXPECT_STREQ(text, kModel);

  // The registration of the package's INF goes again.
  char names[1024] = {}, versions[1024] = {};
  count = 0;
  // This clean-up stands before the Wine skip so that it runs on both platforms.
  if (R_CheckingForPackageOnSystemA(PVX_FAMILY_MOX, names, sizeof(names), versions, sizeof(versions), &count) ==
          PVX_OK &&
      count > 0) {
    std::string list = names;
    size_t at = 0;
    // Splits the names at '!'. For "oem0.inf!oem1.inf", 17 characters long, the first piece ends
    // at 8 and the second starts at 9 and ends at 17. Then `at` becomes 18 and the loop stops.
    while (at <= list.size()) {
      size_t end = list.find('!', at);
      if (end == std::string::npos) end = list.size();
      SetupUninstallOEMInfA(list.substr(at, end - at).c_str(), SUOI_FORCEDELETE, nullptr);
      at = end + 1;
    }
  }
  // Wine's spooler does not delete drivers (ERROR_INVALID_PARAMETER); its prefix keeps this one.
  KIT_SKIP_ON_WINE("Wine's spooler cannot delete a printer driver");
  // DPD_DELETE_UNUSED_FILES also removes the files that no other driver uses, so the driver folder
  // is cleared along with the registration.
  EXPECT_TRUE(DeletePrinterDriverExA(nullptr, const_cast<char*>("Windows x64"), const_cast<char*>(kModel),
                                     DPD_DELETE_UNUSED_FILES, 0))
      << GetLastError();
  EXPECT_FALSE(Contains(DriverNames("Windows x64"), kModel));
}

TEST_F(DriverConformanceTest, ARegisteredFontIsFound) {
  const char* key = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts";
  HKEY fonts = nullptr;
  // Opens the key if it exists and creates it otherwise, so the test does not depend on fonts
  // being registered already.
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &fonts, nullptr),
            ERROR_SUCCESS);
  // An array rather than a pointer, so sizeof gives 12: the 11 characters and the terminator that
  // a REG_SZ value should include.
  const char file[] = "rynfont.ttf";
  ASSERT_EQ(RegSetValueExA(fonts, "Ryn Kit Test Face (TrueType)", 0, REG_SZ, reinterpret_cast<const BYTE*>(file),
                           sizeof(file)),
            ERROR_SUCCESS);
  // The value name ends in " (TrueType)", yet the face is found by its bare name. The next line
  // shows that the case must match.
  EXPECT_EQ(R_CheckSystemFontA("Ryn Kit Test Face"), 1u);
  EXPECT_EQ(R_CheckSystemFontA("ryn kit test face"), 0u);
  EXPECT_EQ(R_CheckSystemFontA("No Such Face At All"), 0u);
  // Only the test's own value is deleted, because the key holds the machine's real fonts.
  RegDeleteValueA(fonts, "Ryn Kit Test Face (TrueType)");
  RegCloseKey(fonts);
}

}  // namespace
