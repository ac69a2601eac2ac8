// Packing records into a caller's buffer as Windows' two-call enumerations do (the spooler's,
// the service manager's): the records first, their strings after them from the end backwards,
// and the size the caller must pass when the buffer is too small.
#pragma once

#include <cstring>
#include <vector>

#include "../win/base.h"
#include "machine.h"

namespace sim {

template <class Ch>
size_t textBytes(const u16& s) {
  return (s.size() + 1) * sizeof(Ch);
}

// A stand-in text whose packed size covers `bytes` bytes of binary data (a security descriptor
// packed among a record's strings).
template <class Ch>
u16 byteRoom(size_t bytes) {
  if (bytes == 0) return u16();
  return u16((bytes + sizeof(Ch) - 1) / sizeof(Ch) - 1, u' ');
}

// Writes strings from the end of a caller buffer backwards, as the spooler packs them.
template <class Ch>
class Packer {
 public:
  Packer(LPBYTE buffer, size_t total) : tail_(buffer + total) {}
  Ch* put(const u16& s) {
    tail_ -= textBytes<Ch>(s);
    Ch* out = reinterpret_cast<Ch*>(tail_);
    for (size_t i = 0; i < s.size(); ++i) out[i] = static_cast<Ch>(sizeof(Ch) == 1 && s[i] >= 0x100 ? u'?' : s[i]);
    out[s.size()] = 0;
    return out;
  }
  // A null pointer for an empty string, as the spooler reports unset fields.
  Ch* putOrNull(const u16& s) { return s.empty() ? nullptr : put(s); }
  // Binary data in the room that byteRoom<Ch>(bytes.size()) stood for in the size count.
  void* putBytes(const std::vector<uint8_t>& bytes) {
    tail_ -= textBytes<Ch>(byteRoom<Ch>(bytes.size()));
    std::memcpy(tail_, bytes.data(), bytes.size());
    return tail_;
  }

 private:
  LPBYTE tail_;
};

// Packs `items` as records of type Info: `strings(item)` lists the texts an item needs, `fill`
// writes one record. Implements the two-call size protocol of the spooler's enumerations.
template <class Info, class Ch, class Item, class Strings, class Fill>
BOOL packRecords(const std::vector<Item>& items, LPBYTE buffer, DWORD size, LPDWORD needed, LPDWORD returned,
                 Strings strings, Fill fill) {
  size_t total = sizeof(Info) * items.size();
  for (const Item& item : items)
    for (const u16& s : strings(item)) total += textBytes<Ch>(s);
  const DWORD growth = m().takeGrowth();  // a fault: the list grew since its size was asked
  total += growth;
  if (needed) *needed = static_cast<DWORD>(total);
  if (returned) *returned = 0;
  if (growth || total > size || (!buffer && total > 0)) {
    setError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  if (total == 0) return TRUE;
  std::memset(buffer, 0, total);
  Packer<Ch> packer(buffer, total);
  Info* records = reinterpret_cast<Info*>(buffer);
  for (size_t i = 0; i < items.size(); ++i) fill(records[i], items[i], packer);
  if (returned) *returned = static_cast<DWORD>(items.size());
  return TRUE;
}

}  // namespace sim
