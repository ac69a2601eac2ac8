#include "tools/queue_listing.h"

#include "include/dravo.h"
#include "tools/xml_reader.h"

namespace kittools {

namespace {

// What the listing writes where a value is missing or could not be read.
const char kError[] = "!ERROR";

// The attribute bits the listing reports are the add's flags of the same values.
constexpr DWORD kListedBits = PVX_FLAG_DEFAULT | PVX_FLAG_SHARED | PVX_FLAG_RAW_ONLY;
static_assert(PVX_FLAG_DEFAULT == 0x4 && PVX_FLAG_SHARED == 0x8 && PVX_FLAG_RAW_ONLY == 0x1000,
              "the listing's attr bits are the printer attributes DEFAULT, SHARED and RAW_ONLY");

// The languages an add accepts; the listing may also hold "PT", which no add can give back.
const char* const kLanguages[] = {"US", "UK", "FR", "DE", "NL", "IT", "ES", "JP"};

// The length of a UTF-8 text in UTF-16 units, as the kit's fixed fields count it.
size_t Utf16Length(const std::string& text) {
  size_t units = 0;
  for (unsigned char c : text) {
    if ((c & 0xC0) == 0x80) continue;
    units += c >= 0xF0 ? 2 : 1;
  }
  return units;
}

// A value the restore needs: present, not "!ERROR", not empty, and at most `limit` characters.
bool Usable(const std::optional<std::string>& value, const char* what, size_t limit, std::string& reason) {
  if (!value) reason = what + std::string(" is missing");
  else if (*value == kError) reason = what + std::string(" is \"!ERROR\"");
  else if (value->empty()) reason = what + std::string(" is empty");
  else if (limit && Utf16Length(*value) > limit)
    reason = what + std::string(" is longer than ") + std::to_string(limit) + " characters";
  else return true;
  return false;
}

bool ParseAttr(const std::string& text, DWORD& bits) {
  if (text.empty() || text.size() > 10) return false;
  unsigned long long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value > 0xFFFFFFFFull || (value & ~static_cast<unsigned long long>(kListedBits))) return false;
  bits = static_cast<DWORD>(value);
  return true;
}

}  // namespace

bool IsFixedPort(const std::string& port) {
  for (const char* fixed : {"FILE:", "COM1:", "COM2:", "COM3:", "COM4:", "LPT1:", "LPT2:", "LPT3:"})
    if (port == fixed) return true;
  return false;
}

// ---- The mapping, both ways. Each line of one function has its inverse in the other. ----
//
//   listing                      printer (the add's record)
//   <queue name>                 QueueName
//   <printer nameid>             PrinterName
//   <printer shareid>            ShareName, present exactly when PVX_FLAG_SHARED
//   <printer languageid>         Language; absent: no language
//   <printer attr>               Flags & (DEFAULT 0x4 | SHARED 0x8 | RAW_ONLY 0x1000), decimal;
//                                "!ERROR" is how the listing writes none of the three
//   <port nameid>                PortName
//   no type                      a fixed port of the computer, used as it is
//   type TCPIP serverid queueid  a Standard TCP/IP port of that name, server and queue
//   type LPR serverid queueid    the LPR port "<serverid>:<queueid>"
//   type LPR "!ERROR" "!ERROR"   any other port (its name has no ":"), used as it is

bool SetupFromListing(const ListedQueue& listed, QueueSetup& setup, std::string& reason) {
  if (!listed.problem.empty()) {
    reason = listed.problem;
    return false;
  }
  setup = QueueSetup{};
  if (!Usable(listed.queue, "the queue name", 0, reason)) return false;
  setup.queue = listed.queue;
  if (!Usable(listed.printer, "the printer name", PVX_PRINTER_NAME_LEN - 1, reason)) return false;
  bool blank = true, control = false;
  for (unsigned char c : listed.printer) {
    blank = blank && c == ' ';
    control = control || c < 0x20 || c == 0x7F;
  }
  if (control) {
    reason = "the printer name holds a control character";
    return false;
  }
  if (blank) {
    reason = "the printer name is all blanks";
    return false;
  }
  setup.printer = listed.printer;

  DWORD bits = 0;
  if (listed.attr != kError && !ParseAttr(listed.attr, bits)) {
    reason = "attr \"" + listed.attr + "\" is not a sum of 4 (default), 8 (shared) and 4096 (RAW only)";
    return false;
  }
  setup.flags = bits;
  if (listed.share) {
    if (!(bits & PVX_FLAG_SHARED)) {
      reason = "the printer has a share name but attr does not say shared";
      return false;
    }
    if (!Usable(listed.share, "the share name", PVX_SHARE_NAME_LEN - 1, reason)) return false;
    setup.share = *listed.share;
  } else if (bits & PVX_FLAG_SHARED) {
    reason = "the printer is shared but its share name is missing";
    return false;
  }

  if (listed.language) {
    if (!Usable(listed.language, "the language", 0, reason)) return false;
    bool accepted = false;
    for (const char* code : kLanguages) accepted = accepted || *listed.language == code;
    if (!accepted) {
      reason = "the language \"" + *listed.language + "\" cannot be given to a new printer";
      return false;
    }
    setup.language = *listed.language;
  }

  if (!Usable(listed.port, "the port name", PVX_PORT_NAME_LEN - 1, reason)) return false;
  setup.port = listed.port;
  if (!listed.portType) {
    if (!IsFixedPort(listed.port)) {
      reason = "the port \"" + listed.port + "\" has no type and is not a fixed local port";
      return false;
    }
    setup.portKind = PortKind::Fixed;
  } else if (*listed.portType == "TCPIP") {
    if (!Usable(listed.server, "the port's server", PVX_PORT_SERVER_LEN - 1, reason) ||
        !Usable(listed.portQueue, "the port's queue", PVX_PORT_QUEUE_LEN - 1, reason))
      return false;
    setup.portKind = PortKind::TcpIp;
    setup.server = *listed.server;
    setup.portQueue = *listed.portQueue;
  } else if (*listed.portType == "LPR") {
    bool noParts = listed.server == std::optional<std::string>(kError) &&
                   listed.portQueue == std::optional<std::string>(kError);
    if (noParts && listed.port.find(':') == std::string::npos) {
      setup.portKind = PortKind::Named;
    } else if (listed.server && listed.portQueue && *listed.server != kError && *listed.portQueue != kError &&
               listed.port == *listed.server + ":" + *listed.portQueue) {
      setup.portKind = PortKind::Lpr;
      setup.server = *listed.server;
      setup.portQueue = *listed.portQueue;
    } else {
      reason = "the LPR port \"" + listed.port + "\" is not its serverid and queueid joined by \":\"";
      return false;
    }
  } else {
    reason = "the port type \"" + *listed.portType + "\" is unknown";
    return false;
  }
  return true;
}

