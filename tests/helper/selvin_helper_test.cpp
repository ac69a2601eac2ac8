// Selvin's exports around the helper program, through the Win32 surface alone: the model query
// (natively against the registered helper, under Wine through the built Selvin.dll starting the
// built RynTamGPM64.exe), the setup information file's location, and ending and starting a
// program of our own.
#include <string>

#include "helper_test_support.h"
#include "include/selvin.h"
#include "tests/hdicopy/scratch.h"

using kittest::KitTest;
using kittest::ScratchFolder;
using namespace helpertest;

namespace {

using GetRciCall = int(WINAPI*)(LPCSTR, LPCSTR, LPCSTR);

// Runs one set of model-query tests over both builds: getRci_ points at the linked export natively
// and at the loaded library's export on Windows, and getRci fills in the helper program's path.
class SelvinHelperTest : public KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
#if !KIT_ON_WINDOWS
    installHelper(machine());
    getRci_ = &R_GetRCIMessage;
#else
    // The model query goes through the built library, as the wizard host calls it.
    selvin_ = LoadLibraryA(windowsPath(SELVIN_DLL_PATH).c_str());
    ASSERT_NE(selvin_, nullptr) << "error " << GetLastError();
    // The cast goes through void (*)(), which GCC accepts as matching other function types, so
    // converting the FARPROC raises no cast warning.
    getRci_ = reinterpret_cast<GetRciCall>(reinterpret_cast<void (*)()>(GetProcAddress(selvin_, "R_GetRCIMessage")));
    ASSERT_NE(getRci_, nullptr);
#endif
  }
  void TearDown() override {
#if KIT_ON_WINDOWS
    // TearDown runs even when an assertion in SetUp failed, so the handle may still be null here.
    if (selvin_) FreeLibrary(selvin_);
#endif
    KitTest::TearDown();
  }

  int getRci(const std::string& text, const std::string& library) {
    return getRci_(helperProgram().c_str(), text.c_str(), library.c_str());
  }

  GetRciCall getRci_ = nullptr;
#if KIT_ON_WINDOWS
  HMODULE selvin_ = nullptr;
#endif
};

TEST_F(SelvinHelperTest, ModelQueryReturnsTheHelpersExitCode) {
  EXPECT_EQ(getRci("Plotter 42", driverLibrary()), (int)answerFor("Plotter 42"));
  EXPECT_EQ(getRci(" ", driverLibrary()), 255) << "one blank";
  EXPECT_EQ(getRci("Plotter", "C:\\nowhere\\missing.dll"), 1) << "a library that does not load";
  // The driver's answer holds the text length above bit 20 and hash bits below, so this match
  // shows that 300 characters arrive as the first 127: the answer lies from 127 * 1048576 =
  // 133169152 upwards.
  EXPECT_EQ(getRci(std::string(300, 'm'), driverLibrary()), (int)answerFor(std::string(127, 'm')));
}

TEST_F(SelvinHelperTest, ModelQueryGivesMinusThreeWhenTheHelperCannotRun) {
  EXPECT_EQ(R_GetRCIMessage("C:\\nowhere\\RynTamGPM64.exe", "Plotter", driverLibrary().c_str()), -3);
  // On Windows this goes through the loaded library, while the call before it uses the export
  // linked into the test; natively both reach the same function.
  EXPECT_EQ(getRci_("C:\\nowhere\\RynTamGPM64.exe", "Plotter", driverLibrary().c_str()), -3);
}

TEST_F(SelvinHelperTest, ModelQueryRefusesValuesThatHoldTheHelpersMarkers) {
  // Each would change what the helper does: a shell restart, another library, another job.
  const std::string lib = driverLibrary();
  // The marker may sit in the text or in the library path; either one has to stop the query before
  // the helper is started.
  struct Case {
    std::string text, library;
  } cases[] = {{"A /ul", lib},
               {"x /mp C:\\other.dll", lib},
               {"a /h b", lib},
               {"Plotter", lib + " /hw 1 /p Printer"},
               {"Plotter", "C:\\x/ul\\" + lib},
               {"p /p q", lib},
               // A marker completed by the blank that follows the value.
               {"abc/mp", lib},
               {"abc/h", lib},
               {"abc/hw", lib},
               {"abc/p", lib}};
  for (const Case& c : cases) EXPECT_EQ(getRci(c.text, c.library), -3) << c.text << " | " << c.library;
  // Near misses are ordinary text.
  EXPECT_EQ(getRci("/u l h/", lib), (int)answerFor("/u l h/"));
  // Here the blank after the text completes "/m ", which is not "/mp ", so the text passes through
  // unchanged.
  EXPECT_EQ(getRci("abc/m", lib), (int)answerFor("abc/m"));
  // Nothing follows the library path, so "/mp" at its end is no marker: the helper runs (and
  // finds no such library).
  EXPECT_EQ(getRci("Plotter", lib + "/mp"), 1);
}

