// The process scan that Selvin's process exports and the helper program's shell restart share:
// the running processes' identifiers, and whether a process runs a program of a given name (the
// base name of its first module, compared without regard to the case of ASCII letters).
#pragma once

#include <cstddef>

#include "common/handles.h"
#include "common/text.h"
#include "platform/win32.h"

namespace kit {

// What a scan opens a process for: reading its modules and ending it (0x0411).
constexpr DWORD kProcessScanAccess = PROCESS_QUERY_INFORMATION | PROCESS_VM_READ | PROCESS_TERMINATE;
constexpr DWORD kProcessBaseNameChars = 260;

// Reads the running processes' identifiers into `ids` (a heap block), growing it from 1024
// entries until the system lists fewer than it has room for. False when the list cannot be read
// or no memory.
inline bool ListProcesses(HeapBlock& ids, size_t* count) {
  constexpr size_t kFirstEntries = 1024;
  constexpr size_t kMostEntries = size_t(1) << 22;
  for (size_t entries = kFirstEntries;; entries *= 2) {
    ids = HeapBlock(entries * sizeof(DWORD));
    if (!ids.valid()) return false;
    DWORD bytes = static_cast<DWORD>(entries * sizeof(DWORD)), returned = 0;
    if (!EnumProcesses(ids.as<DWORD>(), bytes, &returned)) return false;
    if (returned < bytes || entries >= kMostEntries) {
      *count = returned / sizeof(DWORD);
      return true;
    }
  }
}

inline DWORD ModuleBaseName(HANDLE process, HMODULE module, CHAR* base, DWORD chars) {
  return GetModuleBaseNameA(process, module, base, chars);
}
inline DWORD ModuleBaseName(HANDLE process, HMODULE module, WCHAR* base, DWORD chars) {
  return GetModuleBaseNameW(process, module, base, chars);
}

// Whether `process` runs the program `name`. A process whose modules cannot be read never does.
template <class Ch>
bool RunsProgram(HANDLE process, const Ch* name) {
  HMODULE module = nullptr;
  DWORD needed = 0;
  if (!EnumProcessModules(process, &module, sizeof(module), &needed)) return false;
  Ch base[kProcessBaseNameChars] = {};
  if (!ModuleBaseName(process, module, base, kProcessBaseNameChars)) return false;
  return TextEqualNoCase(static_cast<const Ch*>(base), name);
}

}  // namespace kit
