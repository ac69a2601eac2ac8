// Fuzzes the queue listing (ListPavlixQueues) on a simulated machine whose printers take their
// names, share names, "Queue" data, ports and port configuration from the input. The document
// must parse with a real XML parser (expat) and give back every value it escaped: each listed
// printer's name, share name, queue and port, with what XML cannot carry written as "?".
//
// Input: up to four printers, one a line; fields separated by "|":
//   name|share|queue|port|kind|host|queue of the port|bits
// kind "T" a Standard TCP/IP port, "L" an LPR port, "O" a local port, else no port is made
// (a port of the computer such as "LPT1:" needs none). bits: 1 shared, 2 RAW only, 4 a
// "Language" value of 1 << (bits >> 3). A byte 0xFF and the two after it are one UTF-16 unit.
#include <expat.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "include/dravo.h"
#include "platform/sim/kernel32/files_memory.h"
#include "platform/sim/core/machine.h"
#include "platform/sim/winspool/spooler_store.h"

namespace spool = sim::spooler;
using sim::u16;

namespace {

void check(bool ok) {
  if (!ok) __builtin_trap();
}

const char16_t kModel[] = u"Ryn Mox 4200";
const char16_t kListPath[] = u"C:\\Lists\\queues.xml";
// What the listing's file holds between inputs: an input without a printer of the package must
// leave it as it is.
const char kNoListing[] = "not a listing";
const char kInf[] =
    "[Version]\r\nSignature=\"$Windows NT$\"\r\nClass=Printer\r\nProvider=%RYN%\r\nCatalogFile=rymox.cat\r\n"
    "DriverVer=05/16/2008,3.2.1.5\r\n[Manufacturer]\r\n%RYN%=Ryn,NTamd64\r\n[Ryn]\r\n"
    "\"Ryn Mox 4200\"=RYNMOX,RynMox4200\r\n[Ryn.NTamd64]\r\n\"Ryn Mox 4200\"=RYNMOX,RynMox4200\r\n"
    "[RYNMOX]\r\nCopyFiles=RYNMOX_FILES\r\nDriverFile=rymox.dll\r\n[RYNMOX_FILES]\r\nrymox.dll\r\n"
    "[Strings]\r\nRYN=\"Rynhold Imaging\"\r\n";

struct Fixture {
  sim::Machine machine;
  sim::MemoryFiles files{machine};
  // The listing's file on the host: the harness reads it back and resets it there, so that only
  // the listing itself goes through the machine's file calls.
  std::filesystem::path listing;
  Fixture() {
    machine.installDefaults();
    machine.os.systemArchitecture = 0;
    spool::Driver driver;
    driver.name = kModel;
    spool::addDriver(machine, driver);
    files.put(u"C:\\Pkg\\oemsetup.inf", kInf);
    machine.writeFile(kListPath, kNoListing);
    listing = machine.hostPath(kListPath);
    sim::setCurrent(&machine);
  }
};

Fixture& Fix() {
  static Fixture* fixture = new Fixture();
  return *fixture;
}

struct Entry {
  u16 name, share, queue, port, kind, host, portQueue;
  unsigned bits = 0;
};

u16 Without(const u16& text, sim::u16view drop) {
  u16 out;
  for (char16_t c : text)
    if (drop.find(c) == sim::u16view::npos) out.push_back(c);
  return out;
}

const sim::u16view kNameDrops(u"\\,\0", 3);
const sim::u16view kNul(u"\0", 1);

std::vector<Entry> Decode(const uint8_t* data, size_t size) {
  u16 text;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0xFF && i + 2 < size) {
      text.push_back(static_cast<char16_t>(data[i + 1] | data[i + 2] << 8));
      i += 2;
    } else {
      text.push_back(static_cast<char16_t>(data[i]));
    }
  }
  std::vector<Entry> entries;
  size_t start = 0;
  while (start <= text.size() && entries.size() < 4) {
    size_t end = text.find(u'\n', start);
    u16 line = text.substr(start, end == u16::npos ? u16::npos : end - start);
    std::vector<u16> f;
    size_t s = 0;
    for (;;) {
      size_t bar = line.find(u'|', s);
      f.push_back(line.substr(s, bar == u16::npos ? u16::npos : bar - s));
      if (bar == u16::npos) break;
      s = bar + 1;
    }
    f.resize(8);
    Entry e;
    // What the spooler takes as a name: no backslash or comma, no NUL, at most 219 characters.
    e.name = Without(f[0], kNameDrops).substr(0, 219);
    e.share = Without(f[1], kNameDrops).substr(0, 79);
    e.queue = Without(f[2], kNul);
    e.port = Without(f[3], kNameDrops).substr(0, 63);
    e.kind = f[4];
    e.host = Without(f[5], kNul);
    e.portQueue = Without(f[6], kNul);
    e.bits = f[7].empty() ? 0 : f[7][0] & 0xFF;
    entries.push_back(e);
    if (end == u16::npos) break;
    start = end + 1;
  }
  return entries;
}

