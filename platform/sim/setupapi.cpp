// The setup API of the simulated machine: INF files read from the machine's files.
// What is read and how is described in win/setupapi.h.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>

#include "files_memory.h"
#include "machine.h"
#include "win/setupapi.h"

using namespace sim;

namespace {

struct InfLine {
  u16 key;
  bool hasKey = false;
  std::vector<u16> fields;
};

struct InfSection {
  u16 name;
  std::vector<InfLine> lines;

  void add(InfLine line) { lines.push_back(std::move(line)); }

  // The numbers of the lines with `key`, in order, or null. The index is made at the first
  // search: most sections of a file are never searched by key.
  const std::vector<size_t>* linesWith(const u16& key) const {
    if (!indexed_) {
      for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].hasKey) keys_[lines[i].key].push_back(i);
      indexed_ = true;
    }
    auto it = keys_.find(key);
    return it == keys_.end() ? nullptr : &it->second;
  }

 private:
  mutable std::map<u16, std::vector<size_t>, NoCaseLess> keys_;
  mutable bool indexed_ = false;
};

struct InfFile {
  std::vector<InfSection> sections;
  std::map<u16, size_t, NoCaseLess> index;

  const InfSection* find(u16view name) const {
    auto it = index.find(name);
    return it == index.end() ? nullptr : &sections[it->second];
  }
};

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

// One field under construction: blanks outside quotes at either end are dropped.
struct FieldBuilder {
  u16 text;
  size_t keep = 0;  // length up to the last character that is not an unquoted blank
  void add(char16_t c, bool quoted) {
    if (!quoted && isBlank(c)) {
      if (!text.empty()) text.push_back(c);
      return;
    }
    text.push_back(c);
    keep = text.size();
  }
  u16 take() {
    text.resize(keep);
    keep = 0;
    return std::exchange(text, u16());
  }
};

class Parser {
 public:
  Parser(const u16& text, const std::map<u16, u16, NoCaseLess>* strings) : s_(text), strings_(strings) {}

  // Parses the whole text; false with the error and its line number on a syntax error.
  bool run(InfFile& inf, DWORD& error, UINT& errorLine) {
    InfSection* current = nullptr;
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
        u16 name = trim(s_.substr(pos_ + 1, close - pos_ - 1));
        auto it = inf.index.find(name);
        if (it == inf.index.end()) {
          it = inf.index.emplace(name, inf.sections.size()).first;
          inf.sections.emplace_back();
          inf.sections.back().name = name;
        }
        current = &inf.sections[it->second];
        pos_ = close + 1;
        skipToLineEnd();
        continue;
      }
      if (!current) {
        error = ERROR_EXPECTED_SECTION_NAME;
        errorLine = startLine;
        return false;
      }
      size_t start = pos_;
      sawPercent_ = false;
      current->add(parseLine());
      if (sawPercent_ && !strings_)
        percentLines_.push_back(PercentLine{static_cast<size_t>(current - inf.sections.data()),
                                            current->lines.size() - 1, start, startLine, pos_, line_});
    }
    return true;
  }

  // A line that holds a "%": read without the string table, it may read otherwise with it.
  struct PercentLine {
    size_t section, line;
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
  static u16 trim(u16view t) {
    size_t a = 0, b = t.size();
    while (a < b && isBlank(t[a])) ++a;
    while (b > a && isBlank(t[b - 1])) --b;
    return u16(t.substr(a, b - a));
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
    u16view name(s_.data() + pos_ + 1, close - pos_ - 1);
    auto it = name.empty() ? strings_->end() : strings_->find(name);
    if (name.empty()) {
      f.add(u'%', quoted);
    } else if (it != strings_->end()) {
      for (char16_t ch : it->second) f.add(ch, true);
    } else {
      for (size_t q = pos_; q <= close; ++q) f.add(s_[q], quoted);
    }
    pos_ = close + 1;
  }

  InfLine parseLine() {
    InfLine line;
    std::vector<u16> fields;
    FieldBuilder f;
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
        while (!atLineEnd()) ++pos_;
        nextLine();
        continue;
      }
      if (c == u'"') {
        inQuote = true;
        sawAny = true;
        f.keep = f.text.size();
        ++pos_;
        continue;
      }
      if (c == u'=' && !sawEquals && fields.empty()) {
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
    if (sawAny || !fields.empty()) fields.push_back(f.take());
    nextLine();
    if (!line.hasKey && fields.size() == 1) {
      line.key = fields[0];
      line.hasKey = true;
    }
    line.fields = std::move(fields);
    return line;
  }

  const u16& s_;
  const std::map<u16, u16, NoCaseLess>* strings_;
  size_t pos_ = 0;
  UINT line_ = 1;
  bool sawPercent_ = false;
  std::vector<PercentLine> percentLines_;
};

struct Parsed {
  std::shared_ptr<InfFile> inf;
  DWORD error = 0;
  UINT errorLine = 0;
};