TEST_F(SelvinHelperTest, ModelQueryRefusesALineLongerThan4095Characters) {
  const std::string lib = driverLibrary();
  // With a library path of 40 characters the fixed part is 48, so a text of 4047 brings the line
  // to exactly 4095.
  size_t fixedChars = 3 + 5 + lib.size();  // "/h ", " /mp " and the library path
  std::string fits(4095 - fixedChars, 'w');
  // The limit applies to the whole line, not to the text: a text far beyond 127 characters is
  // accepted here and still arrives cut to 127.
  EXPECT_EQ(getRci(fits, lib), (int)answerFor(std::string(127, 'w')));
  EXPECT_EQ(getRci(fits + "w", lib), -3);
}

// ---------------------------------------------------------------- R_FindInfFilePath

class FindInfFilePathTest : public KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    scratch_ = std::make_unique<ScratchFolder>(::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Ends in a backslash because put and folder append names directly, and the export is given
    // its folder in the same form.
    package_ = scratch_->path() + "\\";
  }
  void TearDown() override {
    scratch_.reset();
    KitTest::TearDown();
  }
  void put(const std::string& relative) {
    // CREATE_NEW fails when the file exists, so a leftover from another run shows up as a failure.
    // The assertion below returns from put only; the calling test goes on.
    HANDLE h = CreateFileA((package_ + relative).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << relative << ": " << GetLastError();
    CloseHandle(h);
  }
  void folder(const std::string& relative) { ASSERT_TRUE(CreateDirectoryA((package_ + relative).c_str(), nullptr)); }

  std::unique_ptr<ScratchFolder> scratch_;
  std::string package_;
};

TEST_F(FindInfFilePathTest, ThePlatformFolderComesFirstThenThePackageFolder) {
  // The result tells where the file was found: 1 for the platform folder, 0 for the package folder
  // itself, -1 for neither.
  EXPECT_EQ(R_FindInfFilePath(32, package_.c_str()), -1) << "neither";
  put("oemsetup.inf");
  EXPECT_EQ(R_FindInfFilePath(32, package_.c_str()), 0) << "the plain file only";
  folder("TAM-X86");
  put("TAM-X86\\oemsetup.inf");
  EXPECT_EQ(R_FindInfFilePath(32, package_.c_str()), 1) << "both";
  // Only 32 selects TAM-X86. The x64 folder does not exist yet, so these values fall back to the
  // plain file even though TAM-X86 holds one.
  for (int other : {64, 0, -1, 86})
    EXPECT_EQ(R_FindInfFilePath(other, package_.c_str()), 0) << other << " looks in TAM-X64";
  folder("TAM-X64");
  put("TAM-X64\\oemsetup.inf");
  EXPECT_EQ(R_FindInfFilePath(64, package_.c_str()), 1);
  EXPECT_EQ(R_FindInfFilePath(0, package_.c_str()), 1);
}

TEST_F(FindInfFilePathTest, OnlyARegularFileCounts) {
  folder("oemsetup.inf");
  EXPECT_EQ(R_FindInfFilePath(32, package_.c_str()), -1) << "a folder named oemsetup.inf";
  folder("TAM-X86");
  put("TAM-X86\\oemsetup.inf");
  // The last two characters of the scratch folder's name become "*", so "C:\t\abcd" turns into
  // "C:\t\ab*\". Expanded as a pattern it would lead to the file just made.
  std::string wildcard = scratch_->path().substr(0, scratch_->path().size() - 2) + "*\\";
  EXPECT_EQ(R_FindInfFilePath(32, wildcard.c_str()), -1) << "a wildcard in the folder matches nothing";
  EXPECT_EQ(R_FindInfFilePath(32, nullptr), -1);
}

TEST_F(FindInfFilePathTest, PathsLongerThan259CharactersAreRefused) {
  // Package folders whose "TAM-X64\\oemsetup.inf" path (20 characters more) has 259 and 260
  // characters; both hold the plain file.
  for (size_t platformChars : {259u, 260u}) {
    // With a package_ of 50 characters and a target of 259, the name gets 259 - 20 - 50 - 1 = 188
    // characters; the 1 is the backslash added after it.
    std::string name(platformChars - 20 - package_.size() - 1, 'd');
    folder(name);
    put(name + "\\oemsetup.inf");
    std::string longFolder = package_ + name + "\\";
    // At 260 the plain file's own path has only 252 characters and the file exists, yet the answer
    // is -1: a platform path that is too long ends the search instead of falling back.
    EXPECT_EQ(R_FindInfFilePath(64, longFolder.c_str()), platformChars <= 259 ? 0 : -1) << platformChars;
  }
}

