// Text conversion at the boundary of Dravo's ANSI exports, in the ANSI code page.
#pragma once

#include <string>

#include "include/dravo.h"

namespace dravo {

// The wide form of a NUL-terminated ANSI argument. False for a null argument, one that converts
// to no characters, or a failed conversion.
bool AnsiToWide(const char* ansi, std::basic_string<WCHAR>* out);

// The ANSI form of a wide text, measured in bytes (a double-byte code page can make it longer
// than the wide text). An empty text converts to an empty one. False when the conversion fails.
bool WideToAnsi(const std::basic_string<WCHAR>& wide, std::string* out);

// Copies `text` with its terminator into a caller buffer of `room` bytes; false (nothing
// written) when it does not fit.
bool CopyAnsiOut(const std::string& text, char* out, size_t room);

}  // namespace dravo
