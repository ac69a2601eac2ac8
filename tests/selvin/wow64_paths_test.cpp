// The kit's paths that name a system folder or a key under SOFTWARE, run as the 32-bit process
// the shipped x86 libraries are on a 64-bit system, where WOW64 redirects them: each lands where
// the kit means it to.
#include <string>

#include "include/dravo.h"
#include "include/selvin.h"
#include "kit_test.h"
#include "platform/sim/winspool/port_dialogs_store.h"
#include "selvin/frame/probes.h"

namespace {

class KitWow64PathsTest : public kittest::KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    BOOL wow64 = FALSE;
    ASSERT_TRUE(IsWow64Process(GetCurrentProcess(), &wow64) && wow64) << "the sample workstation is 64-bit";
  }
  DWORD addByDialog(const char* port) {
    sim::portdialogs::Answer answer;
    answer.outcome = sim::portdialogs::Outcome::kDialog;
    sim::portdialogs::of(machine()).addPort.push_back(answer);
    DWORD added = R_AddLocalPort(port, 2);
    sim::portdialogs::of(machine()).addPort.clear();
    return added;
  }
};

// The add-port dialog's texts come from GetSystemDirectoryA() + "\spoolss.dll": System32 leads the
// 32-bit process to SysWOW64's 32-bit library. With the redirector off the same path names the
// 64-bit library, which a 32-bit process cannot load.
TEST_F(KitWow64PathsTest, TheMonitorsLibraryIsLoadedThroughTheRedirector) {
  EXPECT_EQ(addByDialog("P32"), 1u);
  PVOID old = nullptr;
  ASSERT_TRUE(Wow64DisableWow64FsRedirection(&old));
  EXPECT_EQ(addByDialog("P32off"), 0u);
  ASSERT_TRUE(Wow64RevertWow64FsRedirection(old));
  machine().os.process32 = false;  // the x64 library: System32 is its own
  EXPECT_EQ(addByDialog("P64"), 1u);
}

// "SOFTWARE\Wow6432Node" is there for the 32-bit process of a 64-bit system (the 32-bit view
// names itself), so the kit counts the system 64-bit and picks RynTamGPM64; a 32-bit system has
// no such key.
TEST_F(KitWow64PathsTest, TheWow64ProbeTellsTheSystemsWidthFromEitherProcess) {
  EXPECT_EQ(selvin::Is32BitSystem(), 0);
  machine().os.process32 = false;
  EXPECT_EQ(selvin::Is32BitSystem(), 0);
  machine().registry.erase(u"HKLM\\SOFTWARE\\Wow6432Node");
  machine().os.systemArchitecture = 0;  // PROCESSOR_ARCHITECTURE_INTEL
  machine().os.process32 = true;
  EXPECT_EQ(selvin::Is32BitSystem(), 1);
}

// The fonts key is one the two views share: the 32-bit process reads the system's fonts, while
// a key of its own under SOFTWARE goes to Wow6432Node.
TEST_F(KitWow64PathsTest, TheFontsKeyIsSharedByBothViews) {
  machine().registry.setString(u"HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts", u"Kit Sans (TrueType)",
                               u"kitsans.ttf");
  EXPECT_EQ(R_CheckSystemFontA("Kit Sans"), 1u);
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\KitVendor", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            nullptr),
            ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_NE(machine().registry.find(u"HKLM\\SOFTWARE\\Wow6432Node\\KitVendor"), nullptr);
  EXPECT_EQ(machine().registry.find(u"HKLM\\SOFTWARE\\KitVendor"), nullptr);
}

}  // namespace
