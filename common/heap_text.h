// Text in a block of the process heap, for values whose size the platform reports first: INF
// lines, paths built from caller input. Allocation goes through HeapAlloc so that running out of
// memory is a value the caller sees, never an exception.
#pragma once

#include <cstddef>

#include "common/handles.h"
#include "common/text.h"
#include "platform/win32.h"

namespace kit {

// A literal in the character width of Ch: KIT_TEXT(Ch, "oemsetup.inf").
template <class Ch>
constexpr const Ch* PickText(const CHAR* ansi, const WCHAR* wide) {
  if constexpr (sizeof(Ch) == sizeof(CHAR)) {
    return reinterpret_cast<const Ch*>(ansi);
  } else {
    return reinterpret_cast<const Ch*>(wide);
  }
}
#define KIT_TEXT(Ch, s) ::kit::PickText<Ch>(s, W(s))

template <class Ch>
class HeapText {
 public:
  HeapText() = default;
  // Room for `chars` characters including the terminator, zero-filled; false when out of memory.
  bool allocate(size_t chars) {
    block_ = HeapBlock(chars * sizeof(Ch));
    room_ = block_.valid() ? chars : 0;
    return block_.valid();
  }
  // A copy of `parts` joined, each part null or terminated; false when out of memory.
  bool join(std::initializer_list<const Ch*> parts) {
    size_t n = 1;
    for (const Ch* p : parts) n += TextLength(p);
    if (!allocate(n)) return false;
    for (const Ch* p : parts) AppendText(get(), room_, p);
    return true;
  }
  bool assign(const Ch* text, size_t count) {
    if (!allocate(count + 1)) return false;
    CopyTextN(get(), room_, text, count);
    return true;
  }
  Ch* get() const { return block_.as<Ch>(); }
  // The text, or an empty string when nothing is held.
  const Ch* c_str() const {
    static const Ch kEmpty[1] = {0};
    return room_ ? get() : kEmpty;
  }
  size_t room() const { return room_; }
  size_t length() const { return TextLength(c_str()); }
  bool empty() const { return length() == 0; }

 private:
  HeapBlock block_;
  size_t room_ = 0;
};

}  // namespace kit
