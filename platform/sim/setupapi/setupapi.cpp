// The setup API of the simulated machine: INF files read from the machine's files.
// What is read and how is described in win/setupapi.h.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <type_traits>
#include <utility>

#include "../kernel32/files_memory.h"
#include "../core/machine.h"
#include "../win/setupapi.h"

using namespace sim;

namespace {

// A parsed INF keeps every section name, key and field in one text, one after another; the
// records below say where each lies in it. A file is read with a handful of blocks, whatever
// its number of lines and fields.
struct Span {
  uint32_t at = 0, size = 0;
};

struct InfLine {
  Span key;
  bool hasKey = false;
  uint32_t firstField = 0, fieldCount = 0;  // in InfFile::fields
  uint32_t section = 0;
};

struct InfFile;

struct InfSection {
  Span name;
  uint32_t firstLine = 0, lineCount = 0;  // in InfFile::lines, in file order

  // The numbers (within the section) of the lines with `key`, in order, as [first, last). The
  // index is made at the first search: most sections of a file are never searched by key.
  std::pair<const uint32_t*, const uint32_t*> linesWith(const InfFile& inf, u16view key) const;

 private:
  mutable std::vector<uint32_t> byKey_;  // lines with a key, by key (no case), then by number
  mutable bool indexed_ = false;
};

struct InfFile {
  u16 text;
  std::vector<Span> fields;
  std::vector<InfLine> lines;
  std::vector<InfSection> sections;
  std::vector<uint32_t> byName;  // section numbers ordered by name (no case)

  u16view view(Span s) const { return u16view(text.data() + s.at, s.size); }
  u16view field(const InfLine& line, size_t i) const { return view(fields[line.firstField + i]); }
  const InfLine& line(const InfSection& s, size_t i) const { return lines[s.firstLine + i]; }

  // The number of the section called `name`, or -1.
  long findNumber(u16view name) const {
    auto it = std::lower_bound(byName.begin(), byName.end(), name,
                               [&](uint32_t s, u16view n) { return NoCaseLess()(view(sections[s].name), n); });
    return it != byName.end() && equalNoCase(view(sections[*it].name), name) ? static_cast<long>(*it) : -1;
  }
  const InfSection* find(u16view name) const {
    long n = findNumber(name);
    return n < 0 ? nullptr : &sections[static_cast<size_t>(n)];
  }
};

std::pair<const uint32_t*, const uint32_t*> InfSection::linesWith(const InfFile& inf, u16view key) const {
  if (!indexed_) {
    byKey_.reserve(lineCount);
    for (uint32_t i = 0; i < lineCount; ++i)
      if (inf.line(*this, i).hasKey) byKey_.push_back(i);
    // By key, and lines of equal keys in file order (a plain sort needs no buffer of its own).
    std::sort(byKey_.begin(), byKey_.end(), [&](uint32_t a, uint32_t b) {
      u16view ka = inf.view(inf.line(*this, a).key), kb = inf.view(inf.line(*this, b).key);
      return NoCaseLess()(ka, kb) || (!NoCaseLess()(kb, ka) && a < b);
    });
    indexed_ = true;
  }
  auto range = std::equal_range(
      byKey_.begin(), byKey_.end(), key,
      [&](const auto& a, const auto& b) {
        if constexpr (std::is_same_v<std::decay_t<decltype(a)>, uint32_t>)
          return NoCaseLess()(inf.view(inf.line(*this, a).key), b);
        else
          return NoCaseLess()(a, inf.view(inf.line(*this, b).key));
      });
  return {byKey_.data() + (range.first - byKey_.begin()), byKey_.data() + (range.second - byKey_.begin())};
}

// ---------------------------------------------------------------- decoding

u16 decode(const std::string& bytes) {
  if (bytes.size() >= 2 && static_cast<uint8_t>(bytes[0]) == 0xFF && static_cast<uint8_t>(bytes[1]) == 0xFE) {
    u16 out;
    out.reserve(bytes.size() / 2);
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
      out.push_back(static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) | (static_cast<uint8_t>(bytes[i + 1]) << 8)));
    return out;
  }
  if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) return widen(std::string_view(bytes).substr(3));
  return fromAnsi(bytes);
}

// ---------------------------------------------------------------- parsing

bool isBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == 0x1A; }

constexpr size_t kMaxFieldChars = 4096;     // MAX_INF_STRING_LENGTH
constexpr size_t kMaxSectionNameChars = 255;

// What %number% stands for (the directory ids): the machine's folders and the INF's own.
struct DirIds {
  u16 windows, system, systemDrive, infFolder, spoolArch;

