// Selvin's frame: the platform probes and the helpers for its export conventions.
#include <string>

#include "kit_test.h"
#include "selvin/frame/conventions.h"
#include "selvin/frame/probes.h"

using kittest::KitTest;

namespace {

// Checks two layers: probes that read the system's version, registry and spooler, and plain
// helpers for paths, text lists and output values. The probe tests use the fixture, changing the
// simulated machine's state or making a chosen call fail before asking again. The helper tests
// need no machine and work on small local buffers, mostly at the exact size where a result stops
// fitting.
class SelvinFrameTest : public KitTest {
 protected:
  void setVersion(DWORD platform, DWORD major, DWORD minor) {
    machine().os.platform = platform;
    machine().os.major = major;
    machine().os.minor = minor;
  }
};

TEST_F(SelvinFrameTest, ThirtyTwoBitTestLooksForTheWow64RegistryKey) {
  EXPECT_EQ(selvin::Is32BitSystem(), 0) << "a 64-bit system shows SOFTWARE\\Wow6432Node";
  // Removing the key alone turns the answer from 0 to 1, so the result rests on the registry and
  // not on the size of a pointer.
  machine().registry.erase(u"HKLM\\SOFTWARE\\Wow6432Node");
  EXPECT_EQ(selvin::Is32BitSystem(), 1);

  sim::Machine x86;
  x86.os.systemArchitecture = PROCESSOR_ARCHITECTURE_INTEL;
  x86.installDefaults();
  // From here to the end of the test the calls reach x86 instead of the fixture's machine.
  sim::ScopedMachine scope(x86);
  EXPECT_EQ(selvin::Is32BitSystem(), 1) << "a 32-bit system has no such key";
  EXPECT_EQ(x86.leaks(), "");
}

TEST_F(SelvinFrameTest, ThirtyTwoBitTestCountsAnyFailureToOpenAsThirtyTwoBit) {
  // The key does exist here, so the 1 comes from the failed open alone.
  machine().failCall("RegOpenKeyExA", ERROR_ACCESS_DENIED);
  EXPECT_EQ(selvin::Is32BitSystem(), 1);
}

TEST_F(SelvinFrameTest, ReleaseClassifierKnowsFourReleases) {
  struct Case {
    DWORD major, minor;
    // Versions 5.0, 5.1, 5.2 and 6.0 map to 5, 6, 7 and 8; the other pairs tried, older, newer or
    // in between, give 0.
    int release;
  } cases[] = {{5, 0, 5}, {5, 1, 6}, {5, 2, 7}, {6, 0, 8}, {6, 1, 0}, {6, 2, 0}, {10, 0, 0}, {4, 0, 0}, {5, 3, 0}};
  for (const Case& c : cases) {
    setVersion(VER_PLATFORM_WIN32_NT, c.major, c.minor);
    EXPECT_EQ(selvin::ClassifyRelease(), c.release) << c.major << "." << c.minor;
  }
  setVersion(VER_PLATFORM_WIN32_NT, 5, 1);
  // Version 5.1 would classify as 6, so the unknown result can only come from the failed version
  // read.
  machine().os.versionReadable = false;
  EXPECT_EQ(selvin::ClassifyRelease(), selvin::kReleaseUnknown);
}

TEST_F(SelvinFrameTest, WindowsNineXAndXpTests) {
  setVersion(VER_PLATFORM_WIN32_WINDOWS, 4, 10);
  EXPECT_TRUE(selvin::IsWindows9x());
  setVersion(VER_PLATFORM_WIN32_NT, 5, 1);
  EXPECT_FALSE(selvin::IsWindows9x());
  EXPECT_TRUE(selvin::IsXpByGetVersion());
  setVersion(VER_PLATFORM_WIN32_NT, 5, 2);
  EXPECT_FALSE(selvin::IsXpByGetVersion());
  setVersion(VER_PLATFORM_WIN32_NT, 6, 1);
  EXPECT_FALSE(selvin::IsXpByGetVersion());
  setVersion(VER_PLATFORM_WIN32_WINDOWS, 4, 10);
  machine().os.versionReadable = false;
  EXPECT_FALSE(selvin::IsWindows9x()) << "an unreadable version is not 9x";
}

TEST_F(SelvinFrameTest, SpoolerEnumerationTakesTwoCallsAndReportsTheFailingOnesError) {
  // The lambda fixes the server and level, leaving just the four arguments that EnumerateSpooler
  // varies between its measuring and its reading call.
  auto ports = [](LPBYTE buffer, DWORD size, DWORD* needed, DWORD* returned) {
    return EnumPortsA(nullptr, 1, buffer, size, needed, returned);
  };
  kit::HeapBlock block;
  DWORD count = 0;
  ASSERT_EQ(selvin::EnumerateSpooler(ports, block, count), selvin::kErrorNone);
  ASSERT_GT(count, 0u);
  EXPECT_STREQ(block.as<PORT_INFO_1A>()[0].pName, sim::toAnsi(sim::spooler::ports(machine())[0].name).c_str());

  // The last argument picks which call fails: 1 is the measuring call, 2 the reading one. Either
  // way the caller gets that call's own error, and the count left from the earlier success is
  // reset to 0.
  machine().failCall("EnumPortsA", ERROR_ACCESS_DENIED, 1);
  EXPECT_EQ(selvin::EnumerateSpooler(ports, block, count), (DWORD)ERROR_ACCESS_DENIED);
  EXPECT_EQ(count, 0u);
  machine().failCall("EnumPortsA", 1722, 2);
  EXPECT_EQ(selvin::EnumerateSpooler(ports, block, count), 1722u) << "the second call decides";
  // Here the measuring call succeeds but the buffer for the records cannot be had, so the block
  // must end up holding nothing.
  machine().failCall("HeapAlloc", ERROR_NOT_ENOUGH_MEMORY, 1);
  EXPECT_EQ(selvin::EnumerateSpooler(ports, block, count), selvin::kErrorNoMemory);
  EXPECT_FALSE(block.valid());

  auto none = [](LPBYTE buffer, DWORD size, DWORD* needed, DWORD* returned) {
    return EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, buffer, size, needed, returned);
  };
  EXPECT_EQ(selvin::EnumerateSpooler(none, block, count), selvin::kErrorNone);
  EXPECT_EQ(count, 0u) << "a spooler with no printers answers the first call";
}

