/*
 * Turns a language code into a one-bit value and delivers it in two forms: tagged text that also
 * carries a host name, and printer data written through an open handle. Both forms use the same
 * table lookup, so one code gives one value in each. No state is kept between calls.
 */
#include "selvin/printers/language.h"

#include "common/text.h"

namespace selvin {

namespace {

struct LanguageCode {
  const char* code;
  DWORD value;
};
// 0x40000 belongs to no code.
constexpr LanguageCode kLanguages[] = {
    {"UK", 0x1},    {"FR", 0x2},     {"US", 0x4},     {"DE", 0x8},      {"NL", 0x10},
    {"IT", 0x20},   {"PT", 0x40},    {"DK", 0x80},    {"SE", 0x100},    {"ES", 0x200},
    {"NO", 0x400},  {"FI", 0x800},   {"PL", 0x1000},  {"CZ", 0x2000},   {"HU", 0x4000},
    {"CS", 0x8000}, {"CT", 0x10000}, {"JP", 0x20000}, {"RU", 0x80000},  {"KO", 0x100000},
};
constexpr DWORD kUsEnglish = 0x4;

constexpr char kLanguageOpen[] = "<RYNTAM_LANGUAGE>LANGUAGE=";
constexpr char kLanguageClose[] = "</RYNTAM_LANGUAGE>";
constexpr char kHostOpen[] = "<RYNTAM_HOSTNAME>HOSTNAME=";
constexpr char kHostClose[] = "</RYNTAM_HOSTNAME>";
constexpr char kLanguageValueName[] = "Language";

}  // namespace

DWORD LanguageValue(const char* code) {
  for (const LanguageCode& l : kLanguages)
    if (kit::TextEqual(code, l.code)) return l.value;
  // Lower-case "fr" matches no entry, so it gives 0x4, not 0x2.
  return kUsEnglish;
}

bool HostNameFits(const char* host) {
  return kit::TextLength(host) <= kMaxHostNameChars && !kit::ContainsAny(host, "<>");
}

bool FormatLanguageText(const char* code, const char* host, char (&text)[kLanguageTextBytes]) {
  text[0] = 0;
  // The host is checked before the code, so a bad host fails even when the code is empty.
  if (!HostNameFits(host)) return false;
  if (kit::IsEmpty(code)) return true;
  char value[12];
  kit::FormatHex(value, sizeof(value), LanguageValue(code));
  const char* parts[] = {kLanguageOpen, value, kLanguageClose, kHostOpen, host ? host : "", kHostClose};
  for (const char* part : parts)
    if (!kit::AppendText(text, sizeof(text), part)) {
      // Drops the parts already appended, so that no half-tagged text is left.
      text[0] = 0;
      return false;
    }
  return true;
}

// The handle needs administer access, or the spooler refuses the write.
bool StoreLanguage(HANDLE printer, const char* code) {
  DWORD value = LanguageValue(code);
  return SetPrinterDataA(printer, const_cast<LPSTR>(kLanguageValueName), REG_DWORD, reinterpret_cast<LPBYTE>(&value),
                         sizeof(value)) == ERROR_SUCCESS;
}

}  // namespace selvin
