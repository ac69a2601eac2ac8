// The queue listing as the host reads it back, and the mapping between a listing's queue element
// and the printer an add export creates: both directions side by side, so that a reader sees
// they are inverses.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/win32.h"

namespace kittools {

// One queue element, its values as written (UTF-8, entities resolved). An attribute the element
// does not carry is absent.
struct ListedQueue {
  int line = 0;                          // the line of its <queue> tag
  std::string problem;                   // a fault of the element's structure; empty when sound
  std::string queue;                     // <queue name>
  std::string printer;                   // <printer nameid>
  std::optional<std::string> share;      // <printer shareid>
  std::optional<std::string> language;   // <printer languageid>
  std::string attr;                      // <printer attr>
  std::string port;                      // <port nameid>
  std::optional<std::string> portType;   // <port type>
  std::optional<std::string> server;     // <port serverid>
  std::optional<std::string> portQueue;  // <port queueid>
};

// How the re-created printer gets its port.
enum class PortKind {
  Fixed,   // a port of the computer's own devices (FILE:, COM1: to COM4:, LPT1: to LPT3:), used as it is
  TcpIp,   // a Standard TCP/IP port: created when missing, reused when it serves the same server and queue
  Lpr,     // an "LPR Port" named "<server>:<queue>": reused when it exists
  Named,   // any other port: used by its name, as it is
};

// A printer as the add exports take it back (UTF-8 texts).
struct QueueSetup {
  std::string queue;     // QueueName
  std::string printer;   // PrinterName
  std::string share;     // ShareName, with PVX_FLAG_SHARED in flags
  std::string language;  // Language: empty or one of the codes the add accepts
  DWORD flags = 0;       // PVX_FLAG_DEFAULT, PVX_FLAG_SHARED, PVX_FLAG_RAW_ONLY
  std::string port;      // PortName
  PortKind portKind = PortKind::Fixed;
  std::string server, portQueue;  // the TCP/IP or LPR port's server and queue
};

// listing -> printer. False with the reason when a value the printer needs is missing, "!ERROR",
// longer than the record holds, or one the add does not accept (the queue is then skipped, never
// guessed).
bool SetupFromListing(const ListedQueue& listed, QueueSetup& setup, std::string& reason);

// printer -> listing: the element the listing writer gives the printer `setup` creates.
ListedQueue ListingFromSetup(const QueueSetup& setup);

// True for the ports of the computer's own devices, whose listing carries only the name.
bool IsFixedPort(const std::string& port);

// Reads a listing document into its queue elements. False with a sentence in `error` when the
// document is not well-formed XML or is not a listing (its root is not <Queues>).
bool ReadListing(const std::string& bytes, std::vector<ListedQueue>& queues, std::string& error);

}  // namespace kittools
