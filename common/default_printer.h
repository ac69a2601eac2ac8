// Making a named printer the user's default printer, written once for both character widths.
//
// The way follows the system: on Windows 9x the printer gets the "default" attribute; on Windows
// NT before version 5 the "device" line of the "windows" profile section names it (with its
// driver and port); from NT 5 on SetDefaultPrinter does it. Every top-level window is then told
// that the settings changed. Returns 1 when the printer was made the default, 0 otherwise; the
// previous default stays in place on failure.
#pragma once

#include <cstddef>

#include "common/handles.h"
#include "common/text.h"
#include "common/two_call.h"
#include "common/traits.h"

namespace kit {

template <class T>
struct DefaultPrinterApi;

template <>
struct DefaultPrinterApi<Ansi> {
  using Char = CHAR;
  using VersionInfo = OSVERSIONINFOA;
  using PrinterInfo1 = PRINTER_INFO_1A;
  using PrinterInfo2 = PRINTER_INFO_2A;
  static constexpr const Char* kSection = "windows";
  static constexpr const Char* kKey = "device";
  static BOOL GetVersionInfo(VersionInfo* info) { return GetVersionExA(info); }
  static BOOL Open(const Char* name, HANDLE* printer) { return OpenPrinterA(const_cast<Char*>(name), printer, nullptr); }
  static BOOL Get(HANDLE printer, LPBYTE buffer, DWORD size, DWORD* needed) {
    return GetPrinterA(printer, 2, buffer, size, needed);
  }
  static BOOL Set(HANDLE printer, LPBYTE buffer) { return SetPrinterA(printer, 2, buffer, 0); }
  static BOOL WriteProfile(const Char* value) { return WriteProfileStringA(kSection, kKey, value); }
  static BOOL SetDefault(const Char* name) { return SetDefaultPrinterA(name); }
  static BOOL EnumLocalAndConnections(LPBYTE buffer, DWORD size, LPDWORD needed, LPDWORD returned) {
    return EnumPrintersA(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, nullptr, 1, buffer, size, needed, returned);
  }
  static void Broadcast(LPARAM text) {
    SendMessageTimeoutA(HWND_BROADCAST, WM_WININICHANGE, 0, text, SMTO_NORMAL, 1000, nullptr);
  }
};

template <>
struct DefaultPrinterApi<Wide> {
  using Char = WCHAR;
  using VersionInfo = OSVERSIONINFOW;
  using PrinterInfo1 = PRINTER_INFO_1W;
  using PrinterInfo2 = PRINTER_INFO_2W;
  static constexpr const Char* kSection = W("windows");
  static constexpr const Char* kKey = W("device");
  static BOOL GetVersionInfo(VersionInfo* info) { return GetVersionExW(info); }
  static BOOL Open(const Char* name, HANDLE* printer) { return OpenPrinterW(const_cast<Char*>(name), printer, nullptr); }
  static BOOL Get(HANDLE printer, LPBYTE buffer, DWORD size, DWORD* needed) {
    return GetPrinterW(printer, 2, buffer, size, needed);
  }
  static BOOL Set(HANDLE printer, LPBYTE buffer) { return SetPrinterW(printer, 2, buffer, 0); }
  static BOOL WriteProfile(const Char* value) { return WriteProfileStringW(kSection, kKey, value); }
  static BOOL SetDefault(const Char* name) { return SetDefaultPrinterW(name); }
  static BOOL EnumLocalAndConnections(LPBYTE buffer, DWORD size, LPDWORD needed, LPDWORD returned) {
    return EnumPrintersW(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, nullptr, 1, buffer, size, needed, returned);
  }
  static void Broadcast(LPARAM text) {
    SendMessageTimeoutW(HWND_BROADCAST, WM_WININICHANGE, 0, text, SMTO_NORMAL, 1000, nullptr);
  }
};

namespace default_printer_detail {

// A zero-filled block from GlobalAlloc, freed on every path.
class GlobalBlock {
 public:
  GlobalBlock() = default;
  ~GlobalBlock() { reset(); }
  GlobalBlock(const GlobalBlock&) = delete;
  GlobalBlock& operator=(const GlobalBlock&) = delete;
  bool allocate(size_t bytes) {
    reset();
    p_ = GlobalAlloc(GPTR, bytes);
    return p_ != nullptr;
  }
  LPBYTE bytes() const { return static_cast<LPBYTE>(p_); }
  void reset() {
    if (p_) GlobalFree(p_);
    p_ = nullptr;
  }

