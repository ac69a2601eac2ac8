// What a process sees of WOW64, the same on the simulated machine and on a real Win32 system: a
// 32-bit process on a 64-bit system has System32 redirected to SysWOW64 and Sysnative naming the
// real System32, and HKLM\SOFTWARE redirected to its Wow6432Node but for the shared keys; a 64-bit
// process sees neither. Under wine64 the program is a 64-bit process, under WOW64 Wine (the x86
// build) a 32-bit one; natively it runs both ways. And the ANSI spooler calls ask for as many
// bytes as their wide forms.
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "fixture_driver.h"
#include "kit_test.h"

namespace {

class Wow64Test : public kittest::KitTest {
 protected:
  // Runs `body` as the process this program is, and natively also as the other width.
  template <class Body>
  void EachWidth(Body body) {
    body();
#if !KIT_ON_WINDOWS
    machine().os.process32 = !machine().os.process32;
    SCOPED_TRACE(machine().os.process32 ? "as a 32-bit process" : "as a 64-bit process");
    body();
#endif
  }
};

bool UnderWow64() {
  BOOL wow64 = FALSE;
  return IsWow64Process(GetCurrentProcess(), &wow64) && wow64;
}

bool System64() {
  SYSTEM_INFO info{};
  GetNativeSystemInfo(&info);
  return info.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64;
}

std::string SystemFolder() {
  char folder[MAX_PATH] = {};
  UINT n = GetSystemDirectoryA(folder, MAX_PATH);
  return std::string(folder, n);
}

std::string WindowsFolder() {
  char folder[MAX_PATH] = {};
  UINT n = GetWindowsDirectoryA(folder, MAX_PATH);
  return std::string(folder, n);
}

bool SameNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

bool WriteFileAt(const std::string& path) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  WriteFile(file, "64", 2, &written, nullptr);
  CloseHandle(file);
  return true;
}

// Runs `body` with the file-system redirector off when the process has one.
template <class Body>
void Unredirected(Body body) {
  PVOID old = nullptr;
  bool off = UnderWow64() && Wow64DisableWow64FsRedirection(&old);
  body();
  if (off) Wow64RevertWow64FsRedirection(old);
}

TEST_F(Wow64Test, SystemFoldersAsTheProcessSeesThem) {
  EachWidth([] {
    const std::string system = SystemFolder(), windows = WindowsFolder();
    const std::string only64 = system + "\\kit_wow64_only64.dll";
    bool written = false;
    Unredirected([&] { written = WriteFileAt(only64); });
    ASSERT_TRUE(written);
    const bool wow = UnderWow64();
    EXPECT_EQ(Exists(only64), !wow) << "System32 leads a 32-bit process to SysWOW64";
    EXPECT_EQ(Exists(windows + "\\Sysnative\\kit_wow64_only64.dll"), wow) << "Sysnative is the real System32";
    // A folder Windows exempts is the same folder to both.
    EXPECT_TRUE(Exists(system + "\\spool\\drivers"));
    // The 32-bit system folder of a 64-bit system, by name and as a folder.
    char wow64Dir[MAX_PATH] = {};
    UINT n = GetSystemWow64DirectoryA(wow64Dir, MAX_PATH);
    if (System64()) {
      EXPECT_EQ(n, std::strlen(wow64Dir));
      EXPECT_TRUE(SameNoCase(wow64Dir, windows + "\\SysWOW64")) << wow64Dir;
      DWORD attributes = GetFileAttributesA(wow64Dir);
      EXPECT_TRUE(attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY));
    } else {
      EXPECT_EQ(n, 0u);
      EXPECT_EQ(GetLastError(), (DWORD)ERROR_CALL_NOT_IMPLEMENTED);
    }
    // The redirector off and back: System32 is the real one in between.
    if (wow) {
      PVOID old = nullptr;
      ASSERT_TRUE(Wow64DisableWow64FsRedirection(&old));
      EXPECT_TRUE(Exists(only64));
      EXPECT_TRUE(Wow64RevertWow64FsRedirection(old));
      EXPECT_FALSE(Exists(only64));
    } else {
      PVOID old = nullptr;
      EXPECT_FALSE(Wow64DisableWow64FsRedirection(&old)) << "only a 32-bit process on a 64-bit system has one";
    }
    Unredirected([&] { DeleteFileA(only64.c_str()); });
  });
}

