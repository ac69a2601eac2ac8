// The text of a saved machine (machine.txt): its format version line and the writers and readers
// of its tagged, tab-separated lines. Plain C++ with no Win32 or machine dependency, so that the
// simulated machine's persistence and a capture of a real Windows machine write the same lines.
#pragma once

#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace machinefile {

// The version of the machine.txt format this code writes and reads. A file without a format
// line is format 1 (machines saved before the line existed).
constexpr int kFormatVersion = 1;
constexpr const char* kFormatTag = "format";

inline std::string formatLine() { return std::string(kFormatTag) + "\t" + std::to_string(kFormatVersion); }

// Why a file of `version` cannot be read here; empty when it can.
inline std::string refuseFormat(long long version) {
  if (version >= 1 && version <= kFormatVersion) return "";
  if (version < 1) return "machine.txt has format " + std::to_string(version) + ", which no dravo-host writes";
  return "machine.txt has format " + std::to_string(version) + "; this dravo-host reads format " +
         std::to_string(kFormatVersion) + " and older - use a newer dravo-host";
}

inline std::string escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\0': out += "\\0"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

inline std::string unescape(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\' || i + 1 == s.size()) {
      out.push_back(s[i]);
      continue;
    }
    char c = s[++i];
    out.push_back(c == 't' ? '\t' : c == 'n' ? '\n' : c == 'r' ? '\r' : c == '0' ? '\0' : c);
  }
  return out;
}

inline std::vector<std::string> splitTabs(const std::string& line) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : line) {
    if (c == '\t') {
      out.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(c);
    }
  }
  out.push_back(cur);
  return out;
}

inline std::string hex(const std::vector<uint8_t>& d) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (uint8_t b : d) {
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 15]);
  }
  return out;
}

inline std::vector<uint8_t> unhex(const std::string& s) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < s.size(); i += 2) out.push_back(static_cast<uint8_t>(std::stoi(s.substr(i, 2), nullptr, 16)));
  return out;
}

// UTF-8 of UTF-16 code units; a lone surrogate is kept as its own three bytes, so that any text
// of the registry comes back unchanged.
template <class Ch>
std::string utf8(const Ch* s, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    char32_t cp = static_cast<char16_t>(s[i]);
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < n && static_cast<char16_t>(s[i + 1]) >= 0xDC00 &&
        static_cast<char16_t>(s[i + 1]) < 0xE000) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (static_cast<char16_t>(s[i + 1]) - 0xDC00);
      ++i;
    }
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

template <class Ch>
std::string utf8(const std::basic_string<Ch>& s) {
  return utf8(s.data(), s.size());
}

// "key\t<path>": the registry key the value lines after it belong to ("HKLM\\SYSTEM\\...").
inline void writeKeyLine(std::ostream& out, const std::string& path) { out << "key\t" << escape(path) << "\n"; }

// "value\t<name>\t<kind>\t<data>": a DWORD as a number, a string that is whole UTF-16 ending in
// exactly one terminator as text, anything else as the type's number and the bytes in hex.
inline void writeValueLine(std::ostream& out, const std::string& name, uint32_t type, const std::vector<uint8_t>& data) {
  out << "value\t" << escape(name) << "\t";
  const size_t units = data.size() / 2;
  bool text = (type == 1 || type == 2) && data.size() >= 2 && data.size() % 2 == 0;
  std::vector<char16_t> s(units);
  if (text) {
    for (size_t i = 0; i < units; ++i) s[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    text = s.back() == 0;
    for (size_t i = 0; text && i + 1 < units; ++i) text = s[i] != 0;
  }
  if (type == 4 && data.size() == 4) {
    uint32_t d = data[0] | (data[1] << 8) | (data[2] << 16) | (uint32_t(data[3]) << 24);
    out << "dword\t" << d;
  } else if (text) {
    out << (type == 1 ? "sz" : "expand_sz") << "\t" << escape(utf8(s.data(), units - 1));
  } else {
    out << "hex:" << type << "\t" << hex(data);
  }
  out << "\n";
}

// "left-out\t<what>\t<why>": something a capture could not read. Loading skips the line.
constexpr const char* kLeftOutTag = "left-out";

inline void writeLeftOutLine(std::ostream& out, const std::string& what, const std::string& why) {
  out << kLeftOutTag << "\t" << escape(what) << "\t" << escape(why) << "\n";
}

}  // namespace machinefile
