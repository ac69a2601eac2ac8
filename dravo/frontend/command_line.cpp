/*
 * Turns an installer command line into mode bits and fills the caller's printer record, port
 * record, target name or list file name from the option values. ParseInstallerCommandLine scans
 * the line once into a ParsedLine, whose option positions the later steps share. SelectMode
 * derives the mode from which options are present, then FillFields reads the values for that mode.
 * Errors travel up as PVX_ codes, and the first one ends the parse. Fields are written as they are
 * read, so a failure part-way leaves the earlier ones stored.
 */
#include "dravo/frontend/command_line.h"

#include <initializer_list>

#include "common/handles.h"
#include "common/heap_text.h"
#include "common/text.h"
#include "dravo/printers/lookups.h"

namespace dravo {

namespace {

// The options, in the order they are searched for.
enum Option { kT, kTc, kTs, kTq, kTt, kQ, kP, kH, kS, kL, kF, kE, kR, kM, kU, kV, kD, kTp, kTd, kG, kLx, kOptionCount };

// Indexed by Option, so both lists must keep the same order. The trailing blank tells "/t " from
// "/tc ", and a token spelt with it is found only when a blank follows. No token is a prefix of
// another, so two options cannot share a position.
const WCHAR* const kTokens[kOptionCount] = {
    W("/t "), W("/tc "), W("/ts "), W("/tq "), W("/tt "), W("/q "), W("/p "), W("/h "), W("/s"), W("/l "), W("/f"),
    W("/e"),  W("/r"),   W("/m "),  W("/u "),  W("/v"),   W("/d "), W("/tp "), W("/td"), W("/g"), W("/lx")};

constexpr size_t kWorkRoom = 260;      // a raw value holds at most 259 characters
constexpr size_t kLanguageLimit = 3;   // "US" stored whole, up to three letters kept
constexpr size_t kNoPosition = static_cast<size_t>(-1);

// Missing covers an absent option as well as an empty value; callers choose the error code for it.
enum class Read { Ok, Missing, TooLong };

// Holds each option's first position twice: by option in position_, for lookups, and sorted by
// offset in table_, to find where a value ends. Scan must succeed before the other methods are
// used, and must run only once, because found_ is not reset.
class ParsedLine {
 public:
  explicit ParsedLine(LPCWSTR text) : text_(text ? text : W("")), length_(kit::TextLength(text_)) {}

  // Finds the options and builds the sorted position table; false when it cannot be allocated.
  bool Scan() {
    // The extra slot holds the end marker when every option is on the line.
    table_ = kit::HeapBlock(sizeof(size_t) * (kOptionCount + 1));
    if (!table_.valid()) return false;
    size_t* table = table_.as<size_t>();
    for (int o = 0; o < kOptionCount; ++o) {
      const WCHAR* hit = kit::FindText(text_, kTokens[o]);
      position_[o] = hit ? static_cast<size_t>(hit - text_) : kNoPosition;
      if (hit) table[found_++] = position_[o];
    }
    table[found_] = kNoPosition;  // end marker
    // Selection sort: for each slot, the smallest later position is swapped in.
    for (size_t i = 0; i < found_; ++i)
      for (size_t j = i + 1; j < found_; ++j)
        if (table[j] < table[i]) {
          size_t t = table[i];
          table[i] = table[j];
          table[j] = t;
        }
    return true;
  }

  bool Has(Option o) const { return position_[o] != kNoPosition; }

  bool AnyOf(std::initializer_list<Option> options) const {
    for (Option o : options)
      if (Has(o)) return true;
    return false;
  }

