// Creating a Pavlix printer: every argument checked against the spooler, the package's driver
// installed when the spooler holds no current copy, the printer created with the kit's print
// settings, security descriptor and printer data, and made the default when asked. The Ex form
// first creates or accepts the port.
#pragma once

#include "common/handles.h"
#include "include/dravo.h"

namespace dravo {

// The arguments of the add exports, one by one. Text fields are read up to their terminator but
// never past the room of the working copy's field, so a record's unterminated array is safe.
struct AddPrinterArgs {
  LPCWSTR printerName = nullptr;
  LPCWSTR shareName = nullptr;
  LPCWSTR portName = nullptr;
  DWORD flags = 0;
  LPCWSTR language = nullptr;
  LPCWSTR serverName = nullptr;
  LPCWSTR queueName = nullptr;
  LPCWSTR driverName = nullptr;
  LPCWSTR folder = nullptr;
};

// The port part of the Ex form: the port is created (or accepted) first, and its final name is
// copied back into `portNameOut` (PVX_PORT_NAME_LEN characters).
struct AddPortArgs {
  LONG type = PVX_PORT_TCPIP;
  LPCWSTR server = nullptr;
  LPCWSTR queue = nullptr;
  LPWSTR portNameOut = nullptr;
  // The arrays server and queue live in (a port setup record), or 0 for plain strings.
  size_t serverRoom = 0, queueRoom = 0;
};

// AddPavlixPrinter (port null: the port must exist) and AddPavlixPrinterEx (port given).
DWORD AddPrinter(const AddPrinterArgs& args, const AddPortArgs* port);

// The language value stored as printer data: 4 for an empty or unknown code.
DWORD LanguageValue(LPCWSTR code);

// The code of a language value, as the queue listing reports it: "US" for an unknown value.
const WCHAR* LanguageCode(DWORD value);

// One of the codes the add and modify operations accept: "US", "UK", "FR", "DE", "NL", "IT",
// "ES", "JP" (exact).
bool LanguageAccepted(LPCWSTR code);

// The printer attributes for the setup flags: local, plus shared, default and RAW-only.
DWORD AttributeWord(DWORD flags);

// The kit's printer security in SDDL: owner Administrators, the primary group `group` (an SDDL
// account: "BA" Administrators, "DU" Domain Users) and the kit's access list.
constexpr size_t kPrinterSecurityChars = 320;
void PrinterSecurity(const WCHAR* group, WCHAR (&sddl)[kPrinterSecurityChars]);

using kit::LocalBlock;

// Writes a text as REG_SZ printer data, two bytes a character without a terminator.
DWORD WritePrinterText(HANDLE printer, const WCHAR* name, LPCWSTR text);

// Copies `src` into a field of N characters; false when it does not fit. Reads at most N
// characters of `src`; null gives an empty field.
template <size_t N>
bool IntoField(WCHAR (&field)[N], LPCWSTR src) {
  field[0] = 0;
  if (!src) return true;
  size_t n = 0;
  while (n < N && src[n]) ++n;
  if (n == N) return false;
  for (size_t i = 0; i < n; ++i) field[i] = src[i];
  field[n] = 0;
  return true;
}

}  // namespace dravo
