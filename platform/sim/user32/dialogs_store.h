// The user of the simulated machine, as a test scripts them: the answers the save-file dialog
// (comdlg32) and the shell's browse dialog (shell32) give, in order, and what each dialog was
// asked to show. Also the shell's per-thread state those dialogs need: the COM apartment and the
// references to the shell's allocator.
#pragma once

#include <deque>
#include <vector>

#include "../core/machine.h"

namespace sim {

struct DialogAnswer {
  enum Kind { Choose, Cancel, Fail } kind = Cancel;
  u16 name;        // save dialog: the file chosen; browse dialog: the item's display name
  u16 path;        // browse dialog: the item's file-system path, empty when it has none
  DWORD error = 0; // Fail: the save dialog's extended error
};

struct SaveDialogShown {
  uintptr_t owner = 0;
  std::vector<u16> filter;  // description, pattern, description, pattern, ...
  u16 initialFile;          // the file name buffer's text when the dialog opened
  DWORD maxFile = 0;
  DWORD flags = 0;
  bool hasTitle = false, hasInitialDir = false, hasDefaultExtension = false;
};

struct BrowseDialogShown {
  uintptr_t owner = 0;
  u16 root;  // the folder the dialog starts at ("Network" for CSIDL_NETWORK)
  u16 title;
  UINT flags = 0;
  bool hasCallback = false;
};

struct Dialogs {
  // Answers still to give; a dialog with no answer left cannot be shown (a save dialog then
  // fails with CDERR_DIALOGFAILURE, a browse dialog returns as if cancelled).
  std::deque<DialogAnswer> saveAnswers;
  std::deque<DialogAnswer> browseAnswers;
  std::vector<SaveDialogShown> saveShown;
  std::vector<BrowseDialogShown> browseShown;
  DWORD extendedError = 0;  // what CommDlgExtendedError reports

  void chooseFile(u16view file) { saveAnswers.push_back({DialogAnswer::Choose, u16(file), u16(), 0}); }
  void cancelSave() { saveAnswers.push_back({DialogAnswer::Cancel, u16(), u16(), 0}); }
  void failSave(DWORD error) { saveAnswers.push_back({DialogAnswer::Fail, u16(), u16(), error}); }
  void chooseItem(u16view displayName, u16view path = u16view()) {
    browseAnswers.push_back({DialogAnswer::Choose, u16(displayName), u16(path), 0});
  }
  void cancelBrowse() { browseAnswers.push_back({DialogAnswer::Cancel, u16(), u16(), 0}); }

  // COM on the calling thread: the apartment kind and one counted handle per initialisation.
  DWORD comMode = 0;
  std::vector<uintptr_t> comInitialisations;
  // One counted handle per reference to the shell's allocator.
  std::vector<uintptr_t> allocatorReferences;
};

}  // namespace sim
