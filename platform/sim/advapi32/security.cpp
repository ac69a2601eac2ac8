// Access tokens and SIDs of the simulated machine. The token of the calling process lists the
// machine's token groups, given as SID strings ("S-1-5-32-544").
#include <cstring>
#include <string>

#include "platform/win32.h"
#include "../core/machine.h"

using namespace sim;

namespace {
// Models access tokens as snapshots held in the handle table, and SIDs as plain byte blocks.
// OpenProcessToken fills a Token from the machine's group list and the process's account and
// elevation; the later calls query it, copy it or start a program with it. groups and attributes
// are parallel lists, so an entry must be added to both. The SID functions work on the same binary
// layout that sidFromString builds.
struct Token {
  std::vector<std::vector<uint8_t>> groups;
  std::vector<DWORD> attributes;
  bool elevated = false;  // whose process it is: elevation and account (processes_store.h)
  u16 user;
};

// A token group is a SID string, optionally followed by ";deny-only" for a group that a filtered
// token keeps only to deny access.
constexpr char kDenyOnly[] = ";deny-only";

// Binary form: revision, sub-authority count, 6-byte authority, 32-bit sub-authorities.
std::vector<uint8_t> sidFromString(const std::string& text) {
  // "S-1-5-32-544" gives the parts 5, 32 and 544 and so 16 bytes: 1, 2, the authority 0 0 0 0 0 5,
  // then 32 and 544 as four bytes each. Text without the "S-1-" prefix gives an empty result.
  std::vector<uint8_t> sid;
  if (text.rfind("S-1-", 0) != 0) return sid;
  std::vector<uint64_t> parts;
  size_t pos = 4;
  while (pos <= text.size()) {
    size_t dash = text.find('-', pos);
    parts.push_back(std::stoull(text.substr(pos, dash - pos)));
    if (dash == std::string::npos) break;
    pos = dash + 1;
  }
  if (parts.empty()) return sid;
  sid.push_back(1);
  // The first part is the authority, so it isn't counted as a sub-authority.
  sid.push_back(static_cast<uint8_t>(parts.size() - 1));
  // The authority is stored with its highest byte first, unlike the sub-authorities, which keep
  // the machine's own byte order.
  for (int i = 5; i >= 0; --i) sid.push_back(static_cast<uint8_t>(parts[0] >> (8 * i)));
  for (size_t i = 1; i < parts.size(); ++i) {
    uint32_t v = static_cast<uint32_t>(parts[i]);
    uint8_t b[4];
    std::memcpy(b, &v, 4);
    sid.insert(sid.end(), b, b + 4);
  }
  return sid;
}

// The length follows from the count in byte 1: with 2 sub-authorities it is 8 + 4 * 2 = 16. The
// pointer must not be null.
size_t sidLength(const void* sid) { return 8 + 4 * static_cast<const uint8_t*>(sid)[1]; }
}  // namespace

