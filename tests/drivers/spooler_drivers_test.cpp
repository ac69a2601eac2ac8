// The simulated spooler's driver calls as the kit relies on them: the driver folder a caller is
// told, two-call byte counts of every level, adding from staged or named files, files in use set
// aside, drivers in use, and the driver of a printer.
#include <cstring>
#include <vector>

#include "driver_test_util.h"

namespace {

using namespace drivertest;

// Runs the Win32 printer-driver and INF calls against the state behind machine() and checks return
// values, GetLastError codes and the files left on disk. stage() writes source files, and add()
// then submits a driver that names them by bare file name, so an add can succeed only after all
// five files are staged. Steps inside a test build on each other: a driver is added before a
// printer can use it, and the printer is removed before the driver can be deleted.
class SpoolerDriversTest : public kittest::KitTest {
 protected:
  // The folder is given without a trailing backslash, since one is inserted before each name.
  void stage(const char16_t* folder, std::initializer_list<const char16_t*> files) {
    for (const char16_t* f : files) machine().writeFile(std::u16string(folder) + u"\\" + f, "bytes");
  }
  // Submits a version 3 driver made of five files: the driver file, x.dat, c.dll and the
  // dependents a.dll and b.dll. The result of the call is passed through, so the caller can read
  // GetLastError directly afterwards.
  BOOL add(const char* name, const char* environment, const char* driver = "d.dll") {
    // Zeroed so that the members left unset, such as the help file and monitor name, are null.
    DRIVER_INFO_3A info{};
    info.cVersion = 3;
    info.pName = const_cast<char*>(name);
    info.pEnvironment = const_cast<char*>(environment);
    info.pDriverPath = const_cast<char*>(driver);
    info.pDataFile = const_cast<char*>("x.dat");
    info.pConfigFile = const_cast<char*>("c.dll");
    // A list of strings ends with an empty one: the written \0 closes b.dll and the literal's own
    // terminator closes the list.
    info.pDependentFiles = const_cast<char*>("a.dll\0b.dll\0");
    return AddPrinterDriverExA(nullptr, 3, reinterpret_cast<BYTE*>(&info), APD_COPY_NEW_FILES);
  }
};

TEST_F(SpoolerDriversTest, TheCallingEnvironmentOfA32BitProcessIsX86) {
  // The first two rows differ only in process32, so together they show that the folder follows the
  // calling process and not just the machine's architecture.
  struct Case {
    WORD architecture;
    bool process32;
    const char* folder;
  } cases[] = {{9, true, "W32X86"}, {9, false, "x64"}, {0, true, "W32X86"}};
  for (const Case& c : cases) {
    machine().os.systemArchitecture = c.architecture;
    machine().os.process32 = c.process32;
    char folder[MAX_PATH] = {};
    DWORD needed = 0;
    ASSERT_TRUE(GetPrinterDriverDirectoryA(nullptr, nullptr, 1, reinterpret_cast<BYTE*>(folder), sizeof(folder), &needed));
    EXPECT_EQ(std::string(folder), std::string("C:\\WINDOWS\\system32\\spool\\drivers\\") + c.folder);
    // The size is in bytes with the terminator: the x64 path has 37 characters, so 38 is expected.
    EXPECT_EQ(needed, std::strlen(folder) + 1);
  }
  // Windows 95/98/Me drivers have their own folder; an environment the spooler does not know fails.
  char folder[MAX_PATH];
  DWORD needed = 0;
  // The odd capital checks that environment names match without regard to case.
  ASSERT_TRUE(GetPrinterDriverDirectoryA(nullptr, const_cast<char*>("windowS 4.0"), 1,
                                         reinterpret_cast<BYTE*>(folder), sizeof(folder), &needed));
  EXPECT_EQ(std::string(folder), "C:\\WINDOWS\\system32\\spool\\drivers\\WIN40");
  EXPECT_FALSE(GetPrinterDriverDirectoryA(nullptr, const_cast<char*>("Windows 3.1"), 1,
                                          reinterpret_cast<BYTE*>(folder), sizeof(folder), &needed));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_ENVIRONMENT));
}

