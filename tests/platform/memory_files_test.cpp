// Files the simulated machine keeps in memory (platform/sim/kernel32/files_memory.h): the INF reader,
// the version reader and readFile see them before the host's files, no host file is written, and they are gone with
// their store.
#include <filesystem>
#include <string>

#include "kit_test.h"
#include "platform/sim/kernel32/files_memory.h"
#include "platform/sim/version/version_info.h"

using kittest::KitTest;

namespace {

const char kInf[] = "[Version]\nSignature=\"$Windows NT$\"\n[Models]\nM=S\n";

class MemoryFilesTest : public KitTest {};

TEST_F(MemoryFilesTest, TheInfReaderAndReadFileSeeThemWithoutAHostFile) {
  machine().writeFile(u"C:\\Pkg\\oemsetup.inf", "[Version]\nSignature=\"$Windows NT$\"\n");  // the host's copy
  {
    sim::MemoryFiles memory(machine());
    ASSERT_TRUE(memory.put(u"c:\\pkg\\OEMSETUP.INF", kInf));
    ASSERT_TRUE(memory.put(u"C:\\Only\\memory.inf", kInf));
    EXPECT_FALSE(memory.put(u"relative.inf", kInf));
    EXPECT_FALSE(std::filesystem::exists(machine().hostPath(u"C:\\Only\\memory.inf")));
    EXPECT_EQ(machine().readFile(u"C:\\Only\\memory.inf"), kInf);

    for (const WCHAR* path : {W("C:\\Pkg\\oemsetup.inf"), W("C:\\Only\\memory.inf")}) {
      HINF inf = SetupOpenInfFileW(path, nullptr, INF_STYLE_WIN4, nullptr);
      ASSERT_NE(inf, INVALID_HANDLE_VALUE);
      EXPECT_EQ(SetupGetLineCountW(inf, W("Models")), 1) << "the memory copy is read";
      SetupCloseInfFile(inf);
    }
    // New bytes are read anew, not the parse of the old ones.
    ASSERT_TRUE(memory.put(u"C:\\Only\\memory.inf", "[Version]\nSignature=\"$Windows NT$\"\n[Models]\nA=1\nB=2\n"));
    HINF inf = SetupOpenInfFileW(W("C:\\Only\\memory.inf"), nullptr, INF_STYLE_WIN4, nullptr);
    ASSERT_NE(inf, INVALID_HANDLE_VALUE);
    EXPECT_EQ(SetupGetLineCountW(inf, W("Models")), 2);
    SetupCloseInfFile(inf);
  }
  // Gone with their store: the host's copy is read again.
  EXPECT_FALSE(machine().readFile(u"C:\\Only\\memory.inf"));
  HINF inf = SetupOpenInfFileW(W("C:\\Pkg\\oemsetup.inf"), nullptr, INF_STYLE_WIN4, nullptr);
  ASSERT_NE(inf, INVALID_HANDLE_VALUE);
  EXPECT_EQ(SetupGetLineCountW(inf, W("Models")), -1);
  SetupCloseInfFile(inf);
  EXPECT_EQ(SetupOpenInfFileW(W("C:\\Only\\memory.inf"), nullptr, INF_STYLE_WIN4, nullptr), INVALID_HANDLE_VALUE);
}

// The version reader finds a file kept in memory as it finds one on the host.
TEST_F(MemoryFilesTest, TheVersionReaderSeesThemWithoutAHostFile) {
  sim::VersionInfo info;
  info.file = {3, 2, 1, 5};
  info.tables = {{u"040904b0", {{u"FileVersion", u"3.2.1.5"}}}};
  info.translations = {{0x0409, 1200}};
  sim::MemoryFiles memory(machine());
  ASSERT_TRUE(memory.put(u"C:\\V\\file.dll", sim::buildVersionBlock(info)));
  EXPECT_FALSE(std::filesystem::exists(machine().hostPath(u"C:\\V\\file.dll")));
  DWORD handle = 7;
  DWORD size = GetFileVersionInfoSizeW(W("C:\\V\\file.dll"), &handle);
  ASSERT_GT(size, 0u);
  std::string block(size, 0);
  ASSERT_TRUE(GetFileVersionInfoW(W("C:\\V\\file.dll"), 0, size, block.data()));
  LPVOID text = nullptr;
  UINT chars = 0;
  ASSERT_TRUE(VerQueryValueW(block.data(), W("\\StringFileInfo\\040904b0\\FileVersion"), &text, &chars));
  EXPECT_EQ(kittest::utf8(static_cast<const WCHAR*>(text)), "3.2.1.5");
  SetLastError(0);
  EXPECT_EQ(GetFileVersionInfoSizeW(W("C:\\V\\other.dll"), &handle), 0u);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);
}

