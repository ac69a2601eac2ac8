// Security descriptors in SDDL text (advapi32) for the simulated machine.
//
// A descriptor is a self-relative block from LocalAlloc: the documented 20-byte header (revision
// 1, control word with SE_SELF_RELATIVE), then the checked SDDL text the descriptor was made
// from. The machine keeps descriptors with the objects they protect and hands them back; it
// does not evaluate them, so the text is all a test needs to read back what an object carries.
#include <cctype>
#include <cstring>
#include <map>
#include <string>

#include "platform/win32.h"
#include "../core/machine.h"

using namespace sim;

namespace {

// Turns SDDL text into descriptor blocks and back. toDescriptor checks the whole text against the
// tables below, then stores it unchanged behind a header; toText reads it back through
// textOfDescriptor, splits it with the same parser and joins the requested parts. The mark after
// the header tells these blocks from other descriptors, so the writer and textOfDescriptor must
// agree on the layout.
constexpr WORD kSelfRelative = 0x8000;
constexpr WORD kDaclPresent = 0x0004;
constexpr WORD kSaclPresent = 0x0010;
// The four offsets are never filled in by toDescriptor; readers go by the mark and the byte count
// instead.
constexpr size_t kHeader = 20;  // revision, Sbz1, control, four offsets
constexpr char kMark[4] = {'S', 'D', 'D', 'L'};
// 20 + 8 = 28: the mark is at 20, the byte count at 24 and the text starts at 28.
constexpr size_t kTextAt = kHeader + 8;  // mark, then the text's byte count

// Codes repeat between the tables with other meanings, such as WD here and in kRights, so each ACE
// field must be checked against its own table.
const char* const kSidAliases[] = {"AN", "AO", "AU", "BA", "BG", "BO", "BU", "CA", "CG", "CO", "DA", "DC", "DD",
                                   "DG", "DU", "EA", "ED", "IU", "LA", "LG", "LS", "NO", "NS", "NU", "PA", "PO",
                                   "PS", "PU", "RC", "RD", "RE", "RO", "RS", "RU", "SA", "SO", "SU", "SY", "WD"};
const char* const kAceTypes[] = {"A", "D", "OA", "OD", "AU", "AL", "OU", "OL", "ML"};
const char* const kAceFlags[] = {"CI", "OI", "NP", "IO", "ID", "SA", "FA"};
const char* const kRights[] = {"GA", "GR", "GW", "GX", "RC", "SD", "WD", "WO", "RP", "WP", "CC", "DC", "LC",
                               "SW", "LO", "DT", "CR", "FA", "FR", "FW", "FX", "KA", "KR", "KW", "KX"};

// The comparison is exact, so lower-case codes such as "ba" are refused.
template <size_t N>
bool oneOf(const std::string& s, const char* const (&set)[N]) {
  for (const char* k : set)
    if (s == k) return true;
  return false;
}

// A run of two-letter codes from `set` (empty allowed).
template <size_t N>
bool pairsOf(const std::string& s, const char* const (&set)[N]) {
  // An odd length can't be a run of pairs, and the check keeps substr below from yielding a single
  // letter at the end.
  if (s.size() % 2) return false;
  for (size_t i = 0; i < s.size(); i += 2)
    if (!oneOf(s.substr(i, 2), set)) return false;
  return true;
}

// Accepts a two-letter alias or a numeric SID such as "S-1-5-32-544". It checks the form only, not
// the number of sub-authorities or their range.
bool isSid(const std::string& s) {
  if (oneOf(s, kSidAliases)) return true;
  if (s.rfind("S-1-", 0) != 0 || s.size() < 5) return false;
  // Starts after "S-1-", so s[i - 1] is always valid. A dash right after another is refused here
  // and a trailing one below, so each number has at least one digit.
  for (size_t i = 4; i < s.size(); ++i)
    if (!(std::isdigit(static_cast<unsigned char>(s[i])) || (s[i] == '-' && s[i - 1] != '-'))) return false;
  return s.back() != '-';
}

// An access mask such as "0x1f01ff"; at least one digit must follow the prefix.
bool isHex(const std::string& s) {
  if (s.size() < 3 || s[0] != '0' || (s[1] != 'x' && s[1] != 'X')) return false;
  for (size_t i = 2; i < s.size(); ++i)
    if (!std::isxdigit(static_cast<unsigned char>(s[i]))) return false;
  return true;
}

// Empty fields are kept, since their position matters: "A;;GA;;;SY" gives six fields, with 1, 3
// and 4 empty. Empty input gives one empty field.
std::vector<std::string> split(const std::string& s, char by) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t at; (at = s.find(by, start)) != std::string::npos; start = at + 1) out.push_back(s.substr(start, at - start));
  out.push_back(s.substr(start));
  return out;
}

