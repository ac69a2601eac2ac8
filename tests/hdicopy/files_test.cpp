// The file, folder and process calls that the HDI installer makes, checked against the simulated
// machine and, in the Windows build, against Wine.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "kit_test.h"
#include "scratch.h"

using kittest::KitTest;
using kittest::ScratchFolder;

namespace {

class FileCallsTest : public KitTest {};

// tolower takes the values of unsigned char; a plain char may be negative, which would be
// undefined behavior.
std::string lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Runs a whole search and returns the names found. The error is set on both ways out: why the
// search could not start, or what ended it, which after a complete listing is ERROR_NO_MORE_FILES.
std::vector<std::string> findAll(const std::string& pattern, DWORD* error) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA data;
  HANDLE find = FindFirstFileA(pattern.c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) {
    *error = GetLastError();
    return names;
  }
  do names.push_back(data.cFileName);
  while (FindNextFileA(find, &data));
  *error = GetLastError();
  // Closing comes after the error is read, since it may change the last error.
  FindClose(find);
  // The order of a search depends on the file system, so the names are sorted. Capitals sort
  // before small letters, which puts HCREG7.DLL ahead of hcreg6.dll in the expected lists.
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(FileCallsTest, ReadOnlyFilesAreNeitherOverwrittenNorDeleted) {
  KIT_SKIP_ON_WINE("Wine keeps read-only as a Unix permission, which the root user running the tests passes by");
  ScratchFolder dir("readonly");
  std::string src = dir / "src.hdi", dst = dir / "dst.hdi";
  ASSERT_TRUE(kittest::writeFileA(src, "new"));
  ASSERT_TRUE(kittest::writeFileA(dst, "old"));
  ASSERT_TRUE(SetFileAttributesA(dst.c_str(), FILE_ATTRIBUTE_READONLY));

  // FALSE allows overwriting, so it is the read-only attribute that stops the copy.
  EXPECT_FALSE(CopyFileA(src.c_str(), dst.c_str(), FALSE));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
  EXPECT_EQ(kittest::readFileA(dst), "old");
  EXPECT_FALSE(DeleteFileA(dst.c_str()));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
  HANDLE h = CreateFileA(dst.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_EQ(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
  if (h != INVALID_HANDLE_VALUE) CloseHandle(h);

  ASSERT_TRUE(SetFileAttributesA(dst.c_str(), FILE_ATTRIBUTE_NORMAL));
  ASSERT_TRUE(CopyFileA(src.c_str(), dst.c_str(), FALSE));
  EXPECT_EQ(kittest::readFileA(dst), "new");
}

TEST_F(FileCallsTest, CopyCarriesAttributesAndKeepsWhatExistsWhenAsked) {
  ScratchFolder dir("copy");
  std::string src = dir / "src.hdi", dst = dir / "dst.hdi";
  ASSERT_TRUE(kittest::writeFileA(src, "new"));
  ASSERT_TRUE(kittest::writeFileA(dst, "old"));
  // TRUE asks to fail if the target exists; the old content must survive.
  EXPECT_FALSE(CopyFileA(src.c_str(), dst.c_str(), TRUE));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_EXISTS);
  EXPECT_EQ(kittest::readFileA(dst), "old");

  ASSERT_TRUE(CopyFileA(src.c_str(), dst.c_str(), FALSE));
  EXPECT_EQ(kittest::readFileA(dst), "new");

  // A read-only original makes a read-only new copy; setting normal attributes clears it.
  ASSERT_TRUE(SetFileAttributesA(src.c_str(), FILE_ATTRIBUTE_READONLY));
  dst = dir / "fresh.hdi";
  ASSERT_TRUE(CopyFileA(src.c_str(), dst.c_str(), FALSE));
  EXPECT_NE(GetFileAttributesA(dst.c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
  ASSERT_TRUE(SetFileAttributesA(dst.c_str(), FILE_ATTRIBUTE_NORMAL));
  EXPECT_EQ(GetFileAttributesA(dst.c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
}

TEST_F(FileCallsTest, FailuresReportMissingFilesAndFolders) {
  ScratchFolder dir("missing");
  std::string src = dir / "src.hdi";
  ASSERT_TRUE(kittest::writeFileA(src, "x"));
  // The error tells what is missing: ERROR_FILE_NOT_FOUND for the last part of the path,
  // ERROR_PATH_NOT_FOUND for a folder above it. In drv\x.hdi it is the folder drv that does not
  // exist. A missing current directory counts as the former.
  struct Case {
    const char* what;
    std::function<BOOL()> call;
    DWORD error;
  } cases[] = {
      {"copy of a missing file", [&] { return CopyFileA((dir / "none.hdi").c_str(), (dir / "x.hdi").c_str(), FALSE); },
       ERROR_FILE_NOT_FOUND},
      {"copy into a missing folder", [&] { return CopyFileA(src.c_str(), (dir / "drv\\x.hdi").c_str(), FALSE); },
       ERROR_PATH_NOT_FOUND},
      {"attributes of a missing file",
       [&] { return SetFileAttributesA((dir / "none").c_str(), FILE_ATTRIBUTE_NORMAL); }, ERROR_FILE_NOT_FOUND},
      {"current directory that is missing", [&] { return SetCurrentDirectoryA((dir / "none").c_str()); },
       ERROR_FILE_NOT_FOUND},
      {"folder that exists", [&] { return CreateDirectoryA(dir.path().c_str(), nullptr); }, ERROR_ALREADY_EXISTS},
      {"folder in a missing folder", [&] { return CreateDirectoryA((dir / "a\\b").c_str(), nullptr); },
       ERROR_PATH_NOT_FOUND},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(c.call()) << c.what;
    // Read straight after the call, as another call in between might replace the error.
    EXPECT_EQ(GetLastError(), c.error) << c.what;
  }
}

TEST_F(FileCallsTest, FindMatchesWildcardsWithoutRegardToCase) {
  ScratchFolder dir("find");
  // The names test the limits of the patterns: two that differ in case, one longer than a ?
  // allows, one with a letter in front.
  for (const char* name : {"hcreg6.dll", "HCREG7.DLL", "hcregistry.txt", "xhcreg.dll", "other.dll"})
    ASSERT_TRUE(kittest::writeFileA(dir / name, name));
  ASSERT_TRUE(CreateDirectoryA((dir / "drv").c_str(), nullptr));

  DWORD error = 0;
  // The pattern has to cover the whole name, so xhcreg.dll does not match.
  EXPECT_EQ(findAll(dir / "hcreg*", &error), (std::vector<std::string>{"HCREG7.DLL", "hcreg6.dll", "hcregistry.txt"}));
  EXPECT_EQ(error, (DWORD)ERROR_NO_MORE_FILES);
  // The ? stands for one character here: 6 and 7 fit, hcregistry.txt does not.
  EXPECT_EQ(findAll(dir / "HCREG?.dll", &error), (std::vector<std::string>{"HCREG7.DLL", "hcreg6.dll"}));
  EXPECT_EQ(findAll(dir / "*.dll", &error),
            (std::vector<std::string>{"HCREG7.DLL", "hcreg6.dll", "other.dll", "xhcreg.dll"}));
  // A lone * also yields the folder drv and the entries . and .., which a caller that wants files
  // has to skip.
  EXPECT_EQ(findAll(dir / "*", &error),
            (std::vector<std::string>{".", "..", "HCREG7.DLL", "drv", "hcreg6.dll", "hcregistry.txt", "other.dll",
                                      "xhcreg.dll"}));
  EXPECT_EQ(findAll(dir / "other.dll", &error), (std::vector<std::string>{"other.dll"}));

  // Nothing found in an existing folder and a folder that does not exist give different errors.
  EXPECT_TRUE(findAll(dir / "ryngdi*", &error).empty());
  EXPECT_EQ(error, (DWORD)ERROR_FILE_NOT_FOUND);
  EXPECT_TRUE(findAll(dir / "none\\hcreg*", &error).empty());
  EXPECT_EQ(error, (DWORD)ERROR_PATH_NOT_FOUND);
}

TEST_F(FileCallsTest, SearchPathLooksInTheGivenFolderOnly) {
  ScratchFolder dir("search");
  ASSERT_TRUE(CreateDirectoryA((dir / "kit").c_str(), nullptr));
  ASSERT_TRUE(kittest::writeFileA(dir / "kit\\ryngdi82.hdi", "x"));
  ASSERT_TRUE(kittest::writeFileA(dir / "elsewhere.hdi", "x"));
  // The current directory is the parent of kit and holds elsewhere.hdi, which prepares the check
  // further down that it is not searched.
  ASSERT_TRUE(SetCurrentDirectoryA(dir.path().c_str()));

  char buffer[MAX_PATH];
  char* part = nullptr;
  std::string kit = dir / "kit";
  DWORD n = SearchPathA(kit.c_str(), "RYNGDI82.HDI", nullptr, MAX_PATH, buffer, &part);
  ASSERT_GT(n, 0u);
  // On success the length leaves out the terminator; with too small a buffer the result is the
  // size needed, terminator included, hence n + 1 below.
  EXPECT_EQ(n, strlen(buffer));
  std::string found(buffer);
  EXPECT_EQ(lower(found), lower(kit + "\\ryngdi82.hdi"));
  // part points into buffer, so it is used before the next search writes there.
  ASSERT_NE(part, nullptr);
  EXPECT_EQ(lower(part), "ryngdi82.hdi");

  char tiny[4];
  EXPECT_EQ(SearchPathA(kit.c_str(), "ryngdi82.hdi", nullptr, sizeof(tiny), tiny, nullptr), n + 1);

  // A file in the current directory is not found when the search names another folder.
  EXPECT_EQ(SearchPathA(kit.c_str(), "elsewhere.hdi", nullptr, MAX_PATH, buffer, nullptr), 0u);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);
  EXPECT_GT(SearchPathA(kit.c_str(), "ryngdi82", ".hdi", MAX_PATH, buffer, nullptr), 0u);
}

TEST_F(FileCallsTest, CurrentDirectoryAnswersRelativeNames) {
  ScratchFolder dir("current");
  ASSERT_TRUE(CreateDirectoryA((dir / "sub").c_str(), nullptr));
  ASSERT_TRUE(SetCurrentDirectoryA((dir / "sub").c_str()));
  char buffer[MAX_PATH];
  DWORD n = GetCurrentDirectoryA(MAX_PATH, buffer);
  EXPECT_EQ(lower(buffer), lower(dir / "sub"));
  char tiny[2];
  EXPECT_EQ(GetCurrentDirectoryA(sizeof(tiny), tiny), n + 1);

  // A relative name is resolved against the current directory, so the file lands in sub and is
  // found there by its full path.
  ASSERT_TRUE(kittest::writeFileA("relative.txt", "here"));
  EXPECT_EQ(kittest::readFileA(dir / "sub\\relative.txt"), "here");
  EXPECT_EQ(kittest::readFileA("..\\sub\\.\\relative.txt"), "here");
  EXPECT_NE(GetFileAttributesA("..\\sub") & FILE_ATTRIBUTE_DIRECTORY, 0u);
}

TEST_F(FileCallsTest, CreateFileFollowsItsDisposition) {
  ScratchFolder dir("create");
  std::string path = dir / "out.xml";
  struct Case {
    const char* what;
    DWORD disposition;
    bool exists;
    DWORD error;  // 0: opens
  } cases[] = {
      {"new file, none there", CREATE_NEW, false, 0},
      {"new file over one", CREATE_NEW, true, ERROR_FILE_EXISTS},
      {"open a missing file", OPEN_EXISTING, false, ERROR_FILE_NOT_FOUND},
      {"truncate a missing file", TRUNCATE_EXISTING, false, ERROR_FILE_NOT_FOUND},
      {"always, over one", CREATE_ALWAYS, true, 0},
      {"open always, none there", OPEN_ALWAYS, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Removes what the case before left. The result is ignored, since there may be no file.
    DeleteFileA(path.c_str());
    if (c.exists) {
      ASSERT_TRUE(kittest::writeFileA(path, "before"));
    }
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, c.disposition, 0, nullptr);
    if (c.error) {
      EXPECT_EQ(h, INVALID_HANDLE_VALUE);
      EXPECT_EQ(GetLastError(), c.error);
      continue;
    }
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // CREATE_ALWAYS over an existing file succeeds and still sets ERROR_ALREADY_EXISTS, so a last
    // error other than 0 does not mean that the open failed.
    EXPECT_EQ(GetLastError(), (DWORD)(c.exists ? ERROR_ALREADY_EXISTS : 0));
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(h, "abc", 3, &written, nullptr));
    // The old text has 6 bytes; a size of 3 after writing abc shows that it was cut off.
    EXPECT_EQ(GetFileSize(h, nullptr), 3u);
    CloseHandle(h);
    // Read after closing, because share mode 0 keeps other opens out while the handle is open.
    EXPECT_EQ(kittest::readFileA(path), "abc");
  }
  HANDLE h = CreateFileA((dir / "none\\x").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  EXPECT_EQ(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_PATH_NOT_FOUND);
}

TEST_F(FileCallsTest, WideCallsServeTheSameFiles) {
  ScratchFolder dir("wide");
  std::string narrowDir = dir.path();
  // Widening character by character is right for ASCII paths only.
  std::basic_string<WCHAR> folder(narrowDir.begin(), narrowDir.end());
  auto at = [&](const char* name) {
    std::string rest = std::string("\\") + name;
    return folder + std::basic_string<WCHAR>(rest.begin(), rest.end());
  };
  ASSERT_TRUE(CreateDirectoryW(at("sub").c_str(), nullptr));
  // Written through the narrow helper and copied through the wide call: both must reach the same
  // files.
  ASSERT_TRUE(kittest::writeFileA(dir / "a.hdi", "wide"));
  ASSERT_TRUE(CopyFileW(at("a.hdi").c_str(), at("sub\\b.hdi").c_str(), TRUE));
  EXPECT_EQ(kittest::readFileA(dir / "sub\\b.hdi"), "wide");
  ASSERT_TRUE(SetFileAttributesW(at("sub\\b.hdi").c_str(), FILE_ATTRIBUTE_HIDDEN));
  EXPECT_EQ(GetFileAttributesW(at("sub\\b.hdi").c_str()) & FILE_ATTRIBUTE_HIDDEN, (DWORD)FILE_ATTRIBUTE_HIDDEN);

  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW(at("sub\\*.hdi").c_str(), &data);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  EXPECT_EQ(kittest::utf8(data.cFileName), "b.hdi");
  EXPECT_FALSE(FindNextFileW(find, &data));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_NO_MORE_FILES);
  FindClose(find);

  WCHAR found[MAX_PATH];
  WCHAR* part = nullptr;
  ASSERT_GT(SearchPathW(at("sub").c_str(), W("b"), W(".hdi"), MAX_PATH, found, &part), 0u);
  EXPECT_EQ(kittest::utf8(part), "b.hdi");

  ASSERT_TRUE(SetCurrentDirectoryW(at("sub").c_str()));
  WCHAR current[MAX_PATH];
  ASSERT_GT(GetCurrentDirectoryW(MAX_PATH, current), 0u);
  EXPECT_EQ(lower(kittest::utf8(current)), lower(dir / "sub"));
  ASSERT_TRUE(SetFileAttributesW(W("b.hdi"), FILE_ATTRIBUTE_NORMAL));
  EXPECT_TRUE(DeleteFileW(W("b.hdi")));
  // Leaves sub first, because Windows does not remove a folder that is a process's current
  // directory. b.hdi had to be deleted as well, since the folder must be empty.
  ASSERT_TRUE(SetCurrentDirectoryW(folder.c_str()));
  EXPECT_TRUE(RemoveDirectoryW(at("sub").c_str()));
  EXPECT_NE(GetCommandLineW(), nullptr);
}

TEST_F(FileCallsTest, CommandLineOfTheRunningProgramIsReadable) {
  const char* line = GetCommandLineA();
  ASSERT_NE(line, nullptr);
  EXPECT_GT(strlen(line), 0u);
}

#if !KIT_ON_WINDOWS

TEST_F(FileCallsTest, ProgramsRunWithTheirOwnCommandLineAndFolder) {
  // Writing the file also creates C:\Kit, which the process needs as its folder.
  machine().writeFile(u"C:\\Kit\\readme.txt", "x");
  std::string seenLine, seenFolder;
  // Registered by file name and started by full path. The body stands for the program: it notes
  // the command line and folder it sees, and its return value 7 becomes the exit code.
  machine().registerProgram(u"tool.exe", [&] {
    seenLine = GetCommandLineA();
    char folder[MAX_PATH];
    GetCurrentDirectoryA(MAX_PATH, folder);
    seenFolder = folder;
    return 7;
  });
  // An array, not a literal, because CreateProcess takes a writable command line. With no
  // application name given, the program is the quoted first part.
  char line[] = "\"C:\\Tools\\tool.exe\" /p \"C:\\Acad\"";
  STARTUPINFOA startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info{};
  ASSERT_TRUE(CreateProcessA(nullptr, line, nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, "C:\\Kit", &startup,
                             &info));
  EXPECT_EQ(WaitForSingleObject(info.hProcess, INFINITE), (DWORD)WAIT_OBJECT_0);
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeProcess(info.hProcess, &code));
  EXPECT_EQ(code, 7u);
  EXPECT_EQ(seenLine, line);
  EXPECT_EQ(seenFolder, "C:\\Kit");
  // The caller has its own command line and folder back once the program has ended.
  EXPECT_EQ(std::string(GetCommandLineA()), "C:\\kit.exe");
  EXPECT_EQ(machine().currentDirectory, u"C:\\");
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  ASSERT_EQ(machine().processes.size(), 1u);
  EXPECT_FALSE(machine().processes[0].running);

  EXPECT_FALSE(CreateProcessA("C:\\Tools\\other.exe", nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                              &info));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(CreateProcessA(nullptr, line, nullptr, nullptr, FALSE, 0, nullptr, "C:\\Missing", &startup, &info));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_DIRECTORY);
  EXPECT_EQ(machine().runProgram(u"tool.exe", u"tool.exe", u"C:\\Kit"), std::optional<DWORD>(7));
}

TEST_F(FileCallsTest, AttributesSurviveSaveAndLoad) {
  ASSERT_TRUE(CreateDirectoryA("C:\\Kit", nullptr));
  machine().writeFile(u"C:\\Kit\\a.hdi", "x");
  ASSERT_TRUE(SetFileAttributesA("c:\\kit\\A.HDI", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
  // Saved beside the files root, not inside it, so the saved copy does not become part of the
  // files.
  auto folder = machine().filesRoot().parent_path() / "saved";
  ASSERT_TRUE(machine().save(folder));
  auto loaded = sim::Machine::load(folder);
  ASSERT_TRUE(loaded);
  sim::ScopedMachine scope(*loaded);
  // These calls go to the loaded machine. The attributes were set through another spelling of the
  // path and are read by the original one.
  EXPECT_EQ(GetFileAttributesA("C:\\Kit\\a.hdi"), (DWORD)(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
  EXPECT_FALSE(DeleteFileA("C:\\Kit\\a.hdi"));
}

TEST_F(FileCallsTest, FindHandlesAreCountedUntilClosed) {
  machine().writeFile(u"C:\\Kit\\a.hdi", "x");
  WIN32_FIND_DATAA data;
  HANDLE find = FindFirstFileA("C:\\Kit\\*.hdi", &data);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  EXPECT_EQ(machine().handles.count(sim::HandleKind::Find), 1u);
  EXPECT_FALSE(CloseHandle(find));  // a find handle closes with FindClose alone
  // The failed CloseHandle leaves the handle open: FindClose still succeeds after it, and a second
  // FindClose fails.
  EXPECT_TRUE(FindClose(find));
  EXPECT_FALSE(FindClose(find));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
}

#endif  // !KIT_ON_WINDOWS

}  // namespace
