// The helper program's model query and its exit codes, started as a process with a command line:
// natively the registered program on the simulated machine, under Wine the built
// RynTamGPM64.exe with a driver library of our own.
#include <string>

#include "helper_test_support.h"

using kittest::KitTest;
using namespace helpertest;

namespace {

// Starts the helper as a process with a given command line and checks the exit code, which is the
// only answer the caller of a model query gets. The first tests run on both platforms and go
// through run(). The later ones need the simulated machine, because they look at the load counts
// of the driver libraries and at the caller key or expect results checked only there.
class HelperProgramTest : public KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
#if !KIT_ON_WINDOWS
    installHelper(machine());
#endif
  }
  DWORD run(const std::string& line) { return runWithLine(helperProgram(), line); }
};

TEST_F(HelperProgramTest, ModelQueryExitCodes) {
  const std::string lib = driverLibrary();
  const std::string long200(200, 'q');
  // The text is what stands between "/h " and "/mp ", less the one blank before "/mp ". So "/h  A
  // B  /mp " passes " A  B ", and three blanks after "/h" leave a text of one blank, which gives
  // 255. The library is loaded before that check, as the missing library with the same text gives
  // 1.
  struct Case {
    const char* what;
    std::string line;
    DWORD exitCode;
  } cases[] = {
      {"the export's answer comes back unchanged", "/h Plotter 42 /mp " + lib, answerFor("Plotter 42")},
      {"a query text of 200 characters arrives as its first 127", "/h " + long200 + " /mp " + lib,
       answerFor(long200.substr(0, 127))},
      {"\"/h \" directly followed by \"/mp \" passes an empty text", "/h /mp " + lib, answerFor("")},
      {"one blank with the export gives 255 without calling it", "/h   /mp " + lib, 255},
      {"one blank with a library that does not load gives 1", "/h   /mp C:\\nowhere\\missing.dll", 1},
      {"a library that does not load gives 1", "/h Plotter /mp C:\\nowhere\\missing.dll", 1},
      {"a library without the export gives 1", "/h Plotter /mp " + noExportLibrary(), 1},
      {"\"/h \" without \"/mp \" gives 1", "/h Plotter " + lib, 1},
      {"\"/mp \" without \"/h \" gives 1", "x /mp " + lib, 1},
      {"a library path with \"/ul\" after the query markers is no shell restart",
       "/h Plotter /mp C:\\nowhere/ul\\missing.dll", 1},
      {"a text with blanks and the program name before the markers", "\"C:\\Kit\\x.exe\" /h  A  B  /mp " + lib,
       answerFor(" A  B ")},
  };
  for (const Case& c : cases) EXPECT_EQ(run(c.line), c.exitCode) << c.what << ": " << c.line;
}

TEST_F(HelperProgramTest, APropertiesRequestAloneExitsWithOne) {
  EXPECT_EQ(run("/hw 12 /p No Such Printer Here"), 1u);
}

TEST_F(HelperProgramTest, ModelQueryAndPropertiesRequestTogetherKeepTheQueryResult) {
  EXPECT_EQ(run("/h Model /mp " + driverLibrary() + " /hw 0 /p Nothing"), 1u)
      << "the library path runs to the end of the line, so this library does not load";
}

#if !KIT_ON_WINDOWS
TEST_F(HelperProgramTest, ALineWithoutWordsExitsWithTwo) {
  EXPECT_EQ(run(""), 2u);
  EXPECT_EQ(run("  \t "), 2u);
}

TEST_F(HelperProgramTest, TheDriverLibraryIsFreedOnEveryPath) {
  for (const std::string& line : {"/h A /mp " + driverLibrary(), "/h   /mp " + driverLibrary(),
                                  "/h A /mp " + noExportLibrary()}) {
    run(line);
    // Both counts are checked after each line, so a library the line never named must also stay at
    // 0.
    EXPECT_EQ(machine().modules.at(u"modeldrv.dll").loadCount, 0) << line;
    EXPECT_EQ(machine().modules.at(u"noexport.dll").loadCount, 0) << line;
  }
}

TEST_F(HelperProgramTest, TheExportGetsTheFirstArgumentAndTheCallerKey) {
  // The library answers kWrongFirstArgument or kWrongCallerKey when either is not what it expects.
  EXPECT_EQ(run("/h key check /mp " + driverLibrary()), answerFor("key check"));
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(rtgpm::CallerKey())), kittest::u16(RYNTAM_CALLER_KEY));
}
#endif

}  // namespace
