// Two-call reads that find what they read grown between the calls (Machine::growCall): the call
// the fault names reports the real size plus the growth and refuses the buffer as Windows does
// for that call; the call before and the call after answer as usual.
#include <string>
#include <vector>

#include "kit_test.h"
#include "platform/sim/winspool/spooler_store.h"
#include "platform/sim/version/version_info.h"

using kittest::KitTest;

namespace {

class GrownReadsTest : public KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Kit\\Grown", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    const WCHAR value[] = u"hello";  // 12 bytes
    ASSERT_EQ(RegSetValueExW(key, u"Greeting", 0, REG_SZ, reinterpret_cast<const BYTE*>(value), sizeof(value)),
              ERROR_SUCCESS);
    HKEY sub = nullptr;
    ASSERT_EQ(RegCreateKeyExW(key, u"Sub", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr), ERROR_SUCCESS);
    RegCloseKey(sub);
    RegCloseKey(key);
  }
  HKEY open() {
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Kit\\Grown", 0, KEY_READ, &key), ERROR_SUCCESS);
    return key;
  }
};

TEST_F(GrownReadsTest, RegistryValueReads) {
  HKEY key = open();
  BYTE data[64];
  DWORD size = 0;
  // The size asked on the faulted call is larger; the read after it is whole.
  machine().growCall("RegQueryValueExW", 100);
  EXPECT_EQ(RegQueryValueExW(key, u"Greeting", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 112u);
  // The read on the faulted call finds its buffer too small, whatever its size.
  machine().growCall("RegQueryValueExW", 100);
  size = sizeof(data);
  EXPECT_EQ(RegQueryValueExW(key, u"Greeting", nullptr, nullptr, data, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 112u);
  size = sizeof(data);
  EXPECT_EQ(RegQueryValueExW(key, u"Greeting", nullptr, nullptr, data, &size), ERROR_SUCCESS) << "taken once";
  EXPECT_EQ(size, 12u);

  machine().growCall("RegEnumValueW", 8);
  WCHAR name[16];
  DWORD chars = 16;
  size = sizeof(data);
  EXPECT_EQ(RegEnumValueW(key, 0, name, &chars, nullptr, nullptr, data, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 20u);
  machine().growCall("RegEnumValueA", 8);
  char ansiName[16];
  chars = 16;
  size = sizeof(data);
  EXPECT_EQ(RegEnumValueA(key, 0, ansiName, &chars, nullptr, nullptr, data, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 14u);

  // RegQueryInfoKey measures, then the names and data grow: the next read through the handle
  // finds its buffer too small; a second handle and the read after are not affected.
  HKEY other = open();
  machine().growCall("RegQueryInfoKeyW", 10);
  DWORD longest = 0;
  ASSERT_EQ(RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, &longest, nullptr, nullptr, nullptr, nullptr,
                             nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(longest, 3u);
  chars = 16;
  EXPECT_EQ(RegEnumKeyExW(other, 0, name, &chars, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  chars = 16;
  EXPECT_EQ(RegEnumKeyExW(key, 0, name, &chars, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
  chars = 16;
  EXPECT_EQ(RegEnumKeyExW(key, 0, name, &chars, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  RegCloseKey(other);
  RegCloseKey(key);
}

TEST_F(GrownReadsTest, PrinterDataDefaultPrinterAndVersionBlocks) {
  sim::spooler::Printer p;
  p.name = u"Plotter A";
  p.portName = u"LPT1:";
  p.driverName = u"Ryn Driver";
  sim::spooler::addPrinter(machine(), p);
  HANDLE printer = nullptr;
  PRINTER_DEFAULTSW admin{nullptr, nullptr, PRINTER_ALL_ACCESS};
  ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"Plotter A"), &printer, &admin));
  const WCHAR text[] = u"abc";
  ASSERT_EQ(SetPrinterDataW(printer, const_cast<LPWSTR>(u"Name"), REG_SZ, (LPBYTE)text, sizeof(text)), ERROR_SUCCESS);
  DWORD needed = 0;
  BYTE data[64];
  machine().growCall("GetPrinterDataW", 50, 2);
  EXPECT_EQ(GetPrinterDataW(printer, const_cast<LPWSTR>(u"Name"), nullptr, nullptr, 0, &needed), ERROR_MORE_DATA);
  EXPECT_EQ(needed, 8u);
  EXPECT_EQ(GetPrinterDataW(printer, const_cast<LPWSTR>(u"Name"), nullptr, data, sizeof(data), &needed),
            ERROR_MORE_DATA);
  EXPECT_EQ(needed, 58u);
  ClosePrinter(printer);

  ASSERT_TRUE(SetDefaultPrinterW(u"Plotter A"));
  DWORD chars = 0;
  machine().growCall("GetDefaultPrinterW", 5, 2);
  EXPECT_FALSE(GetDefaultPrinterW(nullptr, &chars));
  EXPECT_EQ(chars, 10u);
  WCHAR name[64];
  chars = 64;
  SetLastError(0);
  EXPECT_FALSE(GetDefaultPrinterW(name, &chars));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(chars, 15u);

  // A version block grown after its size was asked: the buffer holds its start, and the block's
  // length there never claims more than the buffer.
  sim::VersionInfo info;
  info.tables = {{u"040904b0", {{u"FileVersion", u"3.1.0.7"}}}};
  info.translations = {{0x0409, 1200}};
  machine().writeFile(u"C:\\Kit\\x.dll", sim::buildVersionBlock(info));
  DWORD size = GetFileVersionInfoSizeW(u"C:\\Kit\\x.dll", nullptr);
  ASSERT_GT(size, 0u);
  machine().growCall("GetFileVersionInfoSizeW", 64);
  EXPECT_EQ(GetFileVersionInfoSizeW(u"C:\\Kit\\x.dll", nullptr), size + 64);
  std::vector<BYTE> block(size, 0xCC);
  machine().growCall("GetFileVersionInfoW", 4096);
  ASSERT_TRUE(GetFileVersionInfoW(u"C:\\Kit\\x.dll", 0, size, block.data()));
  WORD length = static_cast<WORD>(block[0] | block[1] << 8);
  EXPECT_LE(length, size);
  ASSERT_TRUE(GetFileVersionInfoW(u"C:\\Kit\\x.dll", 0, size, block.data()));
  void* value = nullptr;
  UINT valueLength = 0;
  EXPECT_TRUE(VerQueryValueW(block.data(), u"\\StringFileInfo\\040904b0\\FileVersion", &value, &valueLength));
}

}  // namespace