  // The folder of directory id `name` (decimal digits, or -1), or false when it is none the
  // machine knows.
  bool find(u16view name, u16& out) const {
    if (name == u"-1") {
      out.clear();
      return true;
    }
    if (name.empty() || name.size() > 6) return false;
    unsigned long id = 0;
    for (char16_t c : name) {
      if (c < u'0' || c > u'9') return false;
      id = id * 10 + static_cast<unsigned long>(c - u'0');
    }
    const u16 spool = joinPath(system, u"spool");
    switch (id) {
      case 1: out = infFolder; return true;           // the INF's own folder
      case 10: case 25: out = windows; return true;   // Windows folder, shared folder
      case 11: case 66002: out = system; return true;
      case 12: out = joinPath(system, u"drivers"); return true;
      case 17: out = joinPath(windows, u"inf"); return true;
      case 18: out = joinPath(windows, u"help"); return true;
      case 20: out = joinPath(windows, u"fonts"); return true;
      case 21: out = joinPath(system, u"viewers"); return true;
      case 23: case 66003: out = joinPath(spool, u"drivers\\color"); return true;
      case 24: case 30: case 54: out = systemDrive; return true;  // the system disk's root
      case 50: out = joinPath(windows, u"system"); return true;
      case 51: out = spool; return true;
      case 52: out = joinPath(spool, u"drivers"); return true;
      case 55: case 66001: out = joinPath(joinPath(spool, u"prtprocs"), spoolArch); return true;
      case 66000: out = joinPath(joinPath(spool, u"drivers"), spoolArch); return true;
      default: return false;
    }
  }
};

// One field under construction at the end of the file's text: blanks outside quotes at either
// end are dropped.
struct FieldBuilder {
  u16& out;
  size_t start;
  size_t keep;  // end of the last character that is not an unquoted blank
  explicit FieldBuilder(u16& out) : out(out), start(out.size()), keep(out.size()) {}
  void add(char16_t c, bool quoted) {
    if (!quoted && isBlank(c)) {
      if (out.size() > start) out.push_back(c);
      return;
    }
    out.push_back(c);
    keep = out.size();
  }
  void keepAll() { keep = out.size(); }
  // Blanks before a line continuation go, as the blanks that start the next line do.
  void dropTrailingBlanks() { out.resize(keep); }
  Span take() {
    // A field (with its strings put in) holds at most MAX_INF_STRING_LENGTH characters; a
    // longer one is cut there.
    keep = std::min(keep, start + kMaxFieldChars);
    out.resize(keep);
    Span s{static_cast<uint32_t>(start), static_cast<uint32_t>(keep - start)};
    start = keep = out.size();
    return s;
  }
};

// The [Strings] section's values by key (no case; the first of equal keys), in some file's text.
struct StringTable {
  const InfFile* inf = nullptr;
  std::vector<std::pair<Span, Span>> entries;  // key, value; ordered by key

  // From a file whose lines are all read, in file order (before Parser::finish).
  void build(const InfFile& from) {
    inf = &from;
    long strings = from.findNumber(u"Strings");
    if (strings >= 0)
      for (const InfLine& l : from.lines)
        if (l.section == static_cast<uint32_t>(strings) && l.hasKey && l.fieldCount)
          entries.emplace_back(l.key, from.fields[l.firstField]);
    std::stable_sort(entries.begin(), entries.end(),
                     [&](const auto& a, const auto& b) { return NoCaseLess()(from.view(a.first), from.view(b.first)); });
  }
  const Span* find(u16view key) const {
    auto it = std::lower_bound(entries.begin(), entries.end(), key,
                               [&](const auto& e, u16view k) { return NoCaseLess()(inf->view(e.first), k); });
    return it != entries.end() && equalNoCase(inf->view(it->first), key) ? &it->second : nullptr;
  }
};

class Parser {
 public:
  Parser(const u16& text, InfFile& inf, const StringTable* strings, const DirIds* dirs = nullptr)
      : s_(text), inf_(inf), strings_(strings), dirs_(dirs) {}

