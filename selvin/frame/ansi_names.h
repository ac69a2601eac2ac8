// ANSI names walked by the characters of the system's code page: in a double-byte code page the
// trail byte of a character may be 0x5C (a backslash's byte, as in Shift-JIS 0x95 0x5C) or an
// ASCII letter's (0x83 0x41 and 0x83 0x61 are two different characters), so neither a search for
// a backslash nor a comparison without regard to case may look at a trail byte on its own.
#pragma once

#include <cstddef>

#include "platform/win32.h"

namespace selvin {

// How many bytes the character at `p` takes (2 for a lead byte with its trail, else 1).
inline size_t AnsiCharBytes(const char* p) { return p[0] && p[1] && IsDBCSLeadByte(static_cast<BYTE>(p[0])) ? 2 : 1; }

inline char UpperAsciiByte(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - ('a' - 'A')) : c; }

// Whether two names are the same without regard to the case of ASCII letters; null is equal only
// to null.
inline bool SameAnsiNameNoCase(const char* a, const char* b) {
  if (!a || !b) return a == b;
  while (*a && *b) {
    size_t n = AnsiCharBytes(a);
    if (n != AnsiCharBytes(b)) return false;
    if (n == 2) {
      if (a[0] != b[0] || a[1] != b[1]) return false;
    } else if (UpperAsciiByte(*a) != UpperAsciiByte(*b)) {
      return false;
    }
    a += n;
    b += n;
  }
  return *a == *b;
}

// The first backslash of `text` that is a character of its own, or null.
inline const char* FirstBackslash(const char* text) {
  if (text)
    for (const char* p = text; *p; p += AnsiCharBytes(p))
      if (*p == '\\') return p;
  return nullptr;
}

// The part after the last backslash that is a character of its own, or the whole text.
inline const char* AfterLastBackslash(const char* text) {
  if (!text) return "";
  const char* name = text;
  for (const char* p = text; *p; p += AnsiCharBytes(p))
    if (*p == '\\') name = p + 1;
  return name;
}

// Whether the last character of `text` is a backslash (not the trail byte of another).
inline bool EndsWithBackslash(const char* text) {
  if (!text || !*text) return false;
  const char* last = text;
  for (const char* p = text; *p; p += AnsiCharBytes(p)) last = p;
  return *last == '\\';
}

}  // namespace selvin
