// Packing records into a caller's buffer as Windows' two-call enumerations do (the spooler's,
// the service manager's): the records first, their strings after them from the end backwards,
// and the size the caller must pass when the buffer is too small.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "../win/base.h"
#include "machine.h"

namespace sim {

// The bytes `s` takes packed as a call of character type Ch gives it: its ANSI bytes in the
// machine's code page (a double-byte character takes two) or its UTF-16 units, and the NUL.
template <class Ch>
size_t textBytes(const u16& s) {
  if constexpr (sizeof(Ch) == 1)
    return toAnsi(s).size() + 1;
  else
    return (s.size() + 1) * sizeof(Ch);
}

// The bytes the spooler asks for `s` in a record of character type Ch: an ANSI call needs as many
// bytes as its wide form, since the spooler fills the wide record and converts it in place.
template <class Ch>
size_t spoolerTextBytes(const u16& s) {
  return (s.size() + 1) * sizeof(WCHAR);
}

// A stand-in text whose packed size covers `bytes` bytes of binary data (a security descriptor
// packed among a record's strings).
template <class Ch>
u16 byteRoom(size_t bytes) {
  if (bytes == 0) return u16();
  return u16((bytes + sizeof(Ch) - 1) / sizeof(Ch) - 1, u' ');
}

// The bytes of a DEVMODEW a caller passes (its public part and the driver's); empty for an ANSI
// record, whose DEVMODEA the spooler would convert (not served here), or for a null one.
template <class Info>
std::vector<uint8_t> devModeOf(const Info& in) {
  if (sizeof(*in.pPrinterName) != 2 || !in.pDevMode) return {};
  const auto* bytes = reinterpret_cast<const uint8_t*>(in.pDevMode);
  WORD size = 0, extra = 0;
  std::memcpy(&size, bytes + 68, 2);   // dmSize, after the 32 characters of dmDeviceName and two WORDs
  std::memcpy(&extra, bytes + 70, 2);  // dmDriverExtra
  if (size < 72) return {};
  return std::vector<uint8_t>(bytes, bytes + size + extra);
}

// The DevMode a printer's stored bytes hold, as the spooler serves it: its public part and the
// driver's (dmSize + dmDriverExtra bytes); nothing when the stored bytes are too short for them.
inline std::vector<uint8_t> storedDevMode(const std::vector<uint8_t>& stored) {
  if (stored.size() < 72) return {};
  size_t size = stored[68] | (stored[69] << 8), extra = stored[70] | (stored[71] << 8);
  if (size < 72 || size + extra > stored.size()) return {};
  return std::vector<uint8_t>(stored.begin(), stored.begin() + static_cast<std::ptrdiff_t>(size + extra));
}

// Writes strings from the end of a caller buffer backwards, as the spooler packs them.
template <class Ch>
class Packer {
 public:
  Packer(LPBYTE buffer, size_t total) : tail_(buffer + total) {}
  Ch* put(const u16& s) {
    const std::basic_string<Ch> text = encoded<Ch>(s);
    tail_ -= (text.size() + 1) * sizeof(Ch);
    Ch* out = reinterpret_cast<Ch*>(tail_);
    std::memcpy(out, text.data(), text.size() * sizeof(Ch));
    out[text.size()] = 0;
    return out;
  }
  // A null pointer for an empty string, as the spooler reports unset fields.
  Ch* putOrNull(const u16& s) { return s.empty() ? nullptr : put(s); }
  // A record's binary part that callers read as a structure (a DEVMODE), aligned to 8 bytes in
  // the room that byteRoom<Ch>(bytes.size() + 7) stood for.
  void* putAligned(const std::vector<uint8_t>& bytes) {
    tail_ -= textBytes<Ch>(byteRoom<Ch>(bytes.size() + 7));
    auto at = reinterpret_cast<uintptr_t>(tail_);
    LPBYTE out = tail_ + ((8 - at % 8) % 8);
    std::memcpy(out, bytes.data(), bytes.size());
    return out;
  }
  // Binary data in the room that byteRoom<Ch>(bytes.size()) stood for in the size count.
  void* putBytes(const std::vector<uint8_t>& bytes) {
    tail_ -= textBytes<Ch>(byteRoom<Ch>(bytes.size()));
    std::memcpy(tail_, bytes.data(), bytes.size());
    return tail_;
  }

 private:
  LPBYTE tail_;
};

// How an ANSI enumeration counts its strings: as the spooler does, as many bytes as the wide form
// (`Sizing::Wide`), or their packed ANSI bytes (`Sizing::Packed`, the service manager's).
enum class Sizing { Wide, Packed };

// Packs `items` as records of type Info: `strings(item)` lists the texts an item needs, `fill`
// writes one record. Implements the two-call size protocol of the spooler's enumerations.
template <class Info, class Ch, class Item, class Strings, class Fill>
BOOL packRecords(const std::vector<Item>& items, LPBYTE buffer, DWORD size, LPDWORD needed, LPDWORD returned,
                 Strings strings, Fill fill, Sizing sizing = Sizing::Wide) {
  size_t total = sizeof(Info) * items.size();
  for (const Item& item : items)
    for (const u16& s : strings(item)) total += sizing == Sizing::Wide ? spoolerTextBytes<Ch>(s) : textBytes<Ch>(s);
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
