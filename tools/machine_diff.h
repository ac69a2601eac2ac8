// The difference between two simulated machines in their printing state: printers and their
// printer data, ports, monitors, drivers, the user's default printer, and the files of the driver
// folders, the INF store and the catalog store. Everything else a machine holds (other registry
// keys, services, the clock, files elsewhere such as package folders copied in) is left out.
//
// Each change is one record, from which the host makes a text line and a JSON object. The list
// comes sorted by kind, object and field, so the same two machines always give the same text.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/sim/core/machine.h"

namespace kittools {

struct MachineChange {
  enum class What { Added, Removed, Changed };
  // "printer", "printer data", "port", "monitor", "driver", "default printer", "file".
  std::string kind;
  // The printer, port, monitor or driver name; a file's Windows path; empty for the default printer.
  std::string object;
  // A driver's environment and version ("Windows x64, version 3"); empty for the other kinds.
  std::string detail;
  // The value that changed ("Port", "Queue", "DsSpooler\\Name", "version", "size", "content");
  // empty when the object itself was added or removed (and for the default printer).
  std::string field;
  What what = What::Changed;
  // The values as shown: text in double quotes, numbers, ["a", "b"] for a list, "(n bytes, hash
  // h)" for binary data, a file's size, version or hash. Nothing: the value is absent.
  std::optional<std::string> before, after;
  // What an added object is (a port's monitor, a printer's port and driver, a file's size and
  // version); empty otherwise.
  std::string note;
};

// The changes from `before` to `after`, sorted. Reads both machines' registries and files; changes
// neither.
std::vector<MachineChange> DiffMachines(const sim::Machine& before, const sim::Machine& after);

// One change as a line, without indentation:
//   printer "Office Plotter": removed
//   printer "New One": added (port "LPT1:", driver "Ryn Mox 4200", share "NewOne")
//   printer "Office Plotter": Port "LPT1:" -> "FILE:"
//   printer data "New One": Queue (none) -> "q1"
//   driver "Ryn Mox 4200" (Windows x64, version 3): added
//   default printer: "Office Plotter" -> (none)
//   file "C:\WINDOWS\system32\spool\drivers\x64\3\mox.dll": version 1.0.0.1 -> 1.0.0.2
std::string ChangeLine(const MachineChange& change);

// The change section: "changes: N" and one line per change indented by two spaces, each line
// ending in a newline.
std::string ChangesText(const std::vector<MachineChange>& changes);

// The changes as a JSON array of objects: kind, object, [detail], [field], change ("added",
// "removed", "changed"), before, after (as the text shows them, null when absent), [note].
nlohmann::ordered_json ChangesJson(const std::vector<MachineChange>& changes);

}  // namespace kittools
