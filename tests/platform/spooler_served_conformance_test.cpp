// Spooler calls a capture, a restore or the kit meets beyond the common ones: forms, the print
// processor and its folder, printer data by key, and checking a device mode. The same facts
// hold on the simulated machine and under Wine.
#include <cctype>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "kit_test.h"

#if KIT_ON_WINDOWS
// Exported by winspool.drv; the compiler's headers do not declare it.
extern "C" BOOL WINAPI AddPortExA(LPSTR server, DWORD level, LPBYTE buffer, LPSTR monitor);
#endif

namespace {

using SpoolerServedTest = kittest::KitTest;

// Drives the spooler purely through its Win32 calls and never touches the simulated machine's own
// records, which is what lets the same assertions run on another implementation. List calls are
// made twice, first for the size and then with a buffer of that size. Where a path or name may
// differ in case or in its leading folders, the test lowers it and compares only the stable part.
// Before several calls that must fail, the last error is set to a marker value, so the code read
// afterwards is known to come from that call. The port test changes the spooler and removes its
// port again at the end.
std::string lower(std::string t) {
  for (char& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return t;
}

TEST_F(SpoolerServedTest, FormsAreListedAndFoundByName) {
  HANDLE server = nullptr;
  // A null printer name opens the print server itself, which is enough for listing forms.
  ASSERT_TRUE(OpenPrinterW(nullptr, &server, nullptr));
  DWORD needed = 0, returned = 0;
  EXPECT_FALSE(EnumFormsW(server, 1, nullptr, 0, &needed, &returned));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);
  std::vector<BYTE> buffer(needed);
  // One byte too few is refused, and needed must still hold the full size for the call after it.
  ASSERT_TRUE(EnumFormsW(server, 1, buffer.data(), needed - 1, &needed, &returned) == FALSE);
  ASSERT_TRUE(EnumFormsW(server, 1, buffer.data(), needed, &needed, &returned)) << GetLastError();
  // Only a lower bound, since the number of forms may differ between systems.
  ASSERT_GT(returned, 10u);
  const auto* forms = reinterpret_cast<const FORM_INFO_1W*>(buffer.data());
  bool a4 = false;
  for (DWORD i = 0; i < returned; ++i)
    if (kittest::utf8(forms[i].pName) == "A4") {
      a4 = true;
      // Form sizes are in thousandths of a millimetre: 210000 by 297000 is 210 by 297 mm.
      EXPECT_EQ(forms[i].Size.cx, 210000);
      EXPECT_EQ(forms[i].Size.cy, 297000);
      EXPECT_EQ(forms[i].Flags, (DWORD)FORM_BUILTIN);
    }
  EXPECT_TRUE(a4);

  BYTE one[256];
  ASSERT_TRUE(GetFormA(server, const_cast<char*>("Letter"), 1, one, sizeof(one), &needed)) << GetLastError();
  const auto* letter = reinterpret_cast<const FORM_INFO_1A*>(one);
  EXPECT_STREQ(letter->pName, "Letter");
  // Letter is 8.5 by 11 inches; at 25.4 mm an inch that is 215.9 by 279.4 mm, hence 215900 here
  // and 279400 below.
  EXPECT_EQ(letter->Size.cx, 215900);
  EXPECT_EQ(letter->ImageableArea.bottom, 279400);
  WCHAR wideLetter[] = W("Letter");
  ASSERT_TRUE(GetFormW(server, wideLetter, 1, one, sizeof(one), &needed));
  // The size covers the record and the name stored with it: Letter is six characters and a
  // terminator, so seven WCHARs are added.
  EXPECT_EQ(needed, sizeof(FORM_INFO_1W) + sizeof(wideLetter));
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(GetFormA(server, const_cast<char*>("Kit No Such Form"), 1, one, sizeof(one), &needed));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_FORM_NAME);
  ClosePrinter(server);
}

TEST_F(SpoolerServedTest, ThePrintProcessorAndItsFolder) {
  DWORD needed = 0, returned = 0;
  EXPECT_FALSE(EnumPrintProcessorsW(nullptr, nullptr, 1, nullptr, 0, &needed, &returned));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);
  std::vector<BYTE> buffer(needed);
  ASSERT_TRUE(EnumPrintProcessorsW(nullptr, nullptr, 1, buffer.data(), needed, &needed, &returned));
  ASSERT_GE(returned, 1u);
  EXPECT_EQ(lower(kittest::utf8(reinterpret_cast<const PRINTPROCESSOR_INFO_1W*>(buffer.data())[0].pName)), "winprint");

  char folder[MAX_PATH];
  ASSERT_TRUE(GetPrintProcessorDirectoryA(nullptr, const_cast<char*>("Windows x64"), 1,
                                          reinterpret_cast<BYTE*>(folder), sizeof(folder), &needed));
  std::string f = lower(folder);
  // The suffix is 19 characters long. Only the end is compared because the Windows folder before
  // it can vary.
  EXPECT_EQ(f.substr(f.size() - 19), "\\spool\\prtprocs\\x64") << folder;
  WCHAR wide[MAX_PATH];
  ASSERT_TRUE(GetPrintProcessorDirectoryW(nullptr, const_cast<WCHAR*>(W("Windows x64")), 1,
                                          reinterpret_cast<BYTE*>(wide), sizeof(wide), &needed));
  // The wide call counts bytes, not characters, and includes the terminator.
  EXPECT_EQ(needed, (f.size() + 1) * sizeof(WCHAR));
  EXPECT_FALSE(GetPrintProcessorDirectoryA(nullptr, const_cast<char*>("Kit No Such Environment"), 1,
                                           reinterpret_cast<BYTE*>(folder), sizeof(folder), &needed));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_ENVIRONMENT);
}

