// version.dll calls of the simulated machine: the version resource of a PE file (32- or 64-bit)
// or of a file holding a bare VS_VERSIONINFO block, read without loading the file.
//
// Buffer layout handed out by GetFileVersionInfo: the wide version block, padded to four bytes,
// then a four-byte marker, then room for ANSI copies of its strings. VerQueryValueA writes the
// ANSI copy of a string at (room + offset of the wide string / 2), so no two strings overlap.
#include <cstring>
#include <optional>
#include <string>

#include "platform/win32.h"
#include "../core/machine.h"
#include "../kernel32/files_memory.h"
#include "version_info.h"

using namespace sim;

namespace {

constexpr DWORD kAnsiMarker = 0x4B564131;  // "1AVK": the ANSI room follows
constexpr size_t kHeader = 6;              // wLength, wValueLength, wType

size_t align4(size_t n) { return (n + 3) & ~size_t(3); }

WORD word(const uint8_t* p) { return static_cast<WORD>(p[0] | (p[1] << 8)); }
DWORD dword(const uint8_t* p) { return static_cast<DWORD>(p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24)); }

// ---------------------------------------------------------------- the version block

// One node of a version block: offsets are from the start of the whole block.
struct Node {
  size_t start = 0;
  size_t end = 0;  // start + wLength, within the parent
  WORD valueLength = 0;
  WORD type = 0;  // 1: text (valueLength counts characters), 0: binary (bytes)
  u16 key;
  size_t keyEnd = 0;  // offset of the key's terminating zero
  size_t value = 0;
  size_t valueBytes = 0;  // what of the value lies within the node
  size_t children = 0;
};

// Reads the node at `start` that must end by `limit`; nullopt when it is damaged.
std::optional<Node> readNode(const uint8_t* b, size_t start, size_t limit) {
  if (start + kHeader + 2 > limit) return std::nullopt;
  Node n;
  n.start = start;
  WORD length = word(b + start);
  if (length < kHeader + 2 || start + length > limit) return std::nullopt;
  n.end = start + length;
  n.valueLength = word(b + start + 2);
  n.type = word(b + start + 4);
  size_t p = start + kHeader;
  for (;; p += 2) {
    if (p + 2 > n.end) return std::nullopt;
    char16_t c = static_cast<char16_t>(word(b + p));
    if (!c) break;
    n.key.push_back(c);
  }
  n.keyEnd = p;
  n.value = std::min(align4(p + 2), n.end);
  size_t want = n.type == 1 ? size_t(n.valueLength) * 2 : n.valueLength;
  n.valueBytes = std::min(want, n.end - n.value);
  n.children = std::min(align4(n.value + n.valueBytes), n.end);
  return n;
}

std::optional<Node> findChild(const uint8_t* b, const Node& parent, u16view key) {
  size_t p = parent.children;
  while (p + kHeader + 2 <= parent.end) {
    auto child = readNode(b, p, parent.end);
    if (!child) return std::nullopt;
    if (equalNoCase(child->key, key)) return child;
    p = align4(child->end);
  }
  return std::nullopt;
}

// The root node of a block that starts at `b` and holds `size` bytes, when it is whole.
std::optional<Node> rootOf(const uint8_t* b, size_t size) {
  auto root = readNode(b, 0, size);
  if (!root || root->key != u"VS_VERSION_INFO") return std::nullopt;
  return root;
}

// ---------------------------------------------------------------- reading the file

class Bytes {
 public:
  explicit Bytes(const std::string& s) : d_(reinterpret_cast<const uint8_t*>(s.data())), n_(s.size()) {}
  bool has(size_t off, size_t len) const { return off <= n_ && len <= n_ - off; }
  WORD w(size_t off) const { return word(d_ + off); }
  DWORD d(size_t off) const { return dword(d_ + off); }
  size_t size() const { return n_; }

 private:
  const uint8_t* d_;
  size_t n_;
};

struct Found {
  DWORD error = 0;
  size_t offset = 0;
  size_t size = 0;
};

struct Section {
  DWORD rva, virtualSize, rawSize, rawOffset;
};

