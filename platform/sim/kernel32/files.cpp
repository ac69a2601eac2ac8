// Files, folders, attributes and the current directory of the simulated machine. Windows paths
// map to host files under the machine's files root; names match without regard to case.
#include <algorithm>
#include <cstring>
#include <fstream>

#include "platform/win32.h"
#include "../core/machine.h"

using namespace sim;
namespace fs = std::filesystem;

namespace sim {


}  // namespace sim

namespace {

// A null name becomes empty text here, so callers can pass it on and let the empty-path checks,
// such as the one in kindOf, refuse it.
u16 str(LPCSTR s) { return s ? fromAnsi(s) : u16(); }
u16 str(LPCWSTR s) { return s ? u16(s) : u16(); }

// Host path of a full Windows path; the drive's own folder always exists.
fs::path host(const u16& full) {
  // Reads the drive letter from full[0], so the path must not be empty. Upper-casing it sends
  // "c:\a" and "C:\a" to the same drive folder.
  fs::path root = m().filesRoot() / std::string(1, static_cast<char>(upperAscii(full[0])));
  std::error_code ec;
  fs::create_directories(root, ec);
  return m().hostPath(full);
}

// "C:\a\b" gives "C:\a", while "C:\a" gives "C:\" with its backslash kept. "C:\" is its own
// parent, so code that walks upwards must compare the two. Text without a backslash gives an empty
// result.
u16 parentOf(const u16& full) {
  size_t slash = full.find_last_of(u'\\');
  if (slash == u16::npos || slash < 2) return u16();
  return slash == 2 ? full.substr(0, 3) : full.substr(0, slash);
}

// The text after the last backslash: "C:\a\b.txt" gives "b.txt" and "C:\" gives an empty name.
u16 fileNameOf(const u16& full) {
  size_t slash = full.find_last_of(u'\\');
  return slash == u16::npos ? full : full.substr(slash + 1);
}

// Missing means that only the last part is absent; NoParent means that the folder above it is
// absent too, or that the path is empty. notFound turns this difference into the error code.
enum class Kind { Missing, NoParent, File, Folder };

// What a full path names on the machine.
Kind kindOf(const u16& full) {
  // Must come before host, which reads the first character of the path.
  if (full.empty()) return Kind::NoParent;
  fs::path p = host(full);
  std::error_code ec;
  fs::file_status status = fs::status(p, ec);  // one look answers both questions
  if (fs::is_directory(status)) return Kind::Folder;
  if (fs::exists(status)) return Kind::File;
  u16 parent = parentOf(full);
  // The parent is looked up only when the name itself is absent. The comparison with full keeps a
  // drive root, which is its own parent, from being tested against itself.
  if (!parent.empty() && parent != full && !fs::is_directory(host(parent), ec)) return Kind::NoParent;
  return Kind::Missing;
}

// Meant for Missing and NoParent only; any kind other than NoParent comes out as
// ERROR_FILE_NOT_FOUND.
DWORD notFound(Kind k) { return k == Kind::NoParent ? ERROR_PATH_NOT_FOUND : ERROR_FILE_NOT_FOUND; }

// Returns only the recorded bits, with 0 for no record; attributesOf adds the bits that follow
// from what the path is.
DWORD storedAttributes(const u16& full) {
  auto it = m().fileAttributes.find(full);
  return it == m().fileAttributes.end() ? 0 : it->second;
}

// Keeps the attributes the machine records for a file; none recorded means a normal file.
void storeAttributes(const u16& full, DWORD attributes) {
  if (attributes)
    m().fileAttributes[full] = attributes;
  else
    m().fileAttributes.erase(full);
}

// FILE_ATTRIBUTE_NORMAL stands alone, so it is returned only when no other bit is set: a file
// recorded as hidden gives just the hidden bit. A folder gets the directory bit and never the
// normal one.
DWORD attributesOf(const u16& full, Kind k) {
  DWORD a = storedAttributes(full);
  if (m().junctions.count(full)) a |= FILE_ATTRIBUTE_REPARSE_POINT;
  if (k == Kind::Folder) return a | FILE_ATTRIBUTE_DIRECTORY;
  return a ? a : FILE_ATTRIBUTE_NORMAL;
}

// Looks at the machine's record, not at the permissions of the host file, so setAttributes decides
// what counts as read-only.
bool readOnly(const u16& full) { return (storedAttributes(full) & FILE_ATTRIBUTE_READONLY) != 0; }

bool inUse(const u16& full) { return m().filesInUse.count(full) != 0; }

// The size counts elements of Ch and includes the terminator. "C:\Windows" has 10 characters: with
// size 10 nothing is written and 11, the size needed, is returned; with size 11 the text is
// written and 10 is returned. A null buffer is a plain question for the size.
template <class Ch>
DWORD copyOut(const u16& text, Ch* buffer, DWORD size) {
  const auto out = encoded<Ch>(text);
  if (!buffer || size <= out.size()) return static_cast<DWORD>(out.size() + 1);
  std::copy(out.begin(), out.end(), buffer);
  buffer[out.size()] = 0;
  return static_cast<DWORD>(out.size());
}

// ---------------------------------------------------------------- attributes

template <class Ch>
DWORD getAttributes(const Ch* name, const char* fn) {
  // The fault check comes before anything else, so a faulted call returns its failure value
  // without looking at the path or setting an error of its own.
  if (faulted(fn)) return INVALID_FILE_ATTRIBUTES;
  u16 full = m().callerPath(str(name));
  Kind k = kindOf(full);
  if (k == Kind::Missing || k == Kind::NoParent) {
    setError(notFound(k));
    return INVALID_FILE_ATTRIBUTES;
  }
  return attributesOf(full, k);
}

template <class Ch>
BOOL setAttributes(const Ch* name, DWORD attributes, const char* fn) {
  if (faulted(fn)) return FALSE;
  u16 full = m().callerPath(str(name));
  Kind k = kindOf(full);
  if (k == Kind::Missing || k == Kind::NoParent) {
    setError(notFound(k));
    return FALSE;
  }
  // Bits outside this mask are dropped without an error. FILE_ATTRIBUTE_NORMAL is one of them, so
  // setting it alone stores 0, which erases the record and makes the file normal again.
  const DWORD settable = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                         FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_OFFLINE |
                         FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
  // Replaces the whole record: bits set earlier and not given again are lost.
  storeAttributes(full, attributes & settable);
  return TRUE;
}

// ---------------------------------------------------------------- current directory

template <class Ch>
DWORD getCurrentDirectory(DWORD size, Ch* buffer, const char* fn) {
  if (faulted(fn)) return 0;
  return copyOut(m().currentDirectory, buffer, size);
}

// The current directory changes only after the folder has been found, so a failed call leaves the
// old one in place.
template <class Ch>
BOOL setCurrentDirectory(const Ch* path, const char* fn) {
  if (faulted(fn)) return FALSE;
  if (!path || !*path) {
    setError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The folder is named as given; the redirector applies again to each path taken from it.
  u16 full = m().fullPath(str(path));
  Kind k = kindOf(m().callerPath(full));
  if (k != Kind::Folder) {
    // A file in the folder's place gets its own error; otherwise notFound tells an absent last
    // part from an absent parent.
    setError(k == Kind::File ? ERROR_DIRECTORY : notFound(k));
    return FALSE;
  }
  m().currentDirectory = full;
  return TRUE;
}

// ---------------------------------------------------------------- searching

template <class Ch>
DWORD searchPath(const Ch* path, const Ch* fileName, const Ch* extension, DWORD size, Ch* buffer, Ch** filePart,
                 const char* fn) {
  if (faulted(fn)) return 0;
  if (!fileName || !*fileName) {
    setError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  u16 name = str(fileName);
  // The extension is added only when the last part of the name has no dot: "setup" with ".exe"
  // becomes "setup.exe", while "setup.dll" stays as it is.
  if (extension && *extension && fileNameOf(name).find(u'.') == u16::npos) name += str(extension);
  std::vector<u16> folders;
  bool hasFolder = name.find_first_of(u"\\/") != u16::npos || (name.size() > 1 && name[1] == u':');
  // Only a leading separator or a drive makes the name absolute. One like "sub\a.txt" is still
  // joined to each search folder.
  if (hasFolder && (name[0] == u'\\' || name[0] == u'/' || (name.size() > 1 && name[1] == u':'))) {
    folders.push_back(u16());  // an absolute name is looked up as it stands
  } else if (path) {
    folders.push_back(str(path));
  } else {
    // The order matters, since the first hit wins: a file in the current directory hides one of
    // the same name in the system or Windows folder.
    folders = {m().currentDirectory, m().systemDir, m().windowsDir};
  }
  for (const u16& folder : folders) {
    // Found where the redirector leads, reported by the name the caller gave.
    u16 full = m().fullPath(folder.empty() ? name : joinPath(folder, name));
    Kind k = kindOf(m().callerPath(full));
    // A folder of that name counts as a hit just as a file does.
    if (k != Kind::File && k != Kind::Folder) continue;
    DWORD n = copyOut(full, buffer, size);
    // copyOut returns the bare length when it wrote the text and one more when it did not, so a
    // short buffer leaves *filePart alone. For "C:\Windows\a.ini", 16 characters with a
    // 5-character name, the pointer is buffer + 11.
    if (n == full.size() && filePart) *filePart = buffer + (full.size() - fileNameOf(full).size());
    return n;
  }
  setError(ERROR_FILE_NOT_FOUND);
  return 0;
}

// Compares without regard to ASCII case. Going back to the latest "*" is enough, because the parts
// before it have already matched as early as they can. With "a*c" and "abcc", the star first takes
// nothing, then "b", then "bc", after which the last "c" matches and both texts are used up.
bool matches(u16view pattern, u16view name) {
  // "*" runs over any characters, "?" takes one; iterative with one step of backtracking.
  size_t p = 0, n = 0, star = u16::npos, mark = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == u'?' || upperAscii(pattern[p]) == upperAscii(name[n]))) {
      ++p, ++n;
    } else if (p < pattern.size() && pattern[p] == u'*') {
      // The star starts out matching nothing; star and mark remember where to resume if the rest
      // of the pattern fails.
      star = p++;
      mark = n;
    } else if (star != u16::npos) {
      // On a mismatch the star takes one more character of the name, and the pattern resumes just
      // after the star.
      p = star + 1;
      n = ++mark;
    } else {
      return false;
    }
  }
  // The name is used up, so the rest of the pattern has to match nothing. For "setup.*" against
  // "setup" the remaining ".*" is accepted; for "setup.txt" against "setup" the dot is not
  // followed by a final "*" and the match fails.
  while (p < pattern.size() && (pattern[p] == u'*' || pattern[p] == u'.')) {
    // "name.*" also matches "name" without an extension, as "*.*" matches every name.
    if (pattern[p] == u'.' && !(p + 1 < pattern.size() && pattern[p + 1] == u'*' && p + 2 == pattern.size()))
      return false;
    ++p;
  }
  return p == pattern.size();
}

