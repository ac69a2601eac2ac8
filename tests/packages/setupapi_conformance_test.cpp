// The setup API as the INF reader uses it: the same facts hold on the simulated machine and on
// Wine's setupapi.
#include <cctype>
#include <string>

#include "kit_test.h"
#include "package_folder.h"

namespace {

using kittest::PackageFolder;

// Packs the reading rules into one INF that several tests share, so a change here moves the
// expected texts, counts and indexes in them. [Sec] holds seven logical lines (Long takes two
// physical ones), and the later [sec] adds Merged because section names match without regard to
// case, which gives the count of 8. %Missing% has no entry in [Strings], so it shows what an
// unknown name reads as.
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

// Fixture that pairs a package folder with short wrappers over the setup calls. A test writes an
// INF through pkg, opens it with open(), reads it with text() or field(), and closes the handle
// itself, since nothing here closes it.
class SetupApiTest : public kittest::KitTest {
 protected:
  // Opens a file of the package folder by its full path, so the search for bare names plays no
  // part. The last error is copied at once into the error member, before a later call can replace
  // it, and on success too.
  HINF open(const std::string& name, DWORD style = INF_STYLE_WIN4) {
    UINT line = 0;
    HINF inf = SetupOpenInfFileA(pkg.file(name).c_str(), nullptr, style, &line);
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
  // Last error of the latest open() call. Tests that call SetupOpenInfFile directly must read
  // GetLastError themselves.
  DWORD error = 0;
};

TEST_F(SetupApiTest, LineTextJoinsFieldsAfterQuotesCommentsContinuationAndStrings) {
  // The same text must read alike in both encodings; the second pass overwrites the file of the
  // first, which is why the handle is closed at the end of the pass.
  for (bool utf16 : {false, true}) {
    SCOPED_TRACE(utf16 ? "UTF-16" : "ANSI");
    if (utf16) pkg.writeUtf16("syntax.inf", kSyntax);
    else pkg.write("syntax.inf", kSyntax);
    HINF inf = open("syntax.inf");
    ASSERT_NE(inf, INVALID_HANDLE_VALUE) << "error " << error;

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
    // The lookups differ in case from the file on purpose ("SEC" for [Sec], "KEY1" for Key1). The
    // joined text drops the quotes: key2 has the fields "x, y" and " padded ", which give "x, y,
    // padded ", so the text alone no longer shows where a field ends.
    for (const Case& c : cases) EXPECT_EQ(text(inf, "SEC", c.key), c.text) << c.key;

    INFCONTEXT context{};
    // Reading by field recovers what the joined text loses: the quoted comma does not split, so
    // key2 has 2 fields, and the blanks inside the quotes stay.
    ASSERT_TRUE(SetupFindFirstLineA(inf, "sec", "key2", &context));
    EXPECT_EQ(SetupGetFieldCount(&context), 2u);
    EXPECT_EQ(field(context, 0), "key2");
    EXPECT_EQ(field(context, 1), "x, y");
    EXPECT_EQ(field(context, 2), " padded ");
    // The index one past the last field must fail rather than give an empty string.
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
  // Known shows that strings are put in after the line is split. Were the comma of "a, b" to
  // separate fields, the blank after it would go and the text would be "a,b".
  for (const Case& c : cases) EXPECT_EQ(text(inf, c.section, c.key), c.text) << c.key;
  // Had the backslash in Continued joined the next line, the [T] header would have been swallowed,
  // and the counts of both sections would be wrong.
  EXPECT_EQ(SetupGetLineCountA(inf, "S"), 3);
  EXPECT_EQ(SetupGetLineCountA(inf, "T"), 2);
  INFCONTEXT context{};
  ASSERT_TRUE(SetupFindFirstLineA(inf, "S", "Comma", &context));
  // x%no,pe%y is one field and z the other; splitting at the comma inside the percent signs would
  // give 3.
  EXPECT_EQ(SetupGetFieldCount(&context), 2u);
  SetupCloseInfFile(inf);
}
#endif

TEST_F(SetupApiTest, WideCallsSeeTheSameLines) {
  pkg.write("syntax.inf", kSyntax);
  HINF inf = SetupOpenInfFileW(pkg.pathW().append(W("syntax.inf")).c_str(), nullptr, INF_STYLE_WIN4, nullptr);
  ASSERT_NE(inf, INVALID_HANDLE_VALUE);
  INFCONTEXT context{};
  ASSERT_TRUE(SetupFindFirstLineW(inf, W("SEC"), W("tok"), &context));
  WCHAR buffer[64];
  DWORD need = 0;
  // With no buffer and size 0 the call succeeds and only reports the size needed, unlike a buffer
  // that is too small, which is a failure.
  ASSERT_TRUE(SetupGetLineTextW(&context, nullptr, nullptr, nullptr, nullptr, 0, &need));
  // The size is in characters and includes the terminator: 11 for "Ryn Plotter", 4 for "100%", 9
  // for "%Missing%", 2 commas and 1 NUL make 27.
  EXPECT_EQ(need, 27u);
  ASSERT_TRUE(SetupGetLineTextW(&context, nullptr, nullptr, nullptr, buffer, 64, nullptr));
  EXPECT_EQ(kittest::utf8(buffer), "Ryn Plotter,100%,%Missing%");
  ASSERT_TRUE(SetupGetStringFieldW(&context, 1, buffer, 64, &need));
  EXPECT_EQ(kittest::utf8(buffer), "Ryn Plotter");
  // 11 characters and the terminator, again not a count of bytes.
  EXPECT_EQ(need, 12u);
  SetupCloseInfFile(inf);
}

TEST_F(SetupApiTest, WalksLinesInFileOrderAndStopsAtTheSectionEnd) {
  pkg.write("syntax.inf", kSyntax);
  HINF inf = open("syntax.inf");
  ASSERT_NE(inf, INVALID_HANDLE_VALUE);
  INFCONTEXT context{};
  ASSERT_TRUE(SetupFindFirstLineA(inf, "Strings", nullptr, &context));
  EXPECT_EQ(field(context, 0), "Name");
  // [Strings] has a single line, so the walk must end here and not run on into another section.
  // The same context serves as input and output.
  EXPECT_FALSE(SetupFindNextLine(&context, &context));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_LINE_NOT_FOUND);

  ASSERT_TRUE(SetupFindFirstLineA(inf, "Sec", nullptr, &context));
  // Starts at 1 because SetupFindFirstLine has already delivered the first line. The walk crosses
  // from [Sec] into the merged [sec], though [sec] has its own header in the file.
  int lines = 1;
  while (SetupFindNextLine(&context, &context)) ++lines;
  EXPECT_EQ(lines, 8);
  SetupCloseInfFile(inf);
}

TEST_F(SetupApiTest, FailuresCarryTheirLastErrors) {
  pkg.write("syntax.inf", kSyntax);
  // Has a [Version] section but no Signature, so the file is found and read and only its style is
  // refused.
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
  // A missing section gives -1, which keeps it apart from a section that exists and has no lines,
  // whose count would be 0.
  EXPECT_EQ(SetupGetLineCountA(inf, "NoSuchSection"), -1);

  char small[6];
  DWORD need = 0;
  // "a,b,c" needs 6 characters with its terminator. A size of 5 fails but still reports 6, and the
  // same call with 6 just fits, so the limit is tested from both sides.
  EXPECT_FALSE(SetupGetLineTextA(nullptr, inf, "Sec", "Key1", small, 5, &need));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(need, 6u);
  EXPECT_TRUE(SetupGetLineTextA(nullptr, inf, "Sec", "Key1", small, 6, &need));
  SetupCloseInfFile(inf);
}

// A name with a folder part is taken from the current directory; a bare file name is looked
// for in the Windows "inf" folder and the system folder, never in the current directory.
TEST_F(SetupApiTest, RelativeAndBareNamesAreResolvedAsWindowsDoes) {
  // The process id keeps the name from clashing with another run, which matters because the file
  // is later written to the shared Windows folders.
  const std::string name = "kitrel_" + std::to_string(GetCurrentProcessId()) + ".inf";
  pkg.write(name, kSyntax);
  // The current directory belongs to the whole process, so it is kept here and put back after the
  // cases.
  char saved[MAX_PATH];
  ASSERT_GT(GetCurrentDirectoryA(MAX_PATH, saved), 0u);
  std::string folder = pkg.path();
  folder.pop_back();  // no trailing backslash
  // Splits the package folder at its last backslash: "C:\a\b" gives the parent "C:\a" and the leaf
  // "b". With the trailing backslash still there, the leaf would be empty.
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
    // Taken before the expectations run, since building their messages or closing the file could
    // change the last error.
    DWORD e = GetLastError();
    EXPECT_EQ(inf != INVALID_HANDLE_VALUE, c.opens) << c.current << " + " << c.fileName << " error " << e;
    if (inf != INVALID_HANDLE_VALUE) {
      EXPECT_EQ(text(inf, "Sec", "Key1"), "a,b,c");
      SetupCloseInfFile(inf);
    } else {
      // A bare name must fail as not found even though the file lies in the current directory.
      EXPECT_EQ(e, (DWORD)ERROR_FILE_NOT_FOUND) << c.fileName;
    }
  }
  SetCurrentDirectoryA(saved);

