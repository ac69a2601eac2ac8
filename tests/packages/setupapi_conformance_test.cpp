// The setup API as the INF reader uses it: the same facts hold on the simulated machine and on
// Wine's setupapi.
#include <cctype>
#include <string>

#include "kit_test.h"
#include "package_folder.h"

namespace {

using kittest::PackageFolder;

// One INF text that several tests share, so its line count and values are fixed facts: changing a
// line means changing the expectations below. [Sec] and [sec] form one section of eight lines: the
// continued line of Long counts once, blank and comment lines do not count, and Merged comes last.
// %Name% has an entry in [Strings] while %Missing% has none, which shows both outcomes of a token
// lookup.
const char kSyntax[] =
    "; leading comment\r\n"
    "[Version]\r\n"
    "Signature=\"$Windows NT$\"\r\n"
    "Class=Printer\r\n"
    "\r\n"
    "[Sec]\r\n"
    "Key1 = a , b ,c   ; trailing comment\r\n"
    "key2 = \"x, y\" , \" padded \"\r\n"
    "Long = first,\\\r\n"
    "       second\r\n"
    "Tok = %Name%,100%%,%Missing%\r\n"
    "lone.dll\r\n"
    "%Name% = keyed by token\r\n"
    "Empty =\r\n"
    "[sec]\r\n"
    "Merged = yes\r\n"
    "[Strings]\r\n"
    "Name = \"Ryn Plotter\"\r\n";

class SetupApiTest : public kittest::KitTest {
 protected:
  // Returns the handle, or INVALID_HANDLE_VALUE on failure; the caller closes a valid one with
  // SetupCloseInfFile.
  HINF open(const std::string& name, DWORD style = INF_STYLE_WIN4) {
    UINT line = 0;
    HINF inf = SetupOpenInfFileA(pkg.file(name).c_str(), nullptr, style, &line);
    // Saved at once, because later calls made by a test may replace the thread's last error before
    // it is checked. It has a meaning only after a failed open.
    error = GetLastError();
    return inf;
  }
  std::string text(HINF inf, const char* section, const char* key) {
    char buffer[256];
    if (!SetupGetLineTextA(nullptr, inf, section, key, buffer, sizeof(buffer), nullptr)) return "<none>";
    return buffer;
  }
  std::string field(INFCONTEXT& context, DWORD index) {
    char buffer[256];
    if (!SetupGetStringFieldA(&context, index, buffer, sizeof(buffer), nullptr)) return "<none>";
    return buffer;
  }

