// Deletion, modification and the queue listing against the platform's own spooler (the simulated
// workstation natively, Wine's spooler under Wine, started when it is not running): the name
// checks, the order of the package codes, and a listing with no printer of the package.
#include <string>

#include "dravo_test_util.h"
#include "package_fixture.h"

using namespace dravotest;

namespace {

class RemovalConformance : public kittest::KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    StartSpooler();
  }

  // A folder that exists but holds no package: the system folder.
  static std::basic_string<WCHAR> EmptyFolder() {
    WCHAR folder[260] = {};
    GetSystemDirectoryW(folder, 259);
    return std::basic_string<WCHAR>(folder) + W("\\");
  }
  // A path for a listing, in the system folder.
  static std::basic_string<WCHAR> ListPath(const WCHAR* name) { return EmptyFolder() + name; }
  // The package's model installed as an x86 driver (a Wine prefix keeps it from an earlier run).
  static bool X86DriverInstalled() {
    DWORD needed = 0, count = 0;
    WCHAR environment[] = W("Windows NT x86");
    EnumPrinterDriversW(nullptr, environment, 2, nullptr, 0, &needed, &count);
    std::basic_string<BYTE> buffer(needed + 16, 0);
    if (!EnumPrinterDriversW(nullptr, environment, 2, buffer.data(), static_cast<DWORD>(buffer.size()), &needed, &count))
      return false;
    const auto* drivers = reinterpret_cast<const DRIVER_INFO_2W*>(buffer.data());
    for (DWORD i = 0; i < count; ++i)
      if (drivers[i].pName && S(drivers[i].pName) == u"Ryn Mox 4200") return true;
    return false;
  }
  static bool FileExists(const std::basic_string<WCHAR>& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
  }
};

TEST_F(RemovalConformance, PrinterNamesAreCheckedFirst) {
  std::basic_string<WCHAR> folder = kitpkg::packageFolderW("mox3215");
  for (const char16_t* name : {u"Kit,Printer", u"Kit!Printer", u"Kit\\Printer", u"Kit No Such Printer"}) {
    SCOPED_TRACE(kittest::utf8(Wide(name)));
    EXPECT_EQ(DeletePavlixPrinter(Wide(name), folder.c_str()), PVX_BAD_PRINTER_NAME);
    EXPECT_EQ(DeletePavlixPrinterEx(Wide(name), folder.c_str()), PVX_BAD_PRINTER_NAME);
    EXPECT_EQ(ModifyPavlixPrinter(Wide(name), nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr, folder.c_str()),
              PVX_BAD_PRINTER_NAME);
  }
  EXPECT_EQ(ModifyPavlixPrinterExt(Wide(u"Kit No Such Printer"), nullptr, folder.c_str()), PVX_INVALID_ARGUMENT);
}

// The package is read before the driver is looked for: a folder without a package is
// PVX_INF_NOT_FOUND, a package whose driver is not installed PVX_DRIVER_NOT_INSTALLED.
TEST_F(RemovalConformance, PackageCodesInTheirOrder) {
  std::basic_string<WCHAR> empty, noPackage = EmptyFolder(), package = kitpkg::packageFolderW("mox3215");
  std::basic_string<WCHAR> list = ListPath(W("kit_queues_order.xml"));
  DeleteFileW(list.c_str());
  EXPECT_EQ(DeleteAllPavlixPrinters(empty.c_str()), PVX_INF_NOT_FOUND);
  EXPECT_EQ(DeleteAllPavlixPrinters(noPackage.c_str()), PVX_INF_NOT_FOUND);
  EXPECT_EQ(DeleteAllPavlixPrintersEx(noPackage.c_str()), PVX_INF_NOT_FOUND);
  EXPECT_EQ(ListPavlixQueues(noPackage.c_str(), list.c_str()), PVX_INF_NOT_FOUND);
  if (X86DriverInstalled()) GTEST_SKIP() << "the Wine prefix holds the package's driver from an earlier run";
  EXPECT_EQ(DeleteAllPavlixPrinters(package.c_str()), PVX_DRIVER_NOT_INSTALLED);
  EXPECT_EQ(DeleteAllPavlixPrintersEx(package.c_str()), PVX_DRIVER_NOT_INSTALLED);
  EXPECT_EQ(ListPavlixQueues(package.c_str(), list.c_str()), PVX_DRIVER_NOT_INSTALLED);
  EXPECT_FALSE(FileExists(list)) << "no document without the driver";
}

// With the driver installed and no printer using it, the listing writes no file and leaves one
// of that name as it was.
TEST_F(RemovalConformance, NoPrinterOfThePackageWritesNoListing) {
  std::basic_string<WCHAR> package = kitpkg::packageFolderW("mox3215");
  DWORD r = UpgradePavlixPrinterDriver(package.c_str());
  ASSERT_TRUE(r == PVX_OK || r == PVX_DRIVER_FILES_SET_ASIDE || r == PVX_DRIVER_UP_TO_DATE)
      << "the package's x86 driver is not installed: " << std::hex << r;
  std::basic_string<WCHAR> list = ListPath(W("kit_queues_none.xml"));
  DeleteFileW(list.c_str());
  EXPECT_EQ(ListPavlixQueues(package.c_str(), list.c_str()), PVX_OK);
  EXPECT_FALSE(FileExists(list));

  HANDLE file = CreateFileW(list.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  WriteFile(file, "old", 3, &written, nullptr);
  CloseHandle(file);
  EXPECT_EQ(ListPavlixQueues(package.c_str(), list.c_str()), PVX_OK);
  file = CreateFileW(list.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  char bytes[8] = {};
  DWORD read = 0;
  ReadFile(file, bytes, sizeof(bytes), &read, nullptr);
  CloseHandle(file);
  EXPECT_EQ(std::string(bytes, read), "old");
  DeleteFileW(list.c_str());

  // Wine's spooler does not delete drivers; the prefix keeps this one.
  KIT_SKIP_ON_WINE("Wine's spooler cannot delete a printer driver");
  EXPECT_EQ(DeleteAllPavlixPrinters(package.c_str()), PVX_OK) << "only the driver is deleted";
  EXPECT_EQ(DeleteAllPavlixPrinters(package.c_str()), PVX_DRIVER_NOT_INSTALLED);
}

}  // namespace