// A value as the document must give it back: each character XML cannot carry (controls other
// than tab, line feed and carriage return, U+FFFE, U+FFFF, unpaired surrogates) as "?", in UTF-8.
std::string Expected(const u16& text) {
  u16 clean;
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    bool high = c >= 0xD800 && c <= 0xDBFF, low = c >= 0xDC00 && c <= 0xDFFF;
    if (high && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      clean += c;
      clean += text[++i];
    } else if (high || low || c == 0xFFFE || c == 0xFFFF || (c < 0x20 && c != 9 && c != 10 && c != 13)) {
      clean += u'?';
    } else {
      clean += c;
    }
  }
  return sim::narrow(clean);
}

struct Element {
  std::string name;
  std::vector<std::pair<std::string, std::string>> attributes;  // a well-formed document names each once
};

bool Parse(const std::string& bytes, std::vector<Element>* out) {
  XML_Parser parser = XML_ParserCreate(nullptr);
  XML_SetUserData(parser, out);
  XML_SetStartElementHandler(parser, [](void* data, const XML_Char* name, const XML_Char** attributes) {
    Element e;
    e.name = name;
    for (int i = 0; attributes[i]; i += 2) e.attributes.emplace_back(attributes[i], attributes[i + 1]);
    static_cast<std::vector<Element>*>(data)->push_back(std::move(e));
  });
  bool ok = XML_Parse(parser, bytes.data(), static_cast<int>(bytes.size()), 1) == XML_STATUS_OK;
  XML_ParserFree(parser);
  return ok;
}

// The file's bytes, through the host's own calls (no stream or FILE buffers to allocate).
std::optional<std::string> ReadHostFile(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return std::nullopt;
  std::string bytes;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof(buffer))) > 0;) bytes.append(buffer, static_cast<size_t>(n));
  ::close(fd);
  return bytes;
}

void WriteHostFile(const std::filesystem::path& path, const char* text) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  check(fd >= 0);
  size_t size = std::strlen(text);
  check(::write(fd, text, size) == static_cast<ssize_t>(size));
  check(::close(fd) == 0);
}