ListedQueue ListingFromSetup(const QueueSetup& setup) {
  ListedQueue listed;
  listed.queue = setup.queue;
  listed.printer = setup.printer;
  if (setup.flags & PVX_FLAG_SHARED) listed.share = setup.share;
  if (!setup.language.empty()) listed.language = setup.language;
  DWORD bits = setup.flags & kListedBits;
  listed.attr = bits ? std::to_string(bits) : kError;
  listed.port = setup.port;
  switch (setup.portKind) {
    case PortKind::Fixed:
      break;
    case PortKind::TcpIp:
      listed.portType = "TCPIP";
      listed.server = setup.server;
      listed.portQueue = setup.portQueue;
      break;
    case PortKind::Lpr: {
      size_t colon = setup.port.find(':');
      listed.portType = "LPR";
      listed.server = setup.port.substr(0, colon);
      listed.portQueue = colon == std::string::npos ? std::string() : setup.port.substr(colon + 1);
      break;
    }
    case PortKind::Named:
      listed.portType = "LPR";
      listed.server = kError;
      listed.portQueue = kError;
      break;
  }
  return listed;
}

// ---- reading the document ----

bool ReadListing(const std::string& bytes, std::vector<ListedQueue>& queues, std::string& error) {
  queues.clear();
  bool rootSeen = false, isListing = false;
  auto attribute = [](const XmlElement& e, const char* name) -> std::optional<std::string> {
    for (const auto& [key, value] : e.attributes)
      if (key == name) return value;
    return std::nullopt;
  };
  std::vector<bool> hasPrinter, hasPort;
  auto onElement = [&](const XmlElement& e) {
    if (e.depth == 0) {
      rootSeen = true;
      isListing = e.name == "Queues";
      return;
    }
    if (!isListing) return;
    if (e.depth == 1) {
      ListedQueue q;
      q.line = e.line;
      if (e.name != "queue") q.problem = "the element <" + e.name + "> is not a queue";
      else if (auto name = attribute(e, "name")) q.queue = *name;
      else q.problem = "the queue element has no name";
      queues.push_back(std::move(q));
      hasPrinter.push_back(false);
      hasPort.push_back(false);
      return;
    }
    ListedQueue& q = queues.back();
    size_t i = queues.size() - 1;
    auto fault = [&](const std::string& why) {
      if (q.problem.empty()) q.problem = why;
    };
    if (e.depth > 2) {
      fault("the element <" + e.name + "> is not part of a queue element");
    } else if (e.name == "printer") {
      if (hasPrinter[i]) fault("the queue has two printer elements");
      hasPrinter[i] = true;
      q.printer = attribute(e, "nameid").value_or("");
      if (!attribute(e, "nameid")) fault("the printer element has no nameid");
      q.share = attribute(e, "shareid");
      q.language = attribute(e, "languageid");
      q.attr = attribute(e, "attr").value_or("");
      if (!attribute(e, "attr")) fault("the printer element has no attr");
    } else if (e.name == "port") {
      if (hasPort[i]) fault("the queue has two port elements");
      hasPort[i] = true;
      q.port = attribute(e, "nameid").value_or("");
      if (!attribute(e, "nameid")) fault("the port element has no nameid");
      q.portType = attribute(e, "type");
      q.server = attribute(e, "serverid");
      q.portQueue = attribute(e, "queueid");
    } else {
      fault("the element <" + e.name + "> is not part of a queue element");
    }
  };
  if (!ReadXml(bytes, onElement, error)) return false;
  if (!rootSeen || !isListing) {
    error = "the document is not a queue listing (its root element is not <Queues>)";
    queues.clear();
    return false;
  }
  for (size_t i = 0; i < queues.size(); ++i) {
    if (!hasPrinter[i] && queues[i].problem.empty()) queues[i].problem = "the queue has no printer element";
    if (!hasPort[i] && queues[i].problem.empty()) queues[i].problem = "the queue has no port element";
  }
  return true;
}

}  // namespace kittools
