// A printer driver library of our own for the helper's model query: its AcquirePrinterModelName
// answers with a value derived from exactly what arrived, so a test can tell the text, its
// length and the caller key apart.
#pragma once

#include <cstdint>

#include "platform/win32.h"

namespace modeldrv {

constexpr int32_t kWrongFirstArgument = -1000001;
constexpr int32_t kWrongCallerKey = -1000002;

// length * 2^20 + the low 20 bits of the text's FNV-1a hash over its UTF-16 units.
inline int32_t AnswerFor(const WCHAR* text) {
  uint32_t hash = 2166136261u;
  uint32_t length = 0;
  for (; text[length]; ++length) {
    hash ^= static_cast<uint16_t>(text[length]);
    hash *= 16777619u;
  }
  return static_cast<int32_t>((length << 20) | (hash & 0xFFFFFu));
}

inline int32_t Answer(int32_t first, const WCHAR* text, const WCHAR* key, const WCHAR* expectedKey) {
  if (first != 10000) return kWrongFirstArgument;
  for (size_t i = 0;; ++i) {
    if (key[i] != expectedKey[i]) return kWrongCallerKey;
    if (!key[i]) break;
  }
  return AnswerFor(text);
}

}  // namespace modeldrv

extern "C" INT WINAPI AcquirePrinterModelName(INT first, WCHAR* text, const WCHAR* callerKey);