  // A bare name found in the Windows "inf" folder, then in the system folder.
  char windows[MAX_PATH], system[MAX_PATH];
  ASSERT_GT(GetWindowsDirectoryA(windows, MAX_PATH), 0u);
  ASSERT_GT(GetSystemDirectoryA(system, MAX_PATH), 0u);
  std::string infFolder = std::string(windows) + "\\inf";
  CreateDirectoryA(windows, nullptr);  // there already, except on a fresh simulated machine
  CreateDirectoryA(infFolder.c_str(), nullptr);
  CreateDirectoryA(system, nullptr);
  // The file is deleted at the end of a pass, so in the second pass only the copy in the system
  // folder can satisfy the bare name.
  for (const std::string& where : {infFolder, std::string(system)}) {
    std::string path = where + "\\" + name;
    HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE) << path;
    DWORD written = 0;
    // The size leaves out the terminating NUL of the literal, which is not part of the INF text.
    EXPECT_TRUE(WriteFile(f, kSyntax, sizeof(kSyntax) - 1, &written, nullptr));
    // The file was opened with no sharing, so it has to be closed before the setup API can read
    // it.
    CloseHandle(f);
    HINF inf = SetupOpenInfFileA(name.c_str(), nullptr, INF_STYLE_WIN4, nullptr);
    EXPECT_NE(inf, INVALID_HANDLE_VALUE) << path << " error " << GetLastError();
    if (inf != INVALID_HANDLE_VALUE) SetupCloseInfFile(inf);
    EXPECT_TRUE(DeleteFileA(path.c_str())) << path;
  }
}