// An INF's printer driver and print processor folders (%66000%, %66001%) are those of the
// process's own environment, as the spooler gives them when asked without one: W32X86 for a
// 32-bit process, on a 64-bit system too.
TEST_F(Wow64Test, AnInfsDriverFoldersAreThoseOfTheProcess) {
  const std::string inf = WindowsFolder() + "\\kit_wow64_dirids.inf";
  HANDLE file = CreateFileA(inf.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  const char text[] = "[Version]\r\nSignature=\"$Windows NT$\"\r\n[S]\r\nd=%66000%\r\np=%66001%\r\n";
  DWORD written = 0;
  WriteFile(file, text, sizeof(text) - 1, &written, nullptr);
  CloseHandle(file);
  EachWidth([&] {
    auto line = [&](const char* key) {
      HINF h = SetupOpenInfFileA(inf.c_str(), nullptr, INF_STYLE_WIN4, nullptr);
      char value[MAX_PATH] = "<none>";
      if (h != INVALID_HANDLE_VALUE) {
        if (!SetupGetLineTextA(nullptr, h, "S", key, value, MAX_PATH, nullptr)) std::strcpy(value, "<none>");
        SetupCloseInfFile(h);
      }
      return std::string(value);
    };
    char drivers[MAX_PATH] = {}, processors[MAX_PATH] = {};
    DWORD need = 0;
    ASSERT_TRUE(GetPrinterDriverDirectoryA(nullptr, nullptr, 1, reinterpret_cast<BYTE*>(drivers), MAX_PATH, &need));
    ASSERT_TRUE(GetPrintProcessorDirectoryA(nullptr, nullptr, 1, reinterpret_cast<BYTE*>(processors), MAX_PATH, &need));
    const char* folder = System64() && !UnderWow64() ? "\\x64" : "\\w32x86";
    EXPECT_TRUE(SameNoCase(std::string(drivers).substr(std::strlen(drivers) - std::strlen(folder)), folder)) << drivers;
    EXPECT_TRUE(SameNoCase(line("d"), drivers)) << line("d");
    EXPECT_TRUE(SameNoCase(line("p"), processors)) << line("p");
  });
  DeleteFileA(inf.c_str());
}

bool KeyExists(const char* path, REGSAM view) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_READ | view, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

void RemoveKey(const char* parent, const char* name, REGSAM view) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, parent, 0, KEY_ALL_ACCESS | view, &key) != ERROR_SUCCESS) return;
  RegDeleteKeyA(key, name);
  RegCloseKey(key);
}

TEST_F(Wow64Test, SoftwareKeysAsTheProcessSeesThem) {
  EachWidth([] {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\KitWow64Vendor64", 0, nullptr, 0,
                              KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
    const bool wow = UnderWow64();
    EXPECT_EQ(KeyExists("SOFTWARE\\KitWow64Vendor64", 0), !wow) << "a 32-bit process sees SOFTWARE\\Wow6432Node";
    EXPECT_TRUE(KeyExists("SOFTWARE\\KitWow64Vendor64", KEY_WOW64_64KEY));
    if (System64()) {
      EXPECT_FALSE(KeyExists("SOFTWARE\\KitWow64Vendor64", KEY_WOW64_32KEY));
      // A key made in the 32-bit view is the 64-bit view's Wow6432Node key.
      ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\KitWow64Vendor32", 0, nullptr, 0,
                                KEY_ALL_ACCESS | KEY_WOW64_32KEY, nullptr, &key, nullptr),
                ERROR_SUCCESS);
      RegCloseKey(key);
      EXPECT_TRUE(KeyExists("SOFTWARE\\Wow6432Node\\KitWow64Vendor32", KEY_WOW64_64KEY));
      EXPECT_EQ(KeyExists("SOFTWARE\\KitWow64Vendor32", 0), wow);
      // A key opened in one view keeps that view for the keys below it.
      HKEY software = nullptr;
      ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE", 0, KEY_READ | KEY_WOW64_64KEY, &software), ERROR_SUCCESS);
      HKEY below = nullptr;
      EXPECT_EQ(RegOpenKeyExA(software, "KitWow64Vendor64", 0, KEY_READ, &below), ERROR_SUCCESS);
      if (below) RegCloseKey(below);
      RegCloseKey(software);
      RemoveKey("SOFTWARE", "KitWow64Vendor32", KEY_WOW64_32KEY);
      EXPECT_FALSE(KeyExists("SOFTWARE\\Wow6432Node\\KitWow64Vendor32", KEY_WOW64_64KEY));
    }
    // The spooler's keys under HKLM\SYSTEM are the same in both views.
    EXPECT_TRUE(KeyExists("SYSTEM\\CurrentControlSet\\Control\\Print\\Printers", KEY_WOW64_32KEY));
    EXPECT_TRUE(KeyExists("SYSTEM\\CurrentControlSet\\Control\\Print\\Printers", KEY_WOW64_64KEY));
    RemoveKey("SOFTWARE", "KitWow64Vendor64", KEY_WOW64_64KEY);
    EXPECT_FALSE(KeyExists("SOFTWARE\\KitWow64Vendor64", KEY_WOW64_64KEY));
  });
}

// Two-call sizes: what the ANSI call asks for, then what the wide call asks for.
template <class CallA, class CallW>
void ExpectSameNeeds(const char* what, CallA a, CallW w) {
  DWORD needA = 0, needW = 0;
  a(&needA);
  w(&needW);
  EXPECT_EQ(needA, needW) << what;
  // The ANSI records fit the size asked for.
  std::vector<BYTE> buffer(needA + 1);
  DWORD again = 0;
  if (needA) {
    EXPECT_TRUE(a(&again, buffer.data(), needA)) << what;
  }
}

