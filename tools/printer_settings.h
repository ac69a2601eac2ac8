// A printer's settings as an upgrade in place keeps them: every field of its record that the
// spooler lets a caller set, its printer data, and its port list. They are read before the
// printers go, written to a file beside the listing (and read back from it, so that the file is
// known to hold them), and put back after the kit's add has made the printer again.
//
// The version check of the same workflow is here too: the package's identity file against the
// installed driver's, read as the kit reads them, before anything changes.
#pragma once

#include <string>
#include <vector>

#include "platform/win32.h"
#include "tools/x64_driver.h"

namespace kittools {

struct SavedPrinterData {
  WideText name;
  DWORD type = 0;
  std::vector<BYTE> bytes;
  bool operator==(const SavedPrinterData& o) const { return name == o.name && type == o.type && bytes == o.bytes; }
};

struct SavedPrinter {
  WideText name, share, port, driver, comment, location, sepFile, printProcessor, datatype, parameters;
  DWORD attributes = 0, priority = 0, defaultPriority = 0, startTime = 0, untilTime = 0;
  std::vector<BYTE> devMode;   // empty: the printer has none
  std::vector<BYTE> security;  // self-relative; empty: the spooler's default
  std::vector<SavedPrinterData> data;  // the "PrinterDriverData" values, in the spooler's order

  bool operator==(const SavedPrinter& o) const;
  std::vector<WideText> Ports() const;  // the port list, split at its commas
};

// Reads the printer `name` whole; false with a sentence in `error` when any part cannot be read.
bool ReadPrinterSettings(const WideText& name, SavedPrinter& saved, std::string& error);

// The file's text (UTF-8, one tagged line per setting) and its reader; the reader is strict: a
// line it does not know, a bad number or odd hex fails the whole file.
std::string SavedPrintersText(const std::vector<SavedPrinter>& printers);
bool ParseSavedPrinters(const std::string& text, std::vector<SavedPrinter>& printers, std::string& error);

// Writes `bytes` to `path` (replaced) and reads them back; false unless the file holds exactly them.
bool WriteFileChecked(const WideText& path, const std::string& bytes, std::string& error);
bool ReadWholeFile(const WideText& path, std::string& bytes, std::string& error);

// Puts back on the printer of the same name everything of `saved` but the driver: the record at
// level 2 (its port list, texts, numbers, attributes, DevMode and security descriptor) and each
// printer data value. Values the new printer has beyond the saved ones stay.
bool PutBackSettings(const SavedPrinter& saved, std::string& error);

// The first setting in which `now` differs from `saved` (the driver and data values beyond the
// saved ones are not compared); empty when they agree.
std::string SettingsDifference(const SavedPrinter& saved, const SavedPrinter& now);

// The package's identity version ("RYMOXID.DLL" in `folder`) against the installed driver's of
// each environment (its "3" folder). `older` is set when an installed driver is newer than the
// package; the texts name both versions. A version that cannot be read is no version: nothing
// to compare, as for the kit.
struct VersionCheck {
  bool older = false;
  std::string package, installed, environment;
};
VersionCheck ComparePackageWithInstalled(const WideText& folder);

}  // namespace kittools
