// The lookup exports and the target environment against the platform's own spooler (the
// simulated workstation natively, Wine's spooler under Wine).
#include "dravo_test_util.h"

using namespace dravotest;

namespace {

class LookupExports : public kittest::KitTest {};

// FALSE here does not mean that the name can be used, only that it is not taken. "!" is tried for
// printer names alone and "/" for share names alone.
TEST_F(LookupExports, ForbiddenCharactersAreNeverInUse) {
  for (const char16_t* name : {u"a\\b", u"Plot!", u"one,two"}) EXPECT_FALSE(IsPrinterNameInUse(Wide(name)));
  for (const char16_t* name : {u"a\\b", u"a/b", u"one,two"}) EXPECT_FALSE(IsShareNameInUse(Wide(name)));
}

TEST_F(LookupExports, UnknownNamesAreFree) {
  EXPECT_FALSE(IsPrinterNameInUse(Wide(u"Kit Test Printer That Does Not Exist")));
  EXPECT_FALSE(IsShareNameInUse(Wide(u"KitTestShareThatDoesNotExist")));
  EXPECT_FALSE(IsPrintPortAlreadyExisting(Wide(u"KIT_TEST_NO_SUCH_PORT:")));
}

// The port export answers TRUE for a missing name as well, so TRUE does not prove that such a port
// exists.
TEST_F(LookupExports, BuiltInPortsExistAndAnEmptyNameCountsAsExisting) {
  EXPECT_TRUE(IsPrintPortAlreadyExisting(Wide(u"FILE:")));
  EXPECT_TRUE(IsPrintPortAlreadyExisting(Wide(u"")));
  EXPECT_TRUE(IsPrintPortAlreadyExisting(nullptr));
}

TEST_F(LookupExports, TargetEnvironmentOfA64BitSystem) {
  DWORD version = 0, bitness = 0, productClass = 9;
  ASSERT_EQ(R_GetTargetEnvironmentA(&version, &bitness, &productClass), PVX_OK);
  // Only the major version, in the high word, is compared, since the real system's version varies.
  EXPECT_GE(version >> 16, 5u);
  EXPECT_EQ(bitness, 64u) << "these test machines are 64-bit";
  EXPECT_EQ(productClass, 1u);
  // Each output is optional, and leaving out all three still runs the checks.
  EXPECT_EQ(R_GetTargetEnvironmentA(nullptr, nullptr, nullptr), PVX_OK);
}

}  // namespace