TEST_F(SpoolerDriversTest, AddingCopiesIntoTheVersionFolderAndEveryLevelCountsItsBytes) {
  stage(kX86Folder, {u"d.dll", u"x.dat", u"c.dll", u"a.dll", u"b.dll"});
  ASSERT_TRUE(add("Ryn", "Windows NT x86")) << GetLastError();
  EXPECT_TRUE(machine().readFile(std::u16string(kX86Folder) + u"\\3\\b.dll").has_value());
  for (DWORD level = 1; level <= 6; ++level) {
    // The count starts at 7 so that the later check for 1 proves the call wrote it.
    DWORD needed = 0, count = 7;
    EXPECT_FALSE(EnumPrinterDriversW(nullptr, nullptr, level, nullptr, 0, &needed, &count));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    // The buffer has exactly the reported size, so a level that reports too few bytes fails the
    // second call.
    std::vector<BYTE> buffer(needed);
    ASSERT_TRUE(EnumPrinterDriversW(nullptr, nullptr, level, buffer.data(), needed, &needed, &count)) << level;
    EXPECT_EQ(count, 1u);
    // Level 1 starts with pName. Levels 2 to 6 start with cVersion and then pName, so the level 2
    // structure can read the name of any of them.
    const WCHAR* name = level == 1 ? reinterpret_cast<DRIVER_INFO_1W*>(buffer.data())->pName
                                   : reinterpret_cast<DRIVER_INFO_2W*>(buffer.data())->pName;
    EXPECT_EQ(kittest::utf8(name), "Ryn");
    // These levels share the level 3 layout up to pDependentFiles; levels 2 and 5 carry no
    // dependent files.
    if (level == 3 || level == 4 || level == 6) {
      auto* r = reinterpret_cast<DRIVER_INFO_3W*>(buffer.data());
      EXPECT_EQ(kittest::utf8(r->pDriverPath), "C:\\WINDOWS\\system32\\spool\\drivers\\W32X86\\3\\d.dll");
      // Steps over a.dll and its terminator to the second entry of the list, b.dll.
      const WCHAR* second = r->pDependentFiles + std::char_traits<WCHAR>::length(r->pDependentFiles) + 1;
      EXPECT_EQ(kittest::utf8(second), "C:\\WINDOWS\\system32\\spool\\drivers\\W32X86\\3\\b.dll");
    }
    // One byte less than needed must already fail.
    EXPECT_FALSE(EnumPrinterDriversW(nullptr, nullptr, level, buffer.data(), needed - 1, &needed, &count)) << level;
  }
  DWORD needed = 0, count = 0;
  EXPECT_FALSE(EnumPrinterDriversW(nullptr, nullptr, 7, nullptr, 0, &needed, &count));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_LEVEL));
}

TEST_F(SpoolerDriversTest, MissingFilesInUseFilesAndDriversInUse) {
  stage(kX86Folder, {u"d.dll", u"x.dat", u"c.dll", u"a.dll"});
  // b.dll is not staged yet. A single missing dependent file fails the whole add, and no driver is
  // registered.
  EXPECT_FALSE(add("Ryn", "Windows NT x86"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_TRUE(installed(machine(), sim::spooler::kEnvX86).empty());

  stage(kX86Folder, {u"b.dll"});
  ASSERT_TRUE(add("Ryn", "Windows NT x86"));
  std::u16string inUse = std::u16string(kX86Folder) + u"\\3\\d.dll";
  // Marks the installed d.dll as loaded; the delete below confirms that the mark blocks ordinary
  // file calls.
  machine().filesInUse.insert(inUse);
  EXPECT_FALSE(DeleteFileW(reinterpret_cast<LPCWSTR>(inUse.c_str())));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  stage(kX86Folder, {u"d.dll", u"x.dat", u"c.dll", u"a.dll", u"b.dll"});
  ASSERT_TRUE(add("Ryn", "Windows NT x86"));
  // The add succeeds although d.dll is in use, because the file goes to subfolder 1 of the version
  // folder.
  EXPECT_TRUE(machine().readFile(std::u16string(kX86Folder) + u"\\3\\1\\d.dll").has_value());

  sim::spooler::Printer printer;
  printer.name = u"Plotter";
  printer.driverName = u"Ryn";
  // From here the printer refers to the driver by name, which is what blocks its deletion.
  sim::spooler::addPrinter(machine(), printer);
  EXPECT_FALSE(DeletePrinterDriverA(nullptr, const_cast<char*>("Windows NT x86"), const_cast<char*>("Ryn")));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PRINTER_DRIVER_IN_USE));

  HANDLE h = nullptr;
  ASSERT_TRUE(OpenPrinterA(const_cast<char*>("Plotter"), &h, nullptr));
  DWORD needed = 0;
  EXPECT_FALSE(GetPrinterDriverA(h, nullptr, 2, nullptr, 0, &needed));
  std::vector<BYTE> buffer(needed);
  EXPECT_TRUE(GetPrinterDriverA(h, nullptr, 2, buffer.data(), needed, &needed));
  EXPECT_STREQ(reinterpret_cast<DRIVER_INFO_2A*>(buffer.data())->pName, "Ryn");
  // The driver was added for x86 only. The buffer is already large enough for the x86 answer, and
  // the error names the driver, not the size.
  EXPECT_FALSE(GetPrinterDriverA(h, const_cast<char*>("Windows x64"), 2, buffer.data(), needed, &needed));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_UNKNOWN_PRINTER_DRIVER));
  ClosePrinter(h);

  sim::spooler::removePrinter(machine(), u"Plotter");
  EXPECT_TRUE(DeletePrinterDriverExA(nullptr, const_cast<char*>("Windows NT x86"), const_cast<char*>("Ryn"),
                                     DPD_DELETE_UNUSED_FILES, 0));
  EXPECT_FALSE(machine().readFile(std::u16string(kX86Folder) + u"\\3\\a.dll").has_value());
  // A second delete finds nothing, which proves that the first removed the registration as well as
  // the files.
  EXPECT_FALSE(DeletePrinterDriverA(nullptr, const_cast<char*>("Windows NT x86"), const_cast<char*>("Ryn")));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_UNKNOWN_PRINTER_DRIVER));
}

