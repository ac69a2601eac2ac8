// Small text helpers of the kit, templated on the character type (char for ANSI, WCHAR for
// UTF-16), so that both libraries share them. Lengths are in characters; every copy is bounded.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kit {

template <class Ch>
size_t TextLength(const Ch* s) {
  size_t n = 0;
  if (s)
    while (s[n]) ++n;
  return n;
}

template <class Ch>
bool IsEmpty(const Ch* s) {
  return !s || !s[0];
}

// A text given in an array of `room` characters (0: a plain string) that fills it without a
// terminator.
template <class Ch>
bool Unterminated(const Ch* text, size_t room) {
  if (!text || room == 0) return false;
  for (size_t i = 0; i < room; ++i)
    if (!text[i]) return false;
  return true;
}

// A record's fixed text field that fills its array without a terminator.
template <class Ch, size_t N>
bool Unterminated(const Ch (&field)[N]) {
  return Unterminated(static_cast<const Ch*>(field), N);
}

// Copies at most room-1 characters and terminates; returns false when `src` was cut.
template <class Ch>
bool CopyText(Ch* dst, size_t room, const Ch* src) {
  if (!dst || room == 0) return false;
  size_t n = 0;
  if (src)
    for (; src[n] && n + 1 < room; ++n) dst[n] = src[n];
  dst[n] = 0;
  return !src || !src[n];
}

// Copies exactly `count` characters of `src` (which need not be terminated) and terminates.
template <class Ch>
bool CopyTextN(Ch* dst, size_t room, const Ch* src, size_t count) {
  if (!dst || room == 0 || count >= room) return false;
  for (size_t i = 0; i < count; ++i) dst[i] = src[i];
  dst[count] = 0;
  return true;
}

// Appends `src`; false (and `dst` unchanged) when the result would not fit `room`.
template <class Ch>
bool AppendText(Ch* dst, size_t room, const Ch* src) {
  size_t have = TextLength(dst), add = TextLength(src);
  if (have + add + 1 > room) return false;
  for (size_t i = 0; i <= add; ++i) dst[have + i] = src ? src[i] : 0;
  if (!src) dst[have] = 0;
  return true;
}

template <class Ch>
const Ch* FindChar(const Ch* s, Ch c) {
  if (s)
    for (; *s; ++s)
      if (*s == c) return s;
  return nullptr;
}

// First occurrence of `needle` in `hay` (exact, case-sensitive), or null.
template <class Ch>
const Ch* FindText(const Ch* hay, const Ch* needle) {
  if (!hay || !needle) return nullptr;
  if (!needle[0]) return hay;
  for (; *hay; ++hay) {
    size_t i = 0;
    while (needle[i] && hay[i] == needle[i]) ++i;
    if (!needle[i]) return hay;
  }
  return nullptr;
}

template <class Ch>
bool ContainsAny(const Ch* s, const Ch* set) {
  if (s)
    for (; *s; ++s)
      if (FindChar(set, *s)) return true;
  return false;
}

template <class Ch>
bool TextEqual(const Ch* a, const Ch* b) {
  if (!a || !b) return a == b;
  for (; *a && *a == *b; ++a, ++b) {
  }
  return *a == *b;
}

template <class Ch>
Ch UpperAscii(Ch c) {
  return (c >= 'a' && c <= 'z') ? static_cast<Ch>(c - ('a' - 'A')) : c;
}

template <class Ch>
bool TextEqualNoCase(const Ch* a, const Ch* b) {
  if (!a || !b) return a == b;
  for (; *a && UpperAscii(*a) == UpperAscii(*b); ++a, ++b) {
  }
  return UpperAscii(*a) == UpperAscii(*b);
}

template <class Ch>
void UpperAsciiInPlace(Ch* s) {
  if (s)
    for (; *s; ++s) *s = UpperAscii(*s);
}

// Writes the decimal form of `value`; returns the length, or 0 when it does not fit.
template <class Ch>
size_t FormatDecimal(Ch* dst, size_t room, uint64_t value) {
  Ch tmp[24];
  size_t n = 0;
  do {
    tmp[n++] = static_cast<Ch>('0' + value % 10);
    value /= 10;
  } while (value);
  if (n + 1 > room) return 0;
  for (size_t i = 0; i < n; ++i) dst[i] = tmp[n - 1 - i];
  dst[n] = 0;
  return n;
}

// Writes `value` as "%#lx" does: "0x" and lower-case hex digits ("0" for zero).
template <class Ch>
size_t FormatHex(Ch* dst, size_t room, uint32_t value) {
  static const char digits[] = "0123456789abcdef";
  Ch tmp[12];
  size_t n = 0;
  if (value == 0) {
    tmp[n++] = '0';
  } else {
    while (value) {
      tmp[n++] = static_cast<Ch>(digits[value & 15]);
      value >>= 4;
    }
    tmp[n++] = 'x';
    tmp[n++] = '0';
  }
  if (n + 1 > room) return 0;
  for (size_t i = 0; i < n; ++i) dst[i] = tmp[n - 1 - i];
  dst[n] = 0;
  return n;
}

}  // namespace kit