  // The normalised value of option `o` into `out`.
  // An option that is not on the line has no value: with "/v", bits the caller's mode variable
  // already held can ask for fields whose options are absent.
  Read Value(Option o, WCHAR (&out)[kWorkRoom]) const {
    size_t at = position_[o];
    if (at == kNoPosition) return Read::Missing;
    const WCHAR* blank = kit::FindChar(text_ + at, static_cast<WCHAR>(' '));
    if (!blank) return Read::Missing;
    size_t start = static_cast<size_t>(blank - text_);
    // The raw value runs from the first blank to the next option or the end of the line. In "/p
    // Lab /q Q1" the blank is at 2 and "/q" at 7, which gives " Lab ", 5 characters.
    size_t end = NextOptionAfter(at);
    // Here the blank belongs to a later option: in "/s/q Q1" it is at 4 but "/q" starts at 2, so
    // "/s" has no value. Without this test the subtraction below would wrap around.
    if (end != kNoPosition && end < start) return Read::Missing;
    if (end == kNoPosition) end = length_;
    size_t rawLength = end - start;
    // Blanks and quotes count towards the limit. At most 259 characters can reach `out`, which
    // leaves a slot for the terminator.
    if (rawLength > kWorkRoom - 1) return Read::TooLong;

    const WCHAR* raw = text_ + start;
    const WCHAR* open = nullptr;
    const WCHAR* close = nullptr;
    for (size_t i = 0; i < rawLength; ++i) {
      if (raw[i] != '"') continue;
      if (!open) {
        open = raw + i;
      } else {
        close = raw + i;
        break;
      }
    }
    size_t n = 0;
    // Text between the first two quotes keeps its blanks, and anything outside them is dropped.
    // Without a pair of quotes every blank goes, so an unquoted My Printer becomes MyPrinter.
    if (close) {
      for (const WCHAR* c = open + 1; c < close; ++c) out[n++] = *c;
    } else {
      for (size_t i = 0; i < rawLength; ++i)
        if (raw[i] != ' ') out[n++] = raw[i];
    }
    out[n] = 0;
    // An empty result counts as missing, as for "/s" in "/s /q Q1" or for two quotes with nothing
    // between them.
    return n == 0 ? Read::Missing : Read::Ok;
  }

 private:
  // Relies on the ascending order made by Scan: the first entry past `at` is the nearest following
  // option.
  size_t NextOptionAfter(size_t at) const {
    const size_t* table = table_.as<size_t>();
    for (size_t i = 0; i < found_; ++i)
      if (table[i] > at) return table[i];
    return kNoPosition;
  }

  // Not copied, so the caller's text must outlive this object.
  LPCWSTR text_;
  // Must stay declared after text_, because the constructor measures text_ and members are
  // initialised in declaration order.
  size_t length_;
  size_t position_[kOptionCount];
  kit::HeapBlock table_;
  size_t found_ = 0;
};

// Stores a value in a fixed field: whole when it has at most `limit` characters and fits with
// its terminator, otherwise its first limit-1 characters.
void StoreFixed(WCHAR* field, size_t fieldLength, size_t limit, const WCHAR* value) {
  size_t length = kit::TextLength(value);
  // `limit` must lie between 1 and fieldLength, so that the shortened text fits. With limit 3 and
  // a field of at least 4, "ENU" stays whole but "ENUS" is cut to "EN".
  size_t keep = (length <= limit && length + 1 <= fieldLength) ? length : limit - 1;
  kit::CopyTextN(field, fieldLength, value, keep);
}

template <size_t N>
void StoreFixed(WCHAR (&field)[N], const WCHAR* value) {
  StoreFixed(field, N, N, value);
}

// A new heap string holding exactly `value`; null when it cannot be allocated.
LPWSTR NewString(const WCHAR* value) {
  size_t length = kit::TextLength(value);
  // The string comes from the process heap and has to be released there by whoever ends up holding
  // the pointer.
  auto* s = static_cast<LPWSTR>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, (length + 1) * sizeof(WCHAR)));
  if (s) kit::CopyText(s, length + 1, value);
  return s;
}

// Reads option `o`; a missing value becomes `missing`, an overlong one PVX_BAD_COMMAND_LINE.
DWORD Need(const ParsedLine& line, Option o, WCHAR (&value)[kWorkRoom], DWORD missing) {
  switch (line.Value(o, value)) {
    case Read::Ok: return PVX_OK;
    case Read::Missing: return missing;
    case Read::TooLong: break;
  }
  return PVX_BAD_COMMAND_LINE;
}

// Like Need, but a missing value is no error: `present` tells whether one was read.
DWORD Optional(const ParsedLine& line, Option o, WCHAR (&value)[kWorkRoom], bool& present) {
  Read r = line.Value(o, value);
  present = r == Read::Ok;
  return r == Read::TooLong ? PVX_BAD_COMMAND_LINE : PVX_OK;
}

DWORD NeedString(const ParsedLine& line, Option o, LPWSTR& field, DWORD missing) {
  WCHAR value[kWorkRoom];
  DWORD r = Need(line, o, value, missing);
  if (r != PVX_OK) return r;
  LPWSTR s = NewString(value);
  if (!s) return PVX_SYSTEM_ERROR;
  // Assigned only after the allocation succeeded, so an error leaves the field as it was.
  field = s;
  return PVX_OK;
}