// One search result as it stood when findFirst ran; the attributes already include the directory
// and reparse bits.
struct FindEntry {
  u16 name;
  DWORD attributes;
  uint64_t size;
};

// The full result list behind a find handle. findNext only walks this list, so files created or
// deleted after findFirst do not change a running search.
struct FindState {
  std::vector<FindEntry> entries;
  // Index of the entry the next findNext call returns; equal to entries.size() when the search is
  // used up.
  size_t next = 0;
};

template <class Data>
void fill(const FindEntry& e, Data* data) {
  // Clears the whole structure first, so fields not set below, such as the file times and the
  // short name, read as zero and the name ends in a zero.
  std::memset(data, 0, sizeof(*data));
  data->dwFileAttributes = e.attributes;
  // The 64-bit size is split in two halves: 5 GiB (0x140000000) gives high 1 and low 0x40000000.
  data->nFileSizeHigh = static_cast<DWORD>(e.size >> 32);
  data->nFileSizeLow = static_cast<DWORD>(e.size);
  using Ch = std::remove_reference_t<decltype(data->cFileName[0])>;
  const auto name = encoded<Ch>(e.name);
  // The limit of MAX_PATH - 1 leaves the last element of cFileName zero as the terminator.
  std::copy_n(name.begin(), fitted(name, MAX_PATH - 1), data->cFileName);
}

