/*
 * Reports the Windows version, bitness and product class through optional output pointers.
 * GetTargetEnvironment first reads the version and stops on a system that is not NT 5 or later,
 * then checks the processor. Only a process that is told x86 asks RunsUnderWow64, and ClassOf maps
 * the version record to a product class last, so bitness and class are stored on success only.
 */
#include "dravo/packages/target_environment.h"

#include "common/handles.h"

namespace dravo {

namespace {
constexpr DWORD kBitness32 = 86;
constexpr DWORD kBitness64 = 64;
constexpr DWORD kSuiteTerminalOnly = 0x0010;

enum ProductClass : DWORD { kDomainController = 0, kWorkstation = 1, kTerminalServer = 2, kServer = 3 };

typedef BOOL(WINAPI* IsWow64ProcessFn)(HANDLE, PBOOL);

// True when this 32-bit process runs on 64-bit Windows. A missing function or a failed call
// counts as not.
bool RunsUnderWow64() {
  // The function is looked up at run time because early NT 5 systems do not export it, and a
  // static import would keep the module from loading there.
  HMODULE kernel = GetModuleHandleW(W("kernel32"));
  if (!kernel) return false;
  auto isWow64 = reinterpret_cast<IsWow64ProcessFn>(reinterpret_cast<void*>(GetProcAddress(kernel, "IsWow64Process")));
  if (!isWow64) return false;
  kit::ScopedKernelHandle self;
  if (!DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(), self.put(), 0, TRUE,
                       DUPLICATE_SAME_ACCESS))
    return false;
  BOOL wow64 = FALSE;
  return isWow64(self.get(), &wow64) && wow64;
}

DWORD ClassOf(const OSVERSIONINFOEXW& v) {
  switch (v.wProductType) {
    case VER_NT_WORKSTATION: return kWorkstation;
    // The suite mask is compared whole: 0x0010 alone gives kTerminalServer, while 0x0110 gives
    // kServer.
    case VER_NT_SERVER: return v.wSuiteMask == kSuiteTerminalOnly ? kTerminalServer : kServer;
    default: return kDomainController;
  }
}
}  // namespace

DWORD GetTargetEnvironment(DWORD* systemVersion, DWORD* bitness, DWORD* productClass) {
  OSVERSIONINFOEXW version = {};
  version.dwOSVersionInfoSize = sizeof(version);
  if (!GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&version))) return PVX_UNSUPPORTED_OS;
  // Major version in the high word, minor in the low: 6.1 becomes 6 * 65536 + 1 = 393217.
  if (systemVersion) *systemVersion = version.dwMajorVersion * 65536 + version.dwMinorVersion;
  if (version.dwPlatformId != VER_PLATFORM_WIN32_NT || version.dwMajorVersion < 5) return PVX_UNSUPPORTED_OS;

  SYSTEM_INFO system = {};
  GetSystemInfo(&system);
  WORD arch = system.wProcessorArchitecture;
  if (arch != PROCESSOR_ARCHITECTURE_INTEL && arch != PROCESSOR_ARCHITECTURE_AMD64) return PVX_UNSUPPORTED_PROCESSOR;

  // A 64-bit build sees the system's own architecture; a 32-bit one is told x86 and asks WOW64.
  bool system64 = arch == PROCESSOR_ARCHITECTURE_AMD64 || RunsUnderWow64();
  if (bitness) *bitness = system64 ? kBitness64 : kBitness32;
  if (productClass) *productClass = ClassOf(version);
  return PVX_OK;
}

}  // namespace dravo