// Evaluates `expr` once and returns from the enclosing function on anything but PVX_OK. The
// do/while form makes it one statement, so it can follow an `if` without braces.
#define PVX_TRY(expr)            \
  do {                           \
    DWORD pvx_r_ = (expr);       \
    if (pvx_r_ != PVX_OK) return pvx_r_; \
  } while (0)

// Adds bits to `mode`: the port bits first, then at most one from the chain, where the first
// matching branch wins. "/tc P1 /ts S1 /tq Q1 /tt LPR /q Q2" gives PVX_MODE_CREATE_PORT and,
// through "/q", PVX_MODE_ADD without any "/t".
DWORD SelectMode(const ParsedLine& l, DWORD& mode) {
  if (l.Has(kTc) && l.Has(kTs) && l.Has(kTq) && l.Has(kTt)) mode |= PVX_MODE_CREATE_PORT;
  if (l.Has(kTp)) mode |= PVX_MODE_TP;
  if (l.Has(kTd)) mode |= PVX_MODE_TD;

  const bool portGroup = l.AnyOf({kTc, kTs, kTq, kTt, kTp, kTd, kQ});
  const bool printerSettings = l.AnyOf({kL, kF, kE, kR, kM, kU, kD});
  if (l.Has(kM) && !l.Has(kU)) {
    mode |= PVX_MODE_MODIFY;
  } else if ((l.Has(kT) || (mode & PVX_MODE_CREATE_PORT)) && l.Has(kQ) && !l.Has(kM) && !l.Has(kU)) {
    mode |= PVX_MODE_ADD;
  } else if (l.Has(kT) && !portGroup && !l.AnyOf({kP, kH, kS}) && !printerSettings) {
    mode |= PVX_MODE_CHECK_PORT;
  } else if (l.Has(kP) && !l.AnyOf({kT, kH, kS}) && !portGroup && !printerSettings) {
    mode |= PVX_MODE_CHECK_PRINTER;
  } else if (l.Has(kS) && !l.AnyOf({kP, kT, kH}) && !portGroup && !printerSettings) {
    mode |= PVX_MODE_CHECK_SHARE;
  } else if (l.Has(kU) && !l.AnyOf({kT, kQ, kH, kS, kL, kF, kE, kR, kM})) {
    mode |= l.Has(kP) ? PVX_MODE_DELETE : PVX_MODE_DELETE_ALL;
  } else if (l.Has(kG) && !l.Has(kU) && !l.Has(kD) && !l.AnyOf({kT, kP, kH, kS, kL, kF, kE, kR, kM}) && !portGroup) {
    mode |= PVX_MODE_G;
  } else if (l.Has(kLx) && !l.AnyOf({kT, kTc, kTs, kTq, kTt, kQ, kP, kH, kS, kL, kF, kE, kR, kM, kU, kD, kTp, kTd, kG})) {
    mode |= PVX_MODE_LIST;
  } else if (!(mode & (PVX_MODE_CREATE_PORT | PVX_MODE_TP))) {
    // The chain matched nothing. A complete port creation or "/tp" may stand alone, but "/td" by
    // itself is refused.
    return PVX_BAD_COMMAND_LINE;
  }
  return PVX_OK;
}

DWORD FillPortRecord(const ParsedLine& l, PVX_PORT_SETUP& port) {
  WCHAR value[kWorkRoom];
  // The type is settled before any field is written, so an unknown one leaves the record
  // untouched. The comparison is case-sensitive: "LPR" is accepted, "lpr" is not.
  PVX_TRY(Need(l, kTt, value, PVX_PORT_NAME_MISSING));
  // The type is read as a string of its own and released once compared.
  kit::HeapText<WCHAR> type;
  if (!type.assign(value, kit::TextLength(value))) return PVX_SYSTEM_ERROR;
  if (kit::TextEqual<WCHAR>(type.get(), W("SMB")))
    port.Type = PVX_PORT_SMB;
  else if (kit::TextEqual<WCHAR>(type.get(), W("TCPIP")))
    port.Type = PVX_PORT_TCPIP;
  else if (kit::TextEqual<WCHAR>(type.get(), W("LPR")))
    port.Type = PVX_PORT_LPR;
  else
    return PVX_BAD_PORT_TYPE;
  PVX_TRY(Need(l, kTc, value, PVX_PORT_NAME_MISSING));
  StoreFixed(port.Name, value);
  PVX_TRY(Need(l, kTs, value, PVX_PORT_SERVER_MISSING));
  StoreFixed(port.Server, value);
  PVX_TRY(Need(l, kTq, value, PVX_PORT_QUEUE_MISSING));
  StoreFixed(port.Queue, value);
  return PVX_OK;
}