  // Parses the whole text; false with the error and its line number on a syntax error.
  bool run(DWORD& error, UINT& errorLine) {
    InfFile& inf = inf_;
    inf.text.reserve(s_.size() + 16);
    inf.lines.reserve(static_cast<size_t>(std::count(s_.begin(), s_.end(), u'\n')) + 1);
    inf.fields.reserve(inf.lines.capacity() * 2);
    // At most one section per "[" of the text.
    size_t brackets = static_cast<size_t>(std::count(s_.begin(), s_.end(), u'['));
    inf.sections.reserve(brackets);
    inf.byName.reserve(brackets);
    long current = -1;
    bool reopened = false;
    while (pos_ < s_.size()) {
      skipBlanks();
      UINT startLine = line_;
      if (atLineEnd()) {
        nextLine();
        continue;
      }
      char16_t c = s_[pos_];
      if (c == u';') {
        skipToLineEnd();
        continue;
      }
      if (c == u'[') {
        size_t close = s_.find(u']', pos_);
        size_t eol = s_.find(u'\n', pos_);
        if (close == u16::npos || (eol != u16::npos && close > eol)) {
          error = ERROR_BAD_SECTION_NAME_LINE;
          errorLine = startLine;
          return false;
        }
        // Blanks inside the brackets are part of the name.
        u16view name = u16view(s_).substr(pos_ + 1, close - pos_ - 1);
        if (name.size() > kMaxSectionNameChars) {
          error = ERROR_SECTION_NAME_TOO_LONG;
          errorLine = startLine;
          return false;
        }
        auto it = std::lower_bound(inf.byName.begin(), inf.byName.end(), name, [&](uint32_t s, u16view n) {
          return NoCaseLess()(inf.view(inf.sections[s].name), n);
        });
        if (it != inf.byName.end() && equalNoCase(inf.view(inf.sections[*it].name), name)) {
          reopened = reopened || static_cast<long>(*it) != current;
          current = *it;
        } else {
          current = static_cast<long>(inf.sections.size());
          InfSection section;
          section.name = Span{static_cast<uint32_t>(inf.text.size()), static_cast<uint32_t>(name.size())};
          inf.text.append(name);
          inf.byName.insert(it, static_cast<uint32_t>(current));
          inf.sections.push_back(std::move(section));
        }
        pos_ = close + 1;
        skipToLineEnd();
        continue;
      }
      if (current < 0) {
        // A line before the first section is skipped; it is an error only in a file without a
        // [Strings] section (told once the whole file is read).
        if (!brokenLine_) brokenLine_ = startLine;
        skipToLineEnd();
        continue;
      }
      size_t start = pos_;
      sawPercent_ = false;
      InfLine line = parseLine();
      line.section = static_cast<uint32_t>(current);
      inf.lines.push_back(line);
      if (sawPercent_ && !strings_)
        percentLines_.push_back(PercentLine{inf.lines.size() - 1, start, startLine, pos_, line_});
    }
    reopened_ = reopened;
    if (brokenLine_ && inf.findNumber(u"Strings") < 0) {
      error = ERROR_EXPECTED_SECTION_NAME;
      errorLine = brokenLine_;
      return false;
    }
    return true;
  }

  // Gives each section its lines once every line is read (and read again): the lines of a
  // section named again further down join its earlier lines, in file order.
  void finish() {
    InfFile& inf = inf_;
    if (reopened_)
      std::stable_sort(inf.lines.begin(), inf.lines.end(),
                       [](const InfLine& a, const InfLine& b) { return a.section < b.section; });
    for (uint32_t i = 0; i < inf.lines.size(); ++i) {
      InfSection& s = inf.sections[inf.lines[i].section];
      if (s.lineCount++ == 0) s.firstLine = i;
    }
  }

  // A line that holds a "%": read without the string table, it may read otherwise with it.
  struct PercentLine {
    size_t line;  // in InfFile::lines
    size_t start;
    UINT startLine;
    size_t end;
    UINT endLine;
  };
  const std::vector<PercentLine>& percentLines() const { return percentLines_; }

  // Reads the line at `at` again (with this parser's string table) into `out`; false when it
  // then ends elsewhere than before, so that the rest of the file would read otherwise too.
  bool reparse(const PercentLine& at, InfLine& out) {
    pos_ = at.start;
    line_ = at.startLine;
    out = parseLine();
    return pos_ == at.end && line_ == at.endLine;
  }

 private:
  bool atLineEnd() const { return pos_ >= s_.size() || s_[pos_] == u'\n'; }
  void nextLine() {
    if (pos_ < s_.size()) {
      ++pos_;
      ++line_;
    }
  }
  void skipBlanks() {
    while (pos_ < s_.size() && isBlank(s_[pos_])) ++pos_;
  }
  void skipToLineEnd() {
    while (!atLineEnd()) ++pos_;
    nextLine();
  }
  static u16view trim(u16view t) {
    size_t a = 0, b = t.size();
    while (a < b && isBlank(t[a])) ++a;
    while (b > a && isBlank(t[b - 1])) --b;
    return t.substr(a, b - a);
  }
  // A "\" outside quotes followed by nothing but blanks (or a comment) to the end of the line.
  bool continuationAt(size_t p) const {
    for (size_t q = p + 1; q < s_.size() && s_[q] != u'\n'; ++q) {
      if (s_[q] == u';') return true;
      if (!isBlank(s_[q])) return false;
    }
    return true;
  }

