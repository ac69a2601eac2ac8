// kernel32 calls of the simulated machine: errors, time, memory, system information, handles,
// modules and text conversion.
#include <cstring>
#include <iterator>

#include "platform/win32.h"
#include "../core/machine.h"
#include "threads_store.h"

using namespace sim;

namespace {
constexpr uintptr_t kProcessHeap = 0x70000;
constexpr uintptr_t kCurrentProcess = static_cast<uintptr_t>(-1);
constexpr uintptr_t kKernel32 = 0x7ff00000;

template <class Ch>
UINT copyDirectory(const u16& dir, Ch* buffer, UINT size) {
  if (!buffer || size <= dir.size()) return static_cast<UINT>(dir.size() + 1);
  for (size_t i = 0; i < dir.size(); ++i) buffer[i] = static_cast<Ch>(dir[i]);
  buffer[dir.size()] = 0;
  return static_cast<UINT>(dir.size());
}
}  // namespace

// ---------------------------------------------------------------- errors and time

DWORD WINAPI GetLastError(void) { return m().lastError; }
void WINAPI SetLastError(DWORD error) { m().lastError = error; }

void WINAPI Sleep(DWORD ms) {
  if (!threads::sleep(m(), ms))  // other threads run meanwhile, when there are any
    m().advance(ms);
  m().sleptMs += ms;
}

DWORD WINAPI GetTickCount(void) { return static_cast<DWORD>(m().now() + 1000000); }

// ---------------------------------------------------------------- memory

HANDLE WINAPI GetProcessHeap(void) { return reinterpret_cast<HANDLE>(kProcessHeap); }

LPVOID WINAPI HeapAlloc(HANDLE, DWORD flags, SIZE_T bytes) {
  if (faulted("HeapAlloc")) return nullptr;
  return m().allocate(bytes, (flags & HEAP_ZERO_MEMORY) != 0);
}