// How lines read, one file per case: continuations, empty values, Ctrl-Z and NUL, quotes in a
// string's name. "<none>": field 0 of a line without a key fails.
TEST_F(SetupApiTest, LinesReadAsWindowsReadsThem) {
  struct Case {
    const char* what;
    // A std::string with an explicit length, because a plain C string would end at the NUL in one
    // of the cases. That literal is "k\0" and "3 = v\r\n", 9 bytes in total; it is written in two
    // pieces so that \0 does not take the 3 as another octal digit. The piece after \x1a is split
    // off for the same reason.
    std::string body;  // the lines of [S]
    // Counts the values only, not the key: "ab,cd" has 2 fields and "k = v" has 1.
    DWORD fields;
    const char* key;
    const char* first;  // field 1, or nullptr
  } cases[] = {
      {"continued without a key", "ab  \\\r\ncd\r\n", 1, "abcd", "abcd"},
      {"continued value", "k = ab  \\\r\n   cd\r\n", 1, "k", "abcd"},
      {"quoted blanks stay", "k = \"ab \" \\\r\n \" cd\"\r\n", 1, "k", "ab  cd"},
      {"a line of a lone backslash", "ba=c \\ \r\n \\ \r\n a\r\n", 1, "ba", "ca"},
      {"an empty value is a field", "a=\r\n", 1, "a", ""},
      {"an empty value before a comment", "a = ; note\r\n", 1, "a", ""},
      {"trailing blanks go", "k2=ab   \t\r\n", 1, "k2", "ab"},
      {"Ctrl-Z ends the file", std::string("k=ab\x1a" "cd\r\nk5=after\r\n"), 1, "k", "ab"},
      {"a NUL reads as a blank", std::string("k\0" "3 = v\r\n", 9), 1, "k 3", "v"},
      {"quotes in a string's name", "k=%f\"o\"o%\r\n[Strings]\r\nfoo=bar\r\n", 1, "k", "bar"},
      {"several fields and no key", "ab,cd\r\n", 2, "<none>", "ab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    pkg.write("line.inf", "[Version]\r\nSignature=\"$Windows NT$\"\r\n[S]\r\n" + c.body);
    HINF inf = open("line.inf");
    ASSERT_NE(inf, INVALID_HANDLE_VALUE) << "error " << error;
    INFCONTEXT context{};
    ASSERT_TRUE(SetupFindFirstLineA(inf, "S", nullptr, &context));
    EXPECT_EQ(SetupGetFieldCount(&context), c.fields);
    // A line with a single value and no "=" serves as its own key, so "abcd" is expected in field
    // 0 and in field 1. With two values, as in "ab,cd", there is no key and field 0 fails.
    EXPECT_EQ(field(context, 0), c.key);
    EXPECT_EQ(field(context, 1), c.first ? c.first : "<none>");
    // Shows that the pieces were joined or cut as expected: a continuation must not leave a second
    // line behind, and k5 after the Ctrl-Z must not be read.
    EXPECT_FALSE(SetupFindNextLine(&context, &context)) << "one line in [S]";
    SetupCloseInfFile(inf);
  }
}