  // Replaces %name% starting at pos_ (which holds the first "%"); appends to the field.
  void substitute(FieldBuilder& f, bool quoted) {
    size_t close = pos_ + 1;
    while (close < s_.size() && s_[close] != u'%' && s_[close] != u'\n') ++close;
    if (close >= s_.size() || s_[close] != u'%') {
      f.add(u'%', quoted);
      ++pos_;
      return;
    }
    u16view written(s_.data() + pos_ + 1, close - pos_ - 1);
    // Quotes inside the name are not part of it (%f"o"o% names foo).
    u16 unquoted;
    u16view name = written;
    if (written.find(u'"') != u16view::npos) {
      for (char16_t c : written)
        if (c != u'"') unquoted.push_back(c);
      name = unquoted;
    }
    const Span* value = name.empty() ? nullptr : strings_->find(name);
    u16 folder;
    if (written.empty()) {
      f.add(u'%', quoted);
    } else if (!value && dirs_ && dirs_->find(name, folder)) {
      for (char16_t c : folder) f.add(c, true);
    } else if (value) {
      // The table's text may be the one the field grows in: it is read by position.
      const u16& from = strings_->inf->text;
      for (uint32_t i = 0; i < value->size; ++i) f.add(from[value->at + i], true);
    } else {
      for (size_t q = pos_; q <= close; ++q) f.add(s_[q], quoted);
    }
    pos_ = close + 1;
  }

  InfLine parseLine() {
    InfLine line;
    std::vector<Span>& fields = inf_.fields;
    line.firstField = static_cast<uint32_t>(fields.size());
    auto count = [&] { return fields.size() - line.firstField; };
    FieldBuilder f(inf_.text);
    bool inQuote = false;
    bool sawEquals = false;
    bool sawAny = false;  // a comma or any character: the line has at least one field
    while (pos_ < s_.size()) {
      char16_t c = s_[pos_];
      if (c == u'\n') {
        if (inQuote) inQuote = false;  // a quote ends with its line
        break;
      }
      if (c == u'%') sawPercent_ = true;
      if (inQuote) {
        if (c == u'"') {
          if (pos_ + 1 < s_.size() && s_[pos_ + 1] == u'"') {
            f.add(u'"', true);
            pos_ += 2;
          } else {
            inQuote = false;
            ++pos_;
          }
          continue;
        }
        if (c == u'%' && strings_) {
          substitute(f, true);
          continue;
        }
        f.add(c, true);
        ++pos_;
        continue;
      }
      if (c == u';') {
        while (!atLineEnd()) ++pos_;
        break;
      }
      if (c == u'\\' && continuationAt(pos_)) {
        f.dropTrailingBlanks();
        while (!atLineEnd()) ++pos_;
        nextLine();
        skipBlanks();
        continue;
      }
      if (c == u'"') {
        inQuote = true;
        sawAny = true;
        f.keepAll();
        ++pos_;
        continue;
      }
      if (c == u'=' && !sawEquals && count() == 0) {
        sawEquals = true;
        line.key = f.take();
        line.hasKey = true;
        sawAny = false;
        ++pos_;
        continue;
      }
      if (c == u',') {
        fields.push_back(f.take());
        sawAny = true;
        ++pos_;
        continue;
      }
      if (c == u'%' && strings_) {
        sawAny = true;
        substitute(f, false);
        continue;
      }
      if (!isBlank(c)) sawAny = true;
      f.add(c, false);
      ++pos_;
    }
    if (sawAny || sawEquals || count() != 0) fields.push_back(f.take());  // "a=" has one, empty field
    else f.take();
    nextLine();
    line.fieldCount = static_cast<uint32_t>(count());
    if (!line.hasKey && line.fieldCount == 1) {
      line.key = fields[line.firstField];
      line.hasKey = true;
    }
    return line;
  }

  const u16& s_;
  InfFile& inf_;
  const StringTable* strings_;
  const DirIds* dirs_;
  size_t pos_ = 0;
  UINT line_ = 1;
  bool sawPercent_ = false;
  bool reopened_ = false;
  UINT brokenLine_ = 0;  // the first line before the first section
  std::vector<PercentLine> percentLines_;
};

struct Parsed {
  std::shared_ptr<InfFile> inf;
  DWORD error = 0;
  UINT errorLine = 0;
  bool win4 = false;  // [Version] names a signature of the Windows 95 / NT style
};

// Whether the [Version] value `name` (its first line with that key) equals `expected`; a file
// without it matches only an empty `expected`.
bool versionIs(const InfFile& inf, u16view name, u16view expected, bool firstField = false);

// The signature is the first field of the line ("$Chicago$,abcd" is a Windows 95 style file).
bool win4Signature(const InfFile& inf) {
  return versionIs(inf, u"Signature", u"$Windows NT$", true) || versionIs(inf, u"Signature", u"$Chicago$", true) ||
         versionIs(inf, u"Signature", u"$Windows 95$", true);
}

// The text as the parser reads it: a Ctrl-Z ends the file, a NUL reads as a blank.
u16 readable(u16 text) {
  size_t end = text.find(char16_t(0x1A));
  if (end != u16::npos) text.resize(end);
  std::replace(text.begin(), text.end(), char16_t(0), u' ');
  return text;
}

