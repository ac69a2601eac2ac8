// Text conversions of the hosts: the command line's UTF-8 to the kit's UTF-16, and back for
// printing (or to the ANSI code page for the kit's "A" exports).
#pragma once

#include <string>

#include "platform/win32.h"

namespace kittools {

inline std::basic_string<WCHAR> ToWide(const std::string& utf8) {
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
  std::basic_string<WCHAR> out(n > 0 ? static_cast<size_t>(n) : 1, 0);
  if (n > 0 && MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, out.data(), n) != n) return {};
  out.resize(out.size() - 1);
  return out;
}

// "(null)" for a null pointer; empty when the text cannot be converted.
inline std::string ToNarrow(const WCHAR* text, UINT codePage = CP_UTF8) {
  if (!text) return "(null)";
  int n = WideCharToMultiByte(codePage, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return "";
  std::string out(static_cast<size_t>(n), '\0');
  if (WideCharToMultiByte(codePage, 0, text, -1, out.data(), n, nullptr, nullptr) != n) return "";
  out.resize(out.size() - 1);
  return out;
}

inline std::string ToUtf8(const WCHAR* text) { return ToNarrow(text, CP_UTF8); }

}  // namespace kittools
