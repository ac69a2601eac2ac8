// The simulated machine's MoveFileEx: a rename now (also of a file in use), the operations left
// for the next start as Windows records them, and the restart that carries them out.
#include <string>

#include "kit_test.h"
#include "platform/sim/kernel32/files_pending.h"

using kittest::KitTest;

namespace {

// Each test prepares files, in-use marks or token groups on the simulated machine, calls the Win32
// functions and checks both the result and GetLastError. The first test is one chain whose steps
// depend on each other: a loaded file is moved aside, deletions and a replacement are queued, the
// queue is read back, and a restart empties it. The second collects refusals and ends with a
// replacement that needs no restart.
class FilesPendingTest : public KitTest {};

bool Exists(const char* path) { return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES; }

TEST_F(FilesPendingTest, ALoadedFileIsMovedAsideAndGoesAtTheNextStart) {
  machine().writeFile(u"C:\\drv\\3\\ryn.dll", "MZ");
  // A file in this set refuses deletion but still accepts a rename, and the mark follows it to its
  // new name.
  machine().filesInUse.insert(u"C:\\drv\\3\\ryn.dll");
  EXPECT_FALSE(DeleteFileA("C:\\drv\\3\\ryn.dll"));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_SHARING_VIOLATION);

  ASSERT_TRUE(CreateDirectoryA("C:\\drv\\3\\77", nullptr));
  ASSERT_TRUE(MoveFileExA("C:\\drv\\3\\ryn.dll", "C:\\drv\\3\\77\\ryn.dll", MOVEFILE_WRITE_THROUGH));
  EXPECT_FALSE(Exists("C:\\drv\\3\\ryn.dll"));
  EXPECT_FALSE(DeleteFileA("C:\\drv\\3\\77\\ryn.dll")) << "still loaded under its new name";
  ASSERT_TRUE(MoveFileExA("C:\\drv\\3\\77\\ryn.dll", nullptr, MOVEFILE_DELAY_UNTIL_REBOOT));
  // The folder is queued after the file inside it, because the operations run in recorded order
  // and a folder must be empty before it can be removed.
  ASSERT_TRUE(MoveFileExA("C:\\drv\\3\\77", nullptr, MOVEFILE_DELAY_UNTIL_REBOOT));
  machine().writeFile(u"C:\\drv\\new.dll", "MZ2");
  ASSERT_TRUE(MoveFileExA("C:\\drv\\new.dll", "C:\\drv\\old.dll", MOVEFILE_DELAY_UNTIL_REBOOT | MOVEFILE_REPLACE_EXISTING));

  // Recorded as Windows records them: NT paths in pairs, an empty target for a deletion.
  auto ops = sim::pending::operations(machine());
  ASSERT_EQ(ops.size(), 3u);
  EXPECT_EQ(ops[0].first, u"\\??\\C:\\drv\\3\\77\\ryn.dll");
  EXPECT_EQ(ops[0].second, u"");
  EXPECT_EQ(ops[1].first, u"\\??\\C:\\drv\\3\\77");
  // The leading exclamation mark records MOVEFILE_REPLACE_EXISTING; without it an existing target
  // would not be overwritten at the restart.
  EXPECT_EQ(ops[2].second, u"!\\??\\C:\\drv\\old.dll");
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\Session Manager", 0, KEY_READ, &key),
            ERROR_SUCCESS);
  DWORD type = 0, bytes = 0;
  EXPECT_EQ(RegQueryValueExA(key, "PendingFileRenameOperations", nullptr, &type, nullptr, &bytes), ERROR_SUCCESS);
  EXPECT_EQ(type, (DWORD)REG_MULTI_SZ);
  RegCloseKey(key);

  // Queuing alone leaves the disk as it was, so the file must still be there just before the
  // restart.
  EXPECT_TRUE(Exists("C:\\drv\\3\\77\\ryn.dll"));
  sim::pending::restart(machine());
  EXPECT_FALSE(Exists("C:\\drv\\3\\77\\ryn.dll"));
  EXPECT_FALSE(Exists("C:\\drv\\3\\77"));
  EXPECT_TRUE(Exists("C:\\drv\\old.dll"));
  EXPECT_FALSE(Exists("C:\\drv\\new.dll"));
  EXPECT_TRUE(sim::pending::operations(machine()).empty());
}

TEST_F(FilesPendingTest, MovesThatCannotBeDoneSayWhy) {
  machine().writeFile(u"C:\\a\\x.dll", "1");
  machine().writeFile(u"C:\\a\\y.dll", "2");
  // A null target asks for a deletion, which is accepted only with the delay flag and not together
  // with MOVEFILE_COPY_ALLOWED.
  struct Case {
    const char* from;
    const char* to;
    DWORD flags;
    DWORD error;
  } cases[] = {
      {"C:\\a\\none.dll", "C:\\a\\z.dll", 0, ERROR_FILE_NOT_FOUND},
      {"C:\\nowhere\\x.dll", "C:\\a\\z.dll", 0, ERROR_PATH_NOT_FOUND},
      {"C:\\a\\x.dll", "C:\\nowhere\\x.dll", 0, ERROR_PATH_NOT_FOUND},
      {"C:\\a\\x.dll", "C:\\a\\y.dll", 0, ERROR_ALREADY_EXISTS},
      {"C:\\a\\x.dll", nullptr, 0, ERROR_INVALID_PARAMETER},
      {"C:\\a\\x.dll", nullptr, MOVEFILE_DELAY_UNTIL_REBOOT | MOVEFILE_COPY_ALLOWED, ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    // Clearing the error keeps a code left by the previous case from passing for this one's.
    SetLastError(0);
    EXPECT_FALSE(MoveFileExA(c.from, c.to, c.flags)) << c.from;
    EXPECT_EQ(GetLastError(), c.error) << c.from;
  }
  // With only the ordinary users group in the token, queuing for the restart is denied, while the
  // immediate replacement below still works.
  machine().tokenGroups = {"S-1-5-32-545"};
  EXPECT_FALSE(MoveFileExA("C:\\a\\x.dll", nullptr, MOVEFILE_DELAY_UNTIL_REBOOT));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
  EXPECT_TRUE(MoveFileExA("C:\\a\\x.dll", "C:\\a\\y.dll", MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(*machine().readFile(u"C:\\a\\y.dll"), "1");
}

}  // namespace