// "(type;flags;rights;object guid;inherited object guid;sid)"
bool isAce(const std::string& ace) {
  auto f = split(ace, ';');
  if (f.size() != 6) return false;
  // The flags may be empty but the rights may not; pairsOf accepts an empty string, hence the last
  // test. The two GUID fields are not checked.
  return oneOf(f[0], kAceTypes) && pairsOf(f[1], kAceFlags) && (pairsOf(f[2], kRights) || isHex(f[2])) &&
         isSid(f[5]) && !f[2].empty();
}

// An ACL part: flags ("P", "AI", "AR", "NO_ACCESS_CONTROL") and then ACEs in parentheses.
bool isAcl(const std::string& acl) {
  size_t open = acl.find('(');
  // Without a parenthesis, open is npos and the whole text is taken as flags. An empty ACL passes,
  // so "D:" is well formed.
  std::string flags = acl.substr(0, open);
  for (size_t i = 0; i < flags.size();) {
    // Flags may follow one another without separators: "PAI" is read as P, then AI. compare stops
    // at the end of the string, so a short rest simply doesn't match.
    if (flags.compare(i, 17, "NO_ACCESS_CONTROL") == 0) {
      i += 17;
    } else if (flags.compare(i, 2, "AI") == 0 || flags.compare(i, 2, "AR") == 0) {
      i += 2;
    } else if (flags[i] == 'P') {
      i += 1;
    } else {
      return false;
    }
  }
  while (open != std::string::npos && open < acl.size()) {
    if (acl[open] != '(') return false;
    size_t close = acl.find(')', open);
    if (close == std::string::npos || !isAce(acl.substr(open + 1, close - open - 1))) return false;
    // The next ACE must start right here; a space or other text between ACEs fails the check at
    // the top of the loop.
    open = close + 1;
  }
  return true;
}

// The parts of an SDDL text by their letter ('O', 'G', 'D', 'S'); false for malformed text.
bool parts(const std::string& text, std::map<char, std::string>& out) {
  size_t i = 0;
  while (i < text.size()) {
    // Each part must start with a known letter and a colon, and no letter may occur twice. Empty
    // text skips the loop and counts as well formed with no parts.
    if (i + 1 >= text.size() || text[i + 1] != ':' || std::string("OGDS").find(text[i]) == std::string::npos ||
        out.count(text[i]))
      return false;
    char part = text[i];
    size_t j = i + 2, depth = 0;
    for (; j < text.size(); ++j) {
      if (text[j] == '(') ++depth;
      if (text[j] == ')') --depth;
      // A part ends before the next letter and colon outside parentheses. In "O:BAG:SY" the scan
      // from 2 stops at the G at 4, so O gets "BA" and the next round starts at G.
      if (depth == 0 && j + 1 < text.size() && text[j + 1] == ':' && std::string("OGDS").find(text[j]) != std::string::npos)
        break;
    }
    out[part] = text.substr(i + 2, j - i - 2);
    i = j;
  }
  // Bodies are checked only after the split. On failure out may already hold parts, so callers
  // must not use it after false.
  for (auto& [letter, body] : out) {
    bool ok = (letter == 'O' || letter == 'G') ? isSid(body) : isAcl(body);
    if (!ok) return false;
  }
  return true;
}

