/*
 * Compares two simulated machines and lists what differs in their printing state, taken from the
 * registry and from the files below the printing folders. DiffMachines runs one pass per kind of
 * object, and each pass appends to a shared Differ, which holds the list until it is sorted into
 * report order. The registry passes match subkeys with Pair or flatten keys into Values maps,
 * while ports and files are first gathered into maps keyed by upper-case name. Raw bytes decide
 * whether a registry value changed, and a readable form made beside them is what gets reported.
 * ChangeLine, ChangesText and ChangesJson then turn the finished list into text or JSON without
 * looking at the machines again.
 */
#include "tools/machine_diff.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <tuple>

#include "platform/sim/winspool/spooler_store.h"
#include "platform/sim/version/version_info.h"

namespace kittools {
namespace {

namespace fs = std::filesystem;
using sim::RegKey;
using sim::RegValue;
using sim::u16;

// These are the registry's own type numbers, so they compare directly with RegValue::type.
constexpr DWORD kRegSz = 1, kRegExpandSz = 2, kRegBinary = 3, kRegDword = 4, kRegMultiSz = 7;
const char16_t kWindowsKey[] = u"HKCU\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows";

// A short fingerprint of bytes for people to compare (64-bit FNV-1a), not a security check.
std::string Hash(const void* data, size_t size) {
  uint64_t h = 0xcbf29ce484222325ull;
  const auto* p = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < size; ++i) {
    h ^= p[i];
    h *= 0x100000001b3ull;
  }
  // Sixteen digits and the terminator fit in 20 bytes. The zero padding keeps the length fixed, so
  // Binary can cut off the first eight digits.
  char text[20];
  std::snprintf(text, sizeof(text), "%016llx", static_cast<unsigned long long>(h));
  return text;
}

// Changes only a to z; other bytes pass through. The maps of this comparison use the result as
// their key, so two names are one object when they differ only in the case of these letters.
std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// Text in double quotes; a quote and control characters are escaped so that a line stays a line.
std::string Quote(const std::string& text) {
  std::string out = "\"";
  // The unsigned type matters: as a signed char, a byte of 0x80 or more would be negative, pass
  // the test for control characters and be escaped.
  for (unsigned char c : text) {
    if (c == '"') {
      out += "\\\"";
    } else if (c < 0x20 || c == 0x7f) {
      char esc[8];
      std::snprintf(esc, sizeof(esc), "\\x%02x", c);
      out += esc;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out + "\"";
}

// Copies the bytes instead of casting the pointer, since the vector holds plain bytes. An odd last
// byte is dropped, so a caller that must not lose it checks the size first, as ShowValue does.
u16 Utf16(const std::vector<uint8_t>& data) {
  u16 s(data.size() / 2, 0);
  if (!s.empty()) std::memcpy(s.data(), data.data(), s.size() * 2);
  return s;
}

// Numbers that hold flags read better in hexadecimal.
bool FlagsValue(const std::string& name) {
  // The words may stand anywhere in the name and in any case, so "PrinterStatus" counts as flags.
  std::string n = Upper(name);
  return n.find("ATTRIBUTES") != std::string::npos || n.find("STATUS") != std::string::npos ||
         n.find("FLAGS") != std::string::npos;
}

std::string Binary(const std::vector<uint8_t>& data) {
  return "(" + std::to_string(data.size()) + " bytes, hash " + Hash(data.data(), data.size()).substr(0, 8) + ")";
}

// A registry value as the change lines show it.
std::string ShowValue(const std::string& name, const RegValue& v) {
  // String data of an odd size is not whole UTF-16 and falls through to the binary form at the
  // end.
  if ((v.type == kRegSz || v.type == kRegExpandSz) && v.data.size() % 2 == 0) {
    u16 s = Utf16(v.data);
    // One terminator is normal and is dropped. A zero left after that means there is more than the
    // text would show, so the value is shown as binary: "a" followed by two zeros is 6 bytes and
    // appears as "(6 bytes, hash ...)".
    if (!s.empty() && s.back() == 0) s.pop_back();
    if (s.find(char16_t(0)) == u16::npos) return Quote(sim::narrow(s));
  }
  if (v.type == kRegDword && v.data.size() == 4) {
    DWORD d;
    std::memcpy(&d, v.data.data(), 4);
    char text[16];
    // The value 64 appears as 0x40 under the name "Attributes" and as 64 under "Priority". The
    // cast to unsigned long suits both formats.
    std::snprintf(text, sizeof(text), FlagsValue(name) ? "0x%lx" : "%lu", static_cast<unsigned long>(d));
    return text;
  }
  if (v.type == kRegMultiSz && v.data.size() % 2 == 0) {
    u16 s = Utf16(v.data);
    std::string out = "[";
    size_t start = 0, items = 0;
    while (start < s.size()) {
      size_t end = s.find(char16_t(0), start);
      // The last string may lack its terminator; it then runs to the end of the data. The units a,
      // 0, b, 0, 0 give ["a", "b"].
      if (end == u16::npos) end = s.size();
      if (end == start) break;  // the list ends at an empty string
      out += (items++ ? ", " : "") + Quote(sim::narrow(u16(s, start, end - start)));
      start = end + 1;
    }
    return out + "]";
  }
  // Everything else ends here, including a DWORD whose data is not 4 bytes long.
  return Binary(v.data);
}

// The cast only serves to call find on a const machine; the result is const again, so the
// comparison cannot change the registry through it. Callers take null to mean that the key is
// absent.
const RegKey* FindKey(const sim::Machine& machine, sim::u16view path) {
  return const_cast<sim::Registry&>(machine.registry).find(path);
}

// A value as found, with its shown form.
struct Found {
  // The name keeps its spelling for the report, because the map key is upper case. The raw value
  // is kept beside the shown text since different data can look the same.
  std::string name, shown;
  RegValue value;
};
// The values of a key and of its subkeys, by upper-case name ("SUB\\NAME" below it).
using Values = std::map<std::string, Found>;

// Flattens a key into one map. With an empty prefix, the value "Pages" in the subkey "Tray" gets
// the key "TRAY\\PAGES" and the name "Tray\\Pages". Pass false for `subkeys` where the caller
// handles the subkeys itself.
void CollectValues(const RegKey& key, const std::string& prefix, Values& out, bool subkeys = true) {
  for (const auto& [name, value] : key.values) {
    std::string full = prefix + sim::narrow(name);
    out[Upper(full)] = Found{full, ShowValue(sim::narrow(name), value), value};
  }
  if (!subkeys) return;
  for (const auto& [name, sub] : key.subkeys) CollectValues(*sub, prefix + sim::narrow(name) + "\\", out);
}

class Differ {
 public:
  std::vector<MachineChange> changes;

  void Added(const std::string& kind, const std::string& object, const std::string& note,
             const std::string& detail = std::string()) {
    MachineChange c;
    c.kind = kind;
    c.object = object;
    c.detail = detail;
    c.what = MachineChange::What::Added;
    c.note = note;
    changes.push_back(std::move(c));
  }
  void Removed(const std::string& kind, const std::string& object, const std::string& detail = std::string()) {
    MachineChange c;
    c.kind = kind;
    c.object = object;
    c.detail = detail;
    c.what = MachineChange::What::Removed;
    changes.push_back(std::move(c));
  }
  // Does not set `what`, so the default in MachineChange has to be Changed for ChangeLine to print
  // both sides. A missing `before` or `after` means the value is absent on that side.
  void Field(const std::string& kind, const std::string& object, const std::string& field,
             std::optional<std::string> before, std::optional<std::string> after,
             const std::string& detail = std::string()) {
    MachineChange c;
    c.kind = kind;
    c.object = object;
    c.detail = detail;
    c.field = field;
    c.before = std::move(before);
    c.after = std::move(after);
    changes.push_back(std::move(c));
  }
  // Each value added, removed or changed between two sets of values of one object.
  void Values(const std::string& kind, const std::string& object, const kittools::Values& before,
              const kittools::Values& after, const std::string& detail = std::string()) {
    // Inside this class the name Values means this method, so the map type has to be written
    // kittools::Values.
    for (const auto& [key, was] : before) {
      auto it = after.find(key);
      if (it == after.end()) {
        Field(kind, object, was.name, was.shown, std::nullopt, detail);
        continue;
      }
      const Found& now = it->second;
      // Type and bytes decide, not the shown text; otherwise a difference the text hides would be
      // lost.
      if (now.value.type == was.value.type && now.value.data == was.value.data) continue;
      if (now.shown != was.shown) {
        Field(kind, object, now.name, was.shown, now.shown, detail);
      } else {
        // The same text in another value type, or bytes beyond the text's end.
        auto typed = [](const Found& f) {
          return f.shown + " (type " + std::to_string(f.value.type) + ", " + std::to_string(f.value.data.size()) +
                 " bytes)";
        };
        // Text "a" stored without and then with its terminator gives "a" (type 1, 2 bytes) -> "a"
        // (type 1, 4 bytes).
        Field(kind, object, now.name, typed(was), typed(now), detail);
      }
    }
    // Names on both sides were handled above, so only new ones are left.
    for (const auto& [key, now] : after)
      if (!before.count(key)) Field(kind, object, now.name, std::nullopt, now.shown, detail);
  }
};

// The subkeys of a key by name, matched without regard to case as the registry matches them.
template <class Each>
void Pair(const RegKey* before, const RegKey* after, Each each) {
  // An absent parent counts as one without subkeys, so each of the other side's subkeys is
  // reported as added or removed without a special case in the callers.
  static const RegKey kEmpty;
  const RegKey& b = before ? *before : kEmpty;
  const RegKey& a = after ? *after : kEmpty;
  for (const auto& [name, key] : b.subkeys) {
    auto it = a.subkeys.find(name);
    // `each` gets the later spelling of the name when both sides have the key, and null for the
    // side that lacks it.
    each(sim::narrow(it == a.subkeys.end() ? name : it->first), key.get(),
         it == a.subkeys.end() ? nullptr : it->second.get());
  }
  for (const auto& [name, key] : a.subkeys)
    if (!b.subkeys.count(name)) each(sim::narrow(name), nullptr, key.get());
}

// Returns an empty string for a missing value, for one of another type and for empty text alike. A
// caller that has to tell these apart looks for the value first, as DiffDefault does.
std::string TextValue(const RegKey& key, const char16_t* name) {
  auto it = key.values.find(sim::u16view(name));
  if (it == key.values.end() || (it->second.type != kRegSz && it->second.type != kRegExpandSz)) return "";
  u16 s = Utf16(it->second.data);
  while (!s.empty() && s.back() == 0) s.pop_back();
  return sim::narrow(s);
}

void DiffPrinters(Differ& d, const sim::Machine& before, const sim::Machine& after) {
  u16 path = sim::spooler::printersKey();
  Pair(FindKey(before, path), FindKey(after, path), [&](const std::string& name, const RegKey* b, const RegKey* a) {
    if (b && !a) {
      // A removed printer takes its printer data with it.
      d.Removed("printer", name);
      return;
    }
    // Index 0 is before and 1 is after. For a new printer the first maps stay empty, so its
    // printer data is listed value by value with nothing before, while its own values are summed
    // up in the note.
    kittools::Values own[2], data[2];
    const RegKey* keys[2] = {b, a};
    for (int i = 0; i < 2; ++i) {
      if (!keys[i]) continue;
      // The subkeys are left out here because the loop below collects them as printer data.
      CollectValues(*keys[i], "", own[i], false);
      for (const auto& [sub, key] : keys[i]->subkeys) {
        // The driver's data is named by value; other subkeys' values by "Subkey\\Name".
        bool driverData = sim::equalNoCase(sub, u"PrinterDriverData");
        CollectValues(*key, driverData ? "" : sim::narrow(sub) + "\\", data[i]);
      }
    }
    if (!b) {
      std::string share = TextValue(*a, u"Share Name");
      d.Added("printer", name,
              "port " + Quote(TextValue(*a, u"Port")) + ", driver " + Quote(TextValue(*a, u"Printer Driver")) +
                  (share.empty() ? "" : ", share " + Quote(share)));
    } else {
      d.Values("printer", name, own[0], own[1]);
    }
    d.Values("printer data", name, data[0], data[1]);
  });
}

struct PortState {
  std::string name, monitor;
  kittools::Values values;
};

// Keyed by port name alone, without the monitor, so that a port which moves to another monitor is
// still the same port. When a name occurs twice, the one stored last wins: monitors' ports replace
// local ones.
std::map<std::string, PortState> Ports(const sim::Machine& machine) {
  std::map<std::string, PortState> ports;
  if (const RegKey* local = FindKey(machine, sim::spooler::kLocalPortsKey))
    for (const auto& [name, value] : local->values) {
      // A local port is a value whose name is the port. Its data is not taken into the comparison.
      std::string n = sim::narrow(name);
      ports[Upper(n)] = PortState{n, sim::narrow(sim::spooler::kLocalMonitor), {}};
    }
  if (const RegKey* monitors = FindKey(machine, sim::joinPath(sim::spooler::kPrintKey, u"Monitors")))
    for (const auto& [monitor, key] : monitors->subkeys) {
      auto portsKey = key->subkeys.find(sim::u16view(u"Ports"));
      if (portsKey == key->subkeys.end()) continue;
      // Here each port is a subkey of the monitor's "Ports" key, with settings of its own below
      // it.
      for (const auto& [name, portKey] : portsKey->second->subkeys) {
        PortState state{sim::narrow(name), sim::narrow(monitor), {}};
        CollectValues(*portKey, "", state.values);
        ports[Upper(state.name)] = std::move(state);
      }
    }
  // The description a monitor reports for a port instead of its own name.
  if (const RegKey* monitors = FindKey(machine, sim::joinPath(sim::spooler::kPrintKey, u"Monitors")))
    for (const auto& [monitor, key] : monitors->subkeys) {
      // This is a second pass because a description can only be attached once the ports of all
      // monitors are in the map.
      auto texts = key->subkeys.find(sim::u16view(u"Port Descriptions"));
      if (texts == key->subkeys.end()) continue;
      for (const auto& [name, value] : texts->second->values) {
        auto port = ports.find(Upper(sim::narrow(name)));
        // The port must belong to the monitor that describes it, since a port of the same name may
        // have come from another one. The map key is the upper-case form of the shown name, as in
        // CollectValues.
        if (port != ports.end() && Upper(port->second.monitor) == Upper(sim::narrow(monitor)))
          port->second.values["(DESCRIPTION)"] = Found{"(description)", ShowValue("", value), value};
      }
    }
  return ports;
}

void DiffPorts(Differ& d, const sim::Machine& before, const sim::Machine& after) {
  auto b = Ports(before), a = Ports(after);
  for (const auto& [key, port] : b) {
    auto it = a.find(key);
    if (it == a.end()) {
      d.Removed("port", port.name);
      continue;
    }
    // A changed monitor is reported as a field of the port, and the port's values are still
    // compared after it.
    if (it->second.monitor != port.monitor)
      d.Field("port", it->second.name, "monitor", Quote(port.monitor), Quote(it->second.monitor));
    d.Values("port", it->second.name, port.values, it->second.values);
  }
  for (const auto& [key, port] : a)
    if (!b.count(key)) d.Added("port", port.name, port.monitor);
}

void DiffMonitors(Differ& d, const sim::Machine& before, const sim::Machine& after) {
  u16 path = sim::joinPath(sim::spooler::kPrintKey, u"Monitors");
  Pair(FindKey(before, path), FindKey(after, path), [&](const std::string& name, const RegKey* b, const RegKey* a) {
    // Removed and Added return void, so returning their call simply ends this entry.
    if (!a) return d.Removed("monitor", name);
    if (!b) return d.Added("monitor", name, TextValue(*a, u"Driver"));
    // The monitor's own values; its ports are compared as ports.
    kittools::Values vb, va;
    CollectValues(*b, "", vb, false);
    CollectValues(*a, "", va, false);
    d.Values("monitor", name, vb, va);
  });
}

// Walks environment, version and driver name with three nested calls of Pair. The outer levels
// give no line of their own: an environment found on one side only shows up through its drivers.
void DiffDrivers(Differ& d, const sim::Machine& before, const sim::Machine& after) {
  u16 path = sim::joinPath(sim::spooler::kPrintKey, u"Environments");
  Pair(FindKey(before, path), FindKey(after, path), [&](const std::string& env, const RegKey* be, const RegKey* ae) {
    auto drivers = [](const RegKey* e) -> const RegKey* {
      if (!e) return nullptr;
      auto it = e->subkeys.find(sim::u16view(u"Drivers"));
      return it == e->subkeys.end() ? nullptr : it->second.get();
    };
    Pair(drivers(be), drivers(ae), [&](const std::string& version, const RegKey* bv, const RegKey* av) {
      std::string detail = env + ", " + version;
      // The rfind from position 0 is a test for the prefix, whose 8 characters are then cut off:
      // "Version-3" under "Windows x64" gives "Windows x64, version 3". The detail keeps drivers
      // of the same name apart.
      if (Upper(version).rfind("VERSION-", 0) == 0) detail = env + ", version " + version.substr(8);
      Pair(bv, av, [&](const std::string& name, const RegKey* b, const RegKey* a) {
        if (!a) return d.Removed("driver", name, detail);
        if (!b) return d.Added("driver", name, "", detail);
        kittools::Values vb, va;
        CollectValues(*b, "", vb);
        CollectValues(*a, "", va);
        d.Values("driver", name, vb, va, detail);
      });
    });
  });
}

// The default printer's name from the "Device" value ("name,winspool,port"); the whole value
// when only its port part differs.
void DiffDefault(Differ& d, const sim::Machine& before, const sim::Machine& after) {
  // No value and a value with empty text are different results, so a default printer that was
  // never set is reported as "(none)".
  auto device = [](const sim::Machine& m) -> std::optional<std::string> {
    const RegKey* key = FindKey(m, kWindowsKey);
    if (!key || key->values.find(sim::u16view(u"Device")) == key->values.end()) return std::nullopt;
    return TextValue(*key, u"Device");
  };
  std::optional<std::string> b = device(before), a = device(after);
  if (b == a) return;
  auto name = [](const std::optional<std::string>& v) -> std::optional<std::string> {
    if (!v) return std::nullopt;
    // "Office,winspool,LPT1:" gives "Office". Without a comma, find returns npos and substr takes
    // the whole text.
    return Quote(v->substr(0, v->find(',')));
  };
  std::optional<std::string> nb = name(b), na = name(a);
  // Equal names after unequal values mean that both sides have a value, so both can be
  // dereferenced.
  if (nb == na) {
    nb = Quote(*b);
    na = Quote(*a);
  }
  d.Field("default printer", "", "", nb, na);
}

// ---- files ----

struct FileState {
  std::string path;  // as Windows names it
  uintmax_t size = 0;
  std::string version;  // "a.b.c.d" from the file's version resource; empty when it has none
  std::string hash;
  bool standIn = false;  // a capture's stand-in: its size is the recorded one, its contents unknown
};

// The file version of a version resource: the VS_FIXEDFILEINFO's signature, then its structure
// version and the two halves of the file version.
std::string FileVersion(const std::string& bytes) {
  std::vector<BYTE> buffer;
  DWORD error = 0;
  if (!sim::versionBuffer(bytes, &buffer, &error)) return "";
  // Searches in steps of 4 bytes. The limit of 16 covers the farthest read, the 4 bytes at offset
  // 12.
  for (size_t i = 0; i + 16 <= buffer.size(); i += 4) {
    DWORD signature;
    std::memcpy(&signature, buffer.data() + i, 4);
    if (signature != 0xFEEF04BDu) continue;
    DWORD ms, ls;
    std::memcpy(&ms, buffer.data() + i + 8, 4);
    std::memcpy(&ls, buffer.data() + i + 12, 4);
    // Each half packs two 16-bit numbers, the higher first: 0x00060001 and 0x1DB10000 give
    // "6.1.7601.0".
    return std::to_string(ms >> 16) + "." + std::to_string(ms & 0xFFFF) + "." + std::to_string(ls >> 16) + "." +
           std::to_string(ls & 0xFFFF);
  }
  return "";
}

// The files below the folders that hold printing state: the driver folders, the INF store, the
// catalogs and the driver store.
std::map<std::string, FileState> Files(const sim::Machine& machine) {
  std::map<std::string, FileState> files;
  const u16 roots[] = {sim::joinPath(machine.systemDir, u"spool\\drivers"), sim::joinPath(machine.windowsDir, u"INF"),
                       sim::joinPath(machine.systemDir, u"CatRoot"), sim::joinPath(machine.systemDir, u"DriverStore")};
  for (const u16& root : roots) {
    fs::path host = machine.hostPath(root);
    std::error_code ec;
    // A folder that does not exist adds no files, so those of the other machine count as added or
    // removed.
    if (host.empty() || !fs::is_directory(host, ec)) continue;
    // The error_code forms are used so that a folder which cannot be read does not throw; an error
    // while advancing ends the walk of this root.
    for (auto it = fs::recursive_directory_iterator(host, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      if (!it->is_regular_file(ec)) continue;
      // generic_string separates with '/' on every host, so one replacement gives the Windows
      // form. The recorded size is looked up by this path as well.
      std::string relative = it->path().lexically_relative(host).generic_string();
      std::replace(relative.begin(), relative.end(), '/', '\\');
      FileState state;
      state.path = sim::narrow(root) + "\\" + relative;
      std::ifstream in(it->path(), std::ios::binary);
      std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      state.size = bytes.size();
      state.version = FileVersion(bytes);
      state.hash = Hash(bytes.data(), bytes.size());
      // A file captured without its contents holds only its version block; the size it had is
      // the recorded one, and only size and version can be compared.
      if (auto recorded = machine.recordedSize(sim::widen(state.path))) {
        state.size = *recorded;
        state.standIn = true;
      }
      // The key is a new string, made before the assignment moves the path out of `state`.
      files[Upper(state.path)] = std::move(state);
    }
  }
  return files;
}

std::string Describe(const FileState& f) {
  if (f.standIn) return std::to_string(f.size) + " bytes" + (f.version.empty() ? "" : ", version " + f.version);
  return std::to_string(f.size) + " bytes, " + (f.version.empty() ? "hash " + f.hash : "version " + f.version);
}

void DiffFiles(Differ& d, const sim::Machine& before, const sim::Machine& after) {
  auto b = Files(before), a = Files(after);
  for (const auto& [key, file] : b) {
    auto it = a.find(key);
    if (it == a.end()) {
      d.Removed("file", file.path);
      continue;
    }
    const FileState& now = it->second;
    if (now.hash == file.hash && now.size == file.size) continue;
    if ((now.standIn || file.standIn) && now.size == file.size && now.version == file.version) continue;
    bool shown = false;
    if (now.version != file.version) {
      auto show = [](const std::string& v) { return v.empty() ? std::optional<std::string>() : v; };
      d.Field("file", now.path, "version", show(file.version), show(now.version));
      shown = true;
    }
    if (now.size != file.size) {
      d.Field("file", now.path, "size", std::to_string(file.size), std::to_string(now.size));
      shown = true;
    }
    if (!shown) d.Field("file", now.path, "content", "hash " + file.hash, "hash " + now.hash);
  }
  for (const auto& [key, file] : a)
    if (!b.count(key)) d.Added("file", file.path, Describe(file));
}

// Sets the order of kinds in the report. A kind missing from the list sorts last, and both 7s have
// to follow the length of the list.
int Rank(const std::string& kind) {
  static const char* kOrder[] = {"printer", "printer data", "port", "monitor", "driver", "default printer", "file"};
  for (int i = 0; i < 7; ++i)
    if (kind == kOrder[i]) return i;
  return 7;
}

}  // namespace

std::vector<MachineChange> DiffMachines(const sim::Machine& before, const sim::Machine& after) {
  Differ d;
  DiffPrinters(d, before, after);
  DiffPorts(d, before, after);
  DiffMonitors(d, before, after);
  DiffDrivers(d, before, after);
  DiffDefault(d, before, after);
  DiffFiles(d, before, after);
  // Names sort without regard to case first, and the exact spelling breaks ties. The detail comes
  // before the field, so the changes of one driver stay together for each environment and version.
  auto key = [](const MachineChange& c) {
    return std::make_tuple(Rank(c.kind), Upper(c.object), c.object, c.detail, Upper(c.field), c.field);
  };
  std::stable_sort(d.changes.begin(), d.changes.end(),
                   [&](const MachineChange& x, const MachineChange& y) { return key(x) < key(y); });
  // A member of a local object is not moved on return by itself; without std::move the whole list
  // would be copied.
  return std::move(d.changes);
}

// A changed port reads: printer "Office": Port "LPT1:" -> "COM1:". The default printer has neither
// object nor field, so its line goes from the kind straight to the two values.
std::string ChangeLine(const MachineChange& c) {
  std::string line = c.kind;
  if (!c.object.empty()) line += " " + Quote(c.object);
  if (!c.detail.empty()) line += " (" + c.detail + ")";
  line += ":";
  switch (c.what) {
    case MachineChange::What::Added:
      return line + " added" + (c.note.empty() ? "" : " (" + c.note + ")");
    case MachineChange::What::Removed:
      return line + " removed";
    case MachineChange::What::Changed:
      break;
  }
  if (!c.field.empty()) line += " " + c.field;
  return line + " " + c.before.value_or("(none)") + " -> " + c.after.value_or("(none)");
}

std::string ChangesText(const std::vector<MachineChange>& changes) {
  std::string text = "changes: " + std::to_string(changes.size()) + "\n";
  for (const MachineChange& c : changes) text += "  " + ChangeLine(c) + "\n";
  return text;
}

nlohmann::ordered_json ChangesJson(const std::vector<MachineChange>& changes) {
  using Json = nlohmann::ordered_json;
  // Starting from an array makes an empty list come out as [] and not as null.
  Json list = Json::array();
  for (const MachineChange& c : changes) {
    Json record = {{"kind", c.kind}, {"object", c.object}};
    if (!c.detail.empty()) record["detail"] = c.detail;
    if (!c.field.empty()) record["field"] = c.field;
    // A field present on one side only is called added or removed here, though ChangeLine prints
    // it with "(none)". The "field" entry tells such a value from a whole object.
    const char* what = c.what == MachineChange::What::Added     ? "added"
                       : c.what == MachineChange::What::Removed ? "removed"
                       : !c.before                              ? "added"
                       : !c.after                               ? "removed"
                                                                : "changed";
    record["change"] = what;
    // Both entries are written even when null. The strings are the shown forms, so a text value
    // carries its own quotation marks inside the JSON string.
    record["before"] = c.before ? Json(*c.before) : Json(nullptr);
    record["after"] = c.after ? Json(*c.after) : Json(nullptr);
    if (!c.note.empty()) record["note"] = c.note;
    list.push_back(std::move(record));
  }
  return list;
}

}  // namespace kittools