TEST_F(MemoryFilesTest, HandlesOnOneFileStayIndependentAndARewriteIsReadAnew) {
  sim::MemoryFiles memory(machine());
  ASSERT_TRUE(memory.put(u"C:\\Pkg\\oemsetup.inf", kInf));
  HINF first = SetupOpenInfFileW(W("C:\\Pkg\\oemsetup.inf"), nullptr, INF_STYLE_WIN4, nullptr);
  HINF second = SetupOpenInfFileW(W("C:\\Pkg\\oemsetup.inf"), nullptr, INF_STYLE_WIN4, nullptr);
  ASSERT_NE(first, INVALID_HANDLE_VALUE);
  ASSERT_NE(second, INVALID_HANDLE_VALUE);
  EXPECT_NE(first, second);
  SetupCloseInfFile(first);
  EXPECT_EQ(SetupGetLineCountW(first, W("Models")), -1) << "a closed handle reads nothing";
  EXPECT_EQ(SetupGetLineCountW(second, W("Models")), 1) << "closing one handle leaves the other whole";

  // Rewritten while a handle is open: the open handle keeps what it read, a new one reads anew.
  ASSERT_TRUE(memory.put(u"C:\\Pkg\\oemsetup.inf", "[Version]\nSignature=\"$Windows NT$\"\n[Models]\nA=1\nB=2\n"));
  HINF third = SetupOpenInfFileW(W("C:\\Pkg\\oemsetup.inf"), nullptr, INF_STYLE_WIN4, nullptr);
  ASSERT_NE(third, INVALID_HANDLE_VALUE);
  EXPECT_EQ(SetupGetLineCountW(second, W("Models")), 1);
  EXPECT_EQ(SetupGetLineCountW(third, W("Models")), 2);
  INFCONTEXT context{};
  ASSERT_TRUE(SetupFindFirstLineW(third, W("Models"), W("b"), &context));
  WCHAR value[8];
  ASSERT_TRUE(SetupGetStringFieldW(&context, 1, value, 8, nullptr));
  EXPECT_EQ(std::u16string(value), u"2");

  // A file that no longer parses is refused, not served from the last parse.
  ASSERT_TRUE(memory.put(u"C:\\Pkg\\oemsetup.inf", "[Version\nSignature=\"$Windows NT$\"\n"));
  UINT line = 0;
  EXPECT_EQ(SetupOpenInfFileW(W("C:\\Pkg\\oemsetup.inf"), nullptr, INF_STYLE_WIN4, &line), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_SECTION_NAME_LINE));
  EXPECT_EQ(line, 1u);

  SetupCloseInfFile(second);
  SetupCloseInfFile(third);
  EXPECT_EQ(machine().leaks(), "");
}

