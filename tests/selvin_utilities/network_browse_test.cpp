// R_BrowseNetForPrinters and R_BrowseNetForComputers on the simulated machine, whose shell dialog
// a script answers: what the dialog is asked to show, what reaches the caller's buffer, and that
// item lists, the allocator and COM are left as they were found.
#include <cstring>
#include <string>

#include "include/selvin.h"
#include "kit_test.h"
#include "platform/sim/user32/dialogs_store.h"

using kittest::KitTest;

namespace {

// Puts the two network browse functions through a scripted dialog and compares three things: the
// returned value, the caller's buffer and the dialog store's record of what was shown. A test
// first queues an answer or arms a failure on the machine, then makes the call, then reads the
// records back. Tests that loop over failures on the shared machine clear them before the next
// case. The sweep at the end builds a new machine for each failing call instead, so nothing
// carries over between its rounds.
class NetworkBrowseTest : public KitTest {
 protected:
  sim::Dialogs& dialogs() { return machine().dialogs(); }
  // A buffer of 260 bytes holding `text`.
  struct Buffer {
    // MAX_PATH is the size the shell expects for a display name and for a path, since neither call
    // is told how long the buffer is.
    char bytes[MAX_PATH];
    // `text` may have 259 characters at most, as the terminator needs the last byte.
    explicit Buffer(const char* text) { std::strcpy(bytes, text); }
  };
};

TEST_F(NetworkBrowseTest, APrinterChosenGivesItsPathOrElseItsDisplayName) {
  dialogs().chooseItem(u"Plotter on DESIGN", u"\\\\DESIGN\\Plotter");
  // A known starting text tells a buffer that was written from one that was left alone.
  Buffer buffer("previous");
  HWND owner = reinterpret_cast<HWND>(0x42);
  ASSERT_EQ(R_BrowseNetForPrinters(owner, "Pick a printer", buffer.bytes), 1u);
  EXPECT_STREQ(buffer.bytes, "\\\\DESIGN\\Plotter");
  ASSERT_EQ(dialogs().browseShown.size(), 1u);
  const sim::BrowseDialogShown& shown = dialogs().browseShown[0];
  EXPECT_EQ(shown.owner, 0x42u);
  EXPECT_EQ(shown.root, u"Network");
  EXPECT_EQ(shown.title, u"Pick a printer");
  EXPECT_EQ(shown.flags, static_cast<UINT>(BIF_BROWSEFORPRINTER));
  EXPECT_FALSE(shown.hasCallback);

  // A network printer has no file-system path: the display name stays in the buffer.
  dialogs().chooseItem(u"Plotter on LAB");
  // The buffer still holds the path from the first browse, so this also shows that the display
  // name replaces older content.
  ASSERT_EQ(R_BrowseNetForPrinters(owner, "Pick a printer", buffer.bytes), 1u);
  EXPECT_STREQ(buffer.bytes, "Plotter on LAB");
}

TEST_F(NetworkBrowseTest, CancelledOrFailedDialogs) {
  struct Case {
    const char* what;
    bool printers;
    bool cancel;             // the user cancels; otherwise the dialog itself fails
    // The two functions differ here: without a choice the printer browse gives 0, but the computer
    // browse gives 1, so for computers the result does not tell whether something was chosen.
    DWORD result;
  } cases[] = {
      {"printers, cancelled", true, true, 0},
      {"printers, dialog failure", true, false, 0},
      {"computers, cancelled", false, true, 1},
      {"computers, dialog failure", false, false, 1},
  };
  for (const Case& c : cases) {
    if (c.cancel)
      dialogs().cancelBrowse();
    else
      machine().failCall("SHBrowseForFolderA", ERROR_NOT_ENOUGH_MEMORY);
    Buffer buffer("previous");
    DWORD result = c.printers ? R_BrowseNetForPrinters(nullptr, "t", buffer.bytes)
                              : R_BrowseNetForComputers(nullptr, "t", buffer.bytes);
    EXPECT_EQ(result, c.result) << c.what;
    EXPECT_STREQ(buffer.bytes, "previous") << c.what << ": the buffer keeps its content";
    machine().clearFaults();
    EXPECT_EQ(machine().leaks(), "") << c.what;
  }
}

TEST_F(NetworkBrowseTest, AComputerChosenGivesItsDisplayName) {
  dialogs().chooseItem(u"DESIGN");
  Buffer buffer("");
  ASSERT_EQ(R_BrowseNetForComputers(nullptr, "Pick a computer", buffer.bytes), 1u);
  EXPECT_STREQ(buffer.bytes, "DESIGN");
  ASSERT_EQ(dialogs().browseShown.size(), 1u);
  EXPECT_EQ(dialogs().browseShown[0].flags, static_cast<UINT>(BIF_BROWSEFORCOMPUTER));
  EXPECT_EQ(dialogs().browseShown[0].root, u"Network");
}

TEST_F(NetworkBrowseTest, ADialogThatCannotBeSetUpGivesZero) {
  // These calls come before the dialog, so a failure in one of them must give 0 for computers too,
  // unlike a failure of the dialog itself.
  const char* calls[] = {"SHGetMalloc", "SHGetSpecialFolderLocation", "IMalloc::Alloc"};
  for (const char* call : calls) {
    for (bool printers : {true, false}) {
      dialogs().chooseItem(u"DESIGN", u"C:\\x");
      machine().failCall(call, ERROR_NOT_ENOUGH_MEMORY);
      Buffer buffer("previous");
      DWORD result = printers ? R_BrowseNetForPrinters(nullptr, "t", buffer.bytes)
                              : R_BrowseNetForComputers(nullptr, "t", buffer.bytes);
      EXPECT_EQ(result, 0u) << call;
      EXPECT_STREQ(buffer.bytes, "previous") << call;
      EXPECT_TRUE(dialogs().browseShown.empty()) << call << ": no dialog is shown";
      machine().clearFaults();
      // No dialog took the answer queued above; left in place, it would still be waiting in the
      // next round.
      dialogs().browseAnswers.clear();
      EXPECT_EQ(machine().leaks(), "") << call;
    }
  }
  // No failure is armed here: the null buffer alone must stop the call before a dialog is shown.
  EXPECT_EQ(R_BrowseNetForPrinters(nullptr, "t", nullptr), 0u);
  EXPECT_EQ(R_BrowseNetForComputers(nullptr, "t", nullptr), 0u);
  EXPECT_TRUE(dialogs().browseShown.empty());
}

TEST_F(NetworkBrowseTest, AFailedPathReadKeepsTheDisplayName) {
  dialogs().chooseItem(u"Plotter on DESIGN", u"\\\\DESIGN\\Plotter");
  machine().failCall("SHGetPathFromIDListA", ERROR_NOT_ENOUGH_MEMORY);
  Buffer buffer("");
  // The display name is in the buffer before the path is read, so a failed read still leaves a
  // usable choice and the result stays 1.
  EXPECT_EQ(R_BrowseNetForPrinters(nullptr, "t", buffer.bytes), 1u);
  EXPECT_STREQ(buffer.bytes, "Plotter on DESIGN");
}

TEST_F(NetworkBrowseTest, ComIsLeftAsTheCallerHadIt) {
  struct Case {
    const char* what;
    DWORD callerMode;  // how the caller initialised COM before the call
    // Needed beside the mode because COINIT_MULTITHREADED is 0, the same value as in the row
    // without initialisation.
    bool callerInitialised;
  } cases[] = {
      {"not initialised", 0, false},
      {"single-threaded apartment", COINIT_APARTMENTTHREADED, true},
      {"multithreaded", COINIT_MULTITHREADED, true},
  };
  for (const Case& c : cases) {
    if (c.callerInitialised) {
      ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, c.callerMode))) << c.what;
    }
    dialogs().chooseItem(u"DESIGN");
    Buffer buffer("");
    EXPECT_EQ(R_BrowseNetForComputers(nullptr, "t", buffer.bytes), 1u) << c.what;
    // Must be checked before the caller's own CoUninitialize below, while the caller's single
    // initialisation should still be counted.
    EXPECT_EQ(dialogs().comInitialisations.size(), c.callerInitialised ? 1u : 0u)
        << c.what << ": COM is uninitialised only as often as this call initialised it";
    if (c.callerInitialised) CoUninitialize();
    EXPECT_EQ(machine().leaks(), "") << c.what;
  }
}

