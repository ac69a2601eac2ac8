// Registry calls of the simulated machine. Names match without regard to case; the ANSI calls
// convert names and string data with the machine's ANSI code page.
#include <cstring>

#include "platform/win32.h"
#include "../core/machine.h"

using namespace sim;

namespace {
// Serves the registry calls over the machine's in-memory registry. The exported A and W functions
// turn their names into wide strings and hand over to one shared helper per operation, which asks
// the machine for a planned error through enter, resolves the handle to a full path and looks that
// path up. Open handles hold only a path, so the key is looked up afresh in each call and may have
// gone since the open. A growth fault can be noted on a handle by queryInfo, and the next query or
// enumeration through that handle takes it.
struct OpenKey {
  u16 path;
  // A fault: the key's names or data grew after RegQueryInfoKey measured them; the next read
  // through this handle finds its buffer too small by this many bytes.
  DWORD grown = 0;
};

// The growth a read through `key` is to report: the call's own fault, or what RegQueryInfoKey
// left on the handle. Taken once.
DWORD takeGrowth(HKEY key) {
  // The machine's pending growth is taken for root keys too; only the part kept on a handle needs
  // an OpenKey, which a root doesn't have.
  DWORD growth = m().takeGrowth();
  if (Registry::rootName(key).empty())
    if (auto* open = m().handles.get<OpenKey>(reinterpret_cast<uintptr_t>(key), HandleKind::RegKey)) {
      growth += open->grown;
      // Cleared here, so a caller that retries with a larger buffer succeeds the second time.
      open->grown = 0;
    }
  return growth;
}

// Full path of `key` (a root or an open key) joined with `sub`; empty when the handle is bad.
bool resolve(HKEY key, const u16& sub, u16& path) {
  // Predefined roots are recognised first because they aren't entries of the handle table; an
  // empty root name means the handle must be looked up there.
  u16 root = Registry::rootName(key);
  if (root.empty()) {
    auto* open = m().handles.get<OpenKey>(reinterpret_cast<uintptr_t>(key), HandleKind::RegKey);
    if (!open) return false;
    root = open->path;
  }
  // True means only that the handle was good. The joined path may name a key that doesn't exist,
  // which openKey relies on in order to create it.
  path = joinPath(root, sub);
  return true;
}

// Null covers two cases: a bad handle, and a handle whose key was deleted after it was opened.
// Callers answer both with ERROR_INVALID_HANDLE. If a key is created again at the same path, the
// old handle finds it.
RegKey* keyOf(HKEY key) {
  u16 path;
  if (!resolve(key, u16(), path)) return nullptr;
  return m().registry.find(path);
}

// A null name becomes the empty string, which stands for the default value in value calls and for
// the key itself in open calls.
u16 str(LPCWSTR s) { return s ? u16(s) : u16(); }
u16 str(LPCSTR s) { return s ? fromAnsi(s) : u16(); }

// These types hold characters, so the ANSI calls convert their data; data of other types passes
// through byte for byte.
bool isText(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

std::vector<uint8_t> ansiData(const RegValue& v) {
  if (!isText(v.type)) return v.data;
  // Stored text is UTF-16 in bytes, so the unit count is half the size. With 7 bytes, 3 units are
  // converted and the odd byte is left out; a zero byte is added below in its place.
  u16 text(v.data.size() / 2, 0);
  std::memcpy(text.data(), v.data.data(), text.size() * 2);
  std::string a = toAnsi(text);
  if (v.data.size() % 2) a.push_back(0);
  return std::vector<uint8_t>(a.begin(), a.end());
}

// The reverse of ansiData, used when an ANSI call stores a value: text is kept as UTF-16, so both
// call families read the same stored form.
std::vector<uint8_t> wideData(DWORD type, const BYTE* data, DWORD size) {
  std::vector<uint8_t> raw(data, data + size);
  if (!isText(type)) return raw;
  // The view carries an explicit size, so zeros inside the data, as between the strings of a
  // REG_MULTI_SZ, don't end it early.
  u16 w = fromAnsi(std::string_view(reinterpret_cast<const char*>(data), size));
  std::vector<uint8_t> out(w.size() * 2);
  std::memcpy(out.data(), w.data(), out.size());
  return out;
}

// `growth`: the data grew by so many bytes since its size was asked (a fault); the size query
// reports the larger size, a read finds its buffer too small.
LSTATUS copyOut(const std::vector<uint8_t>& data, DWORD type, LPDWORD typeOut, LPBYTE buffer, LPDWORD size,
                DWORD growth = 0) {
  // The type is written before the size checks, so a caller gets it even when the call ends in
  // ERROR_MORE_DATA.
  if (typeOut) *typeOut = type;
  // Without a size pointer a buffer can't be bounded, so that pair is refused; with neither, the
  // call only tests that the value exists and reports its type.
  if (!size) return buffer ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
  DWORD need = static_cast<DWORD>(data.size() + growth);
  if (!buffer) {
    *size = need;
    return ERROR_SUCCESS;
  }
  // Any growth fails the read, however large the buffer. With 10 bytes of data and a growth of 4,
  // a 14-byte buffer still gets ERROR_MORE_DATA and a size of 14; the next read, without growth,
  // needs 10.
  if (growth || *size < need) {
    *size = need;
    return ERROR_MORE_DATA;
  }
  // Growth is zero here, so need equals data.size(). Empty data skips the copy, as its pointer may
  // be null.
  if (need) std::memcpy(buffer, data.data(), need);
  *size = need;
  return ERROR_SUCCESS;
}

// On entry chars is the buffer's capacity including the terminator; on success it becomes the
// length without it. A 5-character name needs a capacity of 6: with 5 the call fails and sets
// chars to 6.
template <class Ch>
LSTATUS copyName(const u16& name, Ch* buffer, LPDWORD chars) {
  if (!buffer || !chars) return ERROR_INVALID_PARAMETER;
  if (*chars <= name.size()) {
    *chars = static_cast<DWORD>(name.size() + 1);
    return ERROR_MORE_DATA;
  }
  // In a one-byte buffer, units from 0x100 up become '?', so one unit always fills one character
  // and the length check above holds for both widths.
  for (size_t i = 0; i < name.size(); ++i) buffer[i] = static_cast<Ch>(name[i] < 0x100 || sizeof(Ch) == 2 ? name[i] : u'?');
  buffer[name.size()] = 0;
  *chars = static_cast<DWORD>(name.size());
  return ERROR_SUCCESS;
}

// Shared by open and create, which differ only in what happens when the path is missing. Each
// success makes a new handle with its own OpenKey, so growth noted on one handle doesn't show on
// another handle to the same key.
LSTATUS openKey(HKEY key, const u16& sub, PHKEY result, bool create, LPDWORD disposition, const char* fn) {
  if (auto e = m().enter(fn)) return static_cast<LSTATUS>(*e);
  if (!result) return ERROR_INVALID_PARAMETER;
  u16 path;
  if (!resolve(key, sub, path)) return ERROR_INVALID_HANDLE;
  // Must be read before ensure, which would make the key exist and turn each creation into
  // REG_OPENED_EXISTING_KEY.
  bool existed = m().registry.find(path) != nullptr;
  if (!existed) {
    if (!create) return ERROR_FILE_NOT_FOUND;
    m().registry.ensure(path);
  }
  if (disposition) *disposition = existed ? REG_OPENED_EXISTING_KEY : REG_CREATED_NEW_KEY;
  *result = reinterpret_cast<HKEY>(m().handles.open(HandleKind::RegKey, std::make_shared<OpenKey>(OpenKey{path})));
  return ERROR_SUCCESS;
}

LSTATUS queryValue(HKEY key, const u16& name, LPDWORD type, LPBYTE data, LPDWORD size, bool ansi, const char* fn) {
  if (auto e = m().enter(fn)) return static_cast<LSTATUS>(*e);
  // Taken before the key and the value are looked up, so a query that then fails with
  // ERROR_FILE_NOT_FOUND has used up the growth as well.
  const DWORD growth = takeGrowth(key);
  RegKey* k = keyOf(key);
  if (!k) return ERROR_INVALID_HANDLE;
  auto it = k->values.find(name);
  if (it == k->values.end()) return ERROR_FILE_NOT_FOUND;
  // ANSI data is converted before it is measured, so the size query and the read both count ANSI
  // bytes.
  return copyOut(ansi ? ansiData(it->second) : it->second.data, it->second.type, type, data, size, growth);
}

LSTATUS setValue(HKEY key, const u16& name, DWORD type, std::vector<uint8_t> data, const char* fn) {
  if (auto e = m().enter(fn)) return static_cast<LSTATUS>(*e);
  u16 path;
  // Resolves by hand instead of through keyOf because touched needs the path as well.
  RegKey* k = resolve(key, u16(), path) ? m().registry.find(path) : nullptr;
  if (!k) return ERROR_INVALID_HANDLE;
  m().registry.touched(path);
  // Creates the value or replaces both its type and data; nothing of an earlier value is merged.
  k->values[name] = RegValue{type, std::move(data)};
  return ERROR_SUCCESS;
}

LSTATUS deleteValue(HKEY key, const u16& name, const char* fn) {
  if (auto e = m().enter(fn)) return static_cast<LSTATUS>(*e);
  u16 path;
  RegKey* k = resolve(key, u16(), path) ? m().registry.find(path) : nullptr;
  if (!k) return ERROR_INVALID_HANDLE;
  m().registry.touched(path);
  return k->values.erase(name) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
}

LSTATUS deleteKey(HKEY key, const u16& sub, const char* fn) {
  if (auto e = m().enter(fn)) return static_cast<LSTATUS>(*e);
  u16 path;
  if (!resolve(key, sub, path)) return ERROR_INVALID_HANDLE;
  RegKey* k = m().registry.find(path);
  // An empty subkey name would resolve to the key of the handle itself; it is answered as not
  // found, so a key can be deleted only by a name below a handle.
  if (!k || sub.empty()) return ERROR_FILE_NOT_FOUND;
  // Only a key without subkeys can go, so a tree must be deleted from its leaves up. Values don't
  // prevent the deletion.
  if (!k->subkeys.empty()) return ERROR_ACCESS_DENIED;
  m().registry.erase(path);
  return ERROR_SUCCESS;
}

// The index is a position in the current subkey map, not a stable id. After subkey 0 is deleted,
// the former subkey 1 is found at 0, so a loop that deletes as it goes must not advance its index.
template <class Ch>
LSTATUS enumKey(HKEY key, DWORD index, Ch* name, LPDWORD chars, const char* fn) {
  if (auto e = m().enter(fn)) return static_cast<LSTATUS>(*e);
  const DWORD growth = takeGrowth(key);
  RegKey* k = keyOf(key);
  if (!k) return ERROR_INVALID_HANDLE;
  // Must come before std::advance, which may not step past the end. It also comes before the
  // growth check, so the end of the list is still reported as such.
  if (index >= k->subkeys.size()) return ERROR_NO_MORE_ITEMS;
  auto it = k->subkeys.begin();
  std::advance(it, index);
  if (growth) return ERROR_MORE_DATA;  // a longer name than RegQueryInfoKey told
  return copyName(it->first, name, chars);
}

template <class Ch>
LSTATUS enumValue(HKEY key, DWORD index, Ch* name, LPDWORD chars, LPDWORD type, LPBYTE data, LPDWORD size,
                  const char* fn) {
  if (auto e = m().enter(fn)) return static_cast<LSTATUS>(*e);
  const DWORD growth = takeGrowth(key);
  RegKey* k = keyOf(key);
  if (!k) return ERROR_INVALID_HANDLE;
  if (index >= k->values.size()) return ERROR_NO_MORE_ITEMS;
  auto it = k->values.begin();
  std::advance(it, index);
  // A grown value: its data when data is read or measured, else its name.
  if (growth && !data && !size) return ERROR_MORE_DATA;
  // The name is written before the data is tried. If the data then fails with ERROR_MORE_DATA,
  // chars already holds the length without terminator: after a 5-character name it is 5, too small
  // for a retry, so callers must reset it.
  LSTATUS r = copyName(it->first, name, chars);
  if (r != ERROR_SUCCESS) return r;
  // The character width selects the data form, so RegEnumValueA returns the same bytes as
  // RegQueryValueExA.
  return copyOut(sizeof(Ch) == 1 ? ansiData(it->second) : it->second.data, it->second.type, type, data, size,
                 growth);
}

LSTATUS queryInfo(HKEY key, LPDWORD subKeys, LPDWORD maxSubKeyLen, LPDWORD values, LPDWORD maxValueNameLen,
                  LPDWORD maxValueLen, bool ansi, const char* fn) {
  if (auto e = m().enter(fn)) return static_cast<LSTATUS>(*e);
  // Takes only the machine's growth, not through the helper above, so growth that an earlier call
  // left on the handle stays there for the next read. On a root key the growth is taken but has no
  // handle to be kept on.
  const DWORD growth = m().takeGrowth();
  RegKey* k = keyOf(key);
  if (!k) return ERROR_INVALID_HANDLE;
  // A fault: the names or data grow after they are measured here; the handle's next read finds
  // its buffer too small.
  if (growth && Registry::rootName(key).empty())
    if (auto* open = m().handles.get<OpenKey>(reinterpret_cast<uintptr_t>(key), HandleKind::RegKey))
      open->grown = growth;
  DWORD maxSub = 0, maxName = 0, maxData = 0;
  // The longest names are found only when asked for: counting the subkeys of a key with
  // thousands of them stays cheap.
  if (maxSubKeyLen)
    for (const auto& [n, s] : k->subkeys) maxSub = std::max<DWORD>(maxSub, static_cast<DWORD>(n.size()));
  // One pass serves both maxima, so asking for either costs a walk over all values, and in the
  // ANSI case a conversion of each text value.
  if (maxValueNameLen || maxValueLen)
    for (const auto& [n, v] : k->values) {
      // Name lengths are in characters without the terminator, so a caller must add one before
      // passing a buffer to the enumeration calls. Data lengths are in bytes.
      maxName = std::max<DWORD>(maxName, static_cast<DWORD>(n.size()));
      maxData = std::max<DWORD>(maxData, static_cast<DWORD>(ansi ? ansiData(v).size() : v.data.size()));
    }
  if (subKeys) *subKeys = static_cast<DWORD>(k->subkeys.size());
  if (maxSubKeyLen) *maxSubKeyLen = maxSub;
  if (values) *values = static_cast<DWORD>(k->values.size());
  if (maxValueNameLen) *maxValueNameLen = maxName;
  if (maxValueLen) *maxValueLen = maxData;
  return ERROR_SUCCESS;
}
}  // namespace

// The options and the requested access are ignored; a handle doesn't record which rights it was
// opened with.
LSTATUS WINAPI RegOpenKeyExA(HKEY key, LPCSTR sub, DWORD, REGSAM, PHKEY result) {
  return openKey(key, str(sub), result, false, nullptr, "RegOpenKeyExA");
}
LSTATUS WINAPI RegOpenKeyExW(HKEY key, LPCWSTR sub, DWORD, REGSAM, PHKEY result) {
  return openKey(key, str(sub), result, false, nullptr, "RegOpenKeyExW");
}
// Class, options, access and security attributes are ignored; only the path and the disposition
// matter.
LSTATUS WINAPI RegCreateKeyExA(HKEY key, LPCSTR sub, DWORD, LPSTR, DWORD, REGSAM, LPSECURITY_ATTRIBUTES, PHKEY result,
                               LPDWORD disposition) {
  return openKey(key, str(sub), result, true, disposition, "RegCreateKeyExA");
}
LSTATUS WINAPI RegCreateKeyExW(HKEY key, LPCWSTR sub, DWORD, LPWSTR, DWORD, REGSAM, LPSECURITY_ATTRIBUTES,
                               PHKEY result, LPDWORD disposition) {
  return openKey(key, str(sub), result, true, disposition, "RegCreateKeyExW");
}

LSTATUS WINAPI RegCloseKey(HKEY key) {
  // Closing a root succeeds and changes nothing, so the root stays usable afterwards.
  if (!Registry::rootName(key).empty()) return ERROR_SUCCESS;
  return m().handles.close(reinterpret_cast<uintptr_t>(key), HandleKind::RegKey) ? ERROR_SUCCESS
                                                                                  : ERROR_INVALID_HANDLE;
}

LSTATUS WINAPI RegQueryValueExA(HKEY key, LPCSTR name, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD size) {
  return queryValue(key, str(name), type, data, size, true, "RegQueryValueExA");
}
LSTATUS WINAPI RegQueryValueExW(HKEY key, LPCWSTR name, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD size) {
  return queryValue(key, str(name), type, data, size, false, "RegQueryValueExW");
}

// The data is converted before setValue checks anything, so it must be readable for size bytes
// even when the handle turns out to be bad.
LSTATUS WINAPI RegSetValueExA(HKEY key, LPCSTR name, DWORD, DWORD type, const BYTE* data, DWORD size) {
  return setValue(key, str(name), type, wideData(type, data, size), "RegSetValueExA");
}
LSTATUS WINAPI RegSetValueExW(HKEY key, LPCWSTR name, DWORD, DWORD type, const BYTE* data, DWORD size) {
  return setValue(key, str(name), type, std::vector<uint8_t>(data, data + size), "RegSetValueExW");
}

LSTATUS WINAPI RegDeleteValueA(HKEY key, LPCSTR name) { return deleteValue(key, str(name), "RegDeleteValueA"); }
LSTATUS WINAPI RegDeleteValueW(HKEY key, LPCWSTR name) { return deleteValue(key, str(name), "RegDeleteValueW"); }
LSTATUS WINAPI RegDeleteKeyA(HKEY key, LPCSTR sub) { return deleteKey(key, str(sub), "RegDeleteKeyA"); }
LSTATUS WINAPI RegDeleteKeyW(HKEY key, LPCWSTR sub) { return deleteKey(key, str(sub), "RegDeleteKeyW"); }

// The class and last-write-time outputs are not filled in; the same holds for the W call.
LSTATUS WINAPI RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, LPDWORD chars, LPDWORD, LPSTR, LPDWORD, PFILETIME) {
  return enumKey(key, index, name, chars, "RegEnumKeyExA");
}
LSTATUS WINAPI RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD chars, LPDWORD, LPWSTR, LPDWORD,
                             PFILETIME) {
  return enumKey(key, index, name, chars, "RegEnumKeyExW");
}