// What a parse keeps: a section named again joins its earlier lines in file order, a key
// search finds each line with the key in order, and a string that holds a comma is one field.
TEST_F(MemoryFilesTest, AParseKeepsSectionsLinesAndSubstitutions) {
  sim::MemoryFiles memory(machine());
  ASSERT_TRUE(memory.put(u"C:\\Pkg\\oemsetup.inf",
                         "[Version]\nSignature=\"$Windows NT$\"\n[Files]\na.dll\nK=1\n[Strings]\nS=\"x,y\"\n"
                         "[files]\nk=2\nc.dll , %S%\n"));
  HINF inf = SetupOpenInfFileA("C:\\Pkg\\oemsetup.inf", nullptr, INF_STYLE_WIN4, nullptr);
  ASSERT_NE(inf, INVALID_HANDLE_VALUE);
  EXPECT_EQ(SetupGetLineCountA(inf, "FILES"), 4);
  char text[32];
  INFCONTEXT context{};
  ASSERT_TRUE(SetupFindFirstLineA(inf, "Files", nullptr, &context));
  std::string lines;
  do {
    ASSERT_TRUE(SetupGetLineTextA(&context, nullptr, nullptr, nullptr, text, sizeof(text), nullptr));
    lines += std::string(text) + "|";
  } while (SetupFindNextLine(&context, &context));
  EXPECT_EQ(lines, "a.dll|1|2|c.dll,x,y|");
  ASSERT_TRUE(SetupFindFirstLineA(inf, "Files", nullptr, &context));
  EXPECT_EQ(SetupGetFieldCount(&context), 1u);
  ASSERT_TRUE(SetupFindNextLine(&context, &context));
  ASSERT_TRUE(SetupFindNextLine(&context, &context));
  ASSERT_TRUE(SetupFindNextLine(&context, &context));
  EXPECT_EQ(SetupGetFieldCount(&context), 2u) << "the string's comma is no field separator";

  ASSERT_TRUE(SetupFindFirstLineA(inf, "files", "K", &context));
  ASSERT_TRUE(SetupGetStringFieldA(&context, 1, text, sizeof(text), nullptr));
  EXPECT_STREQ(text, "1");
  ASSERT_TRUE(SetupFindNextLine(&context, &context));
  ASSERT_TRUE(SetupFindNextMatchLineA(&context, "k", &context));
  ASSERT_TRUE(SetupGetStringFieldA(&context, 1, text, sizeof(text), nullptr));
  EXPECT_STREQ(text, "2") << "the key of the section's second part";
  ASSERT_TRUE(SetupFindNextLine(&context, &context));
  EXPECT_FALSE(SetupFindNextMatchLineA(&context, "k", &context));
  DWORD need = 0;
  ASSERT_TRUE(SetupGetLineTextA(nullptr, inf, "Files", "K", nullptr, 0, &need));
  EXPECT_EQ(need, 2u);
  SetupCloseInfFile(inf);
  EXPECT_EQ(machine().leaks(), "");
}

TEST_F(MemoryFilesTest, AFileIsFoundByAnyPathThatLeadsToIt) {
  sim::MemoryFiles memory(machine());
  machine().currentDirectory = u"C:\\";
  ASSERT_TRUE(memory.put(u"C:\\Pkg\\oemsetup.inf", kInf));
  for (const char16_t* path : {u"c:\\pkg\\OEMSETUP.INF", u"C:/Pkg/oemsetup.inf", u"C:\\Pkg\\.\\oemsetup.inf",
                               u"C:\\X\\..\\Pkg\\oemsetup.inf", u"C:\\Pkg\\\\oemsetup.inf", u"Pkg\\oemsetup.inf",
                               u"C:\\Pkg\\oemsetup.inf\\", u"\\Pkg\\oemsetup.inf"})
    EXPECT_NE(memory.findPath(path), nullptr) << sim::narrow(path);
  for (const char16_t* path : {u"C:\\Pkg\\other.inf", u"C:\\Pkg\\..\\oemsetup.inf", u"D:\\Pkg\\oemsetup.inf",
                               u"C:\\Pkg\\oemsetup.inf\\..", u"C:\\Pkg"})
    EXPECT_EQ(memory.findPath(path), nullptr) << sim::narrow(path);
}