// Each platform call of a browse, failed in turn: a documented result, the caller's buffer either
// kept or holding the chosen item, and nothing left behind (item lists, allocator, COM).
TEST_F(NetworkBrowseTest, FaultSweep) {
  for (bool printers : {true, false}) {
    auto browse = [&](char* buffer) {
      return printers ? R_BrowseNetForPrinters(nullptr, "t", buffer) : R_BrowseNetForComputers(nullptr, "t", buffer);
    };
    int calls = 0;
    {
      sim::Machine clean;
      sim::ScopedMachine scope(clean);
      clean.dialogs().chooseItem(u"Plotter on DESIGN", u"\\\\DESIGN\\Plotter");
      Buffer buffer("previous");
      // Calls are counted as a difference, so those made while preparing the machine do not
      // lengthen the sweep.
      int before = clean.callCount();
      ASSERT_EQ(browse(buffer.bytes), 1u);
      calls = clean.callCount() - before;
    }
    // A count near zero would let the loop below pass without testing much.
    ASSERT_GE(calls, 4);
    for (int n = 1; n <= calls; ++n) {
      sim::Machine swept;
      sim::ScopedMachine scope(swept);
      swept.dialogs().chooseItem(u"Plotter on DESIGN", u"\\\\DESIGN\\Plotter");
      swept.failNthCall(n, ERROR_NOT_ENOUGH_MEMORY);
      Buffer buffer("previous");
      DWORD result = browse(buffer.bytes);
      std::string text = buffer.bytes;
      EXPECT_TRUE(result == 0 || result == 1) << n;
      EXPECT_TRUE(text == "previous" || text == "Plotter on DESIGN" || text == "\\\\DESIGN\\Plotter") << n << ": " << text;
      if (printers) {
        // Computers are left out because a failed dialog gives them 1 with the buffer unchanged.
        EXPECT_EQ(result == 1, text != "previous") << n;
      }
      EXPECT_EQ(swept.leaks(), "") << "call " << n << " failed";
    }
  }
}

}  // namespace