TEST_F(SpoolerDriversTest, TheInfStorePublishesOncePerInf) {
  machine().writeFile(u"C:\\P\\a.inf", "[Version]\r\nCatalogFile = a.cat ; signed\r\n");
  WCHAR name[MAX_PATH];
  DWORD need = 0;
  EXPECT_FALSE(SetupCopyOEMInfW(W("C:\\P\\a.inf"), nullptr, SPOST_NONE, 0, name, MAX_PATH, &need, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND)) << "the catalog must lie beside the INF";
  machine().writeFile(u"C:\\P\\a.cat", "cat");
  ASSERT_TRUE(SetupCopyOEMInfW(W("C:\\P\\a.inf"), nullptr, SPOST_NONE, SP_COPY_NOOVERWRITE, name, MAX_PATH, &need,
                               nullptr));
  EXPECT_EQ(kittest::utf8(name), "C:\\WINDOWS\\INF\\oem0.inf");
  // Five characters cannot hold the path. The needed size is 24: 23 characters of
  // C:\WINDOWS\INF\oem0.inf and the terminator. This error comes before the one for an INF already
  // published.
  EXPECT_FALSE(SetupCopyOEMInfW(W("C:\\P\\a.inf"), nullptr, SPOST_NONE, SP_COPY_NOOVERWRITE, name, 5, &need, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(need, 24u);
  // With room for the name, publishing the same INF again fails but still returns the existing
  // oem0.inf, so a caller can learn the name from the failure.
  EXPECT_FALSE(SetupCopyOEMInfW(W("C:\\P\\a.inf"), nullptr, SPOST_NONE, SP_COPY_NOOVERWRITE, name, MAX_PATH, &need,
                                nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
  EXPECT_EQ(kittest::utf8(name), "C:\\WINDOWS\\INF\\oem0.inf");
  HMODULE setup = LoadLibraryW(W("c:\\windows\\system32\\setupapi.dll"));
  ASSERT_NE(setup, nullptr);
  // The cast goes through void* because FARPROC and the real signature are unrelated function
  // types.
  auto uninstall = reinterpret_cast<BOOL(WINAPI*)(PCWSTR, DWORD, PVOID)>(
      reinterpret_cast<void*>(GetProcAddress(setup, "SetupUninstallOEMInfW")));
  ASSERT_NE(uninstall, nullptr);
  // Takes the bare published name, not a path, and in any case.
  EXPECT_TRUE(uninstall(W("OEM0.INF"), SUOI_FORCEDELETE, nullptr));
  EXPECT_FALSE(machine().readFile(u"C:\\WINDOWS\\INF\\oem0.pnf").has_value());
  FreeLibrary(setup);
}

}  // namespace