TEST(SelvinConventions, PackageFolderOfAtMost247CharactersTakesTheInfName) {
  char path[selvin::kPathBufferBytes];
  std::string folder(246, 'd');
  // The backslash is the 247th character. With the 12 of oemsetup.inf the path has 259, and its
  // terminator makes 260 bytes.
  folder += '\\';
  ASSERT_EQ(folder.size(), 247u);
  EXPECT_EQ(selvin::InfPathOf(folder.c_str(), path), selvin::kErrorNone);
  EXPECT_EQ(std::string(path), folder + "oemsetup.inf");
  EXPECT_EQ(std::string(path).size(), 259u);
  // At 248 characters the name no longer fits; the buffer is then emptied, so no path from the
  // earlier call survives.
  folder.insert(0, "x");
  EXPECT_EQ(selvin::InfPathOf(folder.c_str(), path), selvin::kErrorNoMemory);
  EXPECT_STREQ(path, "");
  EXPECT_EQ(selvin::InfPathOf(nullptr, path), selvin::kErrorNoMemory);
}

TEST(SelvinConventions, ListWriterEndsEveryItemWithALineFeedAndNeverOverruns) {
  char buffer[8];
  // The filler makes a write past the five bytes given to the writer visible at buffer[5].
  std::fill(std::begin(buffer), std::end(buffer), '#');
  selvin::ListWriter list(buffer, 5);
  EXPECT_TRUE(list.add("A"));
  EXPECT_TRUE(list.add("B"));
  EXPECT_EQ(std::string(buffer, 5), std::string("A\nB\n\0", 5)) << "two items make five bytes";
  EXPECT_FALSE(list.add("")) << "no room for another line feed";
  EXPECT_EQ(list.count(), 2u);
  EXPECT_EQ(buffer[5], '#');

  // One byte holds just the terminator, so adding fails but finishing still gives a valid empty
  // list.
  selvin::ListWriter empty(buffer, 1);
  EXPECT_FALSE(empty.add("C"));
  EXPECT_TRUE(empty.finish());
  EXPECT_STREQ(buffer, "") << "an empty list is the empty string";
  selvin::ListWriter none(nullptr, 10);
  EXPECT_FALSE(none.add("C"));
  EXPECT_FALSE(none.finish());

  const char* items[] = {"A", "BC"};
  // Each item costs its length plus a line feed, and the list one terminator: 2 + 3 + 1 = 6.
  EXPECT_EQ(selvin::ListBytes(items), 6u);
}

TEST(SelvinConventions, ListItemsAreReadUpToEachLineFeed) {
  std::string seen;
  // The second argument limits the number of items, not bytes. Ten would allow more, but only two
  // pieces end in a line feed.
  size_t n = selvin::ForEachListItem("one\ntwo\nrest", 10, [&](const char* item, size_t length) {
    seen += std::string(item, length) + "|";
    return true;
  });
  EXPECT_EQ(n, 2u);
  EXPECT_EQ(seen, "one|two|") << "a piece without its line feed is no item";
  EXPECT_EQ(selvin::ForEachListItem("a\nb\nc\n", 2, [](const char*, size_t) { return true; }), 2u);
  EXPECT_EQ(selvin::ForEachListItem(nullptr, 2, [](const char*, size_t) { return true; }), 0u);
}

TEST(SelvinConventions, CopyOutRefusesWhatDoesNotFit) {
  char buffer[4] = {'#', '#', '#', '#'};
  // Three characters and the terminator fill the four bytes exactly. Four characters would need
  // five, so that copy is refused and the buffer emptied rather than cut short.
  EXPECT_TRUE(selvin::CopyOut(buffer, sizeof(buffer), "abc"));
  EXPECT_STREQ(buffer, "abc");
  EXPECT_FALSE(selvin::CopyOut(buffer, sizeof(buffer), "abcd"));
  EXPECT_STREQ(buffer, "");
  DWORD out = 5;
  selvin::ResetOut(&out);
  EXPECT_EQ(out, 0u);
  selvin::ResetOut(static_cast<DWORD*>(nullptr));
}

}  // namespace
