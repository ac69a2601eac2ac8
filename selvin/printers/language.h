// The printer languages the driver knows, by two-letter code, and the tagged language-and-host
// text that the driver's property sheet reads from a new printer's comment and location.
#pragma once

#include <cstddef>

#include "platform/win32.h"

namespace selvin {

// The one-bit value of a language code (exact, case-sensitive); an unknown code means "US" (4).
DWORD LanguageValue(const char* code);

// The tagged text holds at most 1023 characters; its fixed part takes 88 and the longest language
// value 8, which leaves 927 for the host name.
constexpr size_t kLanguageTextBytes = 1024;
constexpr size_t kMaxHostNameChars = 927;

// True when `host` may go into the tagged text: at most 927 characters and no "<" or ">", which
// would forge the tags the driver reads.
bool HostNameFits(const char* host);

// Writes the tagged text for `code` and `host` into `text`; the empty string when `code` is empty.
// False when the host name does not fit (see HostNameFits).
bool FormatLanguageText(const char* code, const char* host, char (&text)[kLanguageTextBytes]);

// Stores the language value of `code` as the REG_DWORD printer data "Language" of an open printer.
bool StoreLanguage(HANDLE printer, const char* code);

}  // namespace selvin