Parsed parseInf(const u16& text) {
  Parsed out;
  // The file is read first without substitution, which gives the string table. Only lines that
  // hold a "%" can read otherwise with the table: those are read again. Should one of them then
  // end elsewhere (a "%...%" hides a comma, a comment or a line continuation), the whole file
  // is read again with the table.
  auto inf = std::make_shared<InfFile>();
  Parser raw(text, nullptr);
  if (!raw.run(*inf, out.error, out.errorLine)) return out;
  std::map<u16, u16, NoCaseLess> strings;
  if (const InfSection* s = inf->find(u"Strings"))
    for (const auto& l : s->lines)
      if (l.hasKey && !l.fields.empty()) strings.emplace(l.key, l.fields[0]);
  if (!raw.percentLines().empty()) {
    Parser again(text, &strings);
    std::vector<InfLine> lines(raw.percentLines().size());
    bool same = true;
    for (size_t i = 0; same && i < lines.size(); ++i) same = again.reparse(raw.percentLines()[i], lines[i]);
    if (same) {
      for (size_t i = 0; i < lines.size(); ++i) {
        const auto& at = raw.percentLines()[i];
        inf->sections[at.section].lines[at.line] = std::move(lines[i]);
      }
    } else {
      inf = std::make_shared<InfFile>();
      if (!Parser(text, &strings).run(*inf, out.error, out.errorLine)) return out;
    }
  }
  out.inf = std::move(inf);
  return out;
}

// ---------------------------------------------------------------- handles and lookups

InfFile* infOf(const void* handle) {
  auto* inf = m().handles.get<InfFile>(reinterpret_cast<uintptr_t>(handle), HandleKind::Inf);
  if (!inf) setError(ERROR_INVALID_HANDLE);
  return inf;
}

