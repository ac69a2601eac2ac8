/*
 * Answers questions about printers, ports, the spooler service and the computer name by querying
 * Windows anew on each call, with nothing cached between calls. The name tests check length and
 * forbidden characters first, so a malformed name costs no spooler call, and then search a fresh
 * enumeration. An answer describes the moment of the call only. Functions that return a block hand
 * its ownership to the caller.
 */
#include "dravo/printers/lookups.h"

#include "common/text.h"
#include "common/two_call.h"

namespace dravo {

namespace {
constexpr size_t kPrinterNameRoom = PVX_PRINTER_NAME_LEN;
constexpr size_t kShareNameRoom = PVX_SHARE_NAME_LEN;

// Copies `name` into a work buffer of `room` characters; false when it does not fit.
template <size_t N>
bool IntoWorkBuffer(WCHAR (&buffer)[N], LPCWSTR name) {
  return kit::CopyText(buffer, N, name ? name : W(""));
}
}  // namespace

DWORD EnumerateLocalPrinters(DWORD level, kit::Enumeration& printers) {
  return kit::EnumerateTwoCall(
      [level](LPBYTE buffer, DWORD size, LPDWORD needed, LPDWORD returned) {
        return EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, level, buffer, size, needed, returned);
      },
      printers);
}

DWORD TestPrinterName(LPCWSTR name, NameTest form) {
  WCHAR work[kPrinterNameRoom];
  if (!IntoWorkBuffer(work, name)) return PVX_BAD_PRINTER_NAME;
  if (kit::ContainsAny(work, W("\\!,"))) return PVX_BAD_PRINTER_NAME;

  kit::Enumeration printers;
  // Level 4 is enough for comparing names and is quick, since the spooler need not open each
  // printer for it.
  DWORD r = EnumerateLocalPrinters(4, printers);
  if (r != PVX_OK) return r;

  bool found = false;
  const auto* records = printers.records<PRINTER_INFO_4W>();
  for (DWORD i = 0; i < printers.count && !found; ++i) found = kit::TextEqual<WCHAR>(records[i].pPrinterName, work);

  // One search serves both forms with opposite outcomes. In the Exists form an absent name and a
  // malformed one share PVX_BAD_PRINTER_NAME.
  if (form == NameTest::InUse) return found ? PVX_PRINTER_NAME_IN_USE : PVX_OK;
  return found ? PVX_OK : PVX_BAD_PRINTER_NAME;
}

DWORD TestShareName(LPCWSTR shareName) {
  WCHAR work[kShareNameRoom];
  if (!IntoWorkBuffer(work, shareName)) return PVX_BAD_SHARE_NAME;
  if (kit::ContainsAny(work, W("\\/,"))) return PVX_BAD_SHARE_NAME;

  kit::Enumeration printers;
  // Level 2 is needed here because level 4 records carry no share name.
  DWORD r = EnumerateLocalPrinters(2, printers);
  if (r != PVX_OK) return r;

  const auto* records = printers.records<PRINTER_INFO_2W>();
  for (DWORD i = 0; i < printers.count; ++i) {
    const PRINTER_INFO_2W& p = records[i];
    // A share name equal to a printer's name counts as taken too, whether or not that printer is
    // shared.
    if (kit::TextEqual<WCHAR>(p.pPrinterName, work)) return PVX_SHARE_NAME_IN_USE;
    // A printer can keep a share name while it is not shared; such a name does not block the new
    // one.
    if ((p.Attributes & PRINTER_ATTRIBUTE_SHARED) && p.pShareName && kit::TextEqual<WCHAR>(p.pShareName, work))
      return PVX_SHARE_NAME_IN_USE;
  }
  return PVX_OK;
}