BOOL WINAPI HeapFree(HANDLE, DWORD, LPVOID mem) {
  if (!mem) return TRUE;
  if (!m().release(mem)) {
    setError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return TRUE;
}

HLOCAL WINAPI LocalAlloc(UINT flags, SIZE_T bytes) {
  if (faulted("LocalAlloc")) return nullptr;
  return m().allocate(bytes, (flags & LMEM_ZEROINIT) != 0);
}

HLOCAL WINAPI LocalFree(HLOCAL mem) {
  if (mem && !m().release(mem)) {
    setError(ERROR_INVALID_HANDLE);
    return mem;
  }
  return nullptr;
}

HGLOBAL WINAPI GlobalAlloc(UINT flags, SIZE_T bytes) {
  if (faulted("GlobalAlloc")) return nullptr;
  return m().allocate(bytes, (flags & GMEM_ZEROINIT) != 0);
}

HGLOBAL WINAPI GlobalFree(HGLOBAL mem) {
  if (mem && !m().release(mem)) {
    setError(ERROR_INVALID_HANDLE);
    return mem;
  }
  return nullptr;
}

// ---------------------------------------------------------------- system information

namespace {
template <class Info, class Ch>
BOOL fillVersion(Info* info, const char* function) {
  if (faulted(function)) return FALSE;
  const OsInfo& os = m().os;
  // Only the two structures of the call's own width are taken (ANSI: 148 or 156 bytes, wide:
  // 276 or 284).
  using Ex = std::conditional_t<sizeof(Ch) == 1, OSVERSIONINFOEXA, OSVERSIONINFOEXW>;
  if (!info || (info->dwOSVersionInfoSize != sizeof(Info) && info->dwOSVersionInfoSize != sizeof(Ex))) {
    setError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  if (!os.versionReadable) {
    setError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  DWORD size = info->dwOSVersionInfoSize;
  info->dwMajorVersion = os.major;
  info->dwMinorVersion = os.minor;
  info->dwBuildNumber = os.build;
  info->dwPlatformId = os.platform;
  size_t n = std::min<size_t>(os.csdVersion.size(), 127);
  for (size_t i = 0; i < n; ++i) info->szCSDVersion[i] = static_cast<Ch>(os.csdVersion[i]);
  info->szCSDVersion[n] = 0;
  if (size == sizeof(Ex)) {
    auto* ex = reinterpret_cast<Ex*>(info);
    ex->wServicePackMajor = os.servicePackMajor;
    ex->wServicePackMinor = 0;
    ex->wSuiteMask = os.suiteMask;
    ex->wProductType = os.productType;
    ex->wReserved = 0;
  }
  return TRUE;
}

void fillSystemInfo(LPSYSTEM_INFO info, bool native) {
  std::memset(info, 0, sizeof(*info));
  const OsInfo& os = m().os;
  bool wow = os.process32 && os.systemArchitecture == PROCESSOR_ARCHITECTURE_AMD64;
  info->wProcessorArchitecture = (wow && !native) ? PROCESSOR_ARCHITECTURE_INTEL : os.systemArchitecture;
  info->dwPageSize = 4096;
  info->dwNumberOfProcessors = 2;
  info->dwAllocationGranularity = 65536;
}
}  // namespace

BOOL WINAPI GetVersionExA(LPOSVERSIONINFOA info) { return fillVersion<OSVERSIONINFOA, CHAR>(info, "GetVersionExA"); }
BOOL WINAPI GetVersionExW(LPOSVERSIONINFOW info) { return fillVersion<OSVERSIONINFOW, WCHAR>(info, "GetVersionExW"); }

DWORD WINAPI GetVersion(void) {
  const OsInfo& os = m().os;
  DWORD v = (os.major & 0xFF) | ((os.minor & 0xFF) << 8);
  if (os.platform == VER_PLATFORM_WIN32_NT)
    v |= (os.build & 0x7FFF) << 16;
  else
    v |= 0x80000000u;
  return v;
}

// The ANSI code page cannot fail to be read; these calls are never failed.
UINT WINAPI GetACP(void) { return m().os.ansiCodePage; }
BOOL WINAPI IsDBCSLeadByte(BYTE byte) { return isDbcsLeadByte(m().os.ansiCodePage, byte) ? TRUE : FALSE; }
BOOL WINAPI IsDBCSLeadByteEx(UINT codePage, BYTE byte) {
  return isDbcsLeadByte(codePage == CP_ACP ? m().os.ansiCodePage : codePage, byte) ? TRUE : FALSE;
}

void WINAPI GetSystemInfo(LPSYSTEM_INFO info) {
  m().enter("GetSystemInfo");
  fillSystemInfo(info, false);
}

void WINAPI GetNativeSystemInfo(LPSYSTEM_INFO info) {
  m().enter("GetNativeSystemInfo");
  fillSystemInfo(info, true);
}

BOOL WINAPI IsWow64Process(HANDLE process, PBOOL wow64) {
  if (faulted("IsWow64Process")) return FALSE;
  uintptr_t h = reinterpret_cast<uintptr_t>(process);
  if (h != kCurrentProcess && !m().handles.get<ProcessObject>(h, HandleKind::Process)) {
    setError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  const OsInfo& os = m().os;
  *wow64 = (os.process32 && os.systemArchitecture == PROCESSOR_ARCHITECTURE_AMD64) ? TRUE : FALSE;
  return TRUE;
}

namespace {
template <class Ch>
BOOL computerName(COMPUTER_NAME_FORMAT format, Ch* buffer, LPDWORD size, const char* function) {
  if (faulted(function)) return FALSE;
  if (!size) {
    setError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  u16 name = m().computerName;
  if (format == ComputerNameDnsDomain || format == ComputerNamePhysicalDnsDomain) name.clear();
  bool dns = format == ComputerNameDnsHostname || format == ComputerNameDnsFullyQualified ||
             format == ComputerNamePhysicalDnsHostname || format == ComputerNamePhysicalDnsFullyQualified;
  if (dns && !m().dnsHostName.empty()) name = m().dnsHostName;
  if (!buffer || *size <= name.size()) {
    *size = static_cast<DWORD>(name.size() + 1);
    setError(ERROR_MORE_DATA);
    return FALSE;
  }
  for (size_t i = 0; i < name.size(); ++i) buffer[i] = static_cast<Ch>(name[i]);
  buffer[name.size()] = 0;
  *size = static_cast<DWORD>(name.size());
  return TRUE;
}
}  // namespace

BOOL WINAPI GetComputerNameExW(COMPUTER_NAME_FORMAT f, LPWSTR b, LPDWORD s) {
  return computerName(f, b, s, "GetComputerNameExW");
}
BOOL WINAPI GetComputerNameExA(COMPUTER_NAME_FORMAT f, LPSTR b, LPDWORD s) {
  return computerName(f, b, s, "GetComputerNameExA");
}

UINT WINAPI GetWindowsDirectoryA(LPSTR b, UINT s) {
  if (faulted("GetWindowsDirectoryA")) return 0;
  return copyDirectory(m().windowsDir, b, s);
}
UINT WINAPI GetWindowsDirectoryW(LPWSTR b, UINT s) {
  if (faulted("GetWindowsDirectoryW")) return 0;
  return copyDirectory(m().windowsDir, b, s);
}
UINT WINAPI GetSystemDirectoryA(LPSTR b, UINT s) {
  if (faulted("GetSystemDirectoryA")) return 0;
  return copyDirectory(m().systemDir, b, s);
}
UINT WINAPI GetSystemDirectoryW(LPWSTR b, UINT s) {
  if (faulted("GetSystemDirectoryW")) return 0;
  return copyDirectory(m().systemDir, b, s);
}

// ---------------------------------------------------------------- handles and processes

HANDLE WINAPI GetCurrentProcess(void) { return reinterpret_cast<HANDLE>(kCurrentProcess); }
DWORD WINAPI GetCurrentProcessId(void) { return m().processTable.currentId; }

BOOL WINAPI DuplicateHandle(HANDLE sourceProcess, HANDLE source, HANDLE targetProcess, LPHANDLE target, DWORD,
                            BOOL, DWORD) {
  if (faulted("DuplicateHandle")) return FALSE;
  if (reinterpret_cast<uintptr_t>(sourceProcess) != kCurrentProcess ||
      reinterpret_cast<uintptr_t>(targetProcess) != kCurrentProcess || !target) {
    setError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  uintptr_t h = reinterpret_cast<uintptr_t>(source);
  if (h != kCurrentProcess && !m().handles.get<ProcessObject>(h, HandleKind::Process)) {
    setError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  *target = reinterpret_cast<HANDLE>(
      m().handles.open(HandleKind::Process, std::make_shared<ProcessObject>(ProcessObject{GetCurrentProcessId()})));
  return TRUE;
}

// Kinds of handle that CloseHandle releases; other parts of the machine add theirs here.
static const HandleKind kClosable[] = {HandleKind::Process, HandleKind::Thread, HandleKind::Token,
                                       HandleKind::File, HandleKind::Event, HandleKind::Other};

// Releasing calls never fail on a valid handle, so fault plans do not reach them.
BOOL WINAPI CloseHandle(HANDLE handle) {
  uintptr_t h = reinterpret_cast<uintptr_t>(handle);
  if (h == kCurrentProcess) return TRUE;
  m().closingFile(h);
  for (HandleKind kind : kClosable)
    if (m().handles.close(h, kind)) return TRUE;
  setError(ERROR_INVALID_HANDLE);
  return FALSE;
}

// ---------------------------------------------------------------- modules

namespace {
struct LoadedModule {
  u16 name;
};

u16 moduleKey(u16 name) {
  // "kernel32" and "KERNEL32.DLL" name the same module; a path names its file.
  size_t slash = name.find_last_of(u"\\/");
  if (slash != u16::npos) name = name.substr(slash + 1);
  if (name.find(u'.') == u16::npos) name += u".dll";
  return name;
}

Module* findModule(const u16& name) {
  auto& mods = m().modules;
  auto it = mods.find(moduleKey(name));
  return it == mods.end() ? nullptr : &it->second;
}

Module& kernel32() {
  auto& mods = m().modules;
  auto it = mods.find(u16(u"kernel32.dll"));
  if (it == mods.end()) {
    Module k;
    k.name = u"kernel32.dll";
    k.exports["IsWow64Process"] = reinterpret_cast<FARPROC>(reinterpret_cast<void*>(&IsWow64Process));
    it = mods.emplace(k.name, k).first;
  }
  return it->second;
}

// Base addresses of loaded modules, as GetModuleHandle answers them, 64 KiB apart by name order.
constexpr uintptr_t kModuleBases = 0x10000000;

uintptr_t baseOf(const Module& mod) {
  auto& mods = m().modules;
  size_t index = static_cast<size_t>(std::distance(mods.begin(), mods.find(mod.name)));
  return kModuleBases + index * 0x10000;
}

Module* moduleAtBase(uintptr_t v) {
  if (v < kModuleBases || (v - kModuleBases) % 0x10000 != 0) return nullptr;
  size_t index = (v - kModuleBases) / 0x10000;
  auto& mods = m().modules;
  if (index >= mods.size()) return nullptr;
  Module& mod = std::next(mods.begin(), static_cast<long>(index))->second;
  return mod.loadCount > 0 ? &mod : nullptr;
}

HMODULE moduleHandle(const u16& name, bool load, const char* function) {
  if (faulted(function)) return nullptr;
  kernel32();
  Module* mod = findModule(name);
  if (!mod) {
    setError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  if (equalNoCase(mod->name, u"kernel32.dll") && !load) return reinterpret_cast<HMODULE>(kKernel32);
  if (!load) {
    if (mod->loadCount == 0) {
      setError(ERROR_MOD_NOT_FOUND);
      return nullptr;
    }
    // A module handle that nobody closes: the module's base address, not an opened handle.
    return reinterpret_cast<HMODULE>(baseOf(*mod));
  }
  mod->loadCount++;
  return reinterpret_cast<HMODULE>(
      m().handles.open(HandleKind::Module, std::make_shared<LoadedModule>(LoadedModule{mod->name})));
}

}  // namespace

Module* sim::moduleOf(HMODULE h) {
  uintptr_t v = reinterpret_cast<uintptr_t>(h);
  if (v == kKernel32) return &kernel32();
  auto* lm = m().handles.get<LoadedModule>(v, HandleKind::Module);
  return lm ? findModule(lm->name) : moduleAtBase(v);
}

HMODULE WINAPI GetModuleHandleA(LPCSTR name) { return moduleHandle(fromAnsi(name ? name : ""), false, "GetModuleHandleA"); }
HMODULE WINAPI GetModuleHandleW(LPCWSTR name) { return moduleHandle(name ? u16(name) : u16(), false, "GetModuleHandleW"); }
HMODULE WINAPI LoadLibraryA(LPCSTR name) { return moduleHandle(fromAnsi(name ? name : ""), true, "LoadLibraryA"); }
HMODULE WINAPI LoadLibraryW(LPCWSTR name) { return moduleHandle(name ? u16(name) : u16(), true, "LoadLibraryW"); }

BOOL WINAPI FreeLibrary(HMODULE module) {
  uintptr_t v = reinterpret_cast<uintptr_t>(module);
  Module* mod = moduleOf(module);
  if (!mod || v == kKernel32 || !m().handles.close(v, HandleKind::Module)) {
    // A base address from GetModuleHandle holds no reference of its own to give back.
    setError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  mod->loadCount--;
  return TRUE;
}

FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR name) {
  if (faulted("GetProcAddress")) return nullptr;
  Module* mod = moduleOf(module);
  if (!mod) {
    setError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  auto it = mod->exports.find(name ? name : "");
  if (it == mod->exports.end()) {
    setError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  return it->second;
}

// ---------------------------------------------------------------- text conversion

namespace {
// The code page a conversion works in: the machine's ANSI code page for CP_ACP and
// CP_THREAD_ACP; CP_UTF8 and the code pages with tables as they are.
UINT conversionPage(UINT codePage) {
  return (codePage == CP_ACP || codePage == CP_THREAD_ACP) ? m().os.ansiCodePage : codePage;
}
}  // namespace

int WINAPI MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR text, int bytes, LPWSTR wide, int chars) {
  if (faulted("MultiByteToWideChar")) return 0;
  if (!text || bytes == 0 || chars < 0 || (chars > 0 && !wide)) {
    setError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  codePage = conversionPage(codePage);
  std::string_view in = bytes < 0 ? std::string_view(text, std::strlen(text) + 1) : std::string_view(text, bytes);
  bool invalid = false;
  u16 out = codePage == CP_UTF8 ? widen(in) : fromCodePage(codePage, in, &invalid);
  if (invalid && (flags & MB_ERR_INVALID_CHARS)) {
    setError(ERROR_NO_UNICODE_TRANSLATION);
    return 0;
  }
  if (chars == 0) return static_cast<int>(out.size());
  if (static_cast<size_t>(chars) < out.size()) {
    setError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(wide, out.data(), out.size() * 2);
  return static_cast<int>(out.size());
}

int WINAPI WideCharToMultiByte(UINT codePage, DWORD, LPCWSTR wide, int chars, LPSTR text, int bytes, LPCSTR defaultChar,
                               LPBOOL usedDefault) {
  if (faulted("WideCharToMultiByte")) return 0;
  if (!wide || chars == 0 || bytes < 0 || (bytes > 0 && !text)) {
    setError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  codePage = conversionPage(codePage);
  size_t n = 0;
  if (chars < 0)
    while (wide[n]) ++n;
  u16view in(wide, chars < 0 ? n + 1 : static_cast<size_t>(chars));
  std::string out;
  if (codePage == CP_UTF8) {
    out = narrow(in);
    if (usedDefault) *usedDefault = FALSE;
  } else {
    // The caller's default character (one character of the code page: two bytes when it starts
    // with a lead byte), or "?".
    std::string_view fallback("?");
    if (defaultChar && defaultChar[0]) {
      bool pair = isDbcsLeadByte(codePage, static_cast<unsigned char>(defaultChar[0])) && defaultChar[1];
      fallback = std::string_view(defaultChar, pair ? 2 : 1);
    }
    bool used = false;
    out = toCodePage(codePage, in, fallback, &used);
    if (usedDefault) *usedDefault = used ? TRUE : FALSE;
  }
  if (bytes == 0) return static_cast<int>(out.size());
  if (static_cast<size_t>(bytes) < out.size()) {
    setError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(text, out.data(), out.size());
  return static_cast<int>(out.size());
}