// A file's bytes are replaced and removed by any path that leads to it, and every open of its
// one parse answers the style and class checks by those bytes.
TEST_F(MemoryFilesTest, EachOpenChecksStyleAndClassOfTheBytesLastPut) {
  sim::MemoryFiles memory(machine());
  const struct {
    const char* text;
    DWORD style;
    const char* infClass;
    DWORD error;  // 0: opens
  } cases[] = {
      {"[Version]\nSignature=\"$Windows NT$\"\nClass=Printer\n", INF_STYLE_WIN4, "printer", 0},
      {"[Version]\nSignature=\"$Chicago$\"\n", INF_STYLE_WIN4, nullptr, 0},
      {"[Version]\nSignature=$WINDOWS 95$\n", INF_STYLE_WIN4, "", 0},
      {"[Version]\nSignature=\"$Windows NT$\"\nClass=Printer\n", INF_STYLE_WIN4, "Net", ERROR_CLASS_MISMATCH},
      {"[Version]\nSignature=\"$Windows NT$\"\n", INF_STYLE_WIN4, "Printer", ERROR_CLASS_MISMATCH},
      {"[Version]\nSignature=\"$Windows 98$\"\n", INF_STYLE_WIN4, nullptr, ERROR_WRONG_INF_STYLE},
      {"[Version]\nClass=Printer\n[Strings]\nSignature=\"$Windows NT$\"\n", INF_STYLE_WIN4, nullptr,
       ERROR_WRONG_INF_STYLE},
      {"[Version]\nSignature=\"$Windows NT$\"\n", INF_STYLE_OLDNT, nullptr, ERROR_WRONG_INF_STYLE},
  };
  // Put alternately by the full path and by paths that must be made full first.
  const char16_t* paths[] = {u"C:\\Pkg\\oemsetup.inf", u"c:\\pkg\\sub\\..\\OEMSETUP.INF", u"C:\\Pkg\\.\\oemsetup.inf"};
  size_t n = 0;
  for (const auto& c : cases) {
    ASSERT_TRUE(memory.put(paths[n++ % 3], c.text)) << c.text;
    for (int open = 0; open < 2; ++open) {  // the first open parses, the second reads the kept parse
      HINF inf = SetupOpenInfFileA("C:\\Pkg\\oemsetup.inf", c.infClass, c.style, nullptr);
      EXPECT_EQ(inf == INVALID_HANDLE_VALUE ? GetLastError() : 0u, c.error) << c.text << " open " << open;
      if (inf != INVALID_HANDLE_VALUE) SetupCloseInfFile(inf);
    }
  }
  memory.remove(u"C:\\Pkg\\sub\\..\\oemsetup.inf");
  EXPECT_EQ(memory.findPath(u"C:\\Pkg\\oemsetup.inf"), nullptr);
  ASSERT_TRUE(memory.put(u"C:\\Pkg\\oemsetup.inf", kInf));
  memory.remove(u"c:\\PKG\\OEMSETUP.INF");
  EXPECT_EQ(memory.findPath(u"C:\\Pkg\\oemsetup.inf"), nullptr);
  EXPECT_EQ(machine().leaks(), "");
}

TEST(FullPathTest, PartsAreJoinedFromTheDriveAndTheCurrentFolder) {
  sim::Machine machine;
  machine.currentDirectory = u"C:\\Work\\Here";
  const struct {
    const char16_t* in;
    const char16_t* out;
  } cases[] = {
      {u"c:\\Pkg\\oemsetup.inf", u"C:\\Pkg\\oemsetup.inf"},
      {u"C:/Pkg//a/./b\\", u"C:\\Pkg\\a\\b"},
      {u"C:\\a\\..\\..\\b", u"C:\\b"},
      {u"C:\\", u"C:\\"},
      {u"C:", u"C:\\Work\\Here"},
      {u"C:x\\..\\..", u"C:\\Work"},
      {u"D:x", u"D:\\x"},
      {u"\\top", u"C:\\top"},
      {u"rel\\f.inf", u"C:\\Work\\Here\\rel\\f.inf"},
      {u"\\\\server\\share", u""},
      {u"1:\\x", u""},
  };
  for (const auto& c : cases) EXPECT_TRUE(machine.fullPath(c.in) == c.out) << sim::narrow(c.in);
}

}  // namespace
