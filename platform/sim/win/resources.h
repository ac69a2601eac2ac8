// Module resources of the simulated machine: string tables.
//
// A module's string table comes from the compiled resource file (.res) of its .rc, registered
// with sim::addResources. LoadString copies at most size - 1 characters and a terminator and
// returns the count copied; an id without a string gives 0 and an empty buffer. With size 0,
// LoadStringW stores a read-only pointer to the (unterminated) string and returns its length.
//
// Failures and their last-error values:
//   an unknown module handle       ERROR_RESOURCE_DATA_NOT_FOUND
//   an id without a string         ERROR_RESOURCE_NAME_NOT_FOUND
//   no buffer                      ERROR_INVALID_PARAMETER
#pragma once

#include "base.h"

int WINAPI LoadStringA(HINSTANCE instance, UINT id, LPSTR buffer, int size);
int WINAPI LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, int size);

// ---- raw resources of a module ----
// The RT_ types are ANSI resource names, as in a build without UNICODE.
// Every resource of a module's compiled resource file is found by type, name and language.
// As on Windows, a language that the name lacks is not a failure: FindResourceEx then tries the
// primary language's neutral form, neutral, the system default and English (United States), and
// else takes the name's first language; FindResource starts from neutral. Names and types are
// ordinals (MAKEINTRESOURCE), "#n", or text compared without regard to case. LoadResource and
// LockResource give the bytes, which stay valid while the module is registered; SizeofResource
// their count. EnumResourceLanguagesA calls back once per language of a name, in ascending
// order, until the callback returns FALSE.
//
// Failures and their last-error values:
//   an unknown module handle              ERROR_RESOURCE_DATA_NOT_FOUND
//   no resource of the type               ERROR_RESOURCE_TYPE_NOT_FOUND
//   the type, but no resource of the name ERROR_RESOURCE_NAME_NOT_FOUND
//   no callback                           ERROR_INVALID_PARAMETER
//   LoadResource/SizeofResource of null   ERROR_INVALID_HANDLE
#define RT_BITMAP MAKEINTRESOURCEA(2)
#define RT_ICON MAKEINTRESOURCEA(3)
#define RT_DIALOG MAKEINTRESOURCEA(5)
#define RT_STRING MAKEINTRESOURCEA(6)
#define RT_GROUP_ICON MAKEINTRESOURCEA(14)
#define RT_VERSION MAKEINTRESOURCEA(16)

HRSRC WINAPI FindResourceExA(HMODULE module, LPCSTR type, LPCSTR name, WORD language);
HRSRC WINAPI FindResourceExW(HMODULE module, LPCWSTR type, LPCWSTR name, WORD language);
HRSRC WINAPI FindResourceA(HMODULE module, LPCSTR name, LPCSTR type);
HRSRC WINAPI FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type);
typedef BOOL(CALLBACK* ENUMRESLANGPROCA)(HMODULE module, LPCSTR type, LPCSTR name, WORD language, LONG_PTR param);
BOOL WINAPI EnumResourceLanguagesA(HMODULE module, LPCSTR type, LPCSTR name, ENUMRESLANGPROCA callback,
                                   LONG_PTR param);
HGLOBAL WINAPI LoadResource(HMODULE module, HRSRC resource);
LPVOID WINAPI LockResource(HGLOBAL data);
DWORD WINAPI SizeofResource(HMODULE module, HRSRC resource);