// Field 0 of a line with several fields and no "=": the documentation says the key is given
// "if present"; there is none, so the call fails. The simulated machine sets
// ERROR_INVALID_PARAMETER, as for a field past the last; Wine fails with the last error 0.
TEST_F(SetupApiTest, FieldZeroOfALineWithoutAKeyFails) {
  // The second line begins with a quoted comma, so it too has two fields and no key: "q,r" and
  // "s".
  pkg.write("nokey.inf", "[Version]\r\nSignature=\"$Windows NT$\"\r\n[S]\r\nab,cd\r\n\"q,r\",s\r\n");
  HINF inf = open("nokey.inf");
  ASSERT_NE(inf, INVALID_HANDLE_VALUE);
  INFCONTEXT context{};
  ASSERT_TRUE(SetupFindFirstLineA(inf, "S", nullptr, &context));
  for (int line = 0; line < 2; ++line) {
    // Filled beforehand so that the check below can show that the failed call leaves the buffer
    // untouched.
    char buffer[16] = "sentinel";
    DWORD need = 0xdeadbeef;
    // A value that neither outcome uses, so the 0 expected on Wine must come from the call and not
    // from an earlier one.
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(SetupGetStringFieldA(&context, 0, buffer, sizeof(buffer), &need));
    if (kittest::onWine()) {
      EXPECT_EQ(GetLastError(), 0u) << "Wine sets no error";
    } else {
      EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
    }
    EXPECT_STREQ(buffer, "sentinel");
    // Moves on to the second line. After the last pass there is no further line, and the result is
    // not needed.
    SetupFindNextLine(&context, &context);
  }
  SetupCloseInfFile(inf);
}

