// The two-call pattern of the spooler's enumerations: ask for the size with no buffer, then read
// into a zero-filled block of that size plus 10 bytes.
#pragma once

#include "common/handles.h"
#include "include/pvx_results.h"

namespace kit {

struct Enumeration {
  HeapBlock block;
  DWORD count = 0;
  template <class T>
  const T* records() const {
    return block.as<T>();
  }
};

// `call(buffer, size, &needed, &returned)` performs the enumeration. Returns PVX_OK with the
// records, or PVX_SYSTEM_ERROR when a call fails for a reason other than a too small buffer or
// the block cannot be had. A list that grows between the two calls is asked for again (a few
// times) rather than reported as empty.
template <class Call>
DWORD EnumerateTwoCall(Call call, Enumeration& out) {
  DWORD needed = 0, returned = 0;
  if (!call(nullptr, 0, &needed, &returned) && GetLastError() != ERROR_INSUFFICIENT_BUFFER) return PVX_SYSTEM_ERROR;
  for (int attempt = 0; attempt < 3; ++attempt) {
    DWORD size = needed + 10;
    HeapBlock block(size);
    if (!block.valid()) return PVX_SYSTEM_ERROR;
    returned = 0;
    if (call(block.as(), size, &needed, &returned)) {
      out.block = std::move(block);
      out.count = returned;
      return PVX_OK;
    }
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return PVX_SYSTEM_ERROR;
  }
  return PVX_SYSTEM_ERROR;
}

}  // namespace kit
