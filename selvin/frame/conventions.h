// What every Selvin export has in common: ANSI strings, caller-owned buffers, line-feed lists and
// the four result styles. Small helpers that the exports call so that each convention is written
// once.
#pragma once

#include <cstddef>
#include <utility>

#include "common/handles.h"
#include "common/text.h"
#include "platform/win32.h"

namespace selvin {

// ---- result styles ----
// Style E: 0 or a Win32 error code. Style B: 1 or 0. Style N: a count, -1 on failure.
// Style R: the shared result codes of include/pvx_results.h.
constexpr DWORD kErrorNone = 0;          // ERROR_SUCCESS
constexpr DWORD kErrorPathNotFound = 3;  // ERROR_PATH_NOT_FOUND: the package folder is empty
constexpr DWORD kErrorNoMemory = 8;      // ERROR_NOT_ENOUGH_MEMORY: allocation failed, or path too long
constexpr DWORD kErrorInvalidData = 13;  // ERROR_INVALID_DATA: a required INF entry is missing
constexpr DWORD kErrorLineNotFound = 38; // ERROR_HANDLE_EOF: a searched INF line was not found
constexpr DWORD kErrorBufferTooSmall = 122;  // ERROR_INSUFFICIENT_BUFFER
constexpr DWORD kErrorJobsQueued = 3009;     // ERROR_PRINTER_HAS_JOBS_QUEUED
constexpr DWORD kErrorRebootRequired = 3010; // ERROR_SUCCESS_REBOOT_REQUIRED
constexpr int kFlagTrue = 1;
constexpr int kFlagFalse = 0;
constexpr int kCountFailed = -1;

inline int Flag(bool ok) { return ok ? kFlagTrue : kFlagFalse; }

// Style E after a failed platform call: its last error, read at once; never 0, so that a call
// that failed without saying why still reads as a failure.
inline DWORD LastErrorOf(DWORD fallback = 31 /*ERROR_GEN_FAILURE*/) {
  DWORD e = GetLastError();
  return e ? e : fallback;
}

// An out-parameter is reset first, so a caller that reads it after a failure sees 0.
template <class T>
void ResetOut(T* out) {
  if (out) *out = 0;
}

// ---- caller-owned buffers ----
// Exports that take no size write at most this many bytes (the platform's path limit).
constexpr size_t kPathBufferBytes = MAX_PATH;

// Copies `text` into a caller buffer of `room` bytes; false (and the buffer left an empty
// string when it has room for one) when it does not fit.
inline bool CopyOut(char* buffer, size_t room, const char* text) {
  if (!buffer || room == 0) return false;
  if (kit::TextLength(text) + 1 > room) {
    buffer[0] = 0;
    return false;
  }
  kit::CopyText(buffer, room, text);
  return true;
}

// ---- the package folder ----
// The setup information file's name, appended as it stands to the caller's folder (which ends
// in a backslash). Folder and name together fit in kPathBufferBytes, so the folder holds at most
// kMaxPackageFolderChars characters.
constexpr char kInfFileName[] = "oemsetup.inf";
constexpr size_t kMaxPackageFolderChars = kPathBufferBytes - (sizeof(kInfFileName) - 1) - 1;  // 247

// Builds folder + "oemsetup.inf" into `path`. Returns kErrorNone, kErrorNoMemory for a folder
// that is null or too long, or kErrorPathNotFound for an empty one (before anything is opened):
// "oemsetup.inf" alone would open whatever INF of that name the system folders hold, so an empty
// folder has no INF, as a folder that does not exist.
inline DWORD InfPathOf(const char* folder, char (&path)[kPathBufferBytes]) {
  path[0] = 0;
  if (!folder || kit::TextLength(folder) > kMaxPackageFolderChars) return kErrorNoMemory;
  if (!folder[0]) return kErrorPathNotFound;
  kit::CopyText(path, sizeof(path), folder);
  kit::AppendText(path, sizeof(path), kInfFileName);
  return kErrorNone;
}

// ---- line-feed lists ----
constexpr char kListSeparator = '\n';

// Writes a list into a caller buffer of `room` bytes: every item followed by a line feed, the
// whole terminated by a NUL. An item that would not fit is refused and the list stays as it was.
// The buffer is written only once the first item is added or finish() is called.
class ListWriter {
 public:
  ListWriter(char* buffer, size_t room) : buffer_(buffer), room_(buffer ? room : 0) {}
  // Appends `item` and its line feed; false when it does not fit (nothing written).
  bool add(const char* item) { return addN(item, kit::TextLength(item)); }
  bool addN(const char* item, size_t length) {
    size_t free = room_ - length_;  // length_ < room_ whenever room_ > 0
    if (room_ == 0 || free < 2 || length > free - 2) return false;
    for (size_t i = 0; i < length; ++i) buffer_[length_ + i] = item[i];
    length_ += length;
    buffer_[length_++] = kListSeparator;
    buffer_[length_] = 0;
    ++count_;
    return true;
  }
  // Terminates the list (the empty string when nothing was added); false without room for it.
  bool finish() {
    if (room_ == 0) return false;
    buffer_[length_] = 0;
    return true;
  }
  size_t count() const { return count_; }
  size_t length() const { return length_; }