// Opening: the signature's first field counts, lines before the first section are skipped in a
// file with [Strings], and section names are refused with their line.
TEST_F(SetupApiTest, OpeningChecksSignatureAndSectionNames) {
  const std::string v = "[Version]\r\nSignature=\"$Windows NT$\"\r\n";
  struct Case {
    const char* what;
    std::string text;
    DWORD error;  // 0: opens
    // Counted from 1, and compared only in the cases where opening fails.
    UINT line;
  } cases[] = {
      {"Windows 95 style with a second field", "[Version]\r\nSignature=$chicago$,abcd\r\n[S]\r\nk=1\r\n", 0, 0},
      {"garbage before the first section, with [Strings]", "garbage1\r\ngarbage2\r\n" + v + "[Strings]\r\nx=1\r\n", 0, 0},
      {"garbage before [Strings] first", "garbage1\r\n[Strings]\r\n" + v, 0, 0},
      {"garbage without [Strings]", "garbage1\r\ngarbage2\r\n" + v + "[S]\r\n", (DWORD)ERROR_EXPECTED_SECTION_NAME, 1},
      {"garbage after comments", ";\r\n;\r\nabc\r\n" + v, (DWORD)ERROR_EXPECTED_SECTION_NAME, 3},
      {"a name of 255 characters", v + "[" + std::string(255, 'x') + "]\r\nk=1\r\n", 0, 0},
      {"a name of 256 characters", v + "[" + std::string(256, 'x') + "]\r\nk=1\r\n", (DWORD)ERROR_SECTION_NAME_TOO_LONG, 3},
      {"a name holding Ctrl-Z", v + "\r\n\r\n[ab\x1a]\r\n", (DWORD)ERROR_BAD_SECTION_NAME_LINE, 5},
      {"a name without its bracket", v + "[ab\r\n", (DWORD)ERROR_BAD_SECTION_NAME_LINE, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    pkg.write("open.inf", c.text);
    // No case expects this value, so a refusal that does not fill in the line number fails the
    // comparison.
    UINT line = 0xdead;
    SetLastError(0xdeadbeef);
    HINF inf = SetupOpenInfFileA(pkg.file("open.inf").c_str(), nullptr, INF_STYLE_WIN4, &line);
    DWORD e = GetLastError();
    if (c.error == 0) {
      EXPECT_NE(inf, INVALID_HANDLE_VALUE) << "error " << std::hex << e;
    } else {
      EXPECT_EQ(inf, INVALID_HANDLE_VALUE);
      EXPECT_EQ(e, c.error) << std::hex << e;
      EXPECT_EQ(line, c.line);
    }
    if (inf != INVALID_HANDLE_VALUE) SetupCloseInfFile(inf);
  }

  pkg.write("blanks.inf", v + "[  Test Section  ]\r\nk=1\r\n");
  HINF inf = open("blanks.inf");
  ASSERT_NE(inf, INVALID_HANDLE_VALUE);
  // Blanks inside the brackets are part of the section's name, so the lookup has to include them,
  // and the trimmed name finds nothing.
  EXPECT_EQ(SetupGetLineCountA(inf, "  Test Section  "), 1);
  EXPECT_EQ(SetupGetLineCountA(inf, "Test Section"), -1);
  SetupCloseInfFile(inf);
}

// Directory ids name the machine's folders; a value longer than 4,096 characters is cut there.
TEST_F(SetupApiTest, DirectoryIdsAreExpanded) {
  pkg.write("dirid.inf", "[Version]\r\nSignature=\"$Windows NT$\"\r\n[S]\r\n"
                         "k24=%24%\r\nk10=%10%\\x\r\nk11=%11%\r\nk12=%12%\r\nk17=%17%\r\nk1=%1%\r\nkn=%-1%\r\n"
                         "k66000=%66000%\r\n");
  HINF inf = open("dirid.inf");
  ASSERT_NE(inf, INVALID_HANDLE_VALUE);
  char windows[MAX_PATH], system[MAX_PATH];
  ASSERT_GT(GetWindowsDirectoryA(windows, MAX_PATH), 0u);
  ASSERT_GT(GetSystemDirectoryA(system, MAX_PATH), 0u);
  // Windows paths do not depend on case, and the sources compared here may spell a folder
  // differently, so both sides are lowered first.
  auto lower = [](std::string t) {
    for (char& ch : t) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return t;
  };
  // The printer driver folder of the process's own environment, as the spooler gives it.
  char drivers[MAX_PATH] = {};
  DWORD need = 0;
  ASSERT_TRUE(GetPrinterDriverDirectoryA(nullptr, nullptr, 1, reinterpret_cast<BYTE*>(drivers), sizeof(drivers), &need));
  struct Case {
    const char* key;
    std::string value;
  } cases[] = {{"k24", std::string(windows).substr(0, 3)},
               {"k10", std::string(windows) + "\\x"},
               {"k11", system},
               {"k12", std::string(system) + "\\drivers"},
               {"k17", std::string(windows) + "\\inf"},
               {"k1", pkg.path()},
               {"kn", ""},
               {"k66000", drivers}};
  for (const Case& c : cases) EXPECT_EQ(lower(text(inf, "S", c.key)), lower(c.value)) << c.key;
  SetupCloseInfFile(inf);

  // Three strings of 2,000 characters: cut at 4,096 (Wine cuts each string at 511).
  pkg.write("long.inf", "[Version]\r\nSignature=\"$Windows NT$\"\r\n[S]\r\nk=%x%%x%%x%\r\n[Strings]\r\nx=\"" +
                            std::string(2000, 'b') + "\"\r\n");
  inf = open("long.inf");
  ASSERT_NE(inf, INVALID_HANDLE_VALUE);
  need = 0;
  EXPECT_TRUE(SetupGetLineTextA(nullptr, inf, "S", "k", nullptr, 0, &need));
  // The full text would be 3 * 2000 = 6000 characters. The cut leaves 4096, plus 1 for the
  // terminator; with Wine's limit per string it is 3 * 511 + 1 = 1534.
  EXPECT_EQ(need, kittest::onWine() ? 3u * 511 + 1 : 4097u);
  SetupCloseInfFile(inf);
}

// A ";" inside %...% belongs to the name (Wine reads it as a comment).
TEST_F(SetupApiTest, ASemicolonInsideAStringNameIsPartOfIt) {
  // In [Strings] the name stands in quotes, since a bare ";" there would start a comment.
  pkg.write("semi.inf", "[Version]\r\nSignature=\"$Windows NT$\"\r\n[S]\r\nk=%a;b%\r\n[Strings]\r\n\"a;b\"=semi\r\n");
  HINF inf = open("semi.inf");
  ASSERT_NE(inf, INVALID_HANDLE_VALUE);
  EXPECT_EQ(text(inf, "S", "k"), kittest::onWine() ? "%a" : "semi");
  SetupCloseInfFile(inf);
}

// A call that succeeds sets the last error to 0; SetupGetLineByIndex finds a line by number.
TEST_F(SetupApiTest, SuccessClearsTheLastErrorAndLinesAreFoundByIndex) {
  pkg.write("syntax.inf", kSyntax);
  HINF inf = open("syntax.inf");
  ASSERT_NE(inf, INVALID_HANDLE_VALUE);
  // Two contexts, because the match for key2 goes into next while context must stay on Key1 for
  // the later read by context.
  INFCONTEXT context{}, next{};
  char buffer[64];
  DWORD need = 0;
  // Set again before each checked call: a 0 left by the call before would otherwise pass as this
  // call's own.
  SetLastError(0xdeadbeef);
  ASSERT_TRUE(SetupFindFirstLineA(inf, "Sec", "Key1", &context));
  EXPECT_EQ(GetLastError(), 0u) << "SetupFindFirstLine";
  SetLastError(0xdeadbeef);
  ASSERT_TRUE(SetupFindNextMatchLineA(&context, "key2", &next));
  EXPECT_EQ(GetLastError(), 0u) << "SetupFindNextMatchLine";
  SetLastError(0xdeadbeef);
  EXPECT_EQ(SetupGetLineCountA(inf, "Sec"), 8);
  EXPECT_EQ(GetLastError(), 0u) << "SetupGetLineCount";
  SetLastError(0xdeadbeef);
  ASSERT_TRUE(SetupGetLineTextA(nullptr, inf, "Sec", "Key1", buffer, sizeof(buffer), &need));
  EXPECT_EQ(GetLastError(), 0u) << "SetupGetLineText by key";
  SetLastError(0xdeadbeef);
  // The context already names the line, so the file handle, section and key are left null.
  ASSERT_TRUE(SetupGetLineTextA(&context, nullptr, nullptr, nullptr, buffer, sizeof(buffer), &need));
  EXPECT_EQ(GetLastError(), kittest::onWine() ? 0xdeadbeefu : 0u) << "SetupGetLineText by context (Wine leaves it)";
  SetLastError(0xdeadbeef);
  // Indexes count from 0, so 2 is the third line, Long. The continuation under it is not a line of
  // its own.
  ASSERT_TRUE(SetupGetLineByIndexA(inf, "sec", 2, &context));
  EXPECT_EQ(GetLastError(), 0u) << "SetupGetLineByIndex";
  EXPECT_EQ(field(context, 0), "Long");
  ASSERT_TRUE(SetupGetLineByIndexW(inf, W("SEC"), 0, &context));
  EXPECT_EQ(field(context, 0), "Key1");

  // Eight lines have the indexes 0 to 7, so 8 is the first one out of range.
  EXPECT_FALSE(SetupGetLineByIndexA(inf, "Sec", 8, &context));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_LINE_NOT_FOUND);
  EXPECT_FALSE(SetupGetLineByIndexA(inf, "NoSuchSection", 0, &context));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_LINE_NOT_FOUND);
  SetupCloseInfFile(inf);
}