// Aliases of accounts of the computer's domain: on a workgroup computer they name no account.
const char* const kDomainAliases[] = {"CA", "DA", "DC", "DD", "DG", "DU", "EA", "PA", "RO", "RS", "SA"};

// Whether a part names an account of the domain, as owner, group or in an ACE.
bool namesDomainAccount(char letter, const std::string& body) {
  if (letter == 'O' || letter == 'G') return oneOf(body, kDomainAliases);
  // Expects a body that parts has accepted, where each parenthesis opened is also closed.
  for (size_t open = body.find('('); open != std::string::npos; open = body.find('(', open + 1)) {
    size_t close = body.find(')', open);
    auto fields = split(body.substr(open + 1, close - open - 1), ';');
    if (fields.size() == 6 && oneOf(fields[5], kDomainAliases)) return true;
  }
  return false;
}

// The SDDL text held by a descriptor the machine made; nullopt for any other block.
std::optional<std::string> textOfDescriptor(PSECURITY_DESCRIPTOR sd) {
  if (!sd) return std::nullopt;
  const auto* b = static_cast<const uint8_t*>(sd);
  // Copied with memcpy because the block is read as bytes and needn't be aligned for a WORD.
  WORD control;
  std::memcpy(&control, b + 2, 2);
  if (b[0] != 1 || !(control & kSelfRelative) || std::memcmp(b + kHeader, kMark, 4) != 0) return std::nullopt;
  DWORD bytes;
  std::memcpy(&bytes, b + kHeader + 4, 4);
  // The length comes from the block, as toDescriptor stores no terminator after the text.
  return std::string(reinterpret_cast<const char*>(b + kTextAt), bytes);
}