  PackageFolder pkg;
  // The last error of the latest open().
  DWORD error = 0;
};

TEST_F(SetupApiTest, LineTextJoinsFieldsAfterQuotesCommentsContinuationAndStrings) {
  // Both encodings have to give the same results. Each pass writes the same file name again, after
  // the pass before it has closed its handle.
  for (bool utf16 : {false, true}) {
    SCOPED_TRACE(utf16 ? "UTF-16" : "ANSI");
    if (utf16) pkg.writeUtf16("syntax.inf", kSyntax);
    else pkg.write("syntax.inf", kSyntax);
    HINF inf = open("syntax.inf");
    ASSERT_NE(inf, INVALID_HANDLE_VALUE) << "error " << error;

    // The keys differ from the file in case, since sections and keys match regardless of it. A
    // line without "=" is found by its own text, and a key written as a token is found by its
    // replacement. Quotes are dropped but the blanks inside them stay, so key2 joins "x, y" and "
    // padded " into "x, y, padded ".
    struct Case {
      const char* key;
      const char* text;
    } cases[] = {{"KEY1", "a,b,c"},
                 {"key2", "x, y, padded "},
                 {"long", "first,second"},
                 {"Tok", "Ryn Plotter,100%,%Missing%"},
                 {"LONE.DLL", "lone.dll"},
                 {"Ryn Plotter", "keyed by token"},
                 {"Empty", ""},
                 {"Merged", "yes"}};
    for (const Case& c : cases) EXPECT_EQ(text(inf, "SEC", c.key), c.text) << c.key;

    INFCONTEXT context{};
    ASSERT_TRUE(SetupFindFirstLineA(inf, "sec", "key2", &context));
    // The comma inside the quotes does not split the value, so there are two fields, not three.
    // The key is not counted.
    EXPECT_EQ(SetupGetFieldCount(&context), 2u);
    EXPECT_EQ(field(context, 0), "key2");
    EXPECT_EQ(field(context, 1), "x, y");
    EXPECT_EQ(field(context, 2), " padded ");
    EXPECT_EQ(field(context, 3), "<none>");

    EXPECT_EQ(SetupGetLineCountA(inf, "Sec"), 8);
    SetupCloseInfFile(inf);
  }
}

#if !KIT_ON_WINDOWS
// A "%...%" is read as one piece, found in the string table or not: the comma, comment or line
// continuation inside it does not count, and the lines after it read as they stand.
TEST_F(SetupApiTest, ATokenHidesWhatItHolds) {
  pkg.write("tokens.inf",
            "[Version]\r\nSignature=\"$Windows NT$\"\r\n"
            "[S]\r\n"
            "Comma = x%no,pe%y, z\r\n"
            "Comment = %a;b%\r\n"
            "Continued = %a\\ ;%\r\n"
            "[T]\r\n"
            "Plain = 1\r\n"
            "Known = %Name%\r\n"
            "[Strings]\r\nName = \"a, b\"\r\n");
  HINF inf = open("tokens.inf");
  ASSERT_NE(inf, INVALID_HANDLE_VALUE) << "error " << error;
  struct Case {
    const char* section;
    const char* key;
    const char* text;
  } cases[] = {{"S", "Comma", "x%no,pe%y,z"}, {"S", "Comment", "%a;b%"}, {"S", "Continued", "%a\\ ;%"},
               {"T", "Plain", "1"},           {"T", "Known", "a, b"}};
  for (const Case& c : cases) EXPECT_EQ(text(inf, c.section, c.key), c.text) << c.key;
  // The counts show that no line was joined to the next one: a backslash taken as a continuation
  // in Continued would have pulled in the [T] header.
  EXPECT_EQ(SetupGetLineCountA(inf, "S"), 3);
  EXPECT_EQ(SetupGetLineCountA(inf, "T"), 2);
  INFCONTEXT context{};
  ASSERT_TRUE(SetupFindFirstLineA(inf, "S", "Comma", &context));
  EXPECT_EQ(SetupGetFieldCount(&context), 2u);
  SetupCloseInfFile(inf);
}
#endif

TEST_F(SetupApiTest, WideCallsSeeTheSameLines) {
  pkg.write("syntax.inf", kSyntax);
  // pathW() returns a temporary, which lives until the end of this statement, so the pointer from
  // c_str() is valid for the whole call.
  HINF inf = SetupOpenInfFileW(pkg.pathW().append(W("syntax.inf")).c_str(), nullptr, INF_STYLE_WIN4, nullptr);
  ASSERT_NE(inf, INVALID_HANDLE_VALUE);
  INFCONTEXT context{};
  ASSERT_TRUE(SetupFindFirstLineW(inf, W("SEC"), W("tok"), &context));
  WCHAR buffer[64];
  DWORD need = 0;
  // With a null buffer of size 0 the call succeeds and only reports the size. It is in characters
  // with the terminator: 26 for the text plus 1 gives 27.
  ASSERT_TRUE(SetupGetLineTextW(&context, nullptr, nullptr, nullptr, nullptr, 0, &need));
  EXPECT_EQ(need, 27u);
  ASSERT_TRUE(SetupGetLineTextW(&context, nullptr, nullptr, nullptr, buffer, 64, nullptr));
  EXPECT_EQ(kittest::utf8(buffer), "Ryn Plotter,100%,%Missing%");
  ASSERT_TRUE(SetupGetStringFieldW(&context, 1, buffer, 64, &need));
  EXPECT_EQ(kittest::utf8(buffer), "Ryn Plotter");
  EXPECT_EQ(need, 12u);
  SetupCloseInfFile(inf);
}

TEST_F(SetupApiTest, WalksLinesInFileOrderAndStopsAtTheSectionEnd) {
  pkg.write("syntax.inf", kSyntax);
  HINF inf = open("syntax.inf");
  ASSERT_NE(inf, INVALID_HANDLE_VALUE);
  INFCONTEXT context{};
  // A null key selects the first line of the section, whatever its key.
  ASSERT_TRUE(SetupFindFirstLineA(inf, "Strings", nullptr, &context));
  EXPECT_EQ(field(context, 0), "Name");
  EXPECT_FALSE(SetupFindNextLine(&context, &context));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_LINE_NOT_FOUND);

