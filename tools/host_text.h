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

// A text of the kit's "A" exports as the host shows it and takes it: off Windows the terminal's
// UTF-8 is the machine's ANSI code page (GetACP) in the kit, so a person reads and types the real
// names; on Windows the command line and the console are in that code page already.
inline std::string AnsiFromHost(const std::string& text) {
#if KIT_ON_WINDOWS
  return text;
#else
  return ToNarrow(ToWide(text).c_str(), CP_ACP);
#endif
}

// UTF-16 of UTF-8 text, decoded here rather than by the system (a conversion that failed would
// turn a name or a setting into an empty one). Three-byte forms of lone surrogates come back as
// the code unit they were written from. False, `out` incomplete, when `utf8` is not UTF-8.
inline bool DecodeUtf8(const std::string& utf8, std::basic_string<WCHAR>& out) {
  out.clear();
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    int extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
    if (extra < 0 || i + extra >= utf8.size() + (extra ? 0 : 1)) return false;
    unsigned code = extra == 0 ? c : extra == 1 ? c & 0x1Fu : extra == 2 ? c & 0x0Fu : c & 0x07u;
    for (int k = 1; k <= extra; ++k) {
      unsigned char next = static_cast<unsigned char>(utf8[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3Fu);
    }
    i += 1 + extra;
    if (code >= 0x110000) return false;
    if (code >= 0x10000) {
      code -= 0x10000;
      out += static_cast<WCHAR>(0xD800 + (code >> 10));
      out += static_cast<WCHAR>(0xDC00 + (code & 0x3FF));
    } else {
      out += static_cast<WCHAR>(code);
    }
  }
  return true;
}

inline std::string AnsiToHost(const std::string& ansi) {
#if KIT_ON_WINDOWS
  return ansi;
#else
  int n = MultiByteToWideChar(CP_ACP, 0, ansi.c_str(), -1, nullptr, 0);
  if (n <= 0) return ansi;
  std::basic_string<WCHAR> wide(static_cast<size_t>(n), 0);
  MultiByteToWideChar(CP_ACP, 0, ansi.c_str(), -1, wide.data(), n);
  return ToUtf8(wide.c_str());
#endif
}

}  // namespace kittools
