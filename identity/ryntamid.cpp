#include "identity/ryntamid.h"

namespace {
HINSTANCE g_module = nullptr;  // set when the library is attached to a process
constexpr DWORD kProcessAttach = 1;  // DLL_PROCESS_ATTACH
}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == kProcessAttach) g_module = instance;
  return TRUE;
}

extern "C" int WINAPI GetString(int id, WCHAR* buffer) {
  return LoadStringW(g_module, static_cast<UINT>(id), buffer, kRyntamidBufferChars);
}

int fnParam(void) { return 42; }

int nParam = 0;

CParam::CParam() {}

CParam& CParam::operator=(const CParam&) { return *this; }
