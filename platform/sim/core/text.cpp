// Text of the simulated machine: UTF-8 and UTF-16, the ANSI code page, names compared without
// regard to case, and backslash paths.
#include "text.h"

#include "machine_file.h"

#include <algorithm>

namespace sim {

u16 widen(std::string_view s) {
  u16 out;
  for (size_t i = 0; i < s.size();) {
    unsigned char c = s[i];
    char32_t cp;
    int extra;
    if (c < 0x80) { cp = c; extra = 0; }
    else if ((c >> 5) == 6) { cp = c & 0x1F; extra = 1; }
    else if ((c >> 4) == 14) { cp = c & 0x0F; extra = 2; }
    else if ((c >> 3) == 30) { cp = c & 0x07; extra = 3; }
    else { out.push_back(u'?'); ++i; continue; }
    bool bad = false;
    for (int k = 1; k <= extra; ++k) {
      if (i + k >= s.size() || (static_cast<unsigned char>(s[i + k]) >> 6) != 2) { bad = true; break; }
      cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    }
    if (bad) { out.push_back(u'?'); ++i; continue; }
    i += extra + 1;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

std::string narrow(u16view s) { return machinefile::utf8(s.data(), s.size()); }

u16 fromAnsi(std::string_view ansi) {
  u16 out(ansi.size(), u'\0');
  char16_t* to = out.data();
  for (unsigned char c : ansi) *to++ = static_cast<char16_t>(c);
  return out;
}

std::string toAnsi(u16view text) {
  std::string out;
  out.reserve(text.size());
  for (char16_t c : text) out.push_back(c < 0x100 ? static_cast<char>(c) : '?');
  return out;
}

std::vector<u16> splitPath(u16view path) {
  std::vector<u16> parts;
  u16 cur;
  for (char16_t c : path) {
    if (c == u'\\') {
      if (!cur.empty()) parts.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(c);
    }
  }
  if (!cur.empty()) parts.push_back(cur);
  return parts;
}


u16 joinPath(u16view a, u16view b) {
  if (a.empty()) return u16(b);
  if (b.empty()) return u16(a);
  u16 out(a);
  if (out.back() != u'\\') out.push_back(u'\\');
  out.append(b.substr(b.front() == u'\\' ? 1 : 0));
  return out;
}
bool isDbcsLeadByte(unsigned codePage, unsigned char byte) {
  switch (codePage) {
    case 932:
      return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
    case 936:
    case 949:
    case 950:
      return byte >= 0x81 && byte <= 0xFE;
    default:
      return false;
  }
}

}  // namespace sim
