/*
 * Decides whether the calling process may start printer work. The groups in its token are fetched
 * with a sizing call and a filling call, then compared with built-in SIDs constructed here; the
 * first match that is not deny-only grants the right. The entry sequence asks about rights,
 * platform and spooler in that order and stops at the first failure, so a caller without rights
 * never reaches the spooler test.
 */
#include "dravo/frontend/entry_checks.h"

#include "common/handles.h"
#include "dravo/packages/target_environment.h"
#include "dravo/printers/lookups.h"

namespace dravo {

namespace {
constexpr DWORD kPowerUsersExcludedMajor = 5;
constexpr DWORD kPowerUsersExcludedMinor = 1;

bool PowerUsersCount() {
  OSVERSIONINFOW version = {};
  version.dwOSVersionInfoSize = sizeof(version);
  if (!GetVersionExW(&version)) return false;
  // Both parts must match to exclude Power Users: 5.1 gives false, while 5.0 and 5.2 give true. A
  // failed version query also gives false, which leaves administrators only.
  return !(version.dwMajorVersion == kPowerUsersExcludedMajor && version.dwMinorVersion == kPowerUsersExcludedMinor);
}

bool MakeBuiltinSid(DWORD rid, kit::ScopedSid& sid) {
  SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
  // Two subauthorities, the built-in domain and the alias, make up the SID; for administrators the
  // result is S-1-5-32-544.
  return AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, rid, 0, 0, 0, 0, 0, 0, sid.put()) != FALSE;
}
}  // namespace

DWORD CheckRights() {
  kit::ScopedKernelHandle token;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.put())) return PVX_ACCESS_DENIED;
  DWORD needed = 0;
  // With no buffer this call has to fail with ERROR_INSUFFICIENT_BUFFER; after any other outcome
  // `needed` is no usable size.
  if (GetTokenInformation(token.get(), TokenGroups, nullptr, 0, &needed) ||
      GetLastError() != ERROR_INSUFFICIENT_BUFFER)
    return PVX_ACCESS_DENIED;
  kit::HeapBlock info(needed);
  if (!info.valid() || !GetTokenInformation(token.get(), TokenGroups, info.as(), needed, &needed))
    return PVX_ACCESS_DENIED;

  kit::ScopedSid admins, powerUsers;
  if (!MakeBuiltinSid(DOMAIN_ALIAS_RID_ADMINS, admins) || !MakeBuiltinSid(DOMAIN_ALIAS_RID_POWER_USERS, powerUsers))
    return PVX_ACCESS_DENIED;
  bool acceptPowerUsers = PowerUsersCount();

  const TOKEN_GROUPS* groups = info.as<TOKEN_GROUPS>();
  for (DWORD i = 0; i < groups->GroupCount; ++i) {
    const SID_AND_ATTRIBUTES& g = groups->Groups[i];
    // A group kept only to deny access (a filtered, non-elevated token) grants nothing.
    if (g.Attributes & SE_GROUP_USE_FOR_DENY_ONLY) continue;
    if (EqualSid(g.Sid, admins.get())) return PVX_OK;
    if (acceptPowerUsers && EqualSid(g.Sid, powerUsers.get())) return PVX_OK;
  }
  return PVX_ACCESS_DENIED;
}

DWORD RunEntryChecks() {
  DWORD r = CheckRights();
  if (r != PVX_OK) return r;
  // The three values are only needed to make the call; the return code alone decides.
  DWORD version = 0, bitness = 0, productClass = 0;
  r = GetTargetEnvironment(&version, &bitness, &productClass);
  if (r != PVX_OK) return r;
  return TestSpoolerRunning(ServiceAccess::Full);
}

}  // namespace dravo
