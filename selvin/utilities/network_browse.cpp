// R_BrowseNetForPrinters and R_BrowseNetForComputers: the shell's browse dialog, rooted at the
// network folder, to pick a network printer or computer.
//
// Every item list the shell hands out is freed with the shell's allocator, and COM is left as the
// caller had it: uninitialised again only when this call's initialisation took effect.
#include "common/export_guard.h"
#include "common/text.h"
#include "include/selvin.h"
#include "selvin/frame/conventions.h"

namespace selvin {
namespace {

class ComApartment {
 public:
  ComApartment() : initialised_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
  ~ComApartment() {
    if (initialised_) CoUninitialize();
  }
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;

 private:
  bool initialised_;
};

// The shell's allocator and the item lists it gave out, released on every path.
class ShellMemory {
 public:
  ~ShellMemory() {
    if (!allocator_) return;
    for (LPITEMIDLIST list : lists_)
      if (list) allocator_->Free(list);
    allocator_->Release();
  }
  bool open() { return SUCCEEDED(SHGetMalloc(&allocator_)) && allocator_; }
  LPITEMIDLIST keep(LPITEMIDLIST list) {
    if (list) lists_[count_++] = list;
    return list;
  }

 private:
  IMalloc* allocator_ = nullptr;
  LPITEMIDLIST lists_[2] = {};
  int count_ = 0;
};

enum class Pick { Printer, Computer };

DWORD BrowseNetwork(HWND owner, LPCSTR title, LPSTR buffer, Pick pick) {
  if (!buffer) return kFlagFalse;
  ComApartment com;
  ShellMemory shell;
  if (!shell.open()) return kFlagFalse;
  LPITEMIDLIST network = nullptr;
  if (FAILED(SHGetSpecialFolderLocation(owner, CSIDL_NETWORK, &network)) || !shell.keep(network)) return kFlagFalse;

  BROWSEINFOA browse{};
  browse.hwndOwner = owner;
  browse.pidlRoot = network;
  browse.pszDisplayName = buffer;  // the chosen item's display name
  browse.lpszTitle = title;
  browse.ulFlags = pick == Pick::Printer ? BIF_BROWSEFORPRINTER : BIF_BROWSEFORCOMPUTER;
  SetLastError(0);
  LPITEMIDLIST chosen = shell.keep(SHBrowseForFolderA(&browse));
  if (pick == Pick::Computer) return kFlagTrue;
  if (!chosen) return kFlagFalse;
  // The item's path replaces the display name only when it has one.
  char path[kPathBufferBytes];
  if (SHGetPathFromIDListA(chosen, path)) kit::CopyText(buffer, kPathBufferBytes, path);
  return kFlagTrue;
}

}  // namespace
}  // namespace selvin

extern "C" DWORD WINAPI R_BrowseNetForPrinters(HWND owner, LPCSTR title, LPSTR printer) {
  return kit::Guarded<DWORD>(selvin::kFlagFalse, [&]() -> DWORD {
    return selvin::BrowseNetwork(owner, title, printer, selvin::Pick::Printer);
  });
}

extern "C" DWORD WINAPI R_BrowseNetForComputers(HWND owner, LPCSTR title, LPSTR computer) {
  return kit::Guarded<DWORD>(selvin::kFlagFalse, [&]() -> DWORD {
    return selvin::BrowseNetwork(owner, title, computer, selvin::Pick::Computer);
  });
}