// File offset of the `len` bytes at `rva`, when a section holds them.
std::optional<size_t> fileOffset(const std::vector<Section>& sections, DWORD rva, size_t len, const Bytes& f) {
  for (const auto& s : sections) {
    DWORD span = std::max(s.virtualSize, s.rawSize);
    if (rva < s.rva || rva - s.rva >= span) continue;
    size_t within = rva - s.rva;
    if (within + len > s.rawSize) return std::nullopt;
    size_t off = size_t(s.rawOffset) + within;
    if (!f.has(off, len)) return std::nullopt;
    return off;
  }
  return std::nullopt;
}

// The RT_VERSION resource of a PE image: its file offset and size.
Found versionResource(const Bytes& f) {
  Found r;
  r.error = ERROR_BAD_FORMAT;
  if (!f.has(0, 64) || f.w(0) != 0x5A4D) return r;
  size_t pe = f.d(0x3C);
  if (!f.has(pe, 24) || f.d(pe) != 0x00004550) return r;
  size_t coff = pe + 4;
  WORD sectionCount = f.w(coff + 2);
  WORD optionalSize = f.w(coff + 16);
  size_t opt = coff + 20;
  if (!f.has(opt, optionalSize) || optionalSize < 2) return r;
  WORD magic = f.w(opt);
  size_t countAt, dirsAt;
  if (magic == 0x10B) {
    countAt = 92, dirsAt = 96;
  } else if (magic == 0x20B) {
    countAt = 108, dirsAt = 112;
  } else {
    return r;
  }
  std::vector<Section> sections;
  size_t sec = opt + optionalSize;
  for (WORD i = 0; i < sectionCount; ++i, sec += 40) {
    if (!f.has(sec, 40)) return r;
    sections.push_back(Section{f.d(sec + 12), f.d(sec + 8), f.d(sec + 16), f.d(sec + 20)});
  }
  r.error = ERROR_RESOURCE_DATA_NOT_FOUND;
  if (optionalSize < countAt + 4 || f.d(opt + countAt) < 3 || optionalSize < dirsAt + 3 * 8) return r;
  DWORD resRva = f.d(opt + dirsAt + 16), resSize = f.d(opt + dirsAt + 20);
  if (!resRva || resSize < 16) return r;
  auto base = fileOffset(sections, resRva, 16, f);
  if (!base) return r;
  r.error = ERROR_INVALID_DATA;

  // One level of the resource tree: the entry with `id`, or the first entry when id is 0.
  // Returns the entry's OffsetToData word.
  auto entry = [&](size_t dirOffset, WORD id, bool wantDirectory) -> std::optional<DWORD> {
    size_t dir = *base + dirOffset;
    if (!f.has(dir, 16)) return std::nullopt;
    size_t count = size_t(f.w(dir + 12)) + f.w(dir + 14);
    std::optional<DWORD> first;
    for (size_t i = 0; i < count; ++i) {
      size_t e = dir + 16 + i * 8;
      if (!f.has(e, 8)) return std::nullopt;
      DWORD name = f.d(e), data = f.d(e + 4);
      if (((data & 0x80000000u) != 0) != wantDirectory) continue;
      if (id && !(name & 0x80000000u) && name == id) return data & 0x7FFFFFFFu;
      if (!first) first = data & 0x7FFFFFFFu;
    }
    return id ? std::nullopt : first;
  };

  auto types = entry(0, 16 /* RT_VERSION */, true);
  if (!types) {
    r.error = ERROR_RESOURCE_TYPE_NOT_FOUND;
    return r;
  }
  auto names = entry(*types, 1 /* VS_VERSION_INFO */, true);
  if (!names) names = entry(*types, 0, true);
  if (!names) return r;
  auto dataEntry = entry(*names, 0, false);
  if (!dataEntry || !f.has(*base + *dataEntry, 16)) return r;
  DWORD dataRva = f.d(*base + *dataEntry), dataSize = f.d(*base + *dataEntry + 4);
  auto data = fileOffset(sections, dataRva, dataSize, f);
  if (!data) return r;
  r.error = 0;
  r.offset = *data;
  r.size = dataSize;
  return r;
}