TEST_F(FindInfFilePathTest, ARelativeFolderIsTakenFromTheCurrentDirectory) {
  folder("pkg");
  put("pkg\\oemsetup.inf");
  ASSERT_TRUE(SetCurrentDirectoryA(scratch_->path().c_str()));
  EXPECT_EQ(R_FindInfFilePath(32, "pkg\\"), 0);
  EXPECT_EQ(R_FindInfFilePath(32, "other\\"), -1);
}

// ---------------------------------------------------------------- process control on Windows

#if KIT_ON_WINDOWS
// How many processes run `name`, through the same psapi calls as the exports.
int instances(const char* name) {
  // Room for 4096 ids; processes beyond that are not counted. A failed enumeration gives -1, so
  // that it differs from a count of 0.
  DWORD ids[4096], bytes = 0;
  if (!EnumProcesses(ids, sizeof(ids), &bytes)) return -1;
  int n = 0;
  for (DWORD i = 0; i < bytes / sizeof(DWORD); ++i) {
    HANDLE p = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, ids[i]);
    // Processes that this account may not open are passed over, so the count covers only those
    // that can be inspected.
    if (!p) continue;
    HMODULE module = nullptr;
    DWORD needed = 0;
    char base[MAX_PATH] = "";
    // With room for a single handle, EnumProcessModules delivers the first module, which is the
    // program file itself. The comparison ignores case.
    if (EnumProcessModules(p, &module, sizeof(module), &needed) && GetModuleBaseNameA(p, module, base, MAX_PATH) &&
        lstrcmpiA(base, name) == 0)
      ++n;
    CloseHandle(p);
  }
  return n;
}

// Gives the process id of the first match, or 0 when there is none or the enumeration fails.
// OpenProcess refuses id 0, so the caller's check of the handle covers both.
DWORD firstInstance(const char* name) {
  DWORD ids[4096], bytes = 0;
  if (!EnumProcesses(ids, sizeof(ids), &bytes)) return 0;
  for (DWORD i = 0; i < bytes / sizeof(DWORD); ++i) {
    HANDLE p = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, ids[i]);
    if (!p) continue;
    HMODULE module = nullptr;
    DWORD needed = 0;
    char base[MAX_PATH] = "";
    bool match = EnumProcessModules(p, &module, sizeof(module), &needed) &&
                 GetModuleBaseNameA(p, module, base, MAX_PATH) && lstrcmpiA(base, name) == 0;
    // Closed before the match is acted on, so that the early return does not leave the handle
    // open.
    CloseHandle(p);
    if (match) return ids[i];
  }
  return 0;
}

TEST(ProcessControlOnWindows, StartThenStartAgainThenStopAProgramOfOurOwn) {
  std::string exe = windowsPath(IDLE_EXE);
  // The + 1 keeps the final backslash, which R_StartProcess needs between folder and program name.
  std::string folder = exe.substr(0, exe.find_last_of('\\') + 1);
  R_StopProcess("kit_idle.exe");  // what an interrupted earlier run left

  ASSERT_EQ(R_StartProcess("kit_idle.exe", folder.c_str()), 1);
  ASSERT_EQ(instances("kit_idle.exe"), 1);
  EXPECT_EQ(R_StartProcess("KIT_IDLE.EXE", folder.c_str()), 1) << "an instance runs: nothing started";
  EXPECT_EQ(instances("kit_idle.exe"), 1);
  // Without the backslash, "C:\kit" and the program name run together as "C:\kitkit_idle2.exe".
  // The name differs from the running program's because a running instance would give 1 without a
  // start being tried.
  std::string joined = folder.substr(0, folder.size() - 1);
  EXPECT_EQ(R_StartProcess("kit_idle2.exe", joined.c_str()), 1) << "no backslash: the start fails, still 1";

  // Opened before the stop: the handle keeps the process object alive, so its end can still be
  // waited for afterwards. SYNCHRONIZE is the right that waiting needs.
  HANDLE running = OpenProcess(SYNCHRONIZE, FALSE, firstInstance("kit_idle.exe"));
  ASSERT_NE(running, nullptr);
  EXPECT_EQ(R_StopProcess("Kit_Idle.exe"), 1);
  // The stop's result of 1 does not prove that the process is gone, as the last call shows, so the
  // test waits up to 30 seconds for the end itself.
  EXPECT_EQ(WaitForSingleObject(running, 30000), (DWORD)WAIT_OBJECT_0) << "the program was ended";
  CloseHandle(running);
  EXPECT_EQ(R_StopProcess("kit_idle.exe"), 1) << "nothing to end is still a scan that ran";
}
#endif

}  // namespace