const InfLine* lineOf(const INFCONTEXT* context) {
  if (!context) {
    setError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  InfFile* inf = infOf(context->CurrentInf);
  if (!inf) return nullptr;
  if (context->Section >= inf->sections.size() || context->Line >= inf->sections[context->Section].lines.size()) {
    setError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return &inf->sections[context->Section].lines[context->Line];
}

bool findFrom(InfFile* inf, void* handle, UINT section, size_t first, const u16* key, PINFCONTEXT out) {
  const InfSection& s = inf->sections[section];
  size_t found = s.lines.size();
  if (!key) {
    found = first;
  } else if (const std::vector<size_t>* with = s.linesWith(*key)) {
    auto at = std::lower_bound(with->begin(), with->end(), first);
    if (at != with->end()) found = *at;
  }
  if (found >= s.lines.size()) {
    setError(ERROR_LINE_NOT_FOUND);
    return false;
  }
  out->Inf = handle;
  out->CurrentInf = handle;
  out->Section = section;
  out->Line = static_cast<UINT>(found);
  return true;
}

template <class Ch>
BOOL findFirstLine(HINF handle, const Ch* section, const Ch* key, PINFCONTEXT context, const char* fn) {
  if (faulted(fn)) return FALSE;
  InfFile* inf = infOf(handle);
  if (!inf) return FALSE;
  if (!section || !context) {
    setError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto it = inf->index.find(textOf(section));
  if (it == inf->index.end()) {
    setError(ERROR_LINE_NOT_FOUND);
    return FALSE;
  }
  u16 k = textOf(key);
  return findFrom(inf, handle, static_cast<UINT>(it->second), 0, key ? &k : nullptr, context) ? TRUE : FALSE;
}

template <class Ch>
BOOL findNextMatch(PINFCONTEXT in, const Ch* key, PINFCONTEXT out, const char* fn) {
  if (faulted(fn)) return FALSE;
  if (!lineOf(in) || !out) {
    if (!out) setError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  InfFile* inf = infOf(in->CurrentInf);
  u16 k = textOf(key);
  INFCONTEXT found{};
  // The search starts at the given line itself when a key is named, after it otherwise.
  size_t first = key ? in->Line : in->Line + 1;
  if (!findFrom(inf, in->CurrentInf, in->Section, first, key ? &k : nullptr, &found)) return FALSE;
  *out = found;
  return TRUE;
}

// Copies `value` out the way every setup call does: the size with its terminator is reported;
// no buffer asks only for the size.
template <class Ch>
BOOL giveText(const u16& value, Ch* buffer, DWORD size, PDWORD required) {
  DWORD need = static_cast<DWORD>(value.size() + 1);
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
  if constexpr (sizeof(Ch) == 1) {
    std::string a = toAnsi(value);
    std::memcpy(buffer, a.c_str(), a.size() + 1);
  } else {
    std::memcpy(buffer, value.c_str(), (value.size() + 1) * sizeof(Ch));
  }
  return TRUE;
}

u16 lineText(const InfLine& line) {
  u16 out;
  for (size_t i = 0; i < line.fields.size(); ++i) {
    if (i) out.push_back(u',');
    out += line.fields[i];
  }
  return out;
}

template <class Ch>
BOOL getLineText(PINFCONTEXT context, HINF handle, const Ch* section, const Ch* key, Ch* buffer, DWORD size,
                 PDWORD required, const char* fn) {
  if (faulted(fn)) return FALSE;
  const InfLine* line = nullptr;
  if (context) {
    line = lineOf(context);
  } else {
    InfFile* inf = infOf(handle);
    if (!inf) return FALSE;
    if (!section || !key) {
      setError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    INFCONTEXT found{};
    auto it = inf->index.find(textOf(section));
    u16 k = textOf(key);
    if (it == inf->index.end()) {
      setError(ERROR_LINE_NOT_FOUND);
      return FALSE;
    }
    if (!findFrom(inf, handle, static_cast<UINT>(it->second), 0, &k, &found)) return FALSE;
    line = &inf->sections[found.Section].lines[found.Line];
  }
  if (!line) return FALSE;
  return giveText(lineText(*line), buffer, size, required);
}

template <class Ch>
BOOL getStringField(PINFCONTEXT context, DWORD field, Ch* buffer, DWORD size, PDWORD required, const char* fn) {
  if (faulted(fn)) return FALSE;
  const InfLine* line = lineOf(context);
  if (!line) return FALSE;
  if (field == 0) return giveText(line->hasKey ? line->key : u16(), buffer, size, required);
  if (field > line->fields.size()) {
    setError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return giveText(line->fields[field - 1], buffer, size, required);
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
  u16 name = textOf(fileName);
  bool hasFolder = name.find_first_of(u"\\/:") != u16::npos;
  // A file the machine keeps in memory (files_memory.h) is read from there.
  const MemoryFiles* memory = memoryFilesOf(m());
  const MemoryFile* inMemory = memory && hasFolder ? memory->find(m().fullPath(name)) : nullptr;
  if (inMemory) {
    // Neither folder nor file is looked for on the host.
  } else if (hasFolder) {
    // A name with a folder part is taken from the current directory when it is relative.
    u16 full = m().fullPath(name);
    host = full.empty() ? fs::path() : m().hostPath(full);
    if (host.empty() || !fs::is_regular_file(host, ec)) {
      setError(!host.empty() && fs::is_directory(host.parent_path(), ec) ? ERROR_FILE_NOT_FOUND
                                                                         : ERROR_PATH_NOT_FOUND);
      return INVALID_HANDLE_VALUE;
    }
  } else {
    // A bare file name is looked for in %windir%\inf, then in the system folder.
    for (const u16& folder : {joinPath(m().windowsDir, u"inf"), m().systemDir}) {
      fs::path candidate = m().hostPath(joinPath(folder, name));
      if (!candidate.empty() && fs::is_regular_file(candidate, ec)) {
        host = candidate;
        break;
      }
    }
    if (host.empty()) {
      setError(ERROR_FILE_NOT_FOUND);
      return INVALID_HANDLE_VALUE;
    }
  }
  Parsed parsed;
  if (inMemory && inMemory->parsed) {
    parsed = *static_cast<const Parsed*>(inMemory->parsed.get());  // handles share the parse; none changes it
  } else if (inMemory) {
    parsed = parseInf(decode(inMemory->bytes));
    inMemory->parsed = std::make_shared<const Parsed>(parsed);
  } else {
    std::ifstream in(host, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    parsed = parseInf(decode(bytes.str()));
  }
  if (!parsed.inf) {
    if (errorLine) *errorLine = parsed.errorLine;
    setError(parsed.error);
    return INVALID_HANDLE_VALUE;
  }
  const InfFile& inf = *parsed.inf;
  auto versionValue = [&](u16view name) -> u16 {
    if (const InfSection* v = inf.find(u"Version"))
      for (const auto& l : v->lines)
        if (l.hasKey && equalNoCase(l.key, name)) return lineText(l);
    return u16();
  };
  if (style & INF_STYLE_WIN4) {
    u16 signature = versionValue(u"Signature");
    if (!equalNoCase(signature, u"$Windows NT$") && !equalNoCase(signature, u"$Chicago$") &&
        !equalNoCase(signature, u"$Windows 95$")) {
      setError(ERROR_WRONG_INF_STYLE);
      return INVALID_HANDLE_VALUE;
    }
  } else {
    setError(ERROR_WRONG_INF_STYLE);
    return INVALID_HANDLE_VALUE;
  }
  if (infClass && infClass[0] && !equalNoCase(versionValue(u"Class"), textOf(infClass))) {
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
  const InfSection* s = section ? inf->find(textOf(section)) : nullptr;
  if (!s) {
    setError(ERROR_SECTION_NOT_FOUND);
    return -1;
  }
  return static_cast<LONG>(s->lines.size());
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
  return line ? static_cast<DWORD>(line->fields.size()) : 0;
}

LONG WINAPI SetupGetLineCountA(HINF inf, PCSTR section) { return lineCount(inf, section, "SetupGetLineCountA"); }
LONG WINAPI SetupGetLineCountW(HINF inf, PCWSTR section) { return lineCount(inf, section, "SetupGetLineCountW"); }