DWORD TestPortExists(LPCWSTR portName) {
  if (kit::IsEmpty(portName)) return PVX_PORT_NAME_MISSING;
  kit::Enumeration ports;
  DWORD r = kit::EnumerateTwoCall(
      [](LPBYTE buffer, DWORD size, LPDWORD needed, LPDWORD returned) {
        return EnumPortsW(nullptr, 1, buffer, size, needed, returned);
      },
      ports);
  if (r != PVX_OK) return r;
  const auto* records = ports.records<PORT_INFO_1W>();
  for (DWORD i = 0; i < ports.count; ++i)
    if (kit::TextEqual<WCHAR>(records[i].pName, portName)) return PVX_OK;
  return PVX_PORT_NOT_FOUND;
}

kit::HeapBlock ReadPrinterInfo(LPCWSTR printerName) {
  // Full access is requested, so a caller without those rights on the printer gets an invalid
  // block, just as for an unknown name.
  PRINTER_DEFAULTSW defaults = {nullptr, nullptr, PRINTER_ALL_ACCESS};
  kit::ScopedPrinter printer;
  if (!OpenPrinterW(const_cast<LPWSTR>(printerName), printer.put(), &defaults)) return {};
  return ReadOpenPrinterInfo(printer.get());
}

kit::HeapBlock ReadOpenPrinterInfo(HANDLE printer) {
  DWORD needed = 0;
  // With no room given, the call is expected to fail and report the size. Any other outcome, even
  // success, yields an invalid block.
  if (GetPrinterW(printer, 2, nullptr, 0, &needed) || GetLastError() != ERROR_INSUFFICIENT_BUFFER) return {};
  // The size covers the record and the strings it points to, which lie in the same block, so its
  // pointers are good only while the block lives.
  kit::HeapBlock info(needed);
  if (!info.valid() || !GetPrinterW(printer, 2, info.as(), needed, &needed)) return {};
  return info;
}

DWORD TestSpoolerRunning(ServiceAccess access) {
  DWORD rights = access == ServiceAccess::Full ? SC_MANAGER_ALL_ACCESS : GENERIC_READ;
  kit::ScopedService manager(OpenSCManagerW(nullptr, nullptr, rights));
  // Any failure to open the manager or the service is reported as PVX_ACCESS_DENIED, whatever its
  // cause.
  if (!manager) return PVX_ACCESS_DENIED;
  kit::ScopedService spooler(OpenServiceW(manager.get(), W("Spooler"), rights));
  if (!spooler) return PVX_ACCESS_DENIED;
  SERVICE_STATUS_PROCESS status = {};
  DWORD needed = 0;
  if (!QueryServiceStatusEx(spooler.get(), SC_STATUS_PROCESS_INFO, reinterpret_cast<LPBYTE>(&status), sizeof(status),
                            &needed))
    return PVX_SERVICE_QUERY_FAILED;
  // A service that is still starting, stopping or paused counts as not running.
  return status.dwCurrentState == SERVICE_RUNNING ? PVX_OK : PVX_SPOOLER_NOT_RUNNING;
}

DWORD LookUpComputerName(kit::HeapBlock& name) {
  DWORD length = 0;
  if (!GetComputerNameExW(ComputerNameDnsHostname, nullptr, &length) && GetLastError() != ERROR_MORE_DATA)
    return PVX_SYSTEM_ERROR;
  // The first call reports a length that includes the terminator. For a host name of 7 characters
  // it is 8, so the block has 36 bytes, or 18 characters, and the second call is offered 9.
  kit::HeapBlock buffer(2 * static_cast<size_t>(length) + 20);
  if (!buffer.valid()) return PVX_SYSTEM_ERROR;
  // The room given leaves the terminator and the zero-filled slack untouched.
  DWORD room = length + 1;
  if (!GetComputerNameExW(ComputerNameDnsHostname, buffer.as<WCHAR>(), &room) && GetLastError() != ERROR_MORE_DATA)
    return PVX_SYSTEM_ERROR;
  // The caller's block is replaced only after both calls have passed, so a failure leaves it as it
  // was.
  name = std::move(buffer);
  return PVX_OK;
}

}  // namespace dravo