Parsed parseInf(const u16& text, const DirIds& dirs) {
  Parsed out;
  // The file is read first without substitution, which gives the string table. Only lines that
  // hold a "%" can read otherwise with the table: those are read again. Should one of them then
  // end elsewhere (a "%...%" hides a comma, a comment or a line continuation), the whole file
  // is read again with the table.
  auto inf = std::make_shared<InfFile>();
  Parser raw(text, *inf, nullptr);
  if (!raw.run(out.error, out.errorLine)) return out;
  if (!raw.percentLines().empty()) {
    StringTable strings;
    strings.build(*inf);
    Parser again(text, *inf, &strings, &dirs);
    std::vector<InfLine> lines(raw.percentLines().size());
    bool same = true;
    for (size_t i = 0; same && i < lines.size(); ++i) same = again.reparse(raw.percentLines()[i], lines[i]);
    if (same) {
      for (size_t i = 0; i < lines.size(); ++i) {
        InfLine& line = inf->lines[raw.percentLines()[i].line];
        lines[i].section = line.section;
        line = lines[i];
      }
    } else {
      auto whole = std::make_shared<InfFile>();
      Parser full(text, *whole, &strings, &dirs);
      if (!full.run(out.error, out.errorLine)) return out;
      full.finish();
      out.inf = std::move(whole);
      out.win4 = win4Signature(*out.inf);
      return out;
    }
  }
  raw.finish();
  out.inf = std::move(inf);
  out.win4 = win4Signature(*out.inf);
  return out;
}

// ---------------------------------------------------------------- handles and lookups

// A setup call that succeeds sets the last error to 0.
BOOL succeeded(BOOL ok) {
  if (ok) setError(ERROR_SUCCESS);
  return ok;
}

InfFile* infOf(const void* handle) {
  auto* inf = m().handles.get<InfFile>(reinterpret_cast<uintptr_t>(handle), HandleKind::Inf);
  if (!inf) setError(ERROR_INVALID_HANDLE);
  return inf;
}

// The text of a name or key given to a call, read in place when it is wide; ANSI text is
// widened (ASCII here, anything else by the code page's rules).
template <class Ch>
class Arg {
 public:
  explicit Arg(const Ch* s) {
    if (!s) return;
    if constexpr (sizeof(Ch) == 2) {
      view_ = u16view(s);
    } else {
      size_t n = 0;
      while (s[n] && n < sizeof(small_) / sizeof(small_[0]) && static_cast<unsigned char>(s[n]) < 0x80) {
        small_[n] = static_cast<char16_t>(s[n]);
        ++n;
      }
      if (!s[n]) {
        view_ = u16view(small_, n);
      } else {
        big_ = textOf(s);
        view_ = big_;
      }
    }
  }
  u16view view() const { return view_; }

 private:
  char16_t small_[96];
  u16 big_;
  u16view view_;
};