template <class Ch>
BOOL toDescriptor(const Ch* text, DWORD revision, PSECURITY_DESCRIPTOR* sd, PULONG size, const char* fn) {
  // A planned fault ends the call before the arguments are looked at, so it wins over the
  // parameter errors.
  if (faulted(fn)) return FALSE;
  if (!text || !sd) {
    setError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Null pointers are reported before a wrong revision, so a call with both gets
  // ERROR_INVALID_PARAMETER.
  if (revision != SDDL_REVISION_1) {
    setError(ERROR_UNKNOWN_REVISION);
    return FALSE;
  }
  std::string sddl = narrow(textOf(text));
  std::map<char, std::string> found;
  if (!parts(sddl, found)) {
    setError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Runs after parts, so malformed text is reported as such even if it names a domain alias. On a
  // computer in a domain the aliases are accepted.
  if (m().domain.empty())
    for (const auto& [letter, body] : found)
      if (namesDomainAccount(letter, body)) {
        setError(ERROR_NONE_MAPPED);
        return FALSE;
      }
  // "D:(A;;GA;;;SY)" has 14 characters, so its block takes 28 + 14 = 42 bytes.
  // GetSecurityDescriptorLength works out the same sum.
  size_t total = kTextAt + sddl.size();
  auto* block = static_cast<uint8_t*>(m().allocate(total, true));
  if (!block) {
    setError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  // Presence depends on the letter, not on the content: "D:" alone gives 0x8004, and a text with
  // both D and S gives 0x8014.
  WORD control = kSelfRelative | (found.count('D') ? kDaclPresent : 0) | (found.count('S') ? kSaclPresent : 0);
  block[0] = 1;
  std::memcpy(block + 2, &control, 2);
  std::memcpy(block + kHeader, kMark, 4);
  DWORD bytes = static_cast<DWORD>(sddl.size());
  std::memcpy(block + kHeader + 4, &bytes, 4);
  std::memcpy(block + kTextAt, sddl.data(), sddl.size());
  *sd = block;
  // Both outputs are set only on success; after an error the caller's variables keep their old
  // values.
  if (size) *size = static_cast<ULONG>(total);
  return TRUE;
}

template <class Ch>
BOOL toText(PSECURITY_DESCRIPTOR sd, DWORD revision, SECURITY_INFORMATION wanted, Ch** text, PULONG length,
            const char* fn) {
  if (faulted(fn)) return FALSE;
  if (!text) {
    setError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (revision != SDDL_REVISION_1) {
    setError(ERROR_UNKNOWN_REVISION);
    return FALSE;
  }
  // A null or foreign block gives nullopt, and it shares ERROR_INVALID_SECURITY_DESCR with text
  // that doesn't parse.
  auto sddl = textOfDescriptor(sd);
  std::map<char, std::string> found;
  if (!sddl || !parts(*sddl, found)) {
    setError(ERROR_INVALID_SECURITY_DESCR);
    return FALSE;
  }
  std::string out;
  // This order fixes the output: a descriptor made from "D:...O:BA" is returned with the owner
  // first.
  const std::pair<char, SECURITY_INFORMATION> order[] = {{'O', OWNER_SECURITY_INFORMATION},
                                                         {'G', GROUP_SECURITY_INFORMATION},
                                                         {'D', DACL_SECURITY_INFORMATION},
                                                         {'S', SACL_SECURITY_INFORMATION}};
  // A requested part that the descriptor lacks is left out without an error. If nothing matches,
  // the result is an empty string with length 1.
  for (const auto& [letter, bit] : order)
    if ((wanted & bit) && found.count(letter)) out += std::string(1, letter) + ":" + found[letter];
  // One unit more than the text, for the terminator; the copy loop below fills only the text
  // itself.
  auto* block = static_cast<Ch*>(m().allocate((out.size() + 1) * sizeof(Ch), true));
  if (!block) {
    setError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  for (size_t i = 0; i < out.size(); ++i) block[i] = static_cast<Ch>(out[i]);
  *text = block;
  // Counts characters including the terminator, not bytes, so it is the same for the A and W
  // calls.
  if (length) *length = static_cast<ULONG>(out.size() + 1);
  return TRUE;
}

}  // namespace

BOOL WINAPI ConvertStringSecurityDescriptorToSecurityDescriptorA(LPCSTR text, DWORD revision,
                                                                 PSECURITY_DESCRIPTOR* descriptor, PULONG size) {
  return toDescriptor(text, revision, descriptor, size, "ConvertStringSecurityDescriptorToSecurityDescriptorA");
}

BOOL WINAPI ConvertStringSecurityDescriptorToSecurityDescriptorW(LPCWSTR text, DWORD revision,
                                                                 PSECURITY_DESCRIPTOR* descriptor, PULONG size) {
  return toDescriptor(text, revision, descriptor, size, "ConvertStringSecurityDescriptorToSecurityDescriptorW");
}

BOOL WINAPI ConvertSecurityDescriptorToStringSecurityDescriptorA(PSECURITY_DESCRIPTOR descriptor, DWORD revision,
                                                                 SECURITY_INFORMATION parts, LPSTR* text,
                                                                 PULONG length) {
  return toText(descriptor, revision, parts, text, length, "ConvertSecurityDescriptorToStringSecurityDescriptorA");
}

BOOL WINAPI ConvertSecurityDescriptorToStringSecurityDescriptorW(PSECURITY_DESCRIPTOR descriptor, DWORD revision,
                                                                 SECURITY_INFORMATION parts, LPWSTR* text,
                                                                 PULONG length) {
  return toText(descriptor, revision, parts, text, length, "ConvertSecurityDescriptorToStringSecurityDescriptorW");
}

BOOL WINAPI IsValidSecurityDescriptor(PSECURITY_DESCRIPTOR descriptor) {
  return textOfDescriptor(descriptor).has_value();
}

// Returns 0 for null and for blocks that toDescriptor didn't make.
DWORD WINAPI GetSecurityDescriptorLength(PSECURITY_DESCRIPTOR descriptor) {
  auto text = textOfDescriptor(descriptor);
  return text ? static_cast<DWORD>(kTextAt + text->size()) : 0;
}