  ASSERT_TRUE(SetupFindFirstLineA(inf, "Sec", nullptr, &context));
  // Starts at 1 because SetupFindFirstLineA already stands on the first line.
  int lines = 1;
  while (SetupFindNextLine(&context, &context)) ++lines;
  EXPECT_EQ(lines, 8);
  SetupCloseInfFile(inf);
}

TEST_F(SetupApiTest, FailuresCarryTheirLastErrors) {
  pkg.write("syntax.inf", kSyntax);
  pkg.write("nosig.inf", "[Version]\r\nClass=Printer\r\n[A]\r\nx=1\r\n");

  EXPECT_EQ(open("absent.inf"), INVALID_HANDLE_VALUE);
  EXPECT_EQ(error, (DWORD)ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(open("nosig.inf"), INVALID_HANDLE_VALUE);
  EXPECT_EQ(error, (DWORD)ERROR_WRONG_INF_STYLE);

  HINF inf = open("syntax.inf");
  ASSERT_NE(inf, INVALID_HANDLE_VALUE);
  INFCONTEXT context{};
  EXPECT_FALSE(SetupFindFirstLineA(inf, "NoSuchSection", nullptr, &context));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_LINE_NOT_FOUND);
  EXPECT_FALSE(SetupFindFirstLineA(inf, "Sec", "NoSuchKey", &context));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_LINE_NOT_FOUND);
  // A missing section counts as -1, not as 0 lines.
  EXPECT_EQ(SetupGetLineCountA(inf, "NoSuchSection"), -1);

  char small[6];
  DWORD need = 0;
  // "a,b,c" needs 5 characters and a terminator: a size of 5 fails and reports 6, and a size of 6
  // is just enough.
  EXPECT_FALSE(SetupGetLineTextA(nullptr, inf, "Sec", "Key1", small, 5, &need));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(need, 6u);
  EXPECT_TRUE(SetupGetLineTextA(nullptr, inf, "Sec", "Key1", small, 6, &need));
  SetupCloseInfFile(inf);
}