// The version block of a file's bytes, or the error that says why there is none.
Found versionBlock(const std::string& bytes) {
  Bytes f(bytes);
  const auto* b = reinterpret_cast<const uint8_t*>(bytes.data());
  if (rootOf(b, bytes.size())) return Found{0, 0, word(b)};
  Found r = versionResource(f);
  if (r.error) return r;
  auto root = rootOf(b + r.offset, r.size);
  if (!root) return Found{ERROR_INVALID_DATA, 0, 0};
  r.size = root->end;
  return r;
}

u16 nameOf(LPCSTR name) { return fromAnsi(name); }
u16 nameOf(LPCWSTR name) { return u16(name); }

// Reads the version block of `name`; sets the last error and returns nullopt on failure.
template <class Ch>
std::optional<std::string> readBlock(const Ch* name) {
  if (!name || !*name) {
    setError(ERROR_INVALID_PARAMETER);
    return std::nullopt;
  }
  u16 path = m().callerPath(nameOf(name));
  // A file the machine keeps in memory (a fuzzer's) is read from there, without the host.
  const MemoryFiles* memory = memoryFilesOf(m());
  bool inMemory = memory && !path.empty() && memory->find(path);
  if (!inMemory) {
    std::error_code ec;
    auto host = path.empty() ? std::filesystem::path() : m().hostPath(path);
    if (host.empty() || !std::filesystem::exists(host, ec)) {
      setError(ERROR_FILE_NOT_FOUND);
      return std::nullopt;
    }
    if (std::filesystem::is_directory(host, ec)) {
      setError(ERROR_PATH_NOT_FOUND);
      return std::nullopt;
    }
  }
  auto bytes = m().readFile(path);
  if (!bytes) {
    setError(ERROR_ACCESS_DENIED);
    return std::nullopt;
  }
  Found found = versionBlock(*bytes);
  if (found.error) {
    setError(found.error);
    return std::nullopt;
  }
  return bytes->substr(found.offset, found.size);
}

DWORD bufferSize(size_t blockSize) { return static_cast<DWORD>(align4(blockSize) + 4 + blockSize); }

// The whole buffer: the block, the marker, and zeroed room for the ANSI strings.
void fillBuffer(const std::string& block, uint8_t* out) {
  std::memset(out, 0, bufferSize(block.size()));
  std::memcpy(out, block.data(), block.size());
  DWORD marker = kAnsiMarker;
  std::memcpy(out + align4(block.size()), &marker, 4);
}

template <class Ch>
DWORD sizeOf(const Ch* name, LPDWORD handle, const char* fn) {
  if (handle) *handle = 0;
  if (faulted(fn)) return 0;
  const DWORD growth = m().takeGrowth();  // a fault: the block is larger by now
  auto block = readBlock(name);
  if (!block) return 0;
  return static_cast<DWORD>(bufferSize(block->size()) + growth);
}

