// Registry values and keys as Windows answers: enumeration with buffers too small, deleting the
// key a handle stands for, strings written without their NUL, and the old default-value calls.
// The same facts hold on the simulated machine and under Wine.
#include <cstring>
#include <string>

#include "kit_test.h"

namespace {

// Each test works under one key of HKEY_CURRENT_USER whose name ends in the process id, so that
// runs side by side do not meet. SetUp makes the key and keeps its handle in key_; the tests write
// values and subkeys through that handle and read them back by the ANSI and the wide calls.
// TearDown closes the handle and deletes the tree by its path. Names are counted in characters and
// data in bytes, so the same text has twice the data size through a wide call.
class RegistryValuesTest : public kittest::KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    path_ = "Software\\KitRegistryTest_" + std::to_string(GetCurrentProcessId());
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, path_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key_, nullptr),
              ERROR_SUCCESS);
  }
  // Runs even when SetUp stopped at its assertion, so key_ may still be null; deleteTree opens the
  // path itself and returns at once if there is no such key.
  void TearDown() override {
    if (key_) RegCloseKey(key_);
    deleteTree(HKEY_CURRENT_USER, path_);
    KitTest::TearDown();
  }
  // RegDeleteKeyA refuses a key that has subkeys, so the children go first, depth first, and the
  // key itself last.
  static void deleteTree(HKEY root, const std::string& path) {
    HKEY k = nullptr;
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_ALL_ACCESS, &k) != ERROR_SUCCESS) return;
    char name[256];
    for (;;) {
      // The call replaces n with the length of the name it found, so the full size is set again
      // each round. Index 0 is asked every time because deleting a child moves the next one into
      // its place; counting up would skip some.
      DWORD n = sizeof(name);
      if (RegEnumKeyExA(k, 0, name, &n, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
      deleteTree(k, name);
    }
    RegCloseKey(k);
    RegDeleteKeyA(root, path.c_str());
  }

  std::string path_;
  HKEY key_ = nullptr;
};

// A name that does not fit: ERROR_MORE_DATA, the name and its count as passed, the type and the
// data's size reported. Data that does not fit: the name and its count as passed as well.
TEST_F(RegistryValuesTest, EnumValueWithBuffersTooSmallKeepsTheNameAndReportsTypeAndSize) {
  ASSERT_EQ(RegSetValueExA(key_, "Test", 0, REG_SZ, reinterpret_cast<const BYTE*>("foobar"), 7), ERROR_SUCCESS);
  // The name count passed in must leave room for the NUL, the count reported leaves it out: "Test"
  // needs 5 and reports 4. The data count includes the NUL both ways: "foobar" is 7.
  struct Case {
    const char* what;
    DWORD nameChars, dataBytes;
    LSTATUS result;
  } cases[] = {{"name too small", 4, 20, ERROR_MORE_DATA},
               {"name without room for its NUL", 4, 7, ERROR_MORE_DATA},
               {"data one byte short", 20, 6, ERROR_MORE_DATA},
               {"both fit exactly", 5, 7, ERROR_SUCCESS}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    char name[32], data[32];
    // The fill shows which bytes a call touched; the zero in the last byte lets the rest be
    // compared as a string.
    std::memset(name, 'x', sizeof(name));
    std::memset(data, 'x', sizeof(data));
    name[31] = data[31] = 0;
    DWORD nameChars = c.nameChars, dataBytes = c.dataBytes, type = 0xdeadbeef;
    LSTATUS r = RegEnumValueA(key_, 0, name, &nameChars, nullptr, &type, reinterpret_cast<BYTE*>(data), &dataBytes);
    EXPECT_EQ(r, c.result);
    EXPECT_EQ(type, (DWORD)REG_SZ);
    EXPECT_EQ(dataBytes, 7u);
    if (r == ERROR_SUCCESS) {
      EXPECT_EQ(nameChars, 4u);
      EXPECT_STREQ(name, "Test");
      EXPECT_STREQ(data, "foobar");
    } else {
      EXPECT_EQ(nameChars, c.nameChars);
      // Windows leaves the buffers as they were (some versions put a cut name in, Wine among
      // them); nothing is written past the count given.
      EXPECT_EQ(std::string(name + c.nameChars), std::string(31 - c.nameChars, 'x')) << "written past the count: " << name;
      // True only for the row with short data, where the name alone would have fitted and still
      // must not be written.
      if (c.nameChars > 4) {
        EXPECT_EQ(name[0], 'x') << "the name was written: " << name;
      }
      EXPECT_TRUE(data[0] == 'x' || (kittest::onWine() && std::string(data) == "foobar")) << data;
    }
  }

  WCHAR wname[32];
  for (WCHAR& ch : wname) ch = 'x';
  // A null data pointer asks only for the size, so the error comes from the name: 2 characters
  // cannot hold "Test". The size is 7 characters of 2 bytes, 14.
  DWORD nameChars = 2, dataBytes = 0, type = 0;
  EXPECT_EQ(RegEnumValueW(key_, 0, wname, &nameChars, nullptr, &type, nullptr, &dataBytes), ERROR_MORE_DATA);
  EXPECT_EQ(nameChars, 2u);
  EXPECT_EQ(wname[0], 'x');
  EXPECT_EQ(type, (DWORD)REG_SZ);
  EXPECT_EQ(dataBytes, 14u);
}

