// The questions an installer host asks before it installs or removes anything: the package's
// models installed as drivers, an upgrade of the Tam family, the print servers behind the user's
// printer connections, a registered font, and a pause.
#include <new>
#include <string>
#include <vector>

#include "common/export_guard.h"
#include "common/handles.h"
#include "common/inf_reader.h"
#include "common/versions.h"
#include "dravo/packages/ansi_text.h"
#include "dravo/packages/drivers.h"

namespace dravo {
namespace {

// The size includes the terminator, so at most 259 bytes of joined text fit.
constexpr size_t kJoinedResultBytes = 260;  // the caller's buffer for a joined list
constexpr DWORD kPauseMs = 1500;

// Adds `text` unless an equal (case-sensitive) entry is there.
void AddDistinct(std::vector<WideText>* list, const WideText& text) {
  for (const WideText& t : *list)
    if (t == text) return;
  // Appending keeps the order in which entries were first seen, and the joined lists show that
  // order.
  list->push_back(text);
}

// The separator goes before every entry but the first, so one entry stands alone and an empty list
// gives empty text.
WideText Join(const std::vector<WideText>& list, const WCHAR* separator) {
  WideText out;
  for (size_t i = 0; i < list.size(); ++i) {
    if (i) out += separator;
    out += list[i];
  }
  return out;
}

// An unreadable package and a missing folder both give false; callers cannot tell them apart.
bool ReadModels(const char* packageFolder, WideText* folder, std::vector<WideText>* models) {
  if (!packageFolder || !*packageFolder || !AnsiToWide(packageFolder, folder)) return false;
  DWORD count = 0;
  return kit::EnumPackageModels<WCHAR>(models, &count, folder->c_str()) == PVX_OK;
}

bool IsModel(const std::vector<WideText>& models, const WCHAR* name) {
  for (const WideText& m : models)
    if (kit::TextEqual(m.c_str(), name)) return true;
  return false;
}

}  // namespace
}  // namespace dravo

using dravo::WideText;