DWORD FillAdd(const ParsedLine& l, DWORD mode, const PVX_PORT_SETUP* port, PVX_PRINTER_SETUP& p) {
  WCHAR value[kWorkRoom];
  if (mode & PVX_MODE_CREATE_PORT) {
    // FillFields has already checked `port` and filled it, so the new port's name is used and a
    // "/t" value is ignored.
    kit::CopyText(p.PortName, PVX_PORT_NAME_LEN, port->Name);
  } else {
    PVX_TRY(Need(l, kT, value, PVX_PORT_NAME_MISSING));
    StoreFixed(p.PortName, value);
  }
  PVX_TRY(NeedString(l, kQ, p.QueueName, PVX_QUEUE_NAME_MISSING));
  if (l.Has(kP)) {
    PVX_TRY(Need(l, kP, value, PVX_BAD_COMMAND_LINE));
    StoreFixed(p.PrinterName, value);
  }
  if (l.Has(kD)) {
    PVX_TRY(Need(l, kD, value, PVX_BAD_COMMAND_LINE));
    StoreFixed(p.DriverName, value);
  }
  if (l.Has(kS)) {
    bool present = false;
    // A bare "/s" still sets the shared flag but leaves ShareName as the caller passed it.
    PVX_TRY(Optional(l, kS, value, present));
    if (present) StoreFixed(p.ShareName, value);
    p.Flags |= PVX_FLAG_SHARED;
  } else {
    p.ShareName[0] = 0;
  }
  if (l.Has(kL)) {
    PVX_TRY(Need(l, kL, value, PVX_BAD_LANGUAGE));
    StoreFixed(p.Language, PVX_LANGUAGE_LEN, kLanguageLimit, value);
  }
  if (l.Has(kH)) PVX_TRY(NeedString(l, kH, p.ServerName, PVX_BAD_SERVER_NAME));
  if (l.Has(kF)) p.Flags |= PVX_FLAG_DEFAULT;
  // "/e" and "/r" exclude each other; "/r" alone has the same effect as giving neither.
  if (l.Has(kE)) {
    if (l.Has(kR)) return PVX_BAD_COMMAND_LINE;
    p.Flags &= ~PVX_FLAG_RAW_ONLY;
  } else {
    p.Flags |= PVX_FLAG_RAW_ONLY;
  }
  return PVX_OK;
}

DWORD FillModify(const ParsedLine& l, PVX_PRINTER_SETUP& p, LPWSTR targetName) {
  WCHAR value[kWorkRoom];
  PVX_TRY(Need(l, kM, value, PVX_BAD_COMMAND_LINE));
  StoreFixed(targetName, PVX_TARGET_NAME_LEN, PVX_TARGET_NAME_LEN, value);
  // Tests the name as stored, after any cut, and before the printer record is touched. Every
  // failure is reported as PVX_BAD_PRINTER_NAME.
  if (TestPrinterName(targetName, NameTest::Exists) != PVX_OK) return PVX_BAD_PRINTER_NAME;
  // From here on, an absent option leaves its text field as the caller passed it.
  if (l.Has(kT)) {
    PVX_TRY(Need(l, kT, value, PVX_PORT_NAME_MISSING));
    StoreFixed(p.PortName, value);
  }
  if (l.Has(kQ)) PVX_TRY(NeedString(l, kQ, p.QueueName, PVX_QUEUE_NAME_MISSING));
  if (l.Has(kP)) {
    PVX_TRY(Need(l, kP, value, PVX_BAD_COMMAND_LINE));
    StoreFixed(p.PrinterName, value);
  }
  if (l.Has(kS)) {
    bool present = false;
    PVX_TRY(Optional(l, kS, value, present));
    if (present) StoreFixed(p.ShareName, value);
    p.Flags |= PVX_FLAG_SHARED;
  }
  if (l.Has(kH)) PVX_TRY(NeedString(l, kH, p.ServerName, PVX_BAD_SERVER_NAME));
  if (l.Has(kL)) {
    PVX_TRY(Need(l, kL, value, PVX_BAD_LANGUAGE));
    StoreFixed(p.Language, PVX_LANGUAGE_LEN, kLanguageLimit, value);
  }
  if (l.Has(kF)) p.Flags |= PVX_FLAG_DEFAULT;
  if (l.Has(kE)) {
    if (l.Has(kR)) return PVX_BAD_COMMAND_LINE;
  } else {
    p.Flags |= PVX_FLAG_RAW_ONLY;
  }
  return PVX_OK;
}

