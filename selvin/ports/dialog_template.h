// The caption of a dialog template, as a dialog resource holds it.
#pragma once

#include <cstddef>

#include "platform/win32.h"

namespace selvin {

// A caption has 2 to 254 characters once converted to the ANSI code page.
constexpr size_t kCaptionBytes = 255;

// Reads the caption of a dialog template (the plain form or the extended one) of `size` bytes
// into `caption`, converted to the ANSI code page. False when the template is cut short, the
// caption does not end within it, or it has fewer than 2 or more than 254 characters.
bool DialogCaption(const void* resource, size_t size, char (&caption)[kCaptionBytes]);

}  // namespace selvin
