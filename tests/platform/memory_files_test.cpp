// Files the simulated machine keeps in memory (platform/sim/files_memory.h): the INF reader and
// readFile see them before the host's files, no host file is written, and they are gone with
// their store.
#include <filesystem>
#include <string>

#include "kit_test.h"
#include "platform/sim/files_memory.h"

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

}  // namespace
