// kernel32 surface of the simulated machine: errors, memory, time, system information,
// modules, processes, handles, text conversion and files.
#pragma once

#include "base.h"

// ---- last error, time ----
DWORD WINAPI GetLastError(void);
void WINAPI SetLastError(DWORD error);
void WINAPI Sleep(DWORD milliseconds);
DWORD WINAPI GetTickCount(void);

// ---- memory ----
#define HEAP_ZERO_MEMORY 0x00000008
#define LMEM_FIXED 0x0000
#define LMEM_ZEROINIT 0x0040
// The value is 0x0000 | 0x0040 = 0x0040. LMEM_FIXED adds no bit, so it cannot be tested with "&".
// A block allocated this way is fixed, so by the Win32 contract the returned handle is itself the
// usable pointer.
#define LPTR (LMEM_FIXED | LMEM_ZEROINIT)
#define GMEM_FIXED 0x0000
#define GMEM_ZEROINIT 0x0040
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)
HANDLE WINAPI GetProcessHeap(void);
LPVOID WINAPI HeapAlloc(HANDLE heap, DWORD flags, SIZE_T bytes);
BOOL WINAPI HeapFree(HANDLE heap, DWORD flags, LPVOID mem);
HLOCAL WINAPI LocalAlloc(UINT flags, SIZE_T bytes);
// LocalFree and GlobalFree report success with null and give the handle back on failure, the
// reverse of HeapFree's BOOL. A test written for one reads wrongly for the other.
HLOCAL WINAPI LocalFree(HLOCAL mem);
HGLOBAL WINAPI GlobalAlloc(UINT flags, SIZE_T bytes);
HGLOBAL WINAPI GlobalFree(HGLOBAL mem);

// ---- system information ----
#define VER_PLATFORM_WIN32s 0
#define VER_PLATFORM_WIN32_WINDOWS 1
#define VER_PLATFORM_WIN32_NT 2
// The VER_NT_ product types are plain numbers to be compared with "==", while the VER_SUITE_
// values below are bits of wSuiteMask. With "&", a server (3) would also match VER_NT_WORKSTATION
// (1), since 3 & 1 is 1.
#define VER_NT_WORKSTATION 0x0000001
#define VER_NT_DOMAIN_CONTROLLER 0x0000002
#define VER_NT_SERVER 0x0000003
#define VER_SUITE_SMALLBUSINESS 0x00000001
#define VER_SUITE_ENTERPRISE 0x00000002
#define VER_SUITE_TERMINAL 0x00000010
#define VER_SUITE_DATACENTER 0x00000080
#define VER_SUITE_SINGLEUSERTS 0x00000100
#define VER_SUITE_PERSONAL 0x00000200
#define VER_SUITE_BLADE 0x00000400

typedef struct _OSVERSIONINFOA {
  // The caller sets this before GetVersionExA, which tells the plain record from the extended one
  // by its size: 5 * 4 + 128 = 148 bytes here, against 156 for OSVERSIONINFOEXA. In the wide pair
  // the text takes 256 bytes, giving 276 and 284.
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  CHAR szCSDVersion[128];
} OSVERSIONINFOA, *POSVERSIONINFOA, *LPOSVERSIONINFOA;

typedef struct _OSVERSIONINFOW {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  WCHAR szCSDVersion[128];
} OSVERSIONINFOW, *POSVERSIONINFOW, *LPOSVERSIONINFOW;

// The first six fields repeat OSVERSIONINFOA in order and type, so a pointer to this record can be
// cast to LPOSVERSIONINFOA for GetVersionExA. A field added or moved before wServicePackMajor
// would break that cast.
typedef struct _OSVERSIONINFOEXA {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  CHAR szCSDVersion[128];
  WORD wServicePackMajor;
  WORD wServicePackMinor;
  WORD wSuiteMask;
  BYTE wProductType;
  BYTE wReserved;
} OSVERSIONINFOEXA, *POSVERSIONINFOEXA, *LPOSVERSIONINFOEXA;

typedef struct _OSVERSIONINFOEXW {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  WCHAR szCSDVersion[128];
  WORD wServicePackMajor;
  WORD wServicePackMinor;
  WORD wSuiteMask;
  BYTE wProductType;
  BYTE wReserved;
} OSVERSIONINFOEXW, *POSVERSIONINFOEXW, *LPOSVERSIONINFOEXW;

// ---- profile (win.ini) ----
DWORD WINAPI GetProfileStringA(LPCSTR section, LPCSTR key, LPCSTR fallback, LPSTR buffer, DWORD size);
DWORD WINAPI GetProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR fallback, LPWSTR buffer, DWORD size);
BOOL WINAPI WriteProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value);
BOOL WINAPI WriteProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR value);

BOOL WINAPI GetVersionExA(LPOSVERSIONINFOA info);
BOOL WINAPI GetVersionExW(LPOSVERSIONINFOW info);
// On Windows NT systems the low byte is the major version, the next byte the minor one and the
// high word the build. Version 5.1 build 2600 is 0x0A280105, so raw values do not compare in
// version order.
DWORD WINAPI GetVersion(void);

#define PROCESSOR_ARCHITECTURE_INTEL 0
#define PROCESSOR_ARCHITECTURE_IA64 6
#define PROCESSOR_ARCHITECTURE_AMD64 9
#define PROCESSOR_ARCHITECTURE_ARM64 12
#define PROCESSOR_ARCHITECTURE_UNKNOWN 0xffff

