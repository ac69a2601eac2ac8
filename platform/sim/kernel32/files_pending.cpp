// MoveFileEx, and the file operations that wait for the next start of the machine.
#include "files_pending.h"

#include <cstring>
#include <filesystem>

#include "../win/files.h"

namespace fs = std::filesystem;
using namespace sim;

namespace {

constexpr char16_t kNtPrefix[] = u"\\??\\";

// Without create, an absent key or value gives null and the registry stays unchanged. With create,
// both are made, the value starting as a single 16-bit NUL, which is an empty list. The pointer
// leads into the registry, so changes through it change the stored value.
std::vector<uint8_t>* rawValue(Machine& machine, bool create) {
  RegKey* key = create ? &machine.registry.ensure(pending::kSessionManagerKey)
                       : machine.registry.find(pending::kSessionManagerKey);
  if (!key) return nullptr;
  auto it = key->values.find(pending::kValueName);
  if (it == key->values.end()) {
    if (!create) return nullptr;
    RegValue& created = key->values[pending::kValueName];
    created = RegValue{7 /*REG_MULTI_SZ*/, {0, 0}};
    return &created.data;
  }
  return &it->second.data;
}

// The strings of the value, empty ones included (a deletion's target is empty).
std::vector<u16> strings(const std::vector<uint8_t>& data) {
  std::vector<u16> out;
  u16 all(data.size() / 2, 0);
  std::memcpy(all.data(), data.data(), all.size() * 2);
  size_t start = 0;
  for (size_t i = 0; i < all.size(); ++i) {
    // Only a NUL ends a string, so text after the last NUL is dropped.
    if (all[i] != 0) continue;
    out.push_back(all.substr(start, i - start));
    start = i + 1;
  }
  // The list ends with the empty string of its final NUL.
  while (out.size() % 2 && !out.empty() && out.back().empty()) out.pop_back();
  return out;
}

// Reads the list, adds the pair and writes everything again, because bytes added at the end would
// land behind the final NUL. Characters are stored low byte first: "A" becomes 0x41, 0x00.
void append(Machine& machine, const u16& source, const u16& target) {
  std::vector<uint8_t>& data = *rawValue(machine, true);
  std::vector<u16> items = strings(data);
  items.push_back(source);
  items.push_back(target);
  data.clear();
  for (const u16& s : items) {
    for (char16_t c : s) {
      data.push_back(static_cast<uint8_t>(c));
      data.push_back(static_cast<uint8_t>(c >> 8));
    }
    data.push_back(0);
    data.push_back(0);
  }
  data.push_back(0);
  data.push_back(0);
}

u16 plainPath(const u16& stored) {
  u16 p = stored;
  if (!p.empty() && p[0] == u'!') p = p.substr(1);
  if (p.rfind(kNtPrefix, 0) == 0) p = p.substr(4);
  return p;
}

bool sameDrive(const u16& a, const u16& b) { return a.size() > 1 && b.size() > 1 && equalNoCase(a.substr(0, 2), b.substr(0, 2)); }

bool isAdministrator() {
  for (const auto& g : m().tokenGroups)
    if (g == "S-1-5-32-544") return true;
  return false;
}

template <class Ch>
u16 str(const Ch* s) {
  if constexpr (sizeof(Ch) == 1) return fromAnsi(s);
  else return u16(reinterpret_cast<const char16_t*>(s));
}

template <class Ch>
BOOL moveFileEx(const Ch* existing, const Ch* target, DWORD flags, const char* fn) {
  if (faulted(fn)) return FALSE;
  // A null target means deletion, which is possible only as a delayed operation; a delayed move
  // cannot be combined with MOVEFILE_COPY_ALLOWED.
  if (!existing || (!target && !(flags & MOVEFILE_DELAY_UNTIL_REBOOT)) ||
      ((flags & MOVEFILE_DELAY_UNTIL_REBOOT) && (flags & MOVEFILE_COPY_ALLOWED))) {
    setError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Machine& mc = m();
  u16 from = mc.fullPath(str(existing));
  u16 to = target ? mc.fullPath(str(target)) : u16();
  if (from.empty() || (target && to.empty())) {
    setError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  if (flags & MOVEFILE_DELAY_UNTIL_REBOOT) {
    // The list lives under HKEY_LOCAL_MACHINE: only an administrator may add to it.
    if (!isAdministrator()) {
      setError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
    // An empty string stands for deletion, and a leading "!" records that an existing target may
    // be replaced. Whether the files exist is not checked here but left to restart.
    u16 stored = to.empty() ? u16() : (flags & MOVEFILE_REPLACE_EXISTING ? u16(u"!") : u16()) + kNtPrefix + to;
    append(mc, kNtPrefix + from, stored);
    return TRUE;
  }
  std::error_code ec;
  fs::path hostFrom = mc.hostPath(from), hostTo = mc.hostPath(to);
  if (!fs::exists(hostFrom, ec)) {
    setError(fs::exists(hostFrom.parent_path(), ec) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  if (!fs::is_directory(hostTo.parent_path(), ec)) {
    setError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  if (!sameDrive(from, to) && !(flags & MOVEFILE_COPY_ALLOWED)) {
    setError(ERROR_NOT_SAME_DEVICE);
    return FALSE;
  }
  if (fs::exists(hostTo, ec)) {
    // An existing folder is never replaced, even with MOVEFILE_REPLACE_EXISTING.
    if (!(flags & MOVEFILE_REPLACE_EXISTING) || fs::is_directory(hostTo, ec)) {
      setError(ERROR_ALREADY_EXISTS);
      return FALSE;
    }
    if (mc.filesInUse.count(to)) {
      setError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
  }
  // The name of a file in use moves; the file stays open under its new name.
  fs::rename(hostFrom, hostTo, ec);
  if (ec) {
    setError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  // The in-use mark belongs to a path, so it has to follow the file to its new name.
  if (mc.filesInUse.erase(from)) mc.filesInUse.insert(to);
  auto attributes = mc.fileAttributes.find(from);
  if (attributes != mc.fileAttributes.end()) {
    // Copied out first, because erasing the record makes the iterator invalid.
    DWORD a = attributes->second;
    mc.fileAttributes.erase(attributes);
    mc.fileAttributes[to] = a;
  }
  return TRUE;
}

}  // namespace

// Returns copies of the pairs, or an empty list when there is no value, and does not create the
// value by asking.
std::vector<std::pair<u16, u16>> pending::operations(Machine& machine) {
  std::vector<std::pair<u16, u16>> out;
  std::vector<uint8_t>* data = rawValue(machine, false);
  if (!data) return out;
  std::vector<u16> items = strings(*data);
  for (size_t i = 0; i + 1 < items.size(); i += 2) out.emplace_back(items[i], items[i + 1]);
  return out;
}

// Adds a deletion directly, without the administrator check of moveFileEx. The path is stored as
// given, so it has to be full already.
void pending::schedule(Machine& machine, const u16& path) { append(machine, kNtPrefix + path, u16()); }

// Runs the operations in the order they were added, so a later one sees the results of those
// before it.
void pending::restart(Machine& machine) {
  // A restart closes everything, so no file counts as in use afterwards.
  machine.filesInUse.clear();
  for (const auto& [source, target] : operations(machine)) {
    std::error_code ec;
    fs::path from = machine.hostPath(plainPath(source));
    if (from.empty()) continue;
    if (target.empty()) {
      // A folder goes only when it is empty, as at a real start.
      fs::remove(from, ec);
      if (!ec) machine.fileAttributes.erase(plainPath(source));
      continue;
    }
    fs::path to = machine.hostPath(plainPath(target));
    if (to.empty()) continue;
    // Without the "!" an existing target is kept and the move is skipped.
    if (fs::exists(to, ec) && target[0] != u'!') continue;
    fs::rename(from, to, ec);
  }
  // The whole value goes, whether or not each operation succeeded, so an operation gets a single
  // try.
  if (RegKey* key = machine.registry.find(kSessionManagerKey)) key->values.erase(kValueName);
}

BOOL WINAPI MoveFileExA(LPCSTR existing, LPCSTR target, DWORD flags) {
  return moveFileEx(existing, target, flags, "MoveFileExA");
}
BOOL WINAPI MoveFileExW(LPCWSTR existing, LPCWSTR target, DWORD flags) {
  return moveFileEx(existing, target, flags, "MoveFileExW");
}