// A name with a folder part is taken from the current directory; a bare file name is looked
// for in the Windows "inf" folder and the system folder, never in the current directory.
TEST_F(SetupApiTest, RelativeAndBareNamesAreResolvedAsWindowsDoes) {
  // The process id keeps the name from meeting another file in the shared Windows folders used
  // further down.
  const std::string name = "kitrel_" + std::to_string(GetCurrentProcessId()) + ".inf";
  pkg.write(name, kSyntax);
  char saved[MAX_PATH];
  ASSERT_GT(GetCurrentDirectoryA(MAX_PATH, saved), 0u);
  std::string folder = pkg.path();
  folder.pop_back();  // no trailing backslash
  // Splits at the last backslash, so "C:\Packages\x86" gives "C:\Packages" and "x86". With the
  // trailing backslash still there, the leaf would be empty.
  std::string parent = folder.substr(0, folder.rfind('\\')), leaf = folder.substr(folder.rfind('\\') + 1);

  struct Case {
    std::string current, fileName;
    bool opens;
  } cases[] = {{folder, ".\\" + name, true},
               {parent, leaf + "\\" + name, true},
               {parent, leaf + "/" + name, true},
               {folder, "..\\" + leaf + "\\" + name, true},
               {folder, name, false}};  // the current directory is not searched for a bare name
  for (const Case& c : cases) {
    ASSERT_TRUE(SetCurrentDirectoryA(c.current.c_str())) << c.current;
    HINF inf = SetupOpenInfFileA(c.fileName.c_str(), nullptr, INF_STYLE_WIN4, nullptr);
    DWORD e = GetLastError();
    EXPECT_EQ(inf != INVALID_HANDLE_VALUE, c.opens) << c.current << " + " << c.fileName << " error " << e;
    if (inf != INVALID_HANDLE_VALUE) {
      EXPECT_EQ(text(inf, "Sec", "Key1"), "a,b,c");
      SetupCloseInfFile(inf);
    } else {
      EXPECT_EQ(e, (DWORD)ERROR_FILE_NOT_FOUND) << c.fileName;
    }
  }
  // The current directory belongs to the whole process, and under Wine the package folder is
  // removed when the fixture goes away, so it must no longer be current by then.
  SetCurrentDirectoryA(saved);

  // A bare name found in the Windows "inf" folder, then in the system folder.
  char windows[MAX_PATH], system[MAX_PATH];
  ASSERT_GT(GetWindowsDirectoryA(windows, MAX_PATH), 0u);
  ASSERT_GT(GetSystemDirectoryA(system, MAX_PATH), 0u);
  std::string infFolder = std::string(windows) + "\\inf";
  CreateDirectoryA(windows, nullptr);  // there already, except on a fresh simulated machine
  CreateDirectoryA(infFolder.c_str(), nullptr);
  CreateDirectoryA(system, nullptr);
  // Each pass deletes its file at the end. Otherwise the copy in the "inf" folder could answer the
  // second open and the system folder would go untested.
  for (const std::string& where : {infFolder, std::string(system)}) {
    std::string path = where + "\\" + name;
    HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE) << path;
    DWORD written = 0;
    // One byte less than the array, to leave out the literal's terminator.
    EXPECT_TRUE(WriteFile(f, kSyntax, sizeof(kSyntax) - 1, &written, nullptr));
    // The file was created with no sharing, so it has to be closed before the setup API can open
    // it.
    CloseHandle(f);
    HINF inf = SetupOpenInfFileA(name.c_str(), nullptr, INF_STYLE_WIN4, nullptr);
    EXPECT_NE(inf, INVALID_HANDLE_VALUE) << path << " error " << GetLastError();
    if (inf != INVALID_HANDLE_VALUE) SetupCloseInfFile(inf);
    EXPECT_TRUE(DeleteFileA(path.c_str())) << path;
  }
}

TEST_F(SetupApiTest, DriverDirectoriesOfBothEnvironments) {
  struct Case {
    const WCHAR* environment;
    const char* tail;
  } cases[] = {{W("Windows NT x86"), "\\spool\\drivers\\w32x86"}, {W("Windows x64"), "\\spool\\drivers\\x64"}};
  for (const Case& c : cases) {
    DWORD need = 0;
    EXPECT_FALSE(GetPrinterDriverDirectoryW(nullptr, const_cast<WCHAR*>(c.environment), 1, nullptr, 0, &need));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);
    // The size is reported in bytes and includes the terminator, hence the division.
    std::basic_string<WCHAR> dir(need / sizeof(WCHAR), 0);
    ASSERT_TRUE(GetPrinterDriverDirectoryW(nullptr, const_cast<WCHAR*>(c.environment), 1,
                                           reinterpret_cast<BYTE*>(&dir[0]), need, &need));
    std::string text = kittest::utf8(dir.c_str());
    for (auto& ch : text) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    // Checks that the path ends with the tail: for "c:\windows\system32\spool\drivers\w32x86" that
    // is 40 - 19 = 21, the length of the tail.
    EXPECT_EQ(text.size() - text.rfind(c.tail), std::string(c.tail).size()) << text;
    EXPECT_EQ(need, (text.size() + 1) * sizeof(WCHAR));
  }
  DWORD need = 0;
  // Both the level and the buffer are unusable here, and the level is the one reported.
  EXPECT_FALSE(GetPrinterDriverDirectoryA(nullptr, const_cast<char*>("Windows NT x86"), 2, nullptr, 0, &need));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_LEVEL);
}

}  // namespace
