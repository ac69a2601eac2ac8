// ryntamid: the identity strings of the Ryn Tam family, for outside callers.
#pragma once

#include "platform/win32.h"

// Copies string `id` of the library's string table into `buffer`, which must hold
// kRyntamidBufferChars wide characters; a longer string is cut to 511 characters. Returns the
// number of characters copied (terminator excluded), 0 for an id without a string.
constexpr int kRyntamidBufferChars = 512;
extern "C" int WINAPI GetString(int id, WCHAR* buffer);

// Exported for outside callers under their decorated names; they carry no logic.
int fnParam(void);  // returns 42
extern int nParam;  // 0, read and written by nobody here

class CParam {
 public:
  CParam();
  CParam& operator=(const CParam& other);
};

// The library's entry: keeps the module handle for the string lookups.
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved);