// Only the last part of the path is a pattern; the folder before it is taken literally. The folder
// is read, filtered and sorted here in one go, the first entry is returned at once, and the rest
// waits in the FindState behind the handle.
template <class Ch, class Data>
HANDLE findFirst(const Ch* pattern, Data* data, const char* fn) {
  if (faulted(fn)) return INVALID_HANDLE_VALUE;
  if (!pattern || !*pattern || !data) {
    setError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  u16 raw = str(pattern);
  // A path ending in a separator has no name pattern. The raw text is tested, before callerPath
  // turns it into a full path.
  if (raw.back() == u'\\' || raw.back() == u'/') {
    setError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  u16 full = m().callerPath(raw);
  u16 folder = parentOf(full);
  u16 namePattern = fileNameOf(full);
  if (full.empty() || folder.empty() || kindOf(folder) != Kind::Folder) {
    setError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  auto state = std::make_shared<FindState>();
  std::error_code ec;
  std::vector<FindEntry> found;
  // With the error code given, a folder that cannot be opened yields an empty range instead of an
  // exception, and the search goes on with no host entries.
  for (const auto& entry : fs::directory_iterator(host(folder), ec)) {
    u16 name = widen(entry.path().filename().string());
    if (!matches(namePattern, name)) continue;
    u16 path = joinPath(folder, name);
    bool dir = entry.is_directory(ec);
    uint64_t size = dir ? 0 : entry.file_size(ec);
    // A size recorded in the machine takes the place of the host file's size. Testing for an empty
    // table first saves a lookup per file when no sizes are recorded.
    if (!dir && !m().recordedSizes.empty()) {
      if (auto recorded = m().recordedSize(path)) size = *recorded;
    }
    found.push_back(FindEntry{name, attributesOf(path, dir ? Kind::Folder : Kind::File), size});
  }
  // The order of a host directory is unspecified; sorting without regard to case gives the caller
  // the same order on any host.
  std::sort(found.begin(), found.end(), [](const FindEntry& a, const FindEntry& b) { return NoCaseLess()(a.name, b.name); });
  // A drive root such as "C:\" has three characters and gets no dot entries. In other folders "."
  // and ".." come ahead of the sorted names, but only if the pattern matches them: "*" does,
  // "*.txt" does not.
  if (folder.size() > 3)
    for (const char16_t* dot : {u".", u".."})
      if (matches(namePattern, dot)) state->entries.push_back(FindEntry{dot, FILE_ATTRIBUTE_DIRECTORY, 0});
  state->entries.insert(state->entries.end(), found.begin(), found.end());
  if (state->entries.empty()) {
    setError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  fill(state->entries[0], data);
  // Entry 0 has just been handed out, so findNext starts at 1.
  state->next = 1;
  return reinterpret_cast<HANDLE>(m().handles.open(HandleKind::Find, state));
}

template <class Data>
BOOL findNext(HANDLE find, Data* data, const char* fn) {
  if (faulted(fn)) return FALSE;
  auto* state = m().handles.get<FindState>(reinterpret_cast<uintptr_t>(find), HandleKind::Find);
  // A null data pointer is reported with the same error as a bad handle.
  if (!state || !data) {
    setError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // The index does not move at the end, so further calls keep returning ERROR_NO_MORE_FILES until
  // the handle is closed.
  if (state->next >= state->entries.size()) {
    setError(ERROR_NO_MORE_FILES);
    return FALSE;
  }
  fill(state->entries[state->next++], data);
  return TRUE;
}

// ---------------------------------------------------------------- copy, delete, folders

template <class Ch>
BOOL copyFile(const Ch* existing, const Ch* target, BOOL failIfExists, const char* fn) {
  if (faulted(fn)) return FALSE;
  if (!existing || !target || !*existing || !*target) {
    setError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  u16 from = m().callerPath(str(existing)), to = m().callerPath(str(target));
  Kind kf = kindOf(from), kt = kindOf(to);
  if (kf == Kind::Missing || kf == Kind::NoParent) {
    setError(notFound(kf));
    return FALSE;
  }
  if (kf == Kind::Folder || kt == Kind::Folder) {
    setError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (kt == Kind::NoParent || to.empty()) {
    setError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  // Compares the full paths without regard to case, so "C:\a.txt" and "c:\A.TXT" count as the same
  // file and a file is never copied onto itself.
  if (equalNoCase(from, to)) {
    setError(ERROR_SHARING_VIOLATION);
    return FALSE;
  }
  if (kt == Kind::File && failIfExists) {
    setError(ERROR_FILE_EXISTS);
    return FALSE;
  }
  if (kt == Kind::File && readOnly(to)) {
    setError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (kt == Kind::File && inUse(to)) {
    setError(ERROR_SHARING_VIOLATION);
    return FALSE;
  }
  // The source is read completely before the target is opened. Opening truncates the target, so a
  // failed read must be noticed while the old contents are still there.
  auto bytes = m().readFile(from);
  if (!bytes) {
    setError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  // An existing target is written through its own host path. A new one is built from the parent's
  // host path plus the name as given, so it takes the caller's spelling.
  fs::path dest = kt == Kind::File ? host(to) : host(parentOf(to)) / narrow(fileNameOf(to));
  std::ofstream out(dest, std::ios::binary | std::ios::trunc);
  out.write(bytes->data(), static_cast<std::streamsize>(bytes->size()));
  // The state of the stream covers both a failed open and a failed write.
  if (!out) {
    setError(ERROR_WRITE_PROTECT);
    return FALSE;
  }
  // The copy carries the attributes of the file it was made from.
  storeAttributes(to, storedAttributes(from));
  return TRUE;
}

// The read-only test comes before the in-use test, so a file that is both reports
// ERROR_ACCESS_DENIED.
template <class Ch>
BOOL deleteFile(const Ch* name, const char* fn) {
  if (faulted(fn)) return FALSE;
  u16 full = m().callerPath(str(name));
  Kind k = kindOf(full);
  if (k == Kind::Missing || k == Kind::NoParent) {
    setError(notFound(k));
    return FALSE;
  }
  if (k == Kind::Folder || readOnly(full)) {
    setError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (inUse(full)) {
    setError(ERROR_SHARING_VIOLATION);
    return FALSE;
  }
  std::error_code ec;
  if (!fs::remove(host(full), ec)) {
    setError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  // The record is kept by path and would otherwise pass to a new file created later under the same
  // name.
  m().fileAttributes.erase(full);
  return TRUE;
}

// Makes one level only: kindOf returns NoParent when the folder above is absent, and that is
// refused instead of being created.
template <class Ch>
BOOL createDirectory(const Ch* path, const char* fn) {
  if (faulted(fn)) return FALSE;
  u16 full = m().callerPath(str(path));
  Kind k = kindOf(full);
  if (k == Kind::NoParent || full.size() <= 3) {
    // A path of one to three characters, such as "C:\", is a drive root and so already exists; an
    // empty path is reported as not found.
    setError(full.size() <= 3 && !full.empty() ? ERROR_ALREADY_EXISTS : ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  if (k != Kind::Missing) {
    setError(ERROR_ALREADY_EXISTS);
    return FALSE;
  }
  std::error_code ec;
  if (!fs::create_directory(host(parentOf(full)) / narrow(fileNameOf(full)), ec)) {
    setError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  return TRUE;
}

// Removes only an empty folder that is neither a drive root, nor read-only, nor the current
// directory.
template <class Ch>
BOOL removeDirectory(const Ch* path, const char* fn) {
  if (faulted(fn)) return FALSE;
  u16 full = m().callerPath(str(path));
  Kind k = kindOf(full);
  if (k != Kind::Folder) {
    setError(k == Kind::File ? ERROR_DIRECTORY : notFound(k));
    return FALSE;
  }
  std::error_code ec;
  if (full.size() <= 3 || readOnly(full) || equalNoCase(full, m().currentDirectory)) {
    // The three refusals share one test, so the cause is worked out again here: root and read-only
    // give access denied, which leaves the current directory as the sharing violation.
    setError(full.size() <= 3 || readOnly(full) ? ERROR_ACCESS_DENIED : ERROR_SHARING_VIOLATION);
    return FALSE;
  }
  // is_empty returns false when it fails, so a folder that cannot be read is also reported as not
  // empty and stays.
  if (!fs::is_empty(host(full), ec)) {
    setError(ERROR_DIR_NOT_EMPTY);
    return FALSE;
  }
  fs::remove(host(full), ec);
  m().fileAttributes.erase(full);
  return TRUE;
}

// ---------------------------------------------------------------- file handles

struct OpenFile {
  // Full path as opened; the key for the attribute and junction records.
  u16 path;
  u16 finalPath;  // the path opened, junctions followed (or the junction itself)
  fs::path host;
  bool read = false;
  bool write = false;
  bool folder = false;
  bool junction = false;    // a junction's own entry
  bool mayDelete = false;   // opened with DELETE access
  // Set at opening or by SetFileInformationByHandle, and acted on only in closingFile.
  bool deleteOnClose = false;
  // Byte offset of the next transfer, shared by reads and writes through this handle; each handle
  // has its own.
  uint64_t position = 0;
};

// A folder (a junction's own entry with FILE_FLAG_OPEN_REPARSE_POINT), opened for its path and
// attributes only.
HANDLE openFolder(const u16& full, DWORD access, DWORD flags) {
  auto file = std::make_shared<OpenFile>();
  file->path = full;
  // Both conditions are needed: without the flag a junction opens as the folder it leads to, and
  // on an ordinary folder the flag changes nothing.
  bool junctionItself = (flags & FILE_FLAG_OPEN_REPARSE_POINT) && m().junctions.count(full);
  file->finalPath =
      junctionItself ? m().resolvedPath(parentOf(full)) + u"\\" + fileNameOf(full) : m().resolvedPath(full);
  file->host = host(full);
  // read and write stay false, so transferFile refuses transfers on a folder handle whatever
  // access was asked for.
  file->folder = true;
  file->junction = junctionItself;
  file->mayDelete = (access & (DELETE | GENERIC_ALL)) != 0;
  // Without delete access the flag is ignored for a folder, whereas createFile refuses the same
  // combination for a file.
  file->deleteOnClose = file->mayDelete && (flags & FILE_FLAG_DELETE_ON_CLOSE);
  setError(0);
  return reinterpret_cast<HANDLE>(m().handles.open(HandleKind::File, file));
}

// Works out what the path names, refuses combinations that do not fit the disposition, and only
// then touches the host. Each refusal comes before the file is created or emptied, so a failed
// check leaves the contents as they were.
template <class Ch>
HANDLE createFile(const Ch* name, DWORD access, DWORD disposition, DWORD flags, const char* fn) {
  if (faulted(fn)) return INVALID_HANDLE_VALUE;
  // The dispositions are consecutive numbers from CREATE_NEW (1) to TRUNCATE_EXISTING (5), so two
  // comparisons cover the valid range.
  if (!name || !*name || disposition < CREATE_NEW || disposition > TRUNCATE_EXISTING) {
    setError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  u16 full = m().callerPath(str(name));
  Kind k = kindOf(full);
  bool write = (access & (GENERIC_WRITE | GENERIC_ALL)) != 0;
  bool read = (access & (GENERIC_READ | GENERIC_ALL)) != 0;
  if (k == Kind::NoParent || full.empty()) {
    setError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  if (k == Kind::Folder) {
    // A folder can be opened only with FILE_FLAG_BACKUP_SEMANTICS and a disposition that accepts
    // something existing.
    if ((flags & FILE_FLAG_BACKUP_SEMANTICS) && (disposition == OPEN_EXISTING || disposition == OPEN_ALWAYS))
      return openFolder(full, access, flags);
    setError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  bool mayDelete = (access & (DELETE | GENERIC_ALL)) != 0;
  if ((flags & FILE_FLAG_DELETE_ON_CLOSE) && !mayDelete) {
    setError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  bool exists = k == Kind::File;
  if (!exists && (disposition == OPEN_EXISTING || disposition == TRUNCATE_EXISTING)) {
    setError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  if (exists && disposition == CREATE_NEW) {
    setError(ERROR_FILE_EXISTS);
    return INVALID_HANDLE_VALUE;
  }
  bool truncate = disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING;
  // Opening a read-only file just for reading is allowed; truncation counts as writing even when
  // no write access was asked for.
  if (exists && (write || truncate) && readOnly(full)) {
    setError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  // A file in use can still be opened for reading, but not for writing, truncation or deletion.
  if (exists && (write || truncate || mayDelete) && inUse(full)) {
    setError(ERROR_SHARING_VIOLATION);
    return INVALID_HANDLE_VALUE;
  }
  auto file = std::make_shared<OpenFile>();
  file->path = full;
  file->finalPath = m().resolvedPath(full);
  file->host = exists ? host(full) : host(parentOf(full)) / narrow(fileNameOf(full));
  file->read = read;
  file->write = write;
  file->mayDelete = mayDelete;
  file->deleteOnClose = (flags & FILE_FLAG_DELETE_ON_CLOSE) != 0;
  // The unnamed stream creates or empties the host file and closes it again at once; an existing
  // file opened without truncation is left alone.
  if (!exists || truncate) std::ofstream(file->host, std::ios::binary | std::ios::trunc);
  // Windows reports, on success, whether an "always" disposition met an existing file.
  setError(exists && (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS) ? ERROR_ALREADY_EXISTS : 0);
  return reinterpret_cast<HANDLE>(m().handles.open(HandleKind::File, file));
}

// Asks the table for this handle kind, so a find handle is not taken for a file; callers must test
// for null.
OpenFile* fileOf(HANDLE h) { return m().handles.get<OpenFile>(reinterpret_cast<uintptr_t>(h), HandleKind::File); }

}  // namespace

// Carries out a deletion asked for earlier. It finds the file through the handle table, so it has
// to run while the handle is still listed there.
void Machine::closingFile(uintptr_t handle) {
  auto* f = handles.get<OpenFile>(handle, HandleKind::File);
  if (!f || !f->deleteOnClose) return;
  // A junction's own entry goes, its target stays; a folder goes only when it is empty.
  if (f->junction) {
    junctions.erase(f->path);
    return;
  }
  std::error_code ec;
  // remove deletes a folder only if it is empty; the error code keeps a refusal from throwing.
  fs::remove(f->host, ec);
  fileAttributes.erase(f->path);
}

// Both forms of each call share one template, and each passes its own name, so the fault check can
// tell the A form from the W form.
DWORD WINAPI GetFileAttributesA(LPCSTR name) { return getAttributes(name, "GetFileAttributesA"); }
DWORD WINAPI GetFileAttributesW(LPCWSTR name) { return getAttributes(name, "GetFileAttributesW"); }
BOOL WINAPI SetFileAttributesA(LPCSTR name, DWORD a) { return setAttributes(name, a, "SetFileAttributesA"); }
BOOL WINAPI SetFileAttributesW(LPCWSTR name, DWORD a) { return setAttributes(name, a, "SetFileAttributesW"); }

DWORD WINAPI GetCurrentDirectoryA(DWORD size, LPSTR b) { return getCurrentDirectory(size, b, "GetCurrentDirectoryA"); }
DWORD WINAPI GetCurrentDirectoryW(DWORD size, LPWSTR b) { return getCurrentDirectory(size, b, "GetCurrentDirectoryW"); }
BOOL WINAPI SetCurrentDirectoryA(LPCSTR path) { return setCurrentDirectory(path, "SetCurrentDirectoryA"); }
BOOL WINAPI SetCurrentDirectoryW(LPCWSTR path) { return setCurrentDirectory(path, "SetCurrentDirectoryW"); }

LPSTR WINAPI GetCommandLineA(void) {
  m().enter("GetCommandLineA");
  // The converted text is kept in the machine because the caller gets a pointer to it and never
  // frees it. Each call builds the text again.
  m().commandLineAnsi = toAnsi(m().commandLine);
  return m().commandLineAnsi.data();
}
LPWSTR WINAPI GetCommandLineW(void) {
  m().enter("GetCommandLineW");
  // Points into the machine's own string, so anything the caller writes there changes the command
  // line itself.
  return m().commandLine.data();
}

DWORD WINAPI SearchPathA(LPCSTR path, LPCSTR name, LPCSTR ext, DWORD size, LPSTR buffer, LPSTR* part) {
  return searchPath(path, name, ext, size, buffer, part, "SearchPathA");
}
DWORD WINAPI SearchPathW(LPCWSTR path, LPCWSTR name, LPCWSTR ext, DWORD size, LPWSTR buffer, LPWSTR* part) {
  return searchPath(path, name, ext, size, buffer, part, "SearchPathW");
}

HANDLE WINAPI FindFirstFileA(LPCSTR pattern, LPWIN32_FIND_DATAA data) { return findFirst(pattern, data, "FindFirstFileA"); }
HANDLE WINAPI FindFirstFileW(LPCWSTR pattern, LPWIN32_FIND_DATAW data) { return findFirst(pattern, data, "FindFirstFileW"); }
BOOL WINAPI FindNextFileA(HANDLE find, LPWIN32_FIND_DATAA data) { return findNext(find, data, "FindNextFileA"); }
BOOL WINAPI FindNextFileW(HANDLE find, LPWIN32_FIND_DATAW data) { return findNext(find, data, "FindNextFileW"); }
BOOL WINAPI FindClose(HANDLE find) {
  // Names the Find kind, so that a file handle passed here by mistake is meant to fail with
  // ERROR_INVALID_HANDLE.
  if (!m().handles.close(reinterpret_cast<uintptr_t>(find), HandleKind::Find)) {
    setError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

BOOL WINAPI CopyFileA(LPCSTR from, LPCSTR to, BOOL failIfExists) { return copyFile(from, to, failIfExists, "CopyFileA"); }
BOOL WINAPI CopyFileW(LPCWSTR from, LPCWSTR to, BOOL failIfExists) { return copyFile(from, to, failIfExists, "CopyFileW"); }
BOOL WINAPI DeleteFileA(LPCSTR name) { return deleteFile(name, "DeleteFileA"); }
BOOL WINAPI DeleteFileW(LPCWSTR name) { return deleteFile(name, "DeleteFileW"); }
BOOL WINAPI CreateDirectoryA(LPCSTR path, LPSECURITY_ATTRIBUTES) { return createDirectory(path, "CreateDirectoryA"); }
BOOL WINAPI CreateDirectoryW(LPCWSTR path, LPSECURITY_ATTRIBUTES) { return createDirectory(path, "CreateDirectoryW"); }
BOOL WINAPI RemoveDirectoryA(LPCSTR path) { return removeDirectory(path, "RemoveDirectoryA"); }
BOOL WINAPI RemoveDirectoryW(LPCWSTR path) { return removeDirectory(path, "RemoveDirectoryW"); }

// Share mode, security attributes and template handle are ignored. Sharing conflicts come only
// from the machine's filesInUse list, not from other handles open on the file.
HANDLE WINAPI CreateFileA(LPCSTR name, DWORD access, DWORD, LPSECURITY_ATTRIBUTES, DWORD disposition, DWORD flags,
                          HANDLE) {
  return createFile(name, access, disposition, flags, "CreateFileA");
}
HANDLE WINAPI CreateFileW(LPCWSTR name, DWORD access, DWORD, LPSECURITY_ATTRIBUTES, DWORD disposition, DWORD flags,
                          HANDLE) {
  return createFile(name, access, disposition, flags, "CreateFileW");
}

DWORD WINAPI GetFinalPathNameByHandleW(HANDLE handle, LPWSTR path, DWORD chars, DWORD flags) {
  if (faulted("GetFinalPathNameByHandleW")) return 0;
  OpenFile* f = fileOf(handle);
  if (!f) {
    setError(ERROR_INVALID_HANDLE);
    return 0;
  }
  // Both constants are 0, so only a flags value of 0 is accepted.
  if (flags != (FILE_NAME_NORMALIZED | VOLUME_NAME_DOS)) {
    setError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  u16 text = u"\\\\?\\" + f->finalPath;
  // Follows the size rule of copyOut: "C:\a" becomes 8 characters with the prefix, so chars of 8
  // returns 9 and writes nothing, while 9 succeeds and returns 8.
  if (!path || chars <= text.size()) return static_cast<DWORD>(text.size() + 1);
  std::copy(text.begin(), text.end(), path);
  path[text.size()] = 0;
  return static_cast<DWORD>(text.size());
}

BOOL WINAPI SetFileInformationByHandle(HANDLE handle, FILE_INFO_BY_HANDLE_CLASS infoClass, LPVOID info, DWORD size) {
  if (faulted("SetFileInformationByHandle")) return FALSE;
  OpenFile* f = fileOf(handle);
  if (!f) {
    setError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (infoClass != FileDispositionInfo || !info || size < sizeof(FILE_DISPOSITION_INFO)) {
    setError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Delete access is fixed when the handle is opened, while the read-only record is looked up now,
  // so a file made read-only after opening is refused too.
  if (!f->mayDelete || readOnly(f->path)) {
    setError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  // Nothing is deleted yet; closingFile does that. A false DeleteFile withdraws an earlier
  // request, including one made with FILE_FLAG_DELETE_ON_CLOSE.
  f->deleteOnClose = static_cast<FILE_DISPOSITION_INFO*>(info)->DeleteFile != 0;
  return TRUE;
}

// The open file a read or write goes to, or null (last error set) for a bad handle, an
// overlapped request, a missing buffer or a handle opened without that access.
static OpenFile* transferFile(HANDLE h, const void* buffer, DWORD bytes, LPVOID overlapped, bool write) {
  OpenFile* f = fileOf(h);
  // A null buffer is accepted when no bytes are asked for.
  if (!f || overlapped || (!buffer && bytes)) {
    setError(f ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (!(write ? f->write : f->read)) {
    setError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  return f;
}

BOOL WINAPI ReadFile(HANDLE h, LPVOID buffer, DWORD bytes, LPDWORD read, LPVOID overlapped) {
  if (faulted("ReadFile")) return FALSE;
  OpenFile* f = transferFile(h, buffer, bytes, overlapped, false);
  if (!f) return FALSE;
  std::ifstream in(f->host, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(f->position));
  in.read(static_cast<char*>(buffer), bytes);
  // A short read is a success. In a 10-byte file at position 8, a request for 4 bytes gives 2 and
  // moves to 10; the next call gives 0 and still returns TRUE, which is how the caller sees the
  // end.
  DWORD got = in.gcount() > 0 ? static_cast<DWORD>(in.gcount()) : 0;
  f->position += got;
  if (read) *read = got;
  return TRUE;
}

BOOL WINAPI WriteFile(HANDLE h, LPCVOID buffer, DWORD bytes, LPDWORD written, LPVOID overlapped) {
  if (faulted("WriteFile")) return FALSE;
  OpenFile* f = transferFile(h, buffer, bytes, overlapped, true);
  if (!f) return FALSE;
  // Opening for both input and output keeps the existing contents; output alone would empty the
  // file on each write. This mode does not create an absent file, so the stream then fails and the
  // check below reports it.
  std::fstream out(f->host, std::ios::binary | std::ios::in | std::ios::out);
  out.seekp(static_cast<std::streamoff>(f->position));
  out.write(static_cast<const char*>(buffer), bytes);
  if (!out) {
    setError(ERROR_WRITE_PROTECT);
    return FALSE;
  }
  // Moves only after a successful write, so a failed one can be repeated at the same place.
  f->position += bytes;
  if (written) *written = bytes;
  return TRUE;
}

DWORD WINAPI GetFileSize(HANDLE h, LPDWORD high) {
  OpenFile* f = fileOf(h);
  if (!f) {
    setError(ERROR_INVALID_HANDLE);
    return INVALID_FILE_SIZE;
  }
  std::error_code ec;
  uint64_t size = fs::file_size(f->host, ec);
  if (high) *high = static_cast<DWORD>(size >> 32);
  // INVALID_FILE_SIZE can also be the low half of a real size, so the last error is cleared for
  // the caller to tell the two apart.
  setError(NO_ERROR);
  return static_cast<DWORD>(size);
}
