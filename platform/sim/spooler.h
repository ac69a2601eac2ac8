// Internals shared by the spooler calls of the simulated machine: printer handles and the
// packing of records into caller buffers as the spooler does it (records first, strings after).
#pragma once

#include <cstring>
#include <type_traits>

#include "../win32.h"
#include "spooler_store.h"

namespace sim::spooler {

struct PrinterHandle {
  u16 name;  // empty for a handle to the local print server
  DWORD access;
  // A handle to a port monitor's configuration interface (",XcvMonitor <monitor>" or
  // ",XcvPort <port>"): the monitor, and the port for a port's interface.
  u16 xcvMonitor;
  u16 xcvPort;
};

// OpenPrinter on ",XcvMonitor <monitor>" or ",XcvPort <port>" (spooler_ports.cpp): nullopt when
// `name` is no such name; otherwise the call's result.
std::optional<BOOL> openXcv(const u16& name, LPHANDLE out, DWORD access);

// The printer behind a handle; null (last error set) for a bad handle or a deleted printer.
std::optional<Printer> printerOf(HANDLE handle, PrinterHandle** out = nullptr);

// The name of the user's default printer; empty when there is none.
u16 defaultPrinterName();

// The caller's token lists the Administrators group.
bool isAdministrator();

// A printer connection of the current user ("\\\\server\\printer"); null (last error set) when
// there is none or its server does not answer.
std::optional<Printer> connectionPrinter(Machine& machine, u16view fullName);

// A printer pending deletion goes when no handle and no job holds it any more; ClosePrinter and
// the end of a job call this (spooler_jobs.cpp).
void finishPendingDeletion(Machine& machine, u16view printer);

// Fails the call (ERROR 1722, the RPC server is unavailable) when the spooler is stopped.
bool spoolerDown();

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

}  // namespace sim::spooler