typedef struct _SYSTEM_INFO {
  // dwOemId overlays the two words. On a little-endian machine its low word is the architecture,
  // so AMD64 with a zero reserved word reads as 9.
  union {
    DWORD dwOemId;
    struct {
      WORD wProcessorArchitecture;
      WORD wReserved;
    };
  };
  DWORD dwPageSize;
  LPVOID lpMinimumApplicationAddress;
  LPVOID lpMaximumApplicationAddress;
  DWORD_PTR dwActiveProcessorMask;
  DWORD dwNumberOfProcessors;
  DWORD dwProcessorType;
  DWORD dwAllocationGranularity;
  WORD wProcessorLevel;
  WORD wProcessorRevision;
} SYSTEM_INFO, *LPSYSTEM_INFO;

void WINAPI GetSystemInfo(LPSYSTEM_INFO info);
void WINAPI GetNativeSystemInfo(LPSYSTEM_INFO info);
BOOL WINAPI IsWow64Process(HANDLE process, PBOOL wow64);
// The WOW64 file-system redirector of the calling 32-bit process on a 64-bit system.
BOOL WINAPI Wow64DisableWow64FsRedirection(PVOID* oldValue);
// oldValue is what Wow64DisableWow64FsRedirection stored. Redirection is a per-thread setting, so
// the pair belongs on one thread, and libraries loaded in between are looked up without
// redirection too.
BOOL WINAPI Wow64RevertWow64FsRedirection(PVOID oldValue);
UINT WINAPI GetSystemWow64DirectoryA(LPSTR buffer, UINT size);
UINT WINAPI GetSystemWow64DirectoryW(LPWSTR buffer, UINT size);

typedef enum _COMPUTER_NAME_FORMAT {
  ComputerNameNetBIOS,
  ComputerNameDnsHostname,
  ComputerNameDnsDomain,
  ComputerNameDnsFullyQualified,
  ComputerNamePhysicalNetBIOS,
  ComputerNamePhysicalDnsHostname,
  ComputerNamePhysicalDnsDomain,
  ComputerNamePhysicalDnsFullyQualified,
  ComputerNameMax
} COMPUTER_NAME_FORMAT;

// size counts characters, not bytes. It goes in as the buffer's room and comes back as the length
// without the terminator, or as the room needed with it when the call fails with ERROR_MORE_DATA.
BOOL WINAPI GetComputerNameExW(COMPUTER_NAME_FORMAT format, LPWSTR buffer, LPDWORD size);
BOOL WINAPI GetComputerNameExA(COMPUTER_NAME_FORMAT format, LPSTR buffer, LPDWORD size);
// The result is the length without the terminator when the path fits, else the room needed with
// it. For "C:\Windows", size 11 gives 10 and size 10 gives 11, so a result of at least size means
// no usable path.
UINT WINAPI GetWindowsDirectoryA(LPSTR buffer, UINT size);
UINT WINAPI GetWindowsDirectoryW(LPWSTR buffer, UINT size);
UINT WINAPI GetSystemDirectoryA(LPSTR buffer, UINT size);
UINT WINAPI GetSystemDirectoryW(LPWSTR buffer, UINT size);

// The shared Windows directory (the Windows directory itself on a machine without terminal
// services per-user folders).
UINT WINAPI GetSystemWindowsDirectoryA(LPSTR buffer, UINT size);
UINT WINAPI GetSystemWindowsDirectoryW(LPWSTR buffer, UINT size);

// ---- the ANSI code page ----
UINT WINAPI GetACP(void);
UINT WINAPI GetOEMCP(void);
BOOL WINAPI IsDBCSLeadByte(BYTE byte);
BOOL WINAPI IsDBCSLeadByteEx(UINT codePage, BYTE byte);

// ---- handles, processes, modules ----
#define DUPLICATE_CLOSE_SOURCE 0x00000001
#define DUPLICATE_SAME_ACCESS 0x00000002
HANDLE WINAPI GetCurrentProcess(void);
DWORD WINAPI GetCurrentProcessId(void);
BOOL WINAPI DuplicateHandle(HANDLE sourceProcess, HANDLE source, HANDLE targetProcess, LPHANDLE target,
                            DWORD access, BOOL inherit, DWORD options);
BOOL WINAPI CloseHandle(HANDLE handle);

HMODULE WINAPI GetModuleHandleA(LPCSTR name);
HMODULE WINAPI GetModuleHandleW(LPCWSTR name);
HMODULE WINAPI LoadLibraryA(LPCSTR name);
HMODULE WINAPI LoadLibraryW(LPCWSTR name);
BOOL WINAPI FreeLibrary(HMODULE module);
FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR name);

// ---- text conversion ----
int WINAPI MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR text, int bytes, LPWSTR wide, int chars);
int WINAPI WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wide, int chars, LPSTR text, int bytes,
                               LPCSTR defaultChar, LPBOOL usedDefault);

// ---- calendar time (time.cpp) ----
BOOL WINAPI SystemTimeToFileTime(const SYSTEMTIME* time, LPFILETIME fileTime);
void WINAPI GetSystemTimeAsFileTime(LPFILETIME fileTime);

// ---- threads (threads_store.h) ----
// CreateThread starts a thread that runs when the calling thread next waits; the creation flags
// must be 0. WaitForSingleObject on its handle waits for it to end, GetExitCodeThread gives
// STILL_ACTIVE until then.
typedef DWORD(WINAPI* LPTHREAD_START_ROUTINE)(LPVOID parameter);
// The thread has not run when this returns, so whatever parameter points to must live until the
// wait on the handle has finished. A loop that merely polls GetExitCodeThread gives it no chance
// to run.
HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES security, SIZE_T stackSize, LPTHREAD_START_ROUTINE start,
                           LPVOID parameter, DWORD flags, LPDWORD threadId);
BOOL WINAPI GetExitCodeThread(HANDLE thread, LPDWORD exitCode);
DWORD WINAPI GetCurrentThreadId(void);
// ---- end of threads ----
