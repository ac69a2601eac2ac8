// Look-ups of installed drivers that several driver exports share.
#pragma once

#include "common/handles.h"
#include "platform/win32.h"

namespace selvin {

constexpr char kEnvironmentX86[] = "Windows NT x86";
constexpr char kEnvironmentX64[] = "Windows x64";

// The installed drivers of `environment` (null: the current one) at `level`, in `block`.
// kErrorNone, kErrorNoMemory, or the spooler's last error.
DWORD EnumerateDrivers(LPCSTR environment, DWORD level, kit::HeapBlock& block, DWORD& count);

// The spooler version (cVersion) of the installed driver `name` of `environment`; false when no
// installed driver has exactly that name, or the drivers cannot be listed.
bool FindDriverVersion(LPCSTR environment, LPCSTR name, DWORD& version);

}  // namespace selvin
