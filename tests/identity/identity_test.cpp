// ryntamid: its string table through GetString, its small exports, and its version resource.
// Natively the string table comes from the .res that windres compiles from ryntamid.rc; under
// Wine the test loads the built ryntamid.dll.
#include <string>

#include "common/versions.h"
#include "fixture_files.h"
#include "kit_test.h"
#if !KIT_ON_WINDOWS
#include "identity/ryntamid.h"
#endif

namespace {

using GetStringFn = int(WINAPI*)(int, WCHAR*);
using FnParamFn = int (*)();

// Lets the same tests run over the linked functions and over the built DLL: SetUp fills the two
// function pointers either way, and the tests call only through them.
class IdentityTest : public kittest::KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
#if KIT_ON_WINDOWS
    module_ = LoadLibraryA(RYNTAMID_DLL);
    ASSERT_NE(module_, nullptr) << "error " << GetLastError();
    getString_ = reinterpret_cast<GetStringFn>(reinterpret_cast<void*>(GetProcAddress(module_, "GetString")));
    // This export has its C++ name in the Itanium ABI form: 7 is the length of "fnParam" and v
    // means no parameters. Changing the function's signature changes the name to look up.
    fnParam_ = reinterpret_cast<FnParamFn>(reinterpret_cast<void*>(GetProcAddress(module_, "_Z7fnParamv")));
#else
    sim::Module mod;
    mod.name = u"ryntamid.dll";
    ASSERT_TRUE(sim::addResources(mod, RYNTAMID_RES));
    machine().modules[mod.name] = mod;
    module_ = LoadLibraryW(W("ryntamid.dll"));
    ASSERT_NE(module_, nullptr);
    // Natively DllMain is linked into the test and called by hand; under Wine LoadLibraryA runs
    // the DLL's own entry point.
    ASSERT_TRUE(DllMain(module_, 1 /*DLL_PROCESS_ATTACH*/, nullptr));
    getString_ = &GetString;
    fnParam_ = &fnParam;
#endif
    ASSERT_NE(getString_, nullptr);
    ASSERT_NE(fnParam_, nullptr);
  }
  void TearDown() override {
    // Still null when SetUp stopped before the load, since TearDown runs then too.
    if (module_) FreeLibrary(module_);
    KitTest::TearDown();
  }

  HMODULE module_ = nullptr;
  GetStringFn getString_ = nullptr;
  FnParamFn fnParam_ = nullptr;
};

TEST_F(IdentityTest, GetStringReturnsTheTableEntriesAndZeroForAbsentIds) {
  struct Case {
    int id;
    const char* text;
  } cases[] = {{1, "Ryn Tam"}, {2, "1.16"}, {5, "Rynhold Imaging"}, {6, ""}, {7, "8.05.23.1"},
               {8, "7"},       {11, "10"},  {14, "13"},             {15, ""}, {0, ""}};
  for (const Case& c : cases) {
    WCHAR buffer[512];
    // The filler shows that an absent id, such as 0, writes an empty string instead of leaving the
    // buffer as it was.
    buffer[0] = u'?';
    int n = getString_(c.id, buffer);
    // The result counts characters without the terminator: 7 for "Ryn Tam".
    EXPECT_EQ(n, static_cast<int>(std::string(c.text).size())) << "id " << c.id;
    EXPECT_EQ(kittest::utf8(buffer), c.text) << "id " << c.id;
  }
}

TEST_F(IdentityTest, LegalNoticeIsPrefixYearsAndCompany) {
  WCHAR prefix[512], years[512], company[512];
  ASSERT_GT(getString_(3, prefix), 0);
  ASSERT_GT(getString_(4, years), 0);
  ASSERT_GT(getString_(5, company), 0);
  std::u16string p(reinterpret_cast<const char16_t*>(prefix)), y(reinterpret_cast<const char16_t*>(years));
  // Prefix and years each end in a blank, so that the three strings can be joined without adding
  // separators.
  EXPECT_EQ(p.back(), u' ');
  EXPECT_NE(p.find(u'\u00a9'), std::u16string::npos) << "the notice sign";
  EXPECT_EQ(y.back(), u' ');
  EXPECT_EQ(y.size(), 10u) << "first year, hyphen, last year, blank";
  EXPECT_EQ(y[4], u'-');
}

TEST_F(IdentityTest, FnParamReturns42) { EXPECT_EQ(fnParam_(), 42); }

TEST_F(IdentityTest, VersionResourceCarriesTheSameIdentity) {
  std::string image = kitfix::fixtureA("ryntamid_image.dll");
  struct Case {
    const char* name;
    const char* value;
  } cases[] = {{"FileVersion", "8.05.23.1"}, {"ProductName", "Ryn Tam"}, {"ProductVersion", "1.16"},
               {"CompanyName", "Rynhold Imaging"}};
  for (const Case& c : cases) {
    char value[64];
    // Passed by address, so it is set again for each name rather than relied on after a call.
    DWORD capacity = sizeof(value);
    ASSERT_TRUE(kit::GetFileVersionString<CHAR>(image.c_str(), c.name, value, &capacity)) << c.name;
    EXPECT_STREQ(value, c.value);
  }
  char notice[64];
  DWORD capacity = sizeof(notice);
  ASSERT_TRUE(kit::GetFileVersionString<CHAR>(image.c_str(), "LegalCopyright", notice, &capacity));
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // test.
  EXPECT_EQ(std::string(notice).rfind("Copyright ", 0), 0u) << notice;

  int32_t numbers[4];
  char version[20];
  capacity = sizeof(version);
  ASSERT_TRUE(kit::GetFileVersionString<CHAR>(image.c_str(), "FileVersion", version, &capacity));
  ASSERT_TRUE(kit::ParseFourPartVersion(version, numbers));
  EXPECT_EQ(numbers[0], 8);
  EXPECT_EQ(numbers[1], 5);
  EXPECT_EQ(numbers[2], 23);
  EXPECT_EQ(numbers[3], 1);
}

}  // namespace
