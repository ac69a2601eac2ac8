// Character-width traits: the code that both libraries carry is written once as templates over
// one of these, which names the character type and the A or W Win32 function to call.
#pragma once

#include "platform/win32.h"

namespace kit {

struct Ansi {
  using Char = CHAR;
  static constexpr bool kWide = false;
};

struct Wide {
  using Char = WCHAR;
  static constexpr bool kWide = true;
};

}  // namespace kit
