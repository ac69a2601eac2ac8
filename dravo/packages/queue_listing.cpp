// The queue listing: an XML document (UTF-16 little-endian with its byte-order mark, CRLF line
// ends, no indentation) that lists every local printer of the package's driver with what an
// installer needs to recreate it.
//
// Every inserted value is escaped, so a printer or port name cannot add markup; a character XML
// 1.0 does not allow is written as "?". Lines are built in memory to their full length, each
// queue element whole before it is written, and every write is checked: a document that cannot
// be written completely is deleted rather than left truncated.
#include "dravo/packages/queue_listing.h"

#include <new>
#include <string>

#include "common/handles.h"
#include "common/text.h"
#include "dravo/frontend/entry_checks.h"
#include "dravo/packages/drivers.h"
#include "dravo/printers/lookups.h"
#include "dravo/printers/printer_creation.h"
#include "dravo/printers/ports.h"

namespace dravo {

namespace {

const WCHAR kError[] = W("!ERROR");
const WCHAR kLineEnd[] = W("\r\n");

// The attribute bits the document reports.
constexpr DWORD kListedAttributes = PRINTER_ATTRIBUTE_SHARED | PRINTER_ATTRIBUTE_DEFAULT | PRINTER_ATTRIBUTE_RAW_ONLY;

// A character XML 1.0 allows in a document (surrogate pairs are checked by the caller).
bool XmlChar(WCHAR c) {
  if (c == 0x9 || c == 0xA || c == 0xD) return true;
  if (c < 0x20) return false;
  return c != 0xFFFE && c != 0xFFFF;
}

bool HighSurrogate(WCHAR c) { return c >= 0xD800 && c <= 0xDBFF; }
bool LowSurrogate(WCHAR c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Appends `text` (null: nothing) with the five characters XML reserves as entities and every
// character XML does not allow as "?". Tab, line feed and carriage return go in as character
// references: written as they are, a parser would read each back as a blank (values are
// attributes, whose white space XML normalizes).
void AppendEscaped(WideText& out, const WCHAR* text) {
  if (!text) return;
  for (const WCHAR* p = text; *p; ++p) {
    WCHAR c = *p;
    switch (c) {
      case '&': out += W("&amp;"); continue;
      case '<': out += W("&lt;"); continue;
      case '>': out += W("&gt;"); continue;
      case '"': out += W("&quot;"); continue;
      case '\'': out += W("&apos;"); continue;
      case '\t': out += W("&#9;"); continue;
      case '\n': out += W("&#10;"); continue;
      case '\r': out += W("&#13;"); continue;
      default: break;
    }
    if (HighSurrogate(c) && LowSurrogate(p[1])) {
      out += c;
      out += *++p;
    } else if (HighSurrogate(c) || LowSurrogate(c) || !XmlChar(c)) {
      out += static_cast<WCHAR>('?');
    } else {
      out += c;
    }
  }
}

// Appends `count` characters of `text` escaped (a part of a longer text).
void AppendEscapedPart(WideText& out, const WCHAR* text, size_t count) {
  WideText part(text, count);
  AppendEscaped(out, part.c_str());
}

// The attribute `name="value"` with a leading blank, the value escaped, or "!ERROR" for null.
void AppendAttribute(WideText& out, const WCHAR* name, const WCHAR* value) {
  out += W(" ");
  out += name;
  out += W("=\"");
  if (value)
    AppendEscaped(out, value);
  else
    out += kError;
  out += W("\"");
}

class ListingFile {
 public:
  explicit ListingFile(LPCWSTR path) : path_(path) {}
  ~ListingFile() { Discard(); }
  ListingFile(const ListingFile&) = delete;
  ListingFile& operator=(const ListingFile&) = delete;

  bool Create() {
    file_.reset(CreateFileW(path_, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                            nullptr));
    created_ = file_.valid();
    return created_;
  }
  // Writes the whole text; false when the system wrote less or failed.
  bool Write(const void* bytes, size_t count) {
    if (count > 0xFFFFFFFFu) return false;
    DWORD written = 0;
    if (!WriteFile(file_.get(), bytes, static_cast<DWORD>(count), &written, nullptr)) return false;
    return written == count;
  }
  bool Write(const WideText& text) { return Write(text.data(), text.size() * sizeof(WCHAR)); }
  // Closes the complete document; false when the close itself failed (the document is then
  // deleted as an incomplete one).
  bool Finish() {
    if (!CloseHandle(file_.release())) return false;
    done_ = true;
    return true;
  }

 private:
  // An unfinished document is closed and deleted.
  void Discard() {
    if (done_ || !created_) return;
    file_.reset();
    DeleteFileW(path_);
  }

  LPCWSTR path_;
  kit::ScopedFile file_;
  bool created_ = false, done_ = false;
};

// A printer's REG_SZ (or REG_EXPAND_SZ) printer data, read whole; false when the value is missing,
// not text, empty or cannot be read (memory included).
bool ReadTextData(HANDLE printer, const WCHAR* name, kit::HeapBlock& out) {
  DWORD type = 0, needed = 0;
  if (GetPrinterDataW(printer, const_cast<LPWSTR>(name), &type, nullptr, 0, &needed) != ERROR_MORE_DATA) return false;
  if (type != REG_SZ && type != REG_EXPAND_SZ) return false;
  // Ten bytes of zeroed slack terminate a value stored without its terminator.
  kit::HeapBlock block(static_cast<size_t>(needed) + 10);
  if (!block.valid()) return false;
  DWORD read = 0;
  if (GetPrinterDataW(printer, const_cast<LPWSTR>(name), &type, block.as(), needed, &read) != ERROR_SUCCESS)
    return false;
  if (type != REG_SZ && type != REG_EXPAND_SZ) return false;
  out = std::move(block);
  return true;
}

// The language attribute: nothing when the printer has no "Language" value; "!ERROR" when it has
// one that cannot be read, so that the listing never passes a printer's language over in silence.
void AppendLanguage(WideText& line, HANDLE printer) {
  DWORD type = 0, needed = 0;
  DWORD sized = GetPrinterDataW(printer, const_cast<LPWSTR>(W("Language")), &type, nullptr, 0, &needed);
  if (sized == ERROR_FILE_NOT_FOUND) return;
  if (sized != ERROR_MORE_DATA) {
    AppendAttribute(line, W("languageid"), nullptr);
    return;
  }
  DWORD value = 0;
  if (GetPrinterDataW(printer, const_cast<LPWSTR>(W("Language")), &type, reinterpret_cast<LPBYTE>(&value),
                      sizeof(value), &needed) != ERROR_SUCCESS)
    value = 0;
  AppendAttribute(line, W("languageid"), value ? LanguageCode(value) : nullptr);
}

void AppendServerAndQueue(WideText& line, const WCHAR* type, const WCHAR* server, const WCHAR* queue) {
  AppendAttribute(line, W("type"), type);
  AppendAttribute(line, W("serverid"), server);
  AppendAttribute(line, W("queueid"), queue);
}

void AppendPortElement(WideText& line, const PRINTER_INFO_2W& info, const PortList& ports) {
  const WCHAR* port = info.pPortName;
  if (kit::IsEmpty(port)) {
    line += W("<port nameid=\"!ERROR\"/>");
    return;
  }
  line += W("<port");
  AppendAttribute(line, W("nameid"), port);
  // A port of a device of the computer itself carries only its name.
  if (IsBuiltInPort(port)) {
    line += W("/>");
    return;
  }
  if (ports.IsTcpIp(port)) {
    WCHAR host[PVX_PORT_SERVER_LEN] = {}, queue[PVX_PORT_QUEUE_LEN] = {};
    bool read = ReadPortConfig(port, host, queue) == PVX_OK;
    AppendServerAndQueue(line, W("TCPIP"), read ? host : nullptr, read ? queue : nullptr);
  } else if (const WCHAR* colon = kit::FindChar(port, static_cast<WCHAR>(':'))) {
    // The text before the first ":" names the server, the rest the queue, each whole.
    line += W(" type=\"LPR\" serverid=\"");
    AppendEscapedPart(line, port, static_cast<size_t>(colon - port));
    line += W("\" queueid=\"");
    AppendEscaped(line, colon + 1);
    line += W("\"");
  } else {
    AppendServerAndQueue(line, W("LPR"), nullptr, nullptr);
  }
  line += W("/>");
}

// The queue element of one printer, or false when the printer is left out (it cannot be opened,
// has no "Queue" text, or memory ran out).
bool BuildQueueElement(const PRINTER_INFO_2W& info, const PortList& ports, WideText& out) {
  PRINTER_DEFAULTSW defaults = {nullptr, nullptr, READ_CONTROL};
  kit::ScopedPrinter printer;
  if (!OpenPrinterW(info.pPrinterName, printer.put(), &defaults)) return false;
  kit::HeapBlock queue;
  if (!ReadTextData(printer.get(), W("Queue"), queue)) return false;

  out.clear();
  out += W("<queue name=\"");
  AppendEscaped(out, queue.as<WCHAR>());
  out += W("\">");
  out += kLineEnd;

  out += W("<printer");
  AppendAttribute(out, W("nameid"), kit::IsEmpty(info.pPrinterName) ? nullptr : info.pPrinterName);
  if (info.Attributes & PRINTER_ATTRIBUTE_SHARED)
    AppendAttribute(out, W("shareid"), kit::IsEmpty(info.pShareName) ? nullptr : info.pShareName);
  AppendLanguage(out, printer.get());
  DWORD attributes = info.Attributes & kListedAttributes;
  if (attributes) {
    WCHAR number[16] = {};
    kit::FormatDecimal(number, 16, attributes);
    AppendAttribute(out, W("attr"), number);
  } else {
    AppendAttribute(out, W("attr"), nullptr);
  }
  out += W("/>");
  out += kLineEnd;

  AppendPortElement(out, info, ports);
  out += kLineEnd;
  out += W("</queue>");
  out += kLineEnd;
  return true;
}

bool UsesModel(const PRINTER_INFO_2W& info, const WCHAR* model) {
  return info.pDriverName && kit::TextEqual<WCHAR>(info.pDriverName, model);
}

DWORD WriteListing(LPCWSTR path, const kit::Enumeration& printers, const WCHAR* model) {
  if (kit::IsEmpty(path)) return PVX_FILE_WRITE_FAILED;
  // The TCP/IP test asks the port list, read once. Without it no port could be described.
  PortList ports;
  DWORD r = ports.Read();
  if (r != PVX_OK) return r;

  ListingFile file(path);
  if (!file.Create()) return PVX_FILE_WRITE_FAILED;
  const BYTE bom[2] = {0xFF, 0xFE};
  if (!file.Write(bom, sizeof(bom))) return PVX_FILE_WRITE_FAILED;
  WideText head = W("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n<Queues>\r\n");
  if (!file.Write(head)) return PVX_FILE_WRITE_FAILED;

  const auto* records = printers.records<PRINTER_INFO_2W>();
  WideText element;
  for (DWORD i = 0; i < printers.count; ++i) {
    if (!UsesModel(records[i], model)) continue;
    bool built = false;
    try {
      built = BuildQueueElement(records[i], ports, element);
    } catch (const std::bad_alloc&) {
      built = false;  // the printer is left out; the document stays whole
    }
    if (built && !file.Write(element)) return PVX_FILE_WRITE_FAILED;
  }
  if (!file.Write(WideText(W("</Queues>\r\n")))) return PVX_FILE_WRITE_FAILED;
  return file.Finish() ? PVX_OK : PVX_FILE_WRITE_FAILED;
}

}  // namespace

DWORD ListQueues(LPCWSTR packageFolder, LPCWSTR path) {
  DWORD r = RunEntryChecks();
  if (r != PVX_OK) return r;
  WCHAR model[kModelNameChars] = {};
  DWORD state = 0;
  r = CheckPackageDriver(model, &state, packageFolder, false);
  if (r != PVX_OK) return r;

  kit::Enumeration printers;
  if (EnumerateLocalPrinters(2, printers) != PVX_OK) return PVX_SYSTEM_ERROR;
  const auto* records = printers.records<PRINTER_INFO_2W>();
  bool any = false;
  for (DWORD i = 0; i < printers.count && !any; ++i) any = UsesModel(records[i], model);
  // No printer of the package: no document, and a file already at the path stays as it is.
  if (!any) return PVX_OK;
  try {
    return WriteListing(path, printers, model);
  } catch (const std::bad_alloc&) {
    return PVX_SYSTEM_ERROR;
  }
}

}  // namespace dravo