TEST_F(SpoolerServedTest, PrinterDataByKeyOnTheServersHandle) {
  HANDLE server = nullptr;
  ASSERT_TRUE(OpenPrinterA(nullptr, &server, nullptr));
  DWORD type = 0, needed = 0;
  char folder[MAX_PATH];
  // This call returns its error code directly instead of setting the last error.
  ASSERT_EQ(GetPrinterDataExA(server, "", "DefaultSpoolDirectory", &type, reinterpret_cast<BYTE*>(folder),
                              sizeof(folder), &needed),
            (DWORD)ERROR_SUCCESS);
  EXPECT_EQ(type, (DWORD)REG_SZ);
  std::string f = lower(folder);
  // The suffix is 15 characters long; the folder before it can vary.
  EXPECT_EQ(f.substr(f.size() - 15), "\\spool\\printers") << folder;
  ClosePrinter(server);
}

// A device mode is valid when the buffer holds its fields mask and each field the mask names.
TEST_F(SpoolerServedTest, ADeviceModeIsValidWhenItsBufferHoldsTheFieldsItNames) {
  DEVMODEW dm{};
  dm.dmSize = sizeof(DEVMODEW);
  // With two-byte characters dmFields starts at byte 72, so the mask ends at 76.
  const size_t maskEnd = offsetof(DEVMODEW, dmFields) + sizeof(DWORD);
  // Each pair of cases sits on a boundary. An empty mask needs 76 bytes and fails at 75;
  // dmOrientation ends at 78, so 78 passes and 77 fails; dmCopies begins at 86 and ends at 88, so
  // 88 passes and 86 fails. dmSize keeps its full value throughout, so the verdict follows the
  // size passed in.
  struct Case {
    DWORD fields;
    size_t size;
    bool valid;
  } cases[] = {{0, maskEnd, true},
               {0, maskEnd - 1, false},
               {DM_ORIENTATION, offsetof(DEVMODEW, dmOrientation) + sizeof(short), true},
               {DM_ORIENTATION, offsetof(DEVMODEW, dmOrientation) + sizeof(short) - 1, false},
               {DM_COPIES, offsetof(DEVMODEW, dmCopies) + sizeof(short), true},
               {DM_COPIES, offsetof(DEVMODEW, dmCopies), false},
               {DM_PAPERSIZE | DM_FORMNAME, sizeof(DEVMODEW), true}};
  for (const Case& c : cases) {
    dm.dmFields = c.fields;
    EXPECT_EQ(IsValidDevmodeW(&dm, c.size) != FALSE, c.valid) << std::hex << c.fields << " in " << std::dec << c.size;
  }
  EXPECT_FALSE(IsValidDevmodeW(nullptr, sizeof(dm)));
}

// Compares names without regard to case. A list that can't be read counts as not holding the port.
bool portListed(const char* name) {
  DWORD needed = 0, returned = 0;
  EnumPortsA(nullptr, 1, nullptr, 0, &needed, &returned);
  // At least one byte, so that data() points at real storage even when no size was reported.
  std::vector<BYTE> buffer(needed ? needed : 1);
  if (!EnumPortsA(nullptr, 1, buffer.data(), needed, &needed, &returned)) return false;
  const auto* ports = reinterpret_cast<const PORT_INFO_1A*>(buffer.data());
  for (DWORD i = 0; i < returned; ++i)
    if (lower(ports[i].pName) == lower(name)) return true;
  return false;
}

// A Local Port monitor port added without a dialog, and deleted again.
TEST_F(SpoolerServedTest, AddPortExAddsALocalPortAndDeletePortRemovesIt) {
  // The process id keeps runs at the same time from using one port name.
  const std::string name = "C:\\kit_port_" + std::to_string(GetCurrentProcessId()) + ".prn";
  // The record only points at the text of name, so name must outlive each call that uses it.
  PORT_INFO_1A info{const_cast<char*>(name.c_str())};
  ASSERT_TRUE(AddPortExA(nullptr, 1, reinterpret_cast<BYTE*>(&info), const_cast<char*>("Local Port")))
      << GetLastError();
  EXPECT_TRUE(portListed(name.c_str()));
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(AddPortExA(nullptr, 1, reinterpret_cast<BYTE*>(&info), const_cast<char*>("Local Port")));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER) << "the port is there";
  SetLastError(0xdeadbeef);
  // The port exists already, so getting the level error shows that the level is checked before the
  // duplicate.
  EXPECT_FALSE(AddPortExA(nullptr, 3, reinterpret_cast<BYTE*>(&info), const_cast<char*>("Local Port")));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_LEVEL);

  ASSERT_TRUE(DeletePortA(nullptr, nullptr, const_cast<char*>(name.c_str()))) << GetLastError();
  EXPECT_FALSE(portListed(name.c_str()));
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(DeletePortA(nullptr, nullptr, const_cast<char*>(name.c_str())));
  // Checks that the call set some error, without fixing which one.
  EXPECT_NE(GetLastError(), 0xdeadbeefu);
}

}  // namespace