LSTATUS WINAPI RegEnumValueA(HKEY key, DWORD index, LPSTR name, LPDWORD chars, LPDWORD, LPDWORD type, LPBYTE data,
                             LPDWORD size) {
  return enumValue(key, index, name, chars, type, data, size, "RegEnumValueA");
}
LSTATUS WINAPI RegEnumValueW(HKEY key, DWORD index, LPWSTR name, LPDWORD chars, LPDWORD, LPDWORD type, LPBYTE data,
                             LPDWORD size) {
  return enumValue(key, index, name, chars, type, data, size, "RegEnumValueW");
}

// Class, security descriptor size and last write time are left unwritten, so callers can't rely on
// those outputs.
LSTATUS WINAPI RegQueryInfoKeyA(HKEY key, LPSTR, LPDWORD, LPDWORD, LPDWORD subKeys, LPDWORD maxSubKeyLen, LPDWORD,
                                LPDWORD values, LPDWORD maxValueNameLen, LPDWORD maxValueLen, LPDWORD, PFILETIME) {
  return queryInfo(key, subKeys, maxSubKeyLen, values, maxValueNameLen, maxValueLen, true, "RegQueryInfoKeyA");
}
LSTATUS WINAPI RegQueryInfoKeyW(HKEY key, LPWSTR, LPDWORD, LPDWORD, LPDWORD subKeys, LPDWORD maxSubKeyLen, LPDWORD,
                                LPDWORD values, LPDWORD maxValueNameLen, LPDWORD maxValueLen, LPDWORD, PFILETIME) {
  return queryInfo(key, subKeys, maxSubKeyLen, values, maxValueNameLen, maxValueLen, false, "RegQueryInfoKeyW");
}
