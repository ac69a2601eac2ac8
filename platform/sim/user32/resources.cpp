// Module string tables and bitmaps of the simulated machine, read from compiled resource files.
#include <cstring>
#include <fstream>
#include <sstream>

#include "../core/machine.h"
#include "../win/resources.h"

using namespace sim;

namespace sim {

namespace {

constexpr WORD kStringTable = 6;  // RT_STRING
constexpr WORD kBitmap = 2;       // RT_BITMAP
constexpr WORD kEnglishUs = 0x0409;

// Little-endian cursor over a byte string that must outlive it. A read past the end returns 0,
// leaves pos alone and clears ok, which stays false, so a caller can do several reads and test
// once.
struct Reader {
  const std::string& b;
  size_t pos = 0;
  bool ok = true;
  uint32_t dword() {
    if (pos + 4 > b.size()) return ok = false, 0;
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(b[pos + i]);
    pos += 4;
    return v;
  }
  uint16_t word() {
    if (pos + 2 > b.size()) return ok = false, 0;
    uint16_t v = static_cast<uint16_t>(static_cast<uint8_t>(b[pos]) | (static_cast<uint8_t>(b[pos + 1]) << 8));
    pos += 2;
    return v;
  }
  // A resource type or name: 0xFFFF and an ordinal, or a terminated UTF-16 string (ordinal 0).
  // `key` receives "#<ordinal>" or the string in upper case.
  uint16_t ordinal(u16* key = nullptr) {
    uint16_t first = word();
    if (first == 0xFFFF) {
      uint16_t n = word();
      if (key) *key = u"#" + widen(std::to_string(n));
      return n;
    }
    // Characters are appended, so the key must start empty. Upper-casing covers only a to z, the
    // same rule resourceKey applies to the names callers ask for.
    for (uint16_t c = first; ok && c != 0; c = word()) {
      if (key) key->push_back(c >= u'a' && c <= u'z' ? char16_t(c - 32) : char16_t(c));
    }
    return 0;
  }
};

}  // namespace

// Walks the file entry by entry, each a header followed by its data. A malformed entry ends the
// walk with false; raw resources and bitmaps of earlier entries are in the module by then, while
// strings are added only after the whole file has been read.
bool addResources(Module& module, const std::filesystem::path& resFile) {
  std::ifstream in(resFile, std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  const std::string bytes = ss.str();
  size_t at = 0;
  std::map<UINT, std::pair<WORD, u16>> found;
  std::map<UINT, WORD> bitmapLanguage;
  while (at + 8 <= bytes.size()) {
    Reader r{bytes, at};
    uint32_t dataSize = r.dword();
    uint32_t headerSize = r.dword();
    u16 typeKey, nameKey;
    uint16_t type = r.ordinal(&typeKey);
    uint16_t name = r.ordinal(&nameKey);
    // A name given as text can end off a 4-byte boundary, and the fixed fields after it start on
    // one: position 18 moves to 20. Entries themselves start on multiples of 4, so rounding the
    // absolute position is enough.
    r.pos = (r.pos + 3) & ~size_t(3);
    r.dword();  // data version
    r.word();   // memory flags
    uint16_t language = r.word();
    // From here the data is found through headerSize, not the reader's position, so header fields
    // after the language are passed over unread.
    if (!r.ok || headerSize < 16 || at + headerSize + dataSize > bytes.size() || at + headerSize < at) return false;
    if (type != 0 || !typeKey.empty()) {  // the file's leading empty entry has type 0
      // Ordinals and texts share one key form, so type 6 is stored under "#6". A later entry with
      // the same type, name and language replaces the earlier one.
      module.resources[{typeKey, nameKey, language}] = bytes.substr(at + headerSize, dataSize);
    }
    // A string table entry is a block of 16 strings, each a length word and that many UTF-16 units
    // without a NUL. Block names count from 1, hence the test for 0: slot 3 of block 7 is id (7 -
    // 1) * 16 + 3 = 99.
    if (type == kStringTable && name != 0) {
      Reader d{bytes, at + headerSize};
      size_t end = at + headerSize + dataSize;
      for (UINT i = 0; i < 16 && d.pos + 2 <= end; ++i) {
        uint16_t length = d.word();
        if (d.pos + size_t(length) * 2 > end) return false;
        u16 text;
        for (uint16_t k = 0; k < length; ++k) text.push_back(static_cast<char16_t>(d.word()));
        UINT id = (UINT(name) - 1) * 16 + i;
        auto it = found.find(id);
        // Empty slots define no string. The first language seen holds an id until a U.S. English
        // text replaces it.
        if (length && (it == found.end() || language == kEnglishUs)) found[id] = {language, text};
      }
    }
    if (type == kBitmap && name != 0) {
      // One bitmap per id: U.S. English when the file has it, else the first language seen.
      auto it = bitmapLanguage.find(name);
      // The second test keeps a U.S. English bitmap already stored from being replaced by a later
      // one.
      if (it == bitmapLanguage.end() || (language == kEnglishUs && it->second != kEnglishUs)) {
        bitmapLanguage[name] = language;
        module.bitmaps[name] = bytes.substr(at + headerSize, dataSize);
      }
    }
    // Data is padded to 4 bytes: a 32-byte header with 5 bytes of data at offset 0 ends at 37, and
    // the next entry starts at 40.
    at = (at + headerSize + dataSize + 3) & ~size_t(3);
  }
  // Ids the module already has, say from a file added before, take the new text.
  for (auto& [id, entry] : found) module.strings[id] = entry.second;
  return true;
}

}  // namespace sim

namespace {

// Returns a pointer into the module's own table, not a copy; on null the last error is already
// set.
const u16* findString(HINSTANCE instance, UINT id) {
  Module* mod = moduleOf(instance);
  if (!mod) {
    setError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return nullptr;
  }
  auto it = mod->strings.find(id);
  if (it == mod->strings.end()) {
    setError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  return &it->second;
}

template <class Ch>
int loadString(HINSTANCE instance, UINT id, Ch* buffer, int size, const char* fn) {
  if (faulted(fn)) return 0;
  if (!buffer || size < 0) {
    setError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const u16* text = findString(instance, id);
  if constexpr (sizeof(Ch) == 2) {
    // With size 0 the wide call treats the buffer as a pointer variable and stores the address of
    // the module's own text there, copying nothing. The caller must not write through or free it.
    if (size == 0) {
      *reinterpret_cast<const WCHAR**>(buffer) = text ? text->c_str() : nullptr;
      return text ? static_cast<int>(text->size()) : 0;
    }
  }
  // Only the ANSI call gets here with size 0. This error overrides whatever findString has set.
  if (size == 0) {
    setError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // The caller gets an empty string and the last error that findString set.
  if (!text) {
    buffer[0] = 0;
    return 0;
  }
  // The size includes the NUL, so a longer text is cut without an error: "Printer" with size 5
  // gives "Prin" and returns 4.
  size_t n = std::min(text->size(), static_cast<size_t>(size - 1));
  if constexpr (sizeof(Ch) == 1) {
    // Copying n bytes relies on toAnsi giving one byte per UTF-16 unit.
    std::string a = toAnsi(text->substr(0, n));
    std::memcpy(buffer, a.data(), n);
  } else {
    std::memcpy(buffer, text->data(), n * sizeof(Ch));
  }
  buffer[n] = 0;
  return static_cast<int>(n);
}

}  // namespace

int WINAPI LoadStringA(HINSTANCE instance, UINT id, LPSTR buffer, int size) {
  return loadString(instance, id, buffer, size, "LoadStringA");
}
int WINAPI LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, int size) {
  return loadString(instance, id, buffer, size, "LoadStringW");
}

// ---- raw resources: FindResource(Ex), LoadResource, LockResource, SizeofResource ----
// A resource handle points at the module's entry, a loaded resource at its bytes; both stay
// valid while the module is registered, and neither needs releasing (as on Windows).

namespace {

using ResourceEntry = std::pair<const std::tuple<u16, u16, WORD>, std::string>;

// Builds the key form that addResources stores: the ordinal 6 and the text "#6" both give "#6",
// and "logo" gives "LOGO".
template <class Ch>
u16 resourceKey(const Ch* id) {
  if (IS_INTRESOURCE(id)) return u"#" + widen(std::to_string(static_cast<WORD>(reinterpret_cast<ULONG_PTR>(id))));
  u16 text = textOf(id);
  if (!text.empty() && text[0] == u'#') return text;
  for (char16_t& c : text)
    if (c >= u'a' && c <= u'z') c = char16_t(c - 32);
  return text;
}

// The languages FindResourceEx tries, in order, when the asked one is absent: the primary
// language's neutral form, neutral, the system default, English (United States); then any.
std::vector<WORD> languageFallbacks(WORD language) {
  // The low ten bits are the primary language, so 0x0407 is tried as 0x0407, 0x0007, 0, 0x0800 and
  // 0x0409.
  return {language, WORD(language & 0x3FF), 0x0000, 0x0800, 0x0409};
}

template <class Ch>
HRSRC findResource(HMODULE module, const Ch* type, const Ch* name, WORD language, const char* fn) {
  if (faulted(fn)) return nullptr;
  Module* mod = moduleOf(module);
  if (!mod) {
    setError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return nullptr;
  }
  const u16 typeKey = resourceKey(type), nameKey = resourceKey(name);
  std::map<WORD, const ResourceEntry*> byLanguage;
  bool typeSeen = false;
  // ResourceEntry has to be the container's exact element type, const key included. Otherwise the
  // reference would bind to a temporary copy, and the address kept below would dangle.
  for (const ResourceEntry& entry : mod->resources) {
    const auto& [t, n, lang] = entry.first;
    if (t != typeKey) continue;
    typeSeen = true;
    if (n == nameKey) byLanguage[lang] = &entry;
  }
  if (byLanguage.empty()) {
    // typeSeen separates a module without the type from one that has it but lacks the name.
    setError(typeSeen ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND);
    return nullptr;
  }
  // The map is ordered by language, so when no candidate matches, the lowest language id is taken.
  const ResourceEntry* found = byLanguage.begin()->second;
  for (WORD candidate : languageFallbacks(language)) {
    auto it = byLanguage.find(candidate);
    if (it != byLanguage.end()) {
      found = it->second;
      break;
    }
  }
  return reinterpret_cast<HRSRC>(const_cast<ResourceEntry*>(found));
}

}  // namespace

HRSRC WINAPI FindResourceExA(HMODULE module, LPCSTR type, LPCSTR name, WORD language) {
  return findResource(module, type, name, language, "FindResourceExA");
}
HRSRC WINAPI FindResourceExW(HMODULE module, LPCWSTR type, LPCWSTR name, WORD language) {
  return findResource(module, type, name, language, "FindResourceExW");
}
// The plain calls take the name before the type, the reverse of findResource and the Ex calls.
// Language 0 makes the neutral resource the first choice.
HRSRC WINAPI FindResourceA(HMODULE module, LPCSTR name, LPCSTR type) {
  return findResource(module, type, name, 0, "FindResourceA");
}
HRSRC WINAPI FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type) {
  return findResource(module, type, name, 0, "FindResourceW");
}

BOOL WINAPI EnumResourceLanguagesA(HMODULE module, LPCSTR type, LPCSTR name, ENUMRESLANGPROCA callback,
                                   LONG_PTR param) {
  if (faulted("EnumResourceLanguagesA")) return FALSE;
  Module* mod = moduleOf(module);
  if (!mod || !callback) {
    setError(mod ? ERROR_INVALID_PARAMETER : ERROR_RESOURCE_DATA_NOT_FOUND);
    return FALSE;
  }
  const u16 typeKey = resourceKey(type), nameKey = resourceKey(name);
  bool typeSeen = false, nameSeen = false;
  for (const ResourceEntry& entry : mod->resources) {
    const auto& [t, n, lang] = entry.first;
    if (t != typeKey) continue;
    typeSeen = true;
    if (n != nameKey) continue;
    nameSeen = true;
    // The callback gets the caller's own type and name, not the normalised keys. Returning FALSE
    // ends the enumeration early, which still counts as success.
    if (!callback(module, type, name, lang, param)) return TRUE;
  }
  if (!nameSeen) {
    setError(typeSeen ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND);
    return FALSE;
  }
  return TRUE;
}

HGLOBAL WINAPI LoadResource(HMODULE module, HRSRC resource) {
  if (faulted("LoadResource")) return nullptr;
  if (!resource) {
    setError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  auto* entry = reinterpret_cast<ResourceEntry*>(resource);
  // The bytes are the module's own, not a copy; const is cast away only because HGLOBAL cannot
  // carry it.
  return reinterpret_cast<HGLOBAL>(const_cast<char*>(entry->second.data()));
}

// LoadResource already returned the address of the bytes, so locking passes it through, null
// included.
LPVOID WINAPI LockResource(HGLOBAL data) { return data; }

DWORD WINAPI SizeofResource(HMODULE module, HRSRC resource) {
  if (faulted("SizeofResource")) return 0;
  if (!resource) {
    setError(ERROR_INVALID_HANDLE);
    return 0;
  }
  // The exact data size from the file's header, without the padding between entries.
  return static_cast<DWORD>(reinterpret_cast<ResourceEntry*>(resource)->second.size());
}