const InfLine* lineOf(const INFCONTEXT* context, InfFile** file = nullptr) {
  if (!context) {
    setError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  InfFile* inf = infOf(context->CurrentInf);
  if (!inf) return nullptr;
  if (context->Section >= inf->sections.size() || context->Line >= inf->sections[context->Section].lineCount) {
    setError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (file) *file = inf;
  return &inf->line(inf->sections[context->Section], context->Line);
}

bool findFrom(InfFile* inf, void* handle, UINT section, size_t first, const u16view* key, PINFCONTEXT out) {
  const InfSection& s = inf->sections[section];
  size_t found = s.lineCount;
  if (!key) {
    found = first;
  } else {
    auto with = s.linesWith(*inf, *key);
    const uint32_t* at = std::lower_bound(with.first, with.second, first);
    if (at != with.second) found = *at;
  }
  if (found >= s.lineCount) {
    setError(ERROR_LINE_NOT_FOUND);
    return false;
  }
  out->Inf = handle;
  out->CurrentInf = handle;
  out->Section = section;
  out->Line = static_cast<UINT>(found);
  setError(ERROR_SUCCESS);
  return true;
}

// The first line of `section` from line `first` on, with `key` when one is named.
template <class Ch>
BOOL findInSection(HINF handle, const Ch* section, size_t first, const Ch* key, PINFCONTEXT context, const char* fn) {
  if (faulted(fn)) return FALSE;
  InfFile* inf = infOf(handle);
  if (!inf) return FALSE;
  if (!section || !context) {
    setError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  long number = inf->findNumber(Arg<Ch>(section).view());
  if (number < 0) {
    setError(ERROR_LINE_NOT_FOUND);
    return FALSE;
  }
  Arg<Ch> k(key);
  u16view kv = k.view();
  return findFrom(inf, handle, static_cast<UINT>(number), first, key ? &kv : nullptr, context) ? TRUE : FALSE;
}

template <class Ch>
BOOL findFirstLine(HINF handle, const Ch* section, const Ch* key, PINFCONTEXT context, const char* fn) {
  return findInSection(handle, section, 0, key, context, fn);
}

template <class Ch>
BOOL findNextMatch(PINFCONTEXT in, const Ch* key, PINFCONTEXT out, const char* fn) {
  if (faulted(fn)) return FALSE;
  if (!lineOf(in) || !out) {
    if (!out) setError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  InfFile* inf = infOf(in->CurrentInf);
  Arg<Ch> k(key);
  u16view kv = k.view();
  INFCONTEXT found{};
  // The search starts at the given line itself when a key is named, after it otherwise.
  size_t first = key ? in->Line : in->Line + 1;
  if (!findFrom(inf, in->CurrentInf, in->Section, first, key ? &kv : nullptr, &found)) return FALSE;
  *out = found;
  return TRUE;
}

// Pieces of text that a call gives out joined by commas: a line's fields, or one of them.
struct Pieces {
  const InfFile& inf;
  const Span* first;
  size_t count;

  size_t length() const {
    size_t n = count ? count - 1 : 0;
    for (size_t i = 0; i < count; ++i) n += first[i].size;
    return n;
  }
  template <class F>
  void each(F f) const {
    for (size_t i = 0; i < count; ++i) {
      if (i) f(u',');
      for (char16_t c : inf.view(first[i])) f(c);
    }
  }
  bool ascii() const {
    bool all = true;
    each([&](char16_t c) { all = all && c < 0x80; });
    return all;
  }
  u16 joined() const {
    u16 out;
    out.reserve(length());
    each([&](char16_t c) { out.push_back(c); });
    return out;
  }
  bool equalNoCase(u16view other) const {
    if (length() != other.size()) return false;
    size_t i = 0;
    bool same = true;
    each([&](char16_t c) { same = same && upperAscii(c) == upperAscii(other[i++]); });
    return same;
  }
};

// Copies `value` out the way every setup call does: the size with its terminator is reported;
// no buffer asks only for the size. ANSI text is measured in the bytes the code page gives it.
template <class Ch>
BOOL giveText(const Pieces& value, Ch* buffer, DWORD size, PDWORD required) {
  std::string ansi;
  bool direct = sizeof(Ch) == 2 || value.ascii();
  if (!direct) ansi = toAnsi(value.joined());
  DWORD need = static_cast<DWORD>((direct ? value.length() : ansi.size()) + 1);
  if (required) *required = need;
  if (!buffer) {
    if (size != 0) {
      setError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    return TRUE;
  }
  if (size < need) {
    setError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  if (direct) {
    Ch* p = buffer;
    value.each([&](char16_t c) { *p++ = static_cast<Ch>(c); });
    *p = 0;
  } else {
    std::memcpy(buffer, ansi.c_str(), ansi.size() + 1);
  }
  return TRUE;
}

Pieces lineText(const InfFile& inf, const InfLine& line) {
  return Pieces{inf, inf.fields.data() + line.firstField, line.fieldCount};
}

bool versionIs(const InfFile& inf, u16view name, u16view expected, bool firstField) {
  if (const InfSection* v = inf.find(u"Version"))
    for (uint32_t i = 0; i < v->lineCount; ++i) {
      const InfLine& l = inf.line(*v, i);
      if (!l.hasKey || !equalNoCase(inf.view(l.key), name)) continue;
      if (firstField) return l.fieldCount > 0 && equalNoCase(inf.field(l, 0), expected);
      return lineText(inf, l).equalNoCase(expected);
    }
  return expected.empty();
}

template <class Ch>
BOOL getLineText(PINFCONTEXT context, HINF handle, const Ch* section, const Ch* key, Ch* buffer, DWORD size,
                 PDWORD required, const char* fn) {
  if (faulted(fn)) return FALSE;
  const InfLine* line = nullptr;
  InfFile* inf = nullptr;
  if (context) {
    line = lineOf(context, &inf);
  } else {
    inf = infOf(handle);
    if (!inf) return FALSE;
    if (!section || !key) {
      setError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    INFCONTEXT found{};
    long number = inf->findNumber(Arg<Ch>(section).view());
    Arg<Ch> k(key);
    u16view kv = k.view();
    if (number < 0) {
      setError(ERROR_LINE_NOT_FOUND);
      return FALSE;
    }
    if (!findFrom(inf, handle, static_cast<UINT>(number), 0, &kv, &found)) return FALSE;
    line = &inf->line(inf->sections[found.Section], found.Line);
  }
  if (!line) return FALSE;
  return succeeded(giveText(lineText(*inf, *line), buffer, size, required));
}

template <class Ch>
BOOL getStringField(PINFCONTEXT context, DWORD field, Ch* buffer, DWORD size, PDWORD required, const char* fn) {
  if (faulted(fn)) return FALSE;
  InfFile* inf = nullptr;
  const InfLine* line = lineOf(context, &inf);
  if (!line) return FALSE;
  // Field 0 is the line's key "if present" (SetupGetStringField's documentation): a line with
  // several fields and no "=" has none, and asking for it fails like asking for a field past
  // the last one, with that error set. (Wine fails here too, but leaves the last error as it
  // was.) A line of one field without "=" has that field as its key.
  if (field == 0) {
    if (!line->hasKey) {
      setError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    return succeeded(giveText(Pieces{*inf, &line->key, 1}, buffer, size, required));
  }
  if (field > line->fieldCount) {
    setError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return succeeded(giveText(Pieces{*inf, &inf->fields[line->firstField + field - 1], 1}, buffer, size, required));
}
template <class Ch>
HINF openInf(const Ch* fileName, const Ch* infClass, DWORD style, UINT* errorLine, const char* fn) {
  if (errorLine) *errorLine = 0;
  if (faulted(fn)) return INVALID_HANDLE_VALUE;
  if (!fileName || !fileName[0]) {
    setError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path host;
  u16 found;  // the file's full path on the machine
  Arg<Ch> nameArg(fileName);
  u16view name = nameArg.view();
  bool hasFolder = name.find_first_of(u"\\/:") != u16::npos;
  // A file the machine keeps in memory (files_memory.h) is read from there.
  const MemoryFiles* memory = memoryFilesOf(m());
  const MemoryFile* inMemory = memory && hasFolder ? memory->findPath(name) : nullptr;
  if (inMemory) {
    // Neither folder nor file is looked for on the host.
  } else if (hasFolder) {
    // A name with a folder part is taken from the current directory when it is relative.
    u16 full = m().callerPath(name);
    found = full;
    host = full.empty() ? fs::path() : m().hostPath(full);
    if (host.empty() || !fs::is_regular_file(host, ec)) {
      setError(!host.empty() && fs::is_directory(host.parent_path(), ec) ? ERROR_FILE_NOT_FOUND
                                                                         : ERROR_PATH_NOT_FOUND);
      return INVALID_HANDLE_VALUE;
    }
  } else {
    // A bare file name is looked for in %windir%\inf, then in the system folder.
    for (const u16& folder : {joinPath(m().windowsDir, u"inf"), m().systemDir}) {
      fs::path candidate = m().hostPath(m().callerPath(joinPath(folder, name)));
      if (!candidate.empty() && fs::is_regular_file(candidate, ec)) {
        host = candidate;
        found = joinPath(folder, name);
        break;
      }
    }
    if (host.empty()) {
      setError(ERROR_FILE_NOT_FOUND);
      return INVALID_HANDLE_VALUE;
    }
  }
  DirIds dirs;
  dirs.windows = m().windowsDir;
  dirs.system = m().systemDir;
  dirs.systemDrive = m().windowsDir.substr(0, std::min<size_t>(2, m().windowsDir.size())) + u"\\";
  // The printer driver and print processor folders of the process's own environment, as the
  // spooler gives them without one: a 32-bit process on a 64-bit system has "W32X86".
  dirs.spoolArch = m().os.systemArchitecture == 9 && !m().os.process32 ? u"x64" : u"W32X86";
  if (inMemory) found = u16(name);
  size_t slash = found.find_last_of(u"\\/");
  dirs.infFolder = slash == u16::npos ? u16() : found.substr(0, slash + 1);  // with its backslash
  Parsed parsed;
  if (inMemory && inMemory->parsed) {
    parsed = *static_cast<const Parsed*>(inMemory->parsed.get());  // handles share the parse; none changes it
  } else if (inMemory) {
    parsed = parseInf(readable(decode(inMemory->bytes)), dirs);
    inMemory->parsed = std::make_shared<const Parsed>(parsed);
  } else {
    std::ifstream in(host, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    parsed = parseInf(readable(decode(bytes.str())), dirs);
  }
  if (!parsed.inf) {
    if (errorLine) *errorLine = parsed.errorLine;
    setError(parsed.error);
    return INVALID_HANDLE_VALUE;
  }
  if (!(style & INF_STYLE_WIN4) || !parsed.win4) {
    setError(ERROR_WRONG_INF_STYLE);
    return INVALID_HANDLE_VALUE;
  }
  if (infClass && infClass[0] && !versionIs(*parsed.inf, u"Class", Arg<Ch>(infClass).view())) {
    setError(ERROR_CLASS_MISMATCH);
    return INVALID_HANDLE_VALUE;
  }
  setError(ERROR_SUCCESS);
  return reinterpret_cast<HINF>(m().handles.open(HandleKind::Inf, std::move(parsed.inf)));
}

template <class Ch>
LONG lineCount(HINF handle, const Ch* section, const char* fn) {
  if (faulted(fn)) return -1;
  InfFile* inf = infOf(handle);
  if (!inf) return -1;
  const InfSection* s = section ? inf->find(Arg<Ch>(section).view()) : nullptr;
  if (!s) {
    setError(ERROR_SECTION_NOT_FOUND);
    return -1;
  }
  setError(ERROR_SUCCESS);
  return static_cast<LONG>(s->lineCount);
}

template <class Ch>
BOOL lineByIndex(HINF handle, const Ch* section, DWORD index, PINFCONTEXT context, const char* fn) {
  return findInSection(handle, section, index, static_cast<const Ch*>(nullptr), context, fn);
}

}  // namespace


HINF WINAPI SetupOpenInfFileA(PCSTR fileName, PCSTR infClass, DWORD infStyle, UINT* errorLine) {
  return openInf(fileName, infClass, infStyle, errorLine, "SetupOpenInfFileA");
}
HINF WINAPI SetupOpenInfFileW(PCWSTR fileName, PCWSTR infClass, DWORD infStyle, UINT* errorLine) {
  return openInf(fileName, infClass, infStyle, errorLine, "SetupOpenInfFileW");
}

void WINAPI SetupCloseInfFile(HINF inf) {
  if (inf == INVALID_HANDLE_VALUE || !inf) return;
  m().handles.close(reinterpret_cast<uintptr_t>(inf), HandleKind::Inf);
}

BOOL WINAPI SetupFindFirstLineA(HINF inf, PCSTR section, PCSTR key, PINFCONTEXT context) {
  return findFirstLine(inf, section, key, context, "SetupFindFirstLineA");
}
BOOL WINAPI SetupFindFirstLineW(HINF inf, PCWSTR section, PCWSTR key, PINFCONTEXT context) {
  return findFirstLine(inf, section, key, context, "SetupFindFirstLineW");
}

BOOL WINAPI SetupFindNextLine(PINFCONTEXT contextIn, PINFCONTEXT contextOut) {
  return findNextMatch<char16_t>(contextIn, nullptr, contextOut, "SetupFindNextLine");
}
BOOL WINAPI SetupFindNextMatchLineA(PINFCONTEXT contextIn, PCSTR key, PINFCONTEXT contextOut) {
  return findNextMatch(contextIn, key, contextOut, "SetupFindNextMatchLineA");
}
BOOL WINAPI SetupFindNextMatchLineW(PINFCONTEXT contextIn, PCWSTR key, PINFCONTEXT contextOut) {
  return findNextMatch(contextIn, key, contextOut, "SetupFindNextMatchLineW");
}

BOOL WINAPI SetupGetLineTextA(PINFCONTEXT context, HINF inf, PCSTR section, PCSTR key, PSTR buffer, DWORD size,
                              PDWORD required) {
  return getLineText(context, inf, section, key, buffer, size, required, "SetupGetLineTextA");
}
BOOL WINAPI SetupGetLineTextW(PINFCONTEXT context, HINF inf, PCWSTR section, PCWSTR key, PWSTR buffer,
                              DWORD size, PDWORD required) {
  return getLineText(context, inf, section, key, buffer, size, required, "SetupGetLineTextW");
}

BOOL WINAPI SetupGetStringFieldA(PINFCONTEXT context, DWORD field, PSTR buffer, DWORD size, PDWORD required) {
  return getStringField(context, field, buffer, size, required, "SetupGetStringFieldA");
}
BOOL WINAPI SetupGetStringFieldW(PINFCONTEXT context, DWORD field, PWSTR buffer, DWORD size, PDWORD required) {
  return getStringField(context, field, buffer, size, required, "SetupGetStringFieldW");
}

DWORD WINAPI SetupGetFieldCount(PINFCONTEXT context) {
  if (faulted("SetupGetFieldCount")) return 0;
  const InfLine* line = lineOf(context);
  return line ? line->fieldCount : 0;
}

LONG WINAPI SetupGetLineCountA(HINF inf, PCSTR section) { return lineCount(inf, section, "SetupGetLineCountA"); }
LONG WINAPI SetupGetLineCountW(HINF inf, PCWSTR section) { return lineCount(inf, section, "SetupGetLineCountW"); }

BOOL WINAPI SetupGetLineByIndexA(HINF inf, PCSTR section, DWORD index, PINFCONTEXT context) {
  return lineByIndex(inf, section, index, context, "SetupGetLineByIndexA");
}
BOOL WINAPI SetupGetLineByIndexW(HINF inf, PCWSTR section, DWORD index, PINFCONTEXT context) {
  return lineByIndex(inf, section, index, context, "SetupGetLineByIndexW");
}