 private:
  HGLOBAL p_ = nullptr;
};

// Opens the printer (no defaults) and reads its PRINTER_INFO_2; false when any step fails.
template <class T>
bool OpenAndRead(const typename T::Char* name, ScopedPrinter& printer, GlobalBlock& info) {
  using Api = DefaultPrinterApi<T>;
  HANDLE h = nullptr;
  if (!Api::Open(name, &h) || !h) return false;
  printer.reset(h);
  DWORD needed = 0;
  Api::Get(printer.get(), nullptr, 0, &needed);
  if (needed == 0 || !info.allocate(needed)) return false;
  return Api::Get(printer.get(), info.bytes(), needed, &needed) != FALSE;
}

}  // namespace default_printer_detail

// Windows 9x: the printer's attributes gain PRINTER_ATTRIBUTE_DEFAULT.
template <class T>
bool MakeDefaultByAttribute(const typename T::Char* name) {
  using Api = DefaultPrinterApi<T>;
  ScopedPrinter printer;
  default_printer_detail::GlobalBlock info;
  if (!default_printer_detail::OpenAndRead<T>(name, printer, info)) return false;
  reinterpret_cast<typename Api::PrinterInfo2*>(info.bytes())->Attributes |= PRINTER_ATTRIBUTE_DEFAULT;
  return Api::Set(printer.get(), info.bytes()) != FALSE;
}

// Windows NT before 5: the profile line "name,driver,port" in section "windows", key "device".
template <class T>
bool MakeDefaultByProfile(const typename T::Char* name) {
  using Api = DefaultPrinterApi<T>;
  using Char = typename T::Char;
  ScopedPrinter printer;
  default_printer_detail::GlobalBlock info;
  if (!default_printer_detail::OpenAndRead<T>(name, printer, info)) return false;
  const auto* p = reinterpret_cast<const typename Api::PrinterInfo2*>(info.bytes());
  if (IsEmpty(p->pDriverName) || IsEmpty(p->pPortName)) return false;
  static const Char kComma[2] = {',', 0};
  size_t chars = TextLength(name) + TextLength(p->pDriverName) + TextLength(p->pPortName) + 3;
  HeapBlock line(chars * sizeof(Char));
  if (!line.valid()) return false;
  Char* text = line.as<Char>();
  CopyText(text, chars, name);
  AppendText(text, chars, kComma);
  AppendText(text, chars, static_cast<const Char*>(p->pDriverName));
  AppendText(text, chars, kComma);
  AppendText(text, chars, static_cast<const Char*>(p->pPortName));
  return Api::WriteProfile(text) != FALSE;
}

// Makes `name` the user's default printer; 1 on success, 0 on failure (also for a null name, an
// unreadable system version, or a platform that is neither Windows 9x nor NT).
template <class T>
int MakeDefaultPrinter(const typename T::Char* name) {
  using Api = DefaultPrinterApi<T>;
  if (!name) return 0;
  typename Api::VersionInfo version{};
  version.dwOSVersionInfoSize = sizeof(version);
  if (!Api::GetVersionInfo(&version)) return 0;
  if (version.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS) {
    if (!MakeDefaultByAttribute<T>(name)) return 0;
    Api::Broadcast(reinterpret_cast<LPARAM>(Api::kSection));
    return 1;
  }
  if (version.dwPlatformId != VER_PLATFORM_WIN32_NT) return 0;
  if (version.dwMajorVersion < 5) {
    if (!MakeDefaultByProfile<T>(name)) return 0;
  } else if (!Api::SetDefault(name)) {
    return 0;
  }
  Api::Broadcast(0);
  return 1;
}

// After a deletion: makes the first printer the spooler lists (local or connection) that
// `isDeleted` does not claim the default printer. A printer pending deletion may still be listed,
// so the deleted one is passed over. Nothing happens when the list cannot be read.
template <class T, class IsDeleted>
void PassDefaultOn(IsDeleted isDeleted) {
  using Api = DefaultPrinterApi<T>;
  Enumeration printers;
  if (EnumerateTwoCall(Api::EnumLocalAndConnections, printers) != PVX_OK) return;
  const auto* records = printers.records<typename Api::PrinterInfo1>();
  for (DWORD i = 0; i < printers.count; ++i)
    if (records[i].pName && !isDeleted(static_cast<const typename Api::Char*>(records[i].pName))) {
      MakeDefaultPrinter<T>(records[i].pName);
      return;
    }
}

}  // namespace kit
