// A 32-bit installer on 64-bit Windows (WOW64), as the x86 kit meets it: the process is 32-bit
// and knows itself as WOW64, the system beneath it is x64, and the system folder it names is
// redirected to the 32-bit one while the spooler's driver folders are not. The x64 step of the
// 32-bit host (the package's x64 files staged for the spooler) depends on the last point.
#include <cstring>
#include <string>

#include "kit_test.h"

namespace {

using Wow64Test = kittest::KitTest;

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
  return s;
}

TEST_F(Wow64Test, TheProcessIs32BitOnAn64BitSystem) {
  EXPECT_EQ(sizeof(void*), 4u);
  BOOL wow64 = FALSE;
  ASSERT_TRUE(IsWow64Process(GetCurrentProcess(), &wow64)) << GetLastError();
  EXPECT_TRUE(wow64);
  SYSTEM_INFO native{}, own{};
  GetNativeSystemInfo(&native);
  GetSystemInfo(&own);
  EXPECT_EQ(native.wProcessorArchitecture, PROCESSOR_ARCHITECTURE_AMD64);
  EXPECT_EQ(own.wProcessorArchitecture, PROCESSOR_ARCHITECTURE_INTEL);
}

TEST_F(Wow64Test, TheSystemFolderIsRedirectedAndTheSpoolerFoldersAreNot) {
  char system[MAX_PATH] = {}, wow[MAX_PATH] = {};
  ASSERT_GT(GetSystemDirectoryA(system, MAX_PATH), 0u);
  ASSERT_GT(GetSystemWow64DirectoryA(wow, MAX_PATH), 0u) << GetLastError();
  EXPECT_NE(lower(system), lower(wow));
  EXPECT_NE(lower(wow).find("syswow64"), std::string::npos) << wow;

  // The spooler names its x64 and x86 driver folders under system32 for a 32-bit caller too.
  struct Case {
    const char* environment;
    const char* tail;
  } cases[] = {{"Windows x64", "\\system32\\spool\\drivers\\x64"}, {"Windows NT x86", "\\system32\\spool\\drivers\\w32x86"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.environment);
    char folder[MAX_PATH] = {};
    DWORD needed = 0;
    ASSERT_TRUE(GetPrinterDriverDirectoryA(nullptr, const_cast<char*>(c.environment), 1,
                                           reinterpret_cast<BYTE*>(folder), sizeof(folder), &needed))
        << GetLastError();
    std::string got = lower(folder), tail = c.tail;
    ASSERT_GE(got.size(), tail.size()) << folder;
    EXPECT_EQ(got.substr(got.size() - tail.size()), tail) << folder;
  }

  // A file the 32-bit process writes into the x64 driver folder is where the 64-bit spooler looks
  // (not in syswow64\spool): the same file seen through the redirection-free path, sysnative.
  char x64[MAX_PATH] = {};
  DWORD needed = 0;
  ASSERT_TRUE(GetPrinterDriverDirectoryA(nullptr, const_cast<char*>("Windows x64"), 1,
                                         reinterpret_cast<BYTE*>(x64), sizeof(x64), &needed));
  std::string probe = std::string(x64) + "\\kit_wow64_probe.txt";
  HANDLE file = CreateFileA(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << GetLastError();
  CloseHandle(file);
  char windows[MAX_PATH] = {};
  ASSERT_GT(GetWindowsDirectoryA(windows, MAX_PATH), 0u);
  std::string native = std::string(windows) + "\\sysnative\\spool\\drivers\\x64\\kit_wow64_probe.txt";
  std::string redirected = std::string(windows) + "\\syswow64\\spool\\drivers\\x64\\kit_wow64_probe.txt";
  EXPECT_NE(GetFileAttributesA(native.c_str()), INVALID_FILE_ATTRIBUTES) << native;
  EXPECT_EQ(GetFileAttributesA(redirected.c_str()), INVALID_FILE_ATTRIBUTES) << redirected;
  EXPECT_TRUE(DeleteFileA(probe.c_str())) << GetLastError();
}

}  // namespace
