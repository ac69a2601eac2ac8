// setupapi surface of the simulated machine: reading setup information (INF) files.
//
// An INF file is ANSI text or UTF-16 (little-endian) with a byte-order mark; a UTF-8 file with a
// byte-order mark is read as UTF-8. A Ctrl-Z (0x1A) ends the file; a NUL reads as a blank.
// Section names and keys match without regard to case; a section named twice is one section;
// blanks inside the brackets are part of the name, which holds at most 255 characters. Per
// line: ";" starts a comment, a "\" as the last character before the end of the line (or a
// comment) joins the next line (the blanks before it and at the start of the next line go),
// "key = f1, f2" gives a key and fields ("key =" one empty field), blanks around each field are
// removed, "..." keeps its text as it stands (a doubled quote stands for one), and %name% is
// replaced by the value of name in [Strings] (quotes in the name are not part of it, a ";" is;
// %% gives one percent sign), else by the folder of the directory id it names (%10% the Windows
// folder, %11% the system folder, %24% the system disk's root, %1% the INF's folder, ...); an
// unknown name stays as written. A field holds at most 4,096 characters (a longer one is cut).
// A line without "=" that holds one field has that field as its key too; a line without "="
// that holds several has no key (field 0 fails with ERROR_INVALID_PARAMETER). A line's text is
// its fields joined by single commas. Only INF_STYLE_WIN4 files are read ("Signature" of
// [Version], its first field). Lines before the first section are skipped when the file has a
// [Strings] section, and refused otherwise. A call that succeeds sets the last error to 0.
//
// Failures and their last-error values:
//   SetupOpenInfFile  the file or folder is missing     ERROR_FILE_NOT_FOUND / ERROR_PATH_NOT_FOUND
//                     text before the first section, in a file without [Strings]
//                                                        ERROR_EXPECTED_SECTION_NAME (+ line number)
//                     "[" without "]" (or a Ctrl-Z inside)  ERROR_BAD_SECTION_NAME_LINE (+ line number)
//                     a section name over 255 characters ERROR_SECTION_NAME_TOO_LONG (+ line number)
//                     no "$Windows NT$", "$Chicago$" or "$Windows 95$" signature for
//                     INF_STYLE_WIN4                     ERROR_WRONG_INF_STYLE
//                     [Version] Class differs from the asked class  ERROR_CLASS_MISMATCH
//   SetupFindFirstLine / SetupFindNextMatchLine / SetupGetLineText (by section and key) /
//   SetupGetLineByIndex
//                     no such section or line           ERROR_LINE_NOT_FOUND
//   SetupFindNextLine the section has no further line   ERROR_LINE_NOT_FOUND
//   SetupGetStringField  no such field                  ERROR_INVALID_PARAMETER
//   SetupGetLineCount no such section                   ERROR_SECTION_NOT_FOUND (result -1)
//   any call          the buffer is too small           ERROR_INSUFFICIENT_BUFFER (size written)
//                     an unknown INF handle             ERROR_INVALID_HANDLE
#pragma once

#include "base.h"

#define INF_STYLE_NONE 0x00000000u
#define INF_STYLE_OLDNT 0x00000001u
#define INF_STYLE_WIN4 0x00000002u

#define ERROR_BAD_SECTION_NAME_LINE 0xE0000001L
#define ERROR_SECTION_NAME_TOO_LONG 0xE0000002L
#define ERROR_CLASS_MISMATCH 0xE0000203L

typedef struct _INFCONTEXT {
  PVOID Inf;
  PVOID CurrentInf;
  UINT Section;
  UINT Line;
} INFCONTEXT, *PINFCONTEXT;

HINF WINAPI SetupOpenInfFileA(PCSTR fileName, PCSTR infClass, DWORD infStyle, UINT* errorLine);
HINF WINAPI SetupOpenInfFileW(PCWSTR fileName, PCWSTR infClass, DWORD infStyle, UINT* errorLine);
void WINAPI SetupCloseInfFile(HINF inf);

BOOL WINAPI SetupFindFirstLineA(HINF inf, PCSTR section, PCSTR key, PINFCONTEXT context);
BOOL WINAPI SetupFindFirstLineW(HINF inf, PCWSTR section, PCWSTR key, PINFCONTEXT context);
BOOL WINAPI SetupGetLineByIndexA(HINF inf, PCSTR section, DWORD index, PINFCONTEXT context);
BOOL WINAPI SetupGetLineByIndexW(HINF inf, PCWSTR section, DWORD index, PINFCONTEXT context);
BOOL WINAPI SetupFindNextLine(PINFCONTEXT contextIn, PINFCONTEXT contextOut);
BOOL WINAPI SetupFindNextMatchLineA(PINFCONTEXT contextIn, PCSTR key, PINFCONTEXT contextOut);
BOOL WINAPI SetupFindNextMatchLineW(PINFCONTEXT contextIn, PCWSTR key, PINFCONTEXT contextOut);

BOOL WINAPI SetupGetLineTextA(PINFCONTEXT context, HINF inf, PCSTR section, PCSTR key, PSTR buffer,
                              DWORD size, PDWORD required);
BOOL WINAPI SetupGetLineTextW(PINFCONTEXT context, HINF inf, PCWSTR section, PCWSTR key, PWSTR buffer,
                              DWORD size, PDWORD required);
BOOL WINAPI SetupGetStringFieldA(PINFCONTEXT context, DWORD field, PSTR buffer, DWORD size, PDWORD required);
BOOL WINAPI SetupGetStringFieldW(PINFCONTEXT context, DWORD field, PWSTR buffer, DWORD size, PDWORD required);
DWORD WINAPI SetupGetFieldCount(PINFCONTEXT context);
LONG WINAPI SetupGetLineCountA(HINF inf, PCSTR section);
LONG WINAPI SetupGetLineCountW(HINF inf, PCWSTR section);

// ---- the INF store: publishing a package's INF as oemN.inf and removing it again ----
//   SetupCopyOEMInf   the INF or the catalog file it names is missing   ERROR_FILE_NOT_FOUND
//                     the same INF is already published with SP_COPY_NOOVERWRITE
//                                                        ERROR_FILE_EXISTS (its name returned)
//                     the name buffer is too small       ERROR_INSUFFICIENT_BUFFER (size written)
//   SetupUninstallOEMInf  a name that is not a published oemN.inf   ERROR_INVALID_PARAMETER,
//                     a published name that is not there ERROR_FILE_NOT_FOUND
#define SPOST_NONE 0
#define SPOST_PATH 1
#define SPOST_URL 2
#define SP_COPY_DELETESOURCE 0x0000001
#define SP_COPY_REPLACEONLY 0x0000002
#define SP_COPY_NOOVERWRITE 0x0000008
#define SP_COPY_OEMINF_CATALOG_ONLY 0x0040000
#define SUOI_FORCEDELETE 0x00000001

BOOL WINAPI SetupCopyOEMInfA(PCSTR sourceInf, PCSTR mediaLocation, DWORD mediaType, DWORD copyStyle,
                             PSTR destinationName, DWORD destinationSize, PDWORD requiredSize, PSTR* component);
BOOL WINAPI SetupCopyOEMInfW(PCWSTR sourceInf, PCWSTR mediaLocation, DWORD mediaType, DWORD copyStyle,
                             PWSTR destinationName, DWORD destinationSize, PDWORD requiredSize, PWSTR* component);
BOOL WINAPI SetupUninstallOEMInfA(PCSTR infFileName, DWORD flags, PVOID reserved);
BOOL WINAPI SetupUninstallOEMInfW(PCWSTR infFileName, DWORD flags, PVOID reserved);
