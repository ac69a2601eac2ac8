// System information calls as the kit's platform probes use them, on the simulated machine and
// under Wine alike.
#include <cstring>

#include "kit_test.h"

namespace {

using SystemInfoTest = kittest::KitTest;

// GetVersionEx takes only the two structures of its own width, told apart by their size.
TEST_F(SystemInfoTest, VersionCallsTakeOnlyTheStructuresOfTheirWidth) {
  struct Case {
    DWORD size;
    bool ansiTakes, wideTakes;
  } cases[] = {{sizeof(OSVERSIONINFOA), true, false},
               {sizeof(OSVERSIONINFOEXA), true, false},
               {sizeof(OSVERSIONINFOW), false, true},
               {sizeof(OSVERSIONINFOEXW), false, true},
               {0, false, false},
               {sizeof(OSVERSIONINFOEXW) + 4, false, false}};
  for (const Case& c : cases) {
    for (bool wide : {false, true}) {
      SCOPED_TRACE(testing::Message() << (wide ? "GetVersionExW " : "GetVersionExA ") << c.size);
      alignas(8) unsigned char block[512];
      std::memset(block, 0, sizeof(block));
      std::memcpy(block, &c.size, sizeof(c.size));
      SetLastError(0);
      BOOL ok = wide ? GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(block))
                     : GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(block));
      bool takes = wide ? c.wideTakes : c.ansiTakes;
      EXPECT_EQ(ok != FALSE, takes);
      if (takes) {
        EXPECT_GE(reinterpret_cast<OSVERSIONINFOA*>(block)->dwMajorVersion, 5u);
      } else if (!wide) {  // the wide call's error: see the test below
        EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);
      }
    }
  }
}

TEST_F(SystemInfoTest, WideVersionCallRefusesAnAnsiStructureAsTooSmall) {
  KIT_SKIP_ON_WINE("Wine's GetVersionExW refuses a wrong size without setting the last error");
  alignas(8) unsigned char block[512] = {};
  DWORD size = sizeof(OSVERSIONINFOA);
  std::memcpy(block, &size, sizeof(size));
  SetLastError(0);
  EXPECT_FALSE(GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(block)));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);
}

}  // namespace
