// shell32 and ole32 calls of the simulated machine: the shell's allocator, item lists of special
// folders, the browse-for-folder dialog answered by the test's script (dialogs_store), and the
// COM apartment of the calling thread.
//
// An item list is one block of the shell's allocator (counted as machine memory): items of a
// 16-bit size and a payload, ended by a 16-bit zero. The payload is a kind letter ('F' a special
// folder, 'I' an item chosen in the browse dialog), the display name and the file-system path,
// each ended by a NUL.
#include <cstring>

#include "platform/win32.h"
#include "dialogs_store.h"

using namespace sim;

namespace {

Dialogs& dialogs() { return m().dialogs(); }

class ShellAllocator final : public IMalloc {
 public:
  HRESULT QueryInterface(REFIID, void** out) override {
    if (out) *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override {
    dialogs().allocatorReferences.push_back(m().handles.open(HandleKind::Other, nullptr));
    return static_cast<ULONG>(dialogs().allocatorReferences.size());
  }
  ULONG Release() override {
    auto& refs = dialogs().allocatorReferences;
    if (refs.empty()) return 0;
    m().handles.close(refs.back(), HandleKind::Other);
    refs.pop_back();
    return static_cast<ULONG>(refs.size());
  }
  void* Alloc(SIZE_T bytes) override {
    if (faulted("IMalloc::Alloc")) return nullptr;
    return m().allocate(bytes, false);
  }
  void* Realloc(void*, SIZE_T) override { return nullptr; }  // the kit never grows an item list
  void Free(void* block) override {
    if (block) m().release(block);
  }
  SIZE_T GetSize(void*) override { return static_cast<SIZE_T>(-1); }
  int DidAlloc(void*) override { return -1; }
  void HeapMinimize() override {}
};

ShellAllocator& allocator() {
  static ShellAllocator shared;
  return shared;
}

// A one-item list, in a block of the shell's allocator; null when memory runs out.
LPITEMIDLIST makeList(char kind, const std::string& name, const std::string& path) {
  std::string payload = std::string(1, kind) + name + '\0' + path + '\0';
  size_t itemBytes = 2 + payload.size();
  auto* block = static_cast<BYTE*>(allocator().Alloc(itemBytes + 2));
  if (!block) return nullptr;
  WORD cb = static_cast<WORD>(itemBytes);
  std::memcpy(block, &cb, 2);
  std::memcpy(block + 2, payload.data(), payload.size());
  std::memset(block + itemBytes, 0, 2);
  return reinterpret_cast<LPITEMIDLIST>(block);
}

// The display name and path of a list's last item; false for an empty or unreadable list.
bool readList(PCIDLIST_ABSOLUTE list, std::string* name, std::string* path) {
  if (!list) return false;
  const BYTE* p = reinterpret_cast<const BYTE*>(list);
  const BYTE* last = nullptr;
  for (WORD cb; std::memcpy(&cb, p, 2), cb != 0; p += cb) {
    if (cb < 3) return false;
    last = p;
  }
  if (!last) return false;
  WORD cb;
  std::memcpy(&cb, last, 2);
  std::string payload(reinterpret_cast<const char*>(last) + 3, cb - 3);
  size_t nul = payload.find('\0');
  if (nul == std::string::npos) return false;
  *name = payload.substr(0, nul);
  size_t end = payload.find('\0', nul + 1);
  *path = payload.substr(nul + 1, end == std::string::npos ? std::string::npos : end - nul - 1);
  return true;
}

}  // namespace

// ---------------------------------------------------------------- COM

HRESULT WINAPI CoInitializeEx(LPVOID, DWORD flags) {
  if (faulted("CoInitializeEx")) return E_OUTOFMEMORY;
  Dialogs& d = dialogs();
  DWORD mode = flags & COINIT_APARTMENTTHREADED;
  if (!d.comInitialisations.empty() && d.comMode != mode) return RPC_E_CHANGED_MODE;
  d.comMode = mode;
  d.comInitialisations.push_back(m().handles.open(HandleKind::Other, nullptr));
  return d.comInitialisations.size() == 1 ? S_OK : S_FALSE;
}

void WINAPI CoUninitialize(void) {
  Dialogs& d = dialogs();
  if (d.comInitialisations.empty()) return;
  m().handles.close(d.comInitialisations.back(), HandleKind::Other);
  d.comInitialisations.pop_back();
}

// ---------------------------------------------------------------- shell

HRESULT WINAPI SHGetMalloc(LPMALLOC* out) {
  if (faulted("SHGetMalloc")) return E_FAIL;
  if (!out) return E_INVALIDARG;
  allocator().AddRef();
  *out = &allocator();
  return S_OK;
}

HRESULT WINAPI SHGetSpecialFolderLocation(HWND, int folder, PIDLIST_ABSOLUTE* out) {
  if (out) *out = nullptr;
  if (faulted("SHGetSpecialFolderLocation")) return E_FAIL;
  if (!out) return E_INVALIDARG;
  const char* name = folder == CSIDL_NETWORK ? "Network" : folder == CSIDL_PRINTERS ? "Printers" : nullptr;
  if (!name) return E_INVALIDARG;
  *out = makeList('F', name, "");
  return *out ? S_OK : E_OUTOFMEMORY;
}

PIDLIST_ABSOLUTE WINAPI SHBrowseForFolderA(LPBROWSEINFOA info) {
  if (faulted("SHBrowseForFolderA") || !info) return nullptr;
  Dialogs& d = dialogs();
  BrowseDialogShown shown;
  shown.owner = reinterpret_cast<uintptr_t>(info->hwndOwner);
  std::string root, rootPath;
  if (readList(info->pidlRoot, &root, &rootPath)) shown.root = fromAnsi(root);
  shown.title = textOf(info->lpszTitle);
  shown.flags = info->ulFlags;
  shown.hasCallback = info->lpfn != nullptr;
  d.browseShown.push_back(shown);
  // The dialog needs COM on the calling thread; without it, or without an answer, it returns at
  // once as if cancelled.
  if (d.comInitialisations.empty() || d.browseAnswers.empty()) return nullptr;
  DialogAnswer answer = d.browseAnswers.front();
  d.browseAnswers.pop_front();
  if (answer.kind != DialogAnswer::Choose) return nullptr;
  std::string name = toAnsi(answer.name).substr(0, MAX_PATH - 1);
  LPITEMIDLIST chosen = makeList('I', name, toAnsi(answer.path));
  if (chosen && info->pszDisplayName) std::memcpy(info->pszDisplayName, name.c_str(), name.size() + 1);
  return chosen;
}

// The item's file-system path; an item outside the file system (a network printer or computer)
// has none: the buffer then holds the empty string and the result is FALSE.
BOOL WINAPI SHGetPathFromIDListA(PCIDLIST_ABSOLUTE list, LPSTR path) {
  if (faulted("SHGetPathFromIDListA")) return FALSE;
  if (!path) return FALSE;
  std::string name, fsPath;
  path[0] = 0;
  if (!readList(list, &name, &fsPath) || fsPath.empty() || fsPath.size() >= MAX_PATH) return FALSE;
  std::memcpy(path, fsPath.c_str(), fsPath.size() + 1);
  return TRUE;
}

// ---- the user's folders ----
HRESULT WINAPI SHGetFolderPathW(HWND, int folder, HANDLE token, DWORD, LPWSTR path) {
  if (faulted("SHGetFolderPathW")) return E_FAIL;
  if (!path) return E_INVALIDARG;
  path[0] = 0;
  if ((folder & 0xFF) != CSIDL_PROFILE || token) return E_INVALIDARG;
  const u16& profile = m().profileDir;
  if (profile.empty() || profile.size() >= MAX_PATH) return E_FAIL;
  for (size_t i = 0; i < profile.size(); ++i) path[i] = profile[i];
  path[profile.size()] = 0;
  return S_OK;
}
