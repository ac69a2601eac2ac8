// version surface of the simulated machine: the version resource of a file, read without
// loading it.
//
// GetFileVersionInfoSize/GetFileVersionInfo read the RT_VERSION resource of a PE file (32- or
// 64-bit) or a file that holds a bare VS_VERSIONINFO block. VerQueryValue answers "\\" (the
// fixed part), "\\VarFileInfo\\Translation" and "\\StringFileInfo\\<lang><cp>\\<Name>"; names
// match without regard to case. The ANSI query converts a string into the spare half of the
// buffer that GetFileVersionInfo filled, so the buffer must have the size that
// GetFileVersionInfoSize reported.
//
// Failures and their last-error values:
//   no file name, no buffer                ERROR_INVALID_PARAMETER
//   the file does not exist                ERROR_FILE_NOT_FOUND (ERROR_PATH_NOT_FOUND for a folder)
//   not a PE image nor a version block     ERROR_BAD_FORMAT
//   an image without resources             ERROR_RESOURCE_DATA_NOT_FOUND
//   resources without a version resource  ERROR_RESOURCE_TYPE_NOT_FOUND
//   a damaged version resource             ERROR_INVALID_DATA
//   VerQueryValue of a name that is absent ERROR_RESOURCE_TYPE_NOT_FOUND
#pragma once

#include "base.h"

typedef UINT* PUINT;

#define VS_FFI_SIGNATURE 0xFEEF04BDL
#define VS_FFI_STRUCVERSION 0x00010000L
#define VS_FFI_FILEFLAGSMASK 0x0000003FL
#define VS_FF_DEBUG 0x00000001L
#define VS_FF_PRERELEASE 0x00000002L
#define VS_FF_PATCHED 0x00000004L
#define VS_FF_PRIVATEBUILD 0x00000008L
#define VS_FF_INFOINFERRED 0x00000010L
#define VS_FF_SPECIALBUILD 0x00000020L
#define VOS_UNKNOWN 0x00000000L
#define VOS_NT 0x00040000L
#define VOS__WINDOWS32 0x00000004L
#define VOS_NT_WINDOWS32 0x00040004L
#define VFT_UNKNOWN 0x00000000L
#define VFT_APP 0x00000001L
#define VFT_DLL 0x00000002L
#define VFT_DRV 0x00000003L
#define VFT2_UNKNOWN 0x00000000L
#define VFT2_DRV_PRINTER 0x00000001L

typedef struct tagVS_FIXEDFILEINFO {
  DWORD dwSignature;
  DWORD dwStrucVersion;
  DWORD dwFileVersionMS;
  DWORD dwFileVersionLS;
  DWORD dwProductVersionMS;
  DWORD dwProductVersionLS;
  DWORD dwFileFlagsMask;
  DWORD dwFileFlags;
  DWORD dwFileOS;
  DWORD dwFileType;
  DWORD dwFileSubtype;
  DWORD dwFileDateMS;
  DWORD dwFileDateLS;
} VS_FIXEDFILEINFO;

DWORD WINAPI GetFileVersionInfoSizeA(LPCSTR fileName, LPDWORD handle);
DWORD WINAPI GetFileVersionInfoSizeW(LPCWSTR fileName, LPDWORD handle);
BOOL WINAPI GetFileVersionInfoA(LPCSTR fileName, DWORD handle, DWORD size, LPVOID data);
BOOL WINAPI GetFileVersionInfoW(LPCWSTR fileName, DWORD handle, DWORD size, LPVOID data);
BOOL WINAPI VerQueryValueA(LPCVOID block, LPCSTR subBlock, LPVOID* buffer, PUINT length);
BOOL WINAPI VerQueryValueW(LPCVOID block, LPCWSTR subBlock, LPVOID* buffer, PUINT length);