template <class Ch>
BOOL infoOf(const Ch* name, DWORD size, LPVOID data, const char* fn) {
  if (faulted(fn)) return FALSE;
  if (!data) {
    setError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const DWORD growth = m().takeGrowth();
  auto block = readBlock(name);
  if (!block) return FALSE;
  if (growth && block->size() >= 2) {
    // A fault: the block grew since its size was asked, by a part at its end; a buffer of the
    // size told before holds its start only.
    size_t length = std::min<size_t>(0xFFFC, block->size() + growth);
    block->resize(length, '\0');
    WORD word = static_cast<WORD>(length);
    std::memcpy(block->data(), &word, 2);
  }
  auto* out = static_cast<uint8_t*>(data);
  if (size >= bufferSize(block->size())) {
    fillBuffer(*block, out);
    return TRUE;
  }
  // A short buffer gets the start of the block. Its length word is cut so that the block and
  // a zero word after it (no room for ANSI strings) lie inside the buffer: queries never read
  // past it.
  size_t n = std::min<size_t>(size, block->size());
  std::memcpy(out, block->data(), n);
  size_t usable = n >= 4 ? ((n - 4) & ~size_t(3)) : 0;
  if (usable >= 8) {
    WORD cut = static_cast<WORD>(usable);
    std::memcpy(out, &cut, 2);
    std::memset(out + usable, 0, 4);
  } else if (n >= 2) {
    std::memset(out, 0, 2);  // too short to hold any node
  }
  return TRUE;
}

template <class Ch>
BOOL query(LPCVOID blockPtr, const Ch* sub, LPVOID* buffer, PUINT length, const char* fn) {
  if (faulted(fn)) return FALSE;
  if (!blockPtr || !sub || !buffer || !length) {
    setError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto* b = static_cast<uint8_t*>(const_cast<void*>(blockPtr));
  size_t total = word(b);
  auto root = rootOf(b, total);
  if (!root) {
    setError(ERROR_INVALID_DATA);
    return FALSE;
  }
  Node node = *root;
  for (const u16& part : splitPath(nameOf(sub))) {
    auto child = findChild(b, node, part);
    if (!child) {
      setError(ERROR_RESOURCE_TYPE_NOT_FOUND);
      return FALSE;
    }
    node = *child;
  }
  if (node.start == 0) {  // "\\": the fixed part
    if (node.valueBytes < sizeof(VS_FIXEDFILEINFO) || dword(b + node.value) != VS_FFI_SIGNATURE) {
      setError(ERROR_RESOURCE_TYPE_NOT_FOUND);
      return FALSE;
    }
    *buffer = b + node.value;
    *length = sizeof(VS_FIXEDFILEINFO);
    return TRUE;
  }
  if (node.type != 1) {
    *buffer = b + node.value;
    *length = static_cast<UINT>(node.valueBytes);
    return TRUE;
  }
  // Text: an empty value reads as the key's terminating zero.
  size_t chars = node.valueBytes / 2;
  size_t at = chars ? node.value : node.keyEnd;
  if constexpr (sizeof(Ch) == 2) {
    *buffer = b + at;
    *length = static_cast<UINT>(chars);
    return TRUE;
  } else {
    size_t room = align4(total) + 4;
    if (dword(b + align4(total)) != kAnsiMarker) {
      setError(ERROR_INSUFFICIENT_BUFFER);
      return FALSE;
    }
    // The value's ANSI bytes (two for a double-byte character) go where its UTF-16 units lie in the
    // block, in the room after it, which is as large as the block.
    char* ansi = reinterpret_cast<char*>(b + room + at);
    u16 text(chars, u'\0');
    for (size_t i = 0; i < chars; ++i) text[i] = static_cast<char16_t>(word(b + at + 2 * i));
    std::string bytes = toAnsi(text);
    // A value stored without its terminating zero still reads as a whole string; the last value
    // of the block leaves room for the zero.
    const bool terminated = !bytes.empty() && bytes.back() == 0;
    size_t n = terminated ? bytes.size() : fitted(bytes, chars ? 2 * chars - 1 : 0);
    std::memcpy(ansi, bytes.data(), n);
    if (!terminated) ansi[n] = 0;
    *buffer = ansi;
    *length = static_cast<UINT>(n);
    return TRUE;
  }
}

// ---------------------------------------------------------------- building blocks

void put16(std::string& out, size_t at, WORD v) {
  out[at] = static_cast<char>(v & 0xFF);
  out[at + 1] = static_cast<char>(v >> 8);
}

void pad4(std::string& out) {
  while (out.size() % 4) out.push_back('\0');
}

void appendText(std::string& out, u16view s) {
  for (char16_t c : s) {
    out.push_back(static_cast<char>(c & 0xFF));
    out.push_back(static_cast<char>(c >> 8));
  }
  out.append(2, '\0');
}

// Appends a node: `value` holds the value bytes; children are appended by `body`.
template <class Body>
void appendNode(std::string& out, u16view key, WORD type, WORD valueLength, const std::string& value, Body body) {
  pad4(out);
  size_t start = out.size();
  out.append(6, '\0');
  put16(out, start + 2, valueLength);
  put16(out, start + 4, type);
  appendText(out, key);
  pad4(out);
  out += value;
  pad4(out);
  body();
  put16(out, start, static_cast<WORD>(out.size() - start));
}

}  // namespace

namespace sim {

bool versionBuffer(const std::string& fileBytes, std::vector<BYTE>* buffer, DWORD* error) {
  Found found = versionBlock(fileBytes);
  if (found.error) {
    if (error) *error = found.error;
    return false;
  }
  std::string block = fileBytes.substr(found.offset, found.size);
  buffer->assign(bufferSize(block.size()), 0);
  fillBuffer(block, buffer->data());
  return true;
}

std::string buildVersionBlock(const VersionInfo& info) {
  std::string fixed;
  if (info.hasFixed) {
    VS_FIXEDFILEINFO f{};
    f.dwSignature = VS_FFI_SIGNATURE;
    f.dwStrucVersion = VS_FFI_STRUCVERSION;
    f.dwFileVersionMS = (DWORD(info.file[0]) << 16) | info.file[1];
    f.dwFileVersionLS = (DWORD(info.file[2]) << 16) | info.file[3];
    f.dwProductVersionMS = (DWORD(info.product[0]) << 16) | info.product[1];
    f.dwProductVersionLS = (DWORD(info.product[2]) << 16) | info.product[3];
    f.dwFileFlagsMask = VS_FFI_FILEFLAGSMASK;
    f.dwFileFlags = info.fileFlags;
    f.dwFileOS = info.fileOS;
    f.dwFileType = info.fileType;
    f.dwFileSubtype = info.fileSubtype;
    fixed.assign(reinterpret_cast<const char*>(&f), sizeof(f));
  }
  std::string out;
  appendNode(out, u"VS_VERSION_INFO", 0, static_cast<WORD>(fixed.size()), fixed, [&] {
    if (!info.tables.empty()) {
      appendNode(out, u"StringFileInfo", 1, 0, "", [&] {
        for (const auto& table : info.tables) {
          appendNode(out, table.key, 1, 0, "", [&] {
            for (const auto& [name, value] : table.strings) {
              std::string text;
              appendText(text, value);
              appendNode(out, name, 1, static_cast<WORD>(value.size() + 1), text, [] {});
            }
          });
        }
      });
    }
    if (info.hasVarFileInfo) {
      appendNode(out, u"VarFileInfo", 1, 0, "", [&] {
        std::string pairs;
        for (const auto& [lang, cp] : info.translations) {
          pairs.push_back(static_cast<char>(lang & 0xFF));
          pairs.push_back(static_cast<char>(lang >> 8));
          pairs.push_back(static_cast<char>(cp & 0xFF));
          pairs.push_back(static_cast<char>(cp >> 8));
        }
        appendNode(out, u"Translation", 0, static_cast<WORD>(pairs.size()), pairs, [] {});
      });
    }
  });
  return out;
}

}  // namespace sim

DWORD WINAPI GetFileVersionInfoSizeA(LPCSTR name, LPDWORD handle) { return sizeOf(name, handle, "GetFileVersionInfoSizeA"); }
DWORD WINAPI GetFileVersionInfoSizeW(LPCWSTR name, LPDWORD handle) { return sizeOf(name, handle, "GetFileVersionInfoSizeW"); }
BOOL WINAPI GetFileVersionInfoA(LPCSTR name, DWORD, DWORD size, LPVOID data) {
  return infoOf(name, size, data, "GetFileVersionInfoA");
}
BOOL WINAPI GetFileVersionInfoW(LPCWSTR name, DWORD, DWORD size, LPVOID data) {
  return infoOf(name, size, data, "GetFileVersionInfoW");
}
BOOL WINAPI VerQueryValueA(LPCVOID block, LPCSTR sub, LPVOID* buffer, PUINT length) {
  return query(block, sub, buffer, length, "VerQueryValueA");
}
BOOL WINAPI VerQueryValueW(LPCVOID block, LPCWSTR sub, LPVOID* buffer, PUINT length) {
  return query(block, sub, buffer, length, "VerQueryValueW");
}