// Stores the value of `o` in a fixed field of `length` characters.
DWORD FillOne(const ParsedLine& l, Option o, WCHAR* field, size_t length, DWORD missing) {
  WCHAR value[kWorkRoom];
  PVX_TRY(Need(l, o, value, missing));
  StoreFixed(field, length, length, value);
  return PVX_OK;
}

DWORD FillFields(const ParsedLine& l, DWORD mode, PVX_PRINTER_SETUP* printer, PVX_PORT_SETUP* port,
                 LPWSTR targetName, LPWSTR listFile) {
  const bool needsPrinter = mode & (PVX_MODE_ADD | PVX_MODE_MODIFY | PVX_MODE_CHECK_PORT | PVX_MODE_CHECK_PRINTER |
                                    PVX_MODE_CHECK_SHARE);
  // Pointers are checked by mode, so a caller may pass null for what the command does not use.
  // This test precedes the filling of the port record.
  if (needsPrinter && !printer) return PVX_INVALID_ARGUMENT;
  if ((mode & PVX_MODE_CREATE_PORT) && !port) return PVX_INVALID_ARGUMENT;
  if (mode & PVX_MODE_CREATE_PORT) PVX_TRY(FillPortRecord(l, *port));

  if (mode & PVX_MODE_ADD) return FillAdd(l, mode, port, *printer);
  if (mode & PVX_MODE_MODIFY) {
    if (!targetName) return PVX_INVALID_ARGUMENT;
    return FillModify(l, *printer, targetName);
  }
  if (mode & PVX_MODE_DELETE) {
    if (!targetName) return PVX_INVALID_ARGUMENT;
    return FillOne(l, kP, targetName, PVX_TARGET_NAME_LEN, PVX_BAD_COMMAND_LINE);
  }
  if (mode & PVX_MODE_TP) {
    if (!port) return PVX_INVALID_ARGUMENT;
    return FillOne(l, kTp, port->Name, PVX_PORT_NAME_LEN, PVX_BAD_COMMAND_LINE);
  }
  if (mode & PVX_MODE_CHECK_PORT) return FillOne(l, kT, printer->PortName, PVX_PORT_NAME_LEN, PVX_PORT_NAME_MISSING);
  if (mode & PVX_MODE_CHECK_PRINTER)
    return FillOne(l, kP, printer->PrinterName, PVX_PRINTER_NAME_LEN, PVX_BAD_PRINTER_NAME);
  // Unlike "/s" when adding or modifying, a share name is required here.
  if (mode & PVX_MODE_CHECK_SHARE) return FillOne(l, kS, printer->ShareName, PVX_SHARE_NAME_LEN, PVX_BAD_SHARE_NAME);
  if (mode & PVX_MODE_LIST) {
    if (!listFile) return PVX_INVALID_ARGUMENT;
    return FillOne(l, kLx, listFile, PVX_LIST_FILE_LEN, PVX_BAD_COMMAND_LINE);
  }
  // Reached by modes that need no further values, such as PVX_MODE_DELETE_ALL, PVX_MODE_G or a
  // port creation without a printer.
  return PVX_OK;
}

}  // namespace

DWORD ParseInstallerCommandLine(LPCWSTR commandLine, PVX_PRINTER_SETUP* printer, PVX_PORT_SETUP* port,
                                LPWSTR targetName, LPWSTR listFile, DWORD* mode) {
  if (!mode) return PVX_INVALID_ARGUMENT;
  ParsedLine line(commandLine);
  if (!line.Scan()) return PVX_SYSTEM_ERROR;

  DWORD selected = 0;
  // The caller's incoming mode bits count only with "/v". They are written back at once with
  // PVX_MODE_V, so that bit is visible even if a later step fails; without "/v", `*mode` changes
  // only on success.
  if (line.Has(kV)) {
    selected = *mode | PVX_MODE_V;
    *mode = selected;
  }
  PVX_TRY(SelectMode(line, selected));
  PVX_TRY(FillFields(line, selected, printer, port, targetName, listFile));
  *mode = selected;
  return PVX_OK;
}

}  // namespace dravo
