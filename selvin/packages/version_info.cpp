// R_GetDllVersionInfo and R_GetDllLanguage: strings and the language of a file's version
// resource, read without loading the file.
#include "common/export_guard.h"
#include "common/versions.h"
#include "include/selvin.h"
#include "selvin/frame/conventions.h"

extern "C" DWORD WINAPI R_GetDllVersionInfo(LPCSTR path, LPCSTR name, LPSTR buffer, DWORD* capacity) {
  return kit::Guarded<DWORD>(selvin::kFlagFalse, [&]() -> DWORD {
    return selvin::Flag(kit::GetFileVersionString<CHAR>(path, name, buffer, capacity));
  });
}

extern "C" DWORD WINAPI R_GetDllLanguage(LPCSTR path, DWORD* language) {
  return kit::Guarded<DWORD>(selvin::kFlagFalse, [&]() -> DWORD {
    return selvin::Flag(kit::GetFileLanguage<CHAR>(path, language));
  });
}