 private:
  char* buffer_;
  size_t room_;
  size_t length_ = 0;
  size_t count_ = 0;
};

// Bytes a list of these items needs: each item, its line feed, and one NUL.
template <class Items>
size_t ListBytes(const Items& items) {
  size_t n = 1;
  for (const char* item : items) n += kit::TextLength(item) + 1;
  return n;
}

// Calls `visit(item, length)` for each line-feed-terminated item of `text`, in order, for at
// most `limit` items. Returns the number of complete items seen; a trailing piece without its
// line feed is not an item.
template <class Visit>
size_t ForEachListItem(const char* text, size_t limit, Visit visit) {
  size_t seen = 0;
  if (!text) return 0;
  const char* p = text;
  while (seen < limit) {
    const char* end = kit::FindChar(p, kListSeparator);
    if (!end) break;
    ++seen;
    if (!visit(p, static_cast<size_t>(end - p))) break;
    p = end + 1;
  }
  return seen;
}

// ---- spooler enumerations ----
// Rounds of measuring a spooler list: printers, drivers, ports or monitors may come in between
// the measuring call and the reading call.
constexpr int kMeasureRounds = 3;

// The two calls of a spooler enumeration: `call(buffer, size, &needed, &returned)` is made once
// with no buffer to learn the byte count (its failure with ERROR_INSUFFICIENT_BUFFER is the
// expected outcome), then with a block of that size, whose success decides. A list that grew
// between the two calls (the reading call too fails with ERROR_INSUFFICIENT_BUFFER) is measured
// and read again, up to kMeasureRounds times. Returns kErrorNone with the records in `block` and
// their number in `count` (0 and no block when there are none), the last error of the call that
// failed, or kErrorNoMemory when the block cannot be had.
template <class Call>
DWORD EnumerateSpooler(Call call, kit::HeapBlock& block, DWORD& count) {
  block.reset();
  count = 0;
  for (int round = 0; round < kMeasureRounds; ++round) {
    DWORD needed = 0, returned = 0;
    if (call(nullptr, 0, &needed, &returned)) return kErrorNone;
    if (GetLastError() != kErrorBufferTooSmall) return LastErrorOf();
    kit::HeapBlock records(needed);
    if (!records.valid()) return kErrorNoMemory;
    if (call(records.as(), needed, &needed, &returned)) {
      block = std::move(records);
      count = returned;
      return kErrorNone;
    }
    if (GetLastError() != kErrorBufferTooSmall) return LastErrorOf();
  }
  return kErrorBufferTooSmall;
}

}  // namespace selvin
