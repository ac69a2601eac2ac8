// Process control of the simulated machine: opening, ending and inspecting other processes
// (kernel32, psapi), waiting for a started program to be ready (user32), module file names and
// starting a program with another process's token (advapi32).
#pragma once

#include "base.h"
#include "files.h"

#define PROCESS_TERMINATE 0x0001
#define PROCESS_VM_READ 0x0010
#define PROCESS_QUERY_INFORMATION 0x0400
#define PROCESS_QUERY_LIMITED_INFORMATION 0x1000
#define PROCESS_ALL_ACCESS 0x001FFFFF

#define CREATE_UNICODE_ENVIRONMENT 0x00000400

#define ERROR_PARTIAL_COPY 299L
#define ERROR_NOACCESS 998L
#define ERROR_NOT_GUI_PROCESS 1471L
#define ERROR_PRIVILEGE_NOT_HELD 1314L

HANDLE WINAPI OpenProcess(DWORD access, BOOL inherit, DWORD processId);
BOOL WINAPI TerminateProcess(HANDLE process, UINT exitCode);
BOOL WINAPI ProcessIdToSessionId(DWORD processId, DWORD* sessionId);
DWORD WINAPI GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size);
DWORD WINAPI GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size);

// psapi
BOOL WINAPI EnumProcesses(DWORD* ids, DWORD bytes, LPDWORD bytesReturned);
BOOL WINAPI EnumProcessModules(HANDLE process, HMODULE* modules, DWORD bytes, LPDWORD bytesNeeded);
DWORD WINAPI GetModuleBaseNameA(HANDLE process, HMODULE module, LPSTR name, DWORD size);
DWORD WINAPI GetModuleBaseNameW(HANDLE process, HMODULE module, LPWSTR name, DWORD size);

// user32
DWORD WINAPI WaitForInputIdle(HANDLE process, DWORD milliseconds);

// ---- tokens of other processes (advapi32) ----
#define TOKEN_ASSIGN_PRIMARY 0x0001
#define TOKEN_IMPERSONATE 0x0004
#define TOKEN_ADJUST_DEFAULT 0x0080
#define TOKEN_ADJUST_SESSIONID 0x0100
#define MAXIMUM_ALLOWED 0x02000000L

typedef enum _SECURITY_IMPERSONATION_LEVEL {
  SecurityAnonymous,
  SecurityIdentification,
  SecurityImpersonation,
  SecurityDelegation
} SECURITY_IMPERSONATION_LEVEL;

typedef enum _TOKEN_TYPE { TokenPrimary = 1, TokenImpersonation } TOKEN_TYPE;

// The elevation state of a token: GetTokenInformation class TokenElevation (20).
typedef struct _TOKEN_ELEVATION {
  DWORD TokenIsElevated;
} TOKEN_ELEVATION, *PTOKEN_ELEVATION;
#define TokenElevation ((TOKEN_INFORMATION_CLASS)20)

BOOL WINAPI DuplicateTokenEx(HANDLE token, DWORD access, LPSECURITY_ATTRIBUTES attributes,
                             SECURITY_IMPERSONATION_LEVEL level, TOKEN_TYPE type, PHANDLE newToken);
BOOL WINAPI CreateProcessAsUserW(HANDLE token, LPCWSTR application, LPWSTR commandLine,
                                 LPSECURITY_ATTRIBUTES processAttributes, LPSECURITY_ATTRIBUTES threadAttributes,
                                 BOOL inheritHandles, DWORD flags, LPVOID environment, LPCWSTR currentDirectory,
                                 LPSTARTUPINFOW startup, LPPROCESS_INFORMATION info);