TEST_F(Wow64Test, AnsiSpoolerCallsAskAsManyBytesAsTheWideOnes) {
#if !KIT_ON_WINDOWS
  // The workstation has no driver of its own: one for each environment, with texts in every field.
  for (const char16_t* environment : {sim::spooler::kEnvX64, u"Windows NT x86"}) {
    sim::spooler::Driver d;
    d.name = u"Kit Sizes Driver";
    d.environment = environment;
    d.driverPath = u"kitsizes.dll";
    d.dataFile = u"kitsizes.gpd";
    d.configFile = u"kitsizesui.dll";
    d.helpFile = u"kitsizes.hlp";
    d.dependentFiles = {u"kitsizes1.dll", u"kitsizes2.ini"};
    d.defaultDataType = u"RAW";
    d.manufacturer = u"Kit";
    sim::spooler::addDriver(machine(), d);
  }
#endif
  DWORD needed = 0, count = 0;
  EnumPrinterDriversW(nullptr, nullptr, 2, nullptr, 0, &needed, &count);
  // A new Wine prefix has no driver: the package fixture's, removed again at the end.
  const bool fixture = count == 0 && kittest::onWine() && kitpkg::InstallFixtureDriver();
  EnumPrinterDriversW(nullptr, nullptr, 2, nullptr, 0, &needed, &count);
  std::vector<BYTE> drivers(needed + 1);
  if (!EnumPrinterDriversW(nullptr, nullptr, 2, drivers.data(), needed, &needed, &count) || count == 0)
    GTEST_SKIP() << "no printer driver is installed";
  const auto* driver = reinterpret_cast<const DRIVER_INFO_2W*>(drivers.data());
  std::basic_string<WCHAR> name = W("Kit WOW64 sizes");
  std::basic_string<WCHAR> port = W("LPT1:"), driverName = driver->pName, processor = W("WinPrint"),
                           datatype = W("RAW");
  PRINTER_INFO_2W info{};
  info.pPrinterName = name.data();
  info.pPortName = port.data();
  info.pDriverName = driverName.data();
  info.pPrintProcessor = processor.data();
  info.pDatatype = datatype.data();
  HANDLE printer = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
  ASSERT_NE(printer, nullptr) << GetLastError();

  for (DWORD level : {1u, 2u, 4u, 5u}) {
    SCOPED_TRACE(level);
    ExpectSameNeeds(
        "EnumPrinters",
        [&](DWORD* need, LPBYTE b = nullptr, DWORD size = 0) {
          DWORD n = 0;
          return EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, level, b, size, need, &n);
        },
        [&](DWORD* need) {
          DWORD n = 0;
          return EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, level, nullptr, 0, need, &n);
        });
  }
  for (DWORD level : {1u, 2u, 4u, 5u}) {
    SCOPED_TRACE(level);
    ExpectSameNeeds(
        "GetPrinter",
        [&](DWORD* need, LPBYTE b = nullptr, DWORD size = 0) { return GetPrinterA(printer, level, b, size, need); },
        [&](DWORD* need) { return GetPrinterW(printer, level, nullptr, 0, need); });
  }
  for (DWORD level : {1u, 2u, 3u, 4u, 5u, 6u}) {
    SCOPED_TRACE(level);
    ExpectSameNeeds(
        "GetPrinterDriver",
        [&](DWORD* need, LPBYTE b = nullptr, DWORD size = 0) {
          return GetPrinterDriverA(printer, nullptr, level, b, size, need);
        },
        [&](DWORD* need) { return GetPrinterDriverW(printer, nullptr, level, nullptr, 0, need); });
    ExpectSameNeeds(
        "EnumPrinterDrivers",
        [&](DWORD* need, LPBYTE b = nullptr, DWORD size = 0) {
          DWORD n = 0;
          return EnumPrinterDriversA(nullptr, nullptr, level, b, size, need, &n);
        },
        [&](DWORD* need) {
          DWORD n = 0;
          return EnumPrinterDriversW(nullptr, nullptr, level, nullptr, 0, need, &n);
        });
  }
  // Wine's EnumPortsA and EnumMonitorsA ask for their packed ANSI bytes; Windows' winspool fills
  // the wide records and converts them in place, as for the printers and drivers above.
  for (DWORD level : {1u, 2u}) {
    if (kittest::onWine()) break;
    SCOPED_TRACE(level);
    ExpectSameNeeds(
        "EnumPorts",
        [&](DWORD* need, LPBYTE b = nullptr, DWORD size = 0) {
          DWORD n = 0;
          return EnumPortsA(nullptr, level, b, size, need, &n);
        },
        [&](DWORD* need) {
          DWORD n = 0;
          return EnumPortsW(nullptr, level, nullptr, 0, need, &n);
        });
    ExpectSameNeeds(
        "EnumMonitors",
        [&](DWORD* need, LPBYTE b = nullptr, DWORD size = 0) {
          DWORD n = 0;
          return EnumMonitorsA(nullptr, level, b, size, need, &n);
        },
        [&](DWORD* need) {
          DWORD n = 0;
          return EnumMonitorsW(nullptr, level, nullptr, 0, need, &n);
        });
  }
  EXPECT_TRUE(DeletePrinter(printer));
  ClosePrinter(printer);
  if (fixture) kitpkg::RemoveFixtureDriver();
}

}  // namespace