TEST_F(RegistryValuesTest, DeleteKeyWithAnEmptyNameDeletesTheKeyItself) {
  HKEY sub = nullptr;
  ASSERT_EQ(RegCreateKeyExA(key_, "Child", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr), ERROR_SUCCESS);
  HKEY grand = nullptr;
  ASSERT_EQ(RegCreateKeyExA(sub, "Grandchild", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &grand, nullptr), ERROR_SUCCESS);
  RegCloseKey(grand);
  // An empty name means the key behind the handle. It is refused while Grandchild exists and
  // succeeds once that is deleted.
  EXPECT_NE(RegDeleteKeyA(sub, ""), ERROR_SUCCESS) << "a key with subkeys is kept";
  ASSERT_EQ(RegDeleteKeyA(sub, "Grandchild"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKeyA(sub, ""), ERROR_SUCCESS);
  // Deleting the key does not close the handle, which still has to be released before sub is used
  // again.
  RegCloseKey(sub);
  HKEY again = nullptr;
  EXPECT_EQ(RegOpenKeyExA(key_, "Child", 0, KEY_READ, &again), ERROR_FILE_NOT_FOUND);

  ASSERT_EQ(RegCreateKeyExW(key_, W("Wide"), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKeyW(sub, W("")), ERROR_SUCCESS);
  RegCloseKey(sub);
  EXPECT_EQ(RegOpenKeyExW(key_, W("Wide"), 0, KEY_READ, &again), ERROR_FILE_NOT_FOUND);
}

// A REG_SZ or REG_EXPAND_SZ written without its final NUL reads back with it, one character
// longer.
TEST_F(RegistryValuesTest, StringsWrittenWithoutTheirNulReadBackWithIt) {
  const char text[] = "Hello, world!!!";  // 15 characters
  const WCHAR wide[] = W("Hello, world!!!");
  for (DWORD type : {(DWORD)REG_SZ, (DWORD)REG_EXPAND_SZ}) {
    SCOPED_TRACE(type);
    // Both sizes stop just before the NUL: 15 bytes of ANSI text, and 15 wide characters as 30
    // bytes. They read back as 16 and 32.
    ASSERT_EQ(RegSetValueExA(key_, "Ansi", 0, type, reinterpret_cast<const BYTE*>(text), 15), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(key_, W("Wide"), 0, type, reinterpret_cast<const BYTE*>(wide), 30), ERROR_SUCCESS);
    char back[64];
    DWORD size = sizeof(back), got = 0;
    std::memset(back, 'x', sizeof(back));
    ASSERT_EQ(RegQueryValueExA(key_, "Ansi", nullptr, &got, reinterpret_cast<BYTE*>(back), &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 16u);
    EXPECT_STREQ(back, text);
    WCHAR wback[64];
    size = sizeof(wback);
    ASSERT_EQ(RegQueryValueExW(key_, W("Wide"), nullptr, &got, reinterpret_cast<BYTE*>(wback), &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 32u);
    EXPECT_EQ(kittest::utf8(wback), text);
    size = 0;
    ASSERT_EQ(RegQueryValueExW(key_, W("Ansi"), nullptr, &got, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 32u) << "the ANSI text is kept as UTF-16 with its NUL";
  }
  // Binary data is kept as given.
  ASSERT_EQ(RegSetValueExA(key_, "Bytes", 0, REG_BINARY, reinterpret_cast<const BYTE*>(text), 15), ERROR_SUCCESS);
  // The same 15 bytes as above stay 15 here, since the type decides whether a NUL is added.
  DWORD size = 0;
  ASSERT_EQ(RegQueryValueExA(key_, "Bytes", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 15u);
}

TEST_F(RegistryValuesTest, SetValueWritesTheDefaultValueOfAKeyItMakes) {
  ASSERT_EQ(RegSetValueA(key_, "Made", REG_SZ, "ansi text", 0), ERROR_SUCCESS);  // the size is not used
  // A null subkey name writes the default value of key_ itself. The size of 99 has no effect:
  // "own" reads back as 4 bytes.
  ASSERT_EQ(RegSetValueW(key_, nullptr, REG_SZ, W("own"), 99), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueW(key_, W("WideMade"), REG_SZ, W("wide text"), 0), ERROR_SUCCESS);
  struct Case {
    const char* sub;
    const char* text;
  } cases[] = {{"Made", "ansi text"}, {"", "own"}, {"WideMade", "wide text"}};
  for (const Case& c : cases) {
    HKEY k = nullptr;
    // The empty name opens a second handle to key_, so closing k leaves key_ usable for the calls
    // after the loop.
    ASSERT_EQ(RegOpenKeyExA(key_, c.sub, 0, KEY_READ, &k), ERROR_SUCCESS) << c.sub;
    char back[32] = {};
    DWORD size = sizeof(back), type = 0;
    EXPECT_EQ(RegQueryValueExA(k, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(back), &size), ERROR_SUCCESS);
    EXPECT_EQ(type, (DWORD)REG_SZ);
    EXPECT_STREQ(back, c.text);
    EXPECT_EQ(size, std::strlen(c.text) + 1);
    RegCloseKey(k);
  }
  // A type other than REG_SZ and a null text are both refused before the subkey is made, which the
  // failed open of "Other" proves.
  EXPECT_EQ(RegSetValueA(key_, "Other", REG_DWORD, "1", 2), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegSetValueA(key_, "Other", REG_SZ, nullptr, 0), ERROR_INVALID_PARAMETER);
  HKEY k = nullptr;
  EXPECT_EQ(RegOpenKeyExA(key_, "Other", 0, KEY_READ, &k), ERROR_FILE_NOT_FOUND);
}

}  // namespace