std::string Attribute(const Element& e, const char* name) {
  for (const auto& [key, value] : e.attributes)
    if (key == name) return value;
  return "<absent>";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Fixture& fix = Fix();
  sim::Machine& machine = fix.machine;
  std::vector<Entry> entries = Decode(data, size);

  std::vector<Entry> made;
  std::vector<u16> ports;
  for (const Entry& e : entries) {
    if (e.name.empty() || spool::findPrinter(machine, e.name)) continue;
    if (!e.port.empty() && !e.kind.empty() && !spool::monitorOfPort(machine, e.port).size()) {
      if (e.kind[0] == u'T') spool::addTcpPort(machine, e.port, e.host, e.portQueue);
      else if (e.kind[0] == u'L') spool::addLprPort(machine, e.port, e.host, e.portQueue);
      else if (e.kind[0] == u'O') spool::addLocalPort(machine, e.port);
      if (!spool::monitorOfPort(machine, e.port).empty()) ports.push_back(e.port);
    }
    spool::Printer p;
    p.name = e.name;
    p.portName = e.port;
    p.shareName = e.share;
    p.driverName = kModel;
    p.attributes = PRINTER_ATTRIBUTE_LOCAL | ((e.bits & 1) ? PRINTER_ATTRIBUTE_SHARED : 0) |
                   ((e.bits & 2) ? PRINTER_ATTRIBUTE_RAW_ONLY : 0);
    spool::addPrinter(machine, p);
    auto& values = machine.registry.ensure(spool::printerKey(e.name) + u"\\PrinterDriverData").values;
    values[u"Queue"].type = REG_SZ;
    values[u"Queue"].data.assign(reinterpret_cast<const uint8_t*>(e.queue.data()),
                                 reinterpret_cast<const uint8_t*>(e.queue.data() + e.queue.size()));
    if (e.bits & 4) {
      DWORD language = 1u << (e.bits >> 3);
      values[u"Language"].type = REG_DWORD;
      values[u"Language"].data.assign(reinterpret_cast<const uint8_t*>(&language),
                                      reinterpret_cast<const uint8_t*>(&language + 1));
    }
    made.push_back(e);
  }

  DWORD r = ListPavlixQueues(W("C:\\Pkg\\"), reinterpret_cast<const WCHAR*>(kListPath));
  check(r == PVX_OK);
  std::optional<std::string> document = ReadHostFile(fix.listing);
  size_t listed = 0;
  for (const Entry& e : made) listed += !e.queue.empty();
  // No printer of the package: no document, and the file at the path stays as it was. Printers
  // without a "Queue" text are left out of the document.
  if (made.empty()) {
    check(document == kNoListing);
  } else {
    check(document.has_value());
    std::vector<Element> elements;
    check(Parse(*document, &elements));
    check(elements.size() == 1 + 3 * listed);
    for (const Entry& e : made) {
      if (e.queue.empty()) continue;
      // A printer element with this name, after its queue element and before its port element.
      auto matches = [&](size_t at) {
        const Element& queue = elements[at - 1];
        const Element& printer = elements[at];
        const Element& port = elements[at + 1];
        if (queue.name != "queue" || printer.name != "printer" || port.name != "port") return false;
        if (Attribute(printer, "nameid") != Expected(e.name) || Attribute(queue, "name") != Expected(e.queue))
          return false;
        if ((e.bits & 1) && Attribute(printer, "shareid") != (e.share.empty() ? "!ERROR" : Expected(e.share)))
          return false;
        if (Attribute(port, "nameid") != (e.port.empty() ? "!ERROR" : Expected(e.port))) return false;
        // An LPR port named "server:queue" gives both halves whole.
        size_t colon = e.port.find(u':');
        if (colon != u16::npos && Attribute(port, "type") == "LPR" &&
            spool::monitorOfPort(machine, e.port) != u"Standard TCP/IP Port" &&
            (Attribute(port, "serverid") != Expected(e.port.substr(0, colon)) ||
             Attribute(port, "queueid") != Expected(e.port.substr(colon + 1))))
          return false;
        return true;
      };
      bool found = false;
      for (size_t at = 2; at + 1 < elements.size() && !found; at += 3) found = matches(at);
      check(found);
    }
  }

  for (const Entry& e : made) spool::removePrinter(machine, e.name);
  for (const u16& port : ports) spool::removePort(machine, port);
  if (!made.empty()) WriteHostFile(fix.listing, kNoListing);
  check(machine.leaks().empty());
  // The machine goes back to what it was before the input, so that the input frees all it
  // allocated: only then does libFuzzer's leak check stay quiet for it (a real leak still makes
  // the counts differ, and the check runs).
  machine.xcvRequests.clear();
  machine.sentMessages.clear();
  // What the spooler keeps in memory of this input's printers goes too: kept, it would be freed
  // only by the next input, whose count of allocations would then differ from its frees by the
  // difference of the two inputs' printers, and libFuzzer would run that input a second time to
  // look for a leak it does not have.
  machine.printerList = {};
  machine.portsInUse = {};
  return 0;
}