BOOL WINAPI OpenProcessToken(HANDLE process, DWORD, PHANDLE token) {
  if (faulted("OpenProcessToken")) return FALSE;
  // The calling process, or another one opened with the right to query it.
  auto* other = m().handles.get<ProcessObject>(reinterpret_cast<uintptr_t>(process), HandleKind::Process);
  // Stays null for the calling process's pseudo handle, and also for a handle whose process is no
  // longer in the table; the next test tells the two apart.
  LiveProcess* live = other ? m().processTable.find(other->id) : nullptr;
  if ((process != GetCurrentProcess() && !live) || !token) {
    setError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Either query right is enough. The calling process needs none through its pseudo handle, since
  // live is null there.
  if (live && !(other->access & (PROCESS_QUERY_INFORMATION | PROCESS_QUERY_LIMITED_INFORMATION))) {
    setError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  // Checked after the handle, so a bad handle is still reported as invalid when tokens are
  // unreadable.
  if (!m().tokenReadable) {
    setError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  auto t = std::make_shared<Token>();
  // Copied by value because the suffix is cut off below: "S-1-5-32-544;deny-only" becomes the bare
  // SID with the deny-only attribute. The groups are the machine's for any process; only elevation
  // and user differ.
  for (std::string g : m().tokenGroups) {
    DWORD attributes = SE_GROUP_ENABLED;
    size_t mark = g.find(kDenyOnly);
    if (mark != std::string::npos) {
      g.erase(mark);
      attributes = SE_GROUP_USE_FOR_DENY_ONLY;
    }
    t->groups.push_back(sidFromString(g));
    t->attributes.push_back(attributes);
  }
  t->elevated = live ? live->elevated : m().processTable.currentElevated;
  t->user = live ? live->tokenUser : m().processTable.currentTokenUser;
  *token = reinterpret_cast<HANDLE>(m().handles.open(HandleKind::Token, t));
  return TRUE;
}

BOOL WINAPI GetTokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS cls, LPVOID info, DWORD size, PDWORD returned) {
  if (faulted("GetTokenInformation")) return FALSE;
  auto* t = m().handles.get<Token>(reinterpret_cast<uintptr_t>(token), HandleKind::Token);
  if (!t) {
    setError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Without returned, this query falls through to the check below and ends in
  // ERROR_INVALID_PARAMETER.
  if (cls == TokenElevation && returned) {
    *returned = sizeof(TOKEN_ELEVATION);
    if (!info || size < sizeof(TOKEN_ELEVATION)) {
      setError(ERROR_INSUFFICIENT_BUFFER);
      return FALSE;
    }
    static_cast<TOKEN_ELEVATION*>(info)->TokenIsElevated = t->elevated ? 1 : 0;
    return TRUE;
  }
  if (cls != TokenGroups || !returned) {
    setError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  size_t n = t->groups.size();
  // TOKEN_GROUPS itself declares one array entry, so the head keeps room for one even with no
  // groups. The SIDs are placed after the whole array.
  size_t head = offsetof(TOKEN_GROUPS, Groups) + sizeof(SID_AND_ATTRIBUTES) * (n ? n : 1);
  size_t need = head;
  for (const auto& g : t->groups) need += g.size();
  *returned = static_cast<DWORD>(need);
  // The needed size is already in returned, so a caller can ask with a null buffer first and then
  // call again with that size.
  if (!info || size < need) {
    setError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  auto* groups = static_cast<TOKEN_GROUPS*>(info);
  groups->GroupCount = static_cast<DWORD>(n);
  uint8_t* strings = static_cast<uint8_t*>(info) + head;
  for (size_t i = 0; i < n; ++i) {
    std::memcpy(strings, t->groups[i].data(), t->groups[i].size());
    // Points into the caller's own buffer, so the SIDs live only as long as it does, and a byte
    // copy of the buffer would still point into the old one.
    groups->Groups[i].Sid = strings;
    groups->Groups[i].Attributes = t->attributes[i];
    strings += t->groups[i].size();
  }
  return TRUE;
}

BOOL WINAPI AllocateAndInitializeSid(PSID_IDENTIFIER_AUTHORITY authority, BYTE count, DWORD a0, DWORD a1, DWORD a2,
                                     DWORD a3, DWORD a4, DWORD a5, DWORD a6, DWORD a7, PSID* sid) {
  if (faulted("AllocateAndInitializeSid")) return FALSE;
  // Eight is the number of sub-authority arguments; a larger count would read past subs below.
  if (!authority || !sid || count > 8) {
    setError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto* p = static_cast<uint8_t*>(m().allocate(8 + 4 * count, true));
  p[0] = 1;
  p[1] = count;
  std::memcpy(p + 2, authority->Value, 6);
  DWORD subs[8] = {a0, a1, a2, a3, a4, a5, a6, a7};
  // Only the first count values are used; the remaining arguments are ignored.
  std::memcpy(p + 8, subs, 4 * count);
  *sid = p;
  return TRUE;
}

// Gives back a block from AllocateAndInitializeSid. SIDs returned by GetTokenInformation lie
// inside the caller's buffer and must not be passed here.
PVOID WINAPI FreeSid(PSID sid) {
  m().release(sid);
  return nullptr;
}

// Looks only at null and the revision byte, not at the sub-authority count.
BOOL WINAPI IsValidSid(PSID sid) { return sid && static_cast<uint8_t*>(sid)[0] == 1; }

DWORD WINAPI GetLengthSid(PSID sid) { return static_cast<DWORD>(sidLength(sid)); }

BOOL WINAPI EqualSid(PSID a, PSID b) {
  if (!IsValidSid(a) || !IsValidSid(b)) return FALSE;
  size_t n = sidLength(a);
  // The lengths are compared first, so memcmp never reads past the end of the shorter SID.
  return n == sidLength(b) && std::memcmp(a, b, n) == 0;
}

BOOL WINAPI DuplicateTokenEx(HANDLE token, DWORD, LPSECURITY_ATTRIBUTES, SECURITY_IMPERSONATION_LEVEL, TOKEN_TYPE,
                             PHANDLE newToken) {
  if (faulted("DuplicateTokenEx")) return FALSE;
  auto* t = m().handles.get<Token>(reinterpret_cast<uintptr_t>(token), HandleKind::Token);
  if (!t || !newToken) {
    // A bad token handle is reported ahead of a null output pointer when both are wrong.
    setError(t ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  *newToken = reinterpret_cast<HANDLE>(m().handles.open(HandleKind::Token, std::make_shared<Token>(*t)));
  return TRUE;
}

// Starts a program as the account of `token`, with that token's elevation.
BOOL WINAPI CreateProcessAsUserW(HANDLE token, LPCWSTR application, LPWSTR commandLine, LPSECURITY_ATTRIBUTES,
                                 LPSECURITY_ATTRIBUTES, BOOL inherit, DWORD flags, LPVOID, LPCWSTR currentDirectory,
                                 LPSTARTUPINFOW startup, LPPROCESS_INFORMATION info) {
  if (faulted("CreateProcessAsUserW")) return FALSE;
  auto* t = m().handles.get<Token>(reinterpret_cast<uintptr_t>(token), HandleKind::Token);
  if (!t) {
    setError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Only the account and elevation are passed on; the token's groups have no effect on the new
  // process.
  return startProcessAs(t->user, t->elevated, application, commandLine, inherit, flags, currentDirectory, startup,
                        info);
}