TEST_F(SetupApiTest, DriverDirectoriesOfBothEnvironments) {
  struct Case {
    const WCHAR* environment;
    const char* tail;
  } cases[] = {{W("Windows NT x86"), "\\spool\\drivers\\w32x86"}, {W("Windows x64"), "\\spool\\drivers\\x64"}};
  for (const Case& c : cases) {
    DWORD need = 0;
    // The first call only asks for the size. It has to fail, and need then gives the bytes to
    // allocate, even in the wide form.
    EXPECT_FALSE(GetPrinterDriverDirectoryW(nullptr, const_cast<WCHAR*>(c.environment), 1, nullptr, 0, &need));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);
    // Turns bytes into characters. The count includes the terminator, so the string has room for
    // the whole answer.
    std::basic_string<WCHAR> dir(need / sizeof(WCHAR), 0);
    ASSERT_TRUE(GetPrinterDriverDirectoryW(nullptr, const_cast<WCHAR*>(c.environment), 1,
                                           reinterpret_cast<BYTE*>(&dir[0]), need, &need));
    // Converting from c_str() stops at the first NUL, so the terminator stored in dir does not
    // count in the length.
    std::string text = kittest::utf8(dir.c_str());
    for (auto& ch : text) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    // Checks that the path ends with the tail: "\spool\drivers\x64" has 18 characters, so its last
    // occurrence must start 18 before the end. If it is not found, the subtraction wraps to the
    // text's length plus 1 and does not match.
    EXPECT_EQ(text.size() - text.rfind(c.tail), std::string(c.tail).size()) << text;
    EXPECT_EQ(need, (text.size() + 1) * sizeof(WCHAR));
  }
  DWORD need = 0;
  // The level is checked before the buffer: with size 0 as well, the error is the invalid level
  // and not the insufficient buffer.
  EXPECT_FALSE(GetPrinterDriverDirectoryA(nullptr, const_cast<char*>("Windows NT x86"), 2, nullptr, 0, &need));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_LEVEL);
}

}  // namespace