extern "C" {

// Reports which of the package's models are installed as drivers for `architecture`. Two matches A
// and B give "A!B" and a count of 2. Both outputs are written only after the joined text is known
// to fit, so a call that fails leaves them untouched.
static DWORD EnumRynPrinterDrivers(LPCSTR packageFolder, LPSTR drivers, DWORD* count, DWORD architecture) {
  try {
    WideText folder;
    // The folder is tested before the output pointers, so a missing folder returns 0 even when
    // those pointers are null.
    if (!packageFolder || !*packageFolder || !dravo::AnsiToWide(packageFolder, &folder)) return 0;
    if (!drivers || !count) return PVX_INVALID_ARGUMENT;
    std::vector<WideText> models;
    DWORD modelCount = 0;
    if (kit::EnumPackageModels<WCHAR>(&models, &modelCount, folder.c_str()) != PVX_OK) return PVX_INVALID_ARGUMENT;
    dravo::InstalledDrivers installed;
    if (dravo::EnumInstalledDrivers(architecture, &installed) != PVX_OK) return PVX_INVALID_ARGUMENT;
    std::vector<WideText> found;
    for (DWORD i = 0; i < installed.count(); ++i) {
      const WCHAR* name = installed.records()[i].pName;
      // One driver name can be listed for several driver versions, hence the distinct list.
      if (name && dravo::IsModel(models, name)) dravo::AddDistinct(&found, name);
    }
    // With no match the text stays empty; the caller then gets a lone terminator and a count of 0.
    std::string text;
    // A list that does not fit the caller's 260 bytes is refused, never cut or written past.
    if (!dravo::WideToAnsi(dravo::Join(found, W("!")), &text) || text.size() + 1 > dravo::kJoinedResultBytes)
      return PVX_SYSTEM_ERROR;
    // The result needs no check, as the size was tested against the same limit just above.
    dravo::CopyAnsiOut(text, drivers, dravo::kJoinedResultBytes);
    *count = static_cast<DWORD>(found.size());
    return PVX_OK;
  } catch (const std::bad_alloc&) {
    return PVX_SYSTEM_ERROR;
  }
}

static DWORD CheckingForUpgradeScenario(LPCSTR packageFolder, DWORD x64) {
  WideText folder;
  if (!packageFolder || !*packageFolder || !dravo::AnsiToWide(packageFolder, &folder)) return 0;
  // Only PVX_PACKAGE_NEWER answers 1; every other comparison result answers 0, the same as an
  // unusable folder.
  return kit::ComparePackageIdentity(folder.c_str(), PVX_FAMILY_TAM, x64 != 0) == PVX_PACKAGE_NEWER ? 1 : 0;
}

// Finds the print servers behind the user's connections that use one of the package's models. It
// filters the connections by driver name, then opens each remaining printer to learn its server.
// The return value is 1 for a completed query and 0 for a failed one; how many servers were found
// is told by `count` alone.
static DWORD AreDriversInstalledOverConnections(LPCSTR packageFolder, DWORD* count, LPSTR servers) {
  if (!packageFolder || !count || !servers) return 0;
  try {
    WideText folder;
    std::vector<WideText> models;
    if (!dravo::ReadModels(packageFolder, &folder, &models)) return 0;
    kit::Enumeration connections;
    DWORD r = kit::EnumerateTwoCall(
        [](BYTE* buffer, DWORD size, DWORD* needed, DWORD* returned) {
          // Level 2 is needed because it carries the driver name next to the printer name.
          return EnumPrintersW(PRINTER_ENUM_CONNECTIONS, nullptr, 2, buffer, size, needed, returned);
        },
        connections);
    if (r != PVX_OK) return 0;
    std::vector<WideText> printers;
    for (DWORD i = 0; i < connections.count; ++i) {
      const PRINTER_INFO_2W& p = connections.records<PRINTER_INFO_2W>()[i];
      if (p.pPrinterName && p.pDriverName && dravo::IsModel(models, p.pDriverName)) printers.emplace_back(p.pPrinterName);
    }
    std::vector<WideText> found;
    // The loop variable is not const because OpenPrinterW takes a writable name pointer.
    for (WideText& name : printers) {
      PRINTER_DEFAULTSW defaults = {nullptr, nullptr, READ_CONTROL};
      kit::ScopedPrinter printer;
      if (!OpenPrinterW(&name[0], printer.put(), &defaults)) continue;  // server unreachable
      DWORD needed = 0;
      // This call only obtains the size, so its failure is expected. A size of 0 means no size was
      // reported, and the whole query fails, whereas a printer that cannot be opened is merely
      // skipped.
      GetPrinterW(printer.get(), 4, nullptr, 0, &needed);
      if (needed == 0) return 0;
      // The ten spare bytes are also offered to the second call, so it still succeeds if the
      // record has grown slightly in between.
      kit::HeapBlock info(needed + 10);
      if (!info.valid() || !GetPrinterW(printer.get(), 4, info.as(), needed + 10, &needed)) return 0;
      const WCHAR* server = info.as<PRINTER_INFO_4W>()->pServerName;
      if (kit::IsEmpty(server)) continue;
      // At most two leading backslashes are dropped, so \\SRV is listed as SRV. A name made only
      // of them ends up empty and is not added.
      for (int i = 0; i < 2 && *server == static_cast<WCHAR>('\\'); ++i) ++server;
      if (*server) dravo::AddDistinct(&found, server);
    }
    // When no server is found, `servers` is left as it was and the call still succeeds with a
    // count of 0. The caller has to look at the count before reading the buffer.
    std::string text;
    if (!found.empty()) {
      // A list that does not fit the caller's 260 bytes is a failed query, never cut or overrun.
      if (!dravo::WideToAnsi(dravo::Join(found, W(", ")), &text) || text.size() + 1 > dravo::kJoinedResultBytes)
        return 0;
      dravo::CopyAnsiOut(text, servers, dravo::kJoinedResultBytes);
    }
    *count = static_cast<DWORD>(found.size());
    return 1;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

// Looks for the font name inside the value names of the Fonts key. Those names usually carry a
// suffix, as in "Arial (TrueType)", so a full comparison would miss them; in turn "Arial" also
// matches "Arial Bold (TrueType)".
static DWORD CheckSystemFont(LPCSTR fontName) {
  try {
    WideText text;
    if (!dravo::AnsiToWide(fontName, &text)) return 0;
    kit::ScopedKey key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, W("SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts"), 0, KEY_READ,
                      key.put()) != ERROR_SUCCESS)
      return 0;
    DWORD values = 0, longest = 0;
    if (RegQueryInfoKeyW(key.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, &longest, nullptr,
                         nullptr, nullptr) != ERROR_SUCCESS)
      return 0;
    // The longest name is reported without its terminator, so one more character is needed.
    std::vector<WCHAR> name(static_cast<size_t>(longest) + 1);
    for (DWORD i = 0; i < values; ++i) {
      // RegEnumValueW overwrites `chars` with the length it read, so the full capacity has to be
      // set again for each value.
      DWORD chars = static_cast<DWORD>(name.size());
      // The number of values was taken beforehand. If one is deleted meanwhile, the last index
      // fails and the answer is 0.
      if (RegEnumValueW(key.get(), i, name.data(), &chars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
        return 0;
      if (kit::FindText(static_cast<const WCHAR*>(name.data()), text.c_str())) return 1;
    }
    return 0;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

// Blocks the calling thread for 1.5 seconds.
static void SleepABit(void) { Sleep(dravo::kPauseMs); }

// The exports: each runs its work through the guard that keeps exceptions inside the library.

DWORD WINAPI R_EnumRynPrinterDriversA(LPCSTR packageFolder, LPSTR drivers, DWORD* count, DWORD architecture) {
  return kit::Guarded<DWORD>(PVX_SYSTEM_ERROR, [&] {
    return EnumRynPrinterDrivers(packageFolder, drivers, count, architecture);
  });
}

DWORD WINAPI R_CheckingForUpgradeScenarioA(LPCSTR packageFolder, DWORD x64) {
  // An exception gives 0, which the caller sees as no upgrade.
  return kit::Guarded<DWORD>(0, [&] { return CheckingForUpgradeScenario(packageFolder, x64); });
}

DWORD WINAPI R_AreDriversInstalledOverConnectionsA(LPCSTR packageFolder, DWORD* count, LPSTR servers) {
  return kit::Guarded<DWORD>(0, [&] { return AreDriversInstalledOverConnections(packageFolder, count, servers); });
}

DWORD WINAPI R_CheckSystemFontA(LPCSTR fontName) {
  return kit::Guarded<DWORD>(0, [&] { return CheckSystemFont(fontName); });
}

void WINAPI R_SleepABit(void) {
  kit::Guarded([&] { SleepABit(); });
}

}  // extern "C"
