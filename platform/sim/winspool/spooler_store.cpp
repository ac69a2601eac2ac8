/*
 * Keeps the spooler's printers, drivers, monitors and ports in the simulated registry, where the
 * rest of the spooler finds them through the functions here. Writers and readers share value
 * names: what addPrinterKeys, addDriver and addTcpPort set is what readPrinter, drivers and
 * tcpPort look for, so a name has to change on both sides at once. The printer list and the count
 * of printers on each port are cached in the machine, stamped with the registry's change count and
 * rebuilt when it has moved on. PortsInUseUpdate brackets the changes made to printers here, so
 * that the port counts survive them without a rebuild.
 */
#include "spooler_store.h"

#include <cstring>

namespace sim::spooler {

const char16_t kPrintKey[] = u"HKLM\\SYSTEM\\CurrentControlSet\\Control\\Print";
// Local ports are values of this key, the port being the value's name; other monitors keep theirs
// as subkeys of their own "Ports" key.
const char16_t kLocalPortsKey[] = u"HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Ports";
const char16_t kLocalMonitor[] = u"Local Port";
const char16_t kTcpMonitor[] = u"Standard TCP/IP Port";
const char16_t kLprMonitor[] = u"LPR Port";
const char16_t kEnvX86[] = u"Windows NT x86";
const char16_t kEnvX64[] = u"Windows x64";

// The path is joined once and the reference stays valid for the whole run.
const u16& printersKey() {
  static const u16 key = joinPath(kPrintKey, u"Printers");
  return key;
}
u16 printerKey(u16view name) { return joinPath(printersKey(), name); }
u16 monitorKey(u16view monitor) { return joinPath(joinPath(kPrintKey, u"Monitors"), monitor); }
u16 monitorPortsKey(u16view monitor) { return joinPath(monitorKey(monitor), u"Ports"); }
u16 environmentKey(u16view environment) { return joinPath(joinPath(kPrintKey, u"Environments"), environment); }
// For kEnvX64 and version 3 the path ends in "Environments\Windows x64\Drivers\Version-3";
// drivers() takes the number back out of that last part.
u16 driversKey(u16view environment, DWORD version) {
  return joinPath(joinPath(environmentKey(environment), u"Drivers"), u"Version-" + widen(std::to_string(version)));
}

// A machine without a "Spooler" service counts as one whose spooler is not running.
bool running(Machine& machine) {
  auto it = machine.services.find(u16(u"Spooler"));
  return it != machine.services.end() && it->second.state == 4;
}

namespace {
constexpr DWORD kRegText = 1, kRegBinary = 3, kRegNumber = 4;  // REG_SZ, REG_BINARY, REG_DWORD

// A value of a key the caller holds, replaced whole as Registry::setString and its kin replace it.
void putValue(RegKey& key, u16view name, DWORD type, const void* bytes, size_t size) {
  RegValue& value = key.values[name];
  value.type = type;
  const auto* begin = static_cast<const uint8_t*>(bytes);
  value.data.assign(begin, begin + size);
}
// A REG_SZ value, its terminator stored with it.
void putText(RegKey& key, u16view name, u16view text) {
  // The value is sized with zeros for the text and its terminator, then the text is copied over
  // the front: "LPT1:" takes (5 + 1) * 2 = 12 bytes. An empty text is stored as a lone terminator.
  RegValue& value = key.values[name];
  value.type = kRegText;
  value.data.assign((text.size() + 1) * sizeof(char16_t), 0);
  if (!text.empty()) std::memcpy(value.data.data(), text.data(), text.size() * sizeof(char16_t));
}
}  // namespace

// The printer's key is made once and its values written to it.
static void addPrinterKeys(Machine& machine, const Printer& p) {
  Registry& r = machine.registry;
  u16 path = printerKey(p.name);
  // May find a key that is already there, in which case the values below overwrite the old ones.
  RegKey& key = r.ensure(path);
  putText(key, u"Name", p.name);
  putText(key, u"Share Name", p.shareName);
  putText(key, u"Port", p.portName);
  putText(key, u"Printer Driver", p.driverName);
  putText(key, u"Description", p.comment);
  putText(key, u"Location", p.location);
  putText(key, u"Separator File", p.sepFile);
  putText(key, u"Print Processor", p.printProcessor);
  putText(key, u"Datatype", p.datatype);
  putText(key, u"Parameters", p.parameters);
  const std::pair<const char16_t*, DWORD> numbers[] = {
      {u"Attributes", p.attributes}, {u"Priority", p.priority},   {u"Default Priority", p.defaultPriority},
      {u"StartTime", p.startTime},   {u"UntilTime", p.untilTime}, {u"Status", p.status}};
  for (const auto& [name, number] : numbers) putValue(key, name, kRegNumber, &number, sizeof(number));
  if (!p.security.empty()) putValue(key, u"Security", kRegBinary, p.security.data(), p.security.size());
  // An absent DevMode has to remove an earlier one, or a printer written over an old key would
  // keep the old settings.
  if (p.devMode.empty())
    key.values.erase(u"Default DevMode");
  else
    putValue(key, u"Default DevMode", kRegBinary, p.devMode.data(), p.devMode.size());
  r.ensure(joinPath(path, u"PrinterDriverData"));
}

namespace {
// Reads a REG_SZ or REG_EXPAND_SZ value and strips its trailing NULs, so data stored with or
// without a terminator reads the same. The fallback serves only for a missing value or one of
// another type; a text that is present but empty stays empty.
u16 text(const RegKey& key, u16view name, u16view fallback = u16view()) {
  auto it = key.values.find(name);
  if (it == key.values.end() || (it->second.type != 1 && it->second.type != 2)) return u16(fallback);
  const auto& d = it->second.data;
  u16 s(d.size() / 2, 0);
  if (!s.empty()) std::memcpy(s.data(), d.data(), s.size() * 2);
  while (!s.empty() && s.back() == 0) s.pop_back();
  return s;
}

// A value of another type, or with fewer than four bytes, counts as missing and gives the
// fallback.
DWORD number(const RegKey& key, const char16_t* name, DWORD fallback = 0) {
  auto it = key.values.find(u16view(name));
  if (it == key.values.end() || it->second.type != 4 || it->second.data.size() < 4) return fallback;
  DWORD v;
  std::memcpy(&v, it->second.data.data(), 4);
  return v;
}

// Tolerates an incomplete key: without a "Name" value the key's own name is used, and a missing
// priority reads as 1. A security descriptor or DevMode is taken only if its type is binary.
Printer readPrinter(const u16& keyName, const RegKey& key) {
  Printer p;
  p.name = text(key, u"Name", keyName);
  p.shareName = text(key, u"Share Name");
  p.portName = text(key, u"Port");
  p.driverName = text(key, u"Printer Driver");
  p.comment = text(key, u"Description");
  p.location = text(key, u"Location");
  p.sepFile = text(key, u"Separator File");
  p.printProcessor = text(key, u"Print Processor");
  p.datatype = text(key, u"Datatype");
  p.parameters = text(key, u"Parameters");
  p.attributes = number(key, u"Attributes");
  p.priority = number(key, u"Priority", 1);
  p.defaultPriority = number(key, u"Default Priority");
  p.startTime = number(key, u"StartTime");
  p.untilTime = number(key, u"UntilTime");
  p.status = number(key, u"Status");
  auto sd = key.values.find(u16view(u"Security"));
  if (sd != key.values.end() && sd->second.type == 3) p.security = sd->second.data;
  auto dm = key.values.find(u16view(u"Default DevMode"));
  if (dm != key.values.end() && dm->second.type == 3) p.devMode = dm->second.data;
  return p;
}
}  // namespace

namespace {
// Marks a cache that has not been built yet. The registry's change count starts to matter only
// once the printers' key is watched.
constexpr uint64_t kNeverBuilt = ~uint64_t(0);

u16 portValue(const RegKey& key) { return text(key, u"Port"); }

// Adds `delta` printers to each port of a comma-separated list.
void countPorts(std::map<u16, int, NoCaseLess>& counts, u16view list, int delta) {
  size_t start = 0;
  while (start < list.size()) {
    size_t comma = list.find(u',', start);
    if (comma == u16view::npos) comma = list.size();
    if (comma > start) {
      u16 name(list.substr(start, comma - start));
      int& n = counts[name];
      n += delta;
      // An entry is dropped when it reaches zero, because portInUse asks only whether the name is
      // present, not what its count is.
      if (n <= 0) counts.erase(name);
    }
    start = comma + 1;
  }
}

// A change of the spooler's own keeps the ports in use current, when they were before it.
struct PortsInUseUpdate {
  Machine& machine;
  bool current;
  explicit PortsInUseUpdate(Machine& m)
      : machine(m),
        current(m.portsInUse.changes != kNeverBuilt && m.portsInUse.changes == m.registry.watchedChanges()) {}
  void done(u16view removedPorts, u16view addedPorts) {
    if (!current) return;
    countPorts(machine.portsInUse.printers, removedPorts, -1);
    countPorts(machine.portsInUse.printers, addedPorts, +1);
    // Takes over the count as it stands after the change, so portInUse does not mistake the
    // spooler's own change for a foreign one.
    machine.portsInUse.changes = machine.registry.watchedChanges();
  }
};

// The port list as the registry has it now, empty for an unknown printer; it must be read before
// the key is changed or erased.
u16 registeredPorts(Machine& machine, u16view name) {
  RegKey* key = machine.registry.find(printerKey(name));
  return key ? portValue(*key) : u16();
}
}  // namespace

void addPrinter(Machine& machine, const Printer& p) {
  PortsInUseUpdate update(machine);
  // Adding over an existing printer replaces its ports, so the old list has to be subtracted. When
  // the counts are out of date the lookup is skipped, as they will be rebuilt anyway.
  u16 before = update.current ? registeredPorts(machine, p.name) : u16();
  addPrinterKeys(machine, p);
  update.done(before, p.portName);
}


// Returns a copy, which stays as it is when printers change later; printerList avoids the copy.
std::vector<Printer> printers(Machine& machine) { return printerList(machine); }

// The reference is to the cached list, so it should not be kept across changes to printers: a
// later call may put a new list in its place.
const std::vector<Printer>& printerList(Machine& machine) {
  Machine::PrinterList& cache = machine.printerList;
  Registry& r = machine.registry;
  // The watched key is the printers' one for the ports in use too; watching it again only
  // counts a change, which every cache built before then takes as one.
  if (cache.changes == kNeverBuilt) r.watch(printersKey());
  // Any counted change below the watched key makes the whole list be read again; otherwise the
  // call costs one comparison.
  if (!cache.printers || cache.changes != r.watchedChanges()) {
    // A new list is built and then put in place of the old one instead of editing it, so another
    // holder of the old shared pointer keeps a consistent list.
    auto out = std::make_shared<std::vector<Printer>>();
    if (RegKey* all = r.find(printersKey())) {
      out->reserve(all->subkeys.size());
      for (const auto& [name, key] : all->subkeys) out->push_back(readPrinter(name, *key));
    }
    cache.printers = std::move(out);
    cache.changes = r.watchedChanges();
  }
  return *cache.printers;
}

// Reads only the name and the status, for callers that do not need the whole printer. The returned
// key pointer belongs to the registry and is good only as long as the printer's key exists.
std::optional<Registration> findRegistration(Machine& machine, u16view name) {
  if (name.empty() || name.find(u'\\') != u16view::npos) return std::nullopt;
  RegKey* all = machine.registry.find(printersKey());
  if (!all) return std::nullopt;
  auto it = all->subkeys.find(name);
  if (it == all->subkeys.end()) return std::nullopt;
  const RegKey& key = *it->second;
  return Registration{text(key, u"Name", it->first), number(key, u"Status"), it->second.get()};
}

// Goes straight to the printer's key instead of the cached list, so it sees the current values.
// Names with a backslash belong to other servers and are never found here.
std::optional<Printer> findPrinter(Machine& machine, u16view name) {
  if (name.empty() || name.find(u'\\') != u16view::npos)
    return std::nullopt;
  RegKey* all = machine.registry.find(printersKey());
  if (!all) return std::nullopt;
  auto it = all->subkeys.find(name);
  if (it == all->subkeys.end()) return std::nullopt;
  return readPrinter(it->first, *it->second);
}

bool removePrinter(Machine& machine, u16view name) {
  if (name.empty() || name.find(u'\\') != u16view::npos) return false;
  PortsInUseUpdate update(machine);
  // Read ahead of the erase, since the port list disappears with the key.
  u16 before = update.current ? registeredPorts(machine, name) : u16();
  // On failure done() is not called; nothing was removed, so the port counts remain right.
  if (!machine.registry.erase(printerKey(name))) return false;  // key names match without regard to case
  update.done(before, u16());
  return true;
}

bool renamePrinter(Machine& machine, u16view from, u16view to) {
  RegKey* all = machine.registry.find(printersKey());
  if (!all || to.empty()) return false;
  auto it = all->subkeys.find(from);
  if (it == all->subkeys.end()) return false;
  // Another printer of the new name blocks the change, but a change of case alone, such as "laser"
  // to "Laser", finds the printer itself and is allowed.
  if (all->subkeys.count(to) && !equalNoCase(from, to)) return false;
  PortsInUseUpdate update(machine);  // the ports stay those of the same printer
  // The key is moved, not copied, so the printer's values and subkeys, "PrinterDriverData" among
  // them, go with it.
  std::unique_ptr<RegKey> key = std::move(it->second);
  // The old entry has to go before the new one is made: in a rename that changes only case, both
  // names match the same entry and the old spelling would stay.
  all->subkeys.erase(it);
  all->subkeys[u16(to)] = std::move(key);
  // readPrinter prefers this value to the key's name, so without it the printer would still be
  // listed under its old name.
  machine.registry.setString(printerKey(to), u"Name", to);
  // No port gains or loses a printer, so the lists are empty and only the change count is brought
  // up to date.
  update.done(u16(), u16());
  return true;
}

// The "Ports" key is made empty along with the monitor. "Local Port" gets one as well, although
// ports() takes its ports from kLocalPortsKey.
void addMonitor(Machine& machine, u16view name, u16view dll) {
  machine.registry.setString(monitorKey(name), u"Driver", dll);
  machine.registry.ensure(monitorPortsKey(name));
}

std::vector<u16> monitors(Machine& machine) {
  return machine.registry.subkeyNames(joinPath(kPrintKey, u"Monitors"));
}

// The port's name is the value's name and its data is empty; adding the same port again changes
// nothing that can be seen.
void addLocalPort(Machine& machine, u16view name) { machine.registry.setString(kLocalPortsKey, name, u""); }

// The short form for a port with usual settings: no IP address, SNMP off, community "public",
// index 1. It writes the same value names as the form that takes a TcpPortConfig, so tcpPort reads
// either.
void addTcpPort(Machine& machine, u16view name, u16view host, u16view queue, DWORD protocol, DWORD portNumber) {
  u16 key = joinPath(monitorPortsKey(kTcpMonitor), name);
  Registry& r = machine.registry;
  r.setDword(key, u"Protocol", protocol);
  r.setDword(key, u"Version", 1);
  r.setString(key, u"HostName", host);
  r.setString(key, u"IPAddress", u"");
  r.setString(key, u"HWAddress", u"");
  r.setDword(key, u"PortNumber", portNumber);
  r.setString(key, u"Queue", queue);
  r.setDword(key, u"Double Spool", 0);
  r.setDword(key, u"SNMP Enabled", 0);
  r.setString(key, u"SNMP Community", u"public");
  r.setDword(key, u"SNMP Index", 1);
}

void addLprPort(Machine& machine, u16view name, u16view server, u16view printer) {
  u16 key = joinPath(monitorPortsKey(kLprMonitor), name);
  machine.registry.setString(key, u"Server Name", server);
  machine.registry.setString(key, u"Printer Name", printer);
}

namespace {
const char16_t kPortDescriptions[] = u"Port Descriptions";

// A subkey of `key` by name, or null.
const RegKey* subkeyOf(const RegKey* key, u16view name) {
  if (!key) return nullptr;
  auto it = key->subkeys.find(name);
  return it == key->subkeys.end() ? nullptr : it->second.get();
}
}  // namespace

// Each monitor's key is looked up once, and the descriptions of its ports read from its own
// "Port Descriptions" key; a port without one is described by its monitor's name.
std::vector<Port> ports(Machine& machine) {
  std::vector<Port> out;
  Registry& r = machine.registry;
  const RegKey* monitorsKey = r.find(joinPath(kPrintKey, u"Monitors"));
  auto described = [](const RegKey* descriptions, u16view name, u16view monitor) {
    return descriptions ? text(*descriptions, name, monitor) : u16(monitor);
  };
  // Local ports come first, then those of the other monitors; monitorOfPort searches in the same
  // order, so both agree on who owns a name.
  if (RegKey* local = r.find(kLocalPortsKey)) {
    const RegKey* descriptions = subkeyOf(subkeyOf(monitorsKey, kLocalMonitor), kPortDescriptions);
    for (const auto& [name, v] : local->values)
      out.push_back(Port{name, kLocalMonitor, described(descriptions, name, kLocalMonitor)});
  }
  if (!monitorsKey) return out;
  for (const auto& [monitor, key] : monitorsKey->subkeys) {
    // The local monitor's ports were listed above, so its key is passed over here.
    if (!key || equalNoCase(monitor, kLocalMonitor)) continue;
    const RegKey* descriptions = subkeyOf(key.get(), kPortDescriptions);
    if (const RegKey* portsKey = subkeyOf(key.get(), u"Ports"))
      for (const auto& [name, port] : portsKey->subkeys)
        out.push_back(Port{name, monitor, described(descriptions, name, monitor)});
  }
  return out;
}

// Does not ask whether a printer uses the port; callers test that with portInUse first. The result
// is false when no monitor has the port.
bool removePort(Machine& machine, u16view name) {
  Registry& r = machine.registry;
  // Descriptions go first, under each monitor, because the function returns as soon as the port
  // itself is found. One left behind would describe a later port of the same name.
  for (const u16& monitor : monitors(machine)) r.removeValue(joinPath(monitorKey(monitor), kPortDescriptions), name);
  if (r.removeValue(kLocalPortsKey, name)) return true;
  for (const u16& monitor : monitors(machine))
    if (r.erase(joinPath(monitorPortsKey(monitor), name))) return true;
  return false;
}

void addDriver(Machine& machine, const Driver& d) {
  u16 key = joinPath(driversKey(d.environment, d.version), d.name);
  Registry& r = machine.registry;
  r.setString(key, u"Driver", d.driverPath);
  r.setString(key, u"Data File", d.dataFile);
  r.setString(key, u"Configuration File", d.configFile);
  r.setString(key, u"Help File", d.helpFile);
  r.setMultiString(key, u"Dependent Files", d.dependentFiles);
  r.setString(key, u"Monitor", d.monitorName);
  r.setString(key, u"Datatype", d.defaultDataType);
  r.setString(key, u"Manufacturer", d.manufacturer);
  r.setString(key, u"OEM Url", d.oemUrl);
  r.setString(key, u"HardwareID", d.hardwareId);
  r.setString(key, u"Provider", d.provider);
  r.setDword(key, u"Version", d.version);
  // Written only when there are names; drivers() reads a driver without this value just the same.
  if (!d.previousNames.empty()) r.setMultiString(key, u"Previous Names", d.previousNames);
  // Both numbers are stored as 8 bytes, lowest first: 0x0102 becomes 02 01 followed by six zeros.
  // quadOf puts them together again from byte 7 down.
  std::vector<uint8_t> date(8), version(8);
  for (int i = 0; i < 8; ++i) {
    date[i] = static_cast<uint8_t>(d.driverDate >> (8 * i));
    version[i] = static_cast<uint8_t>(d.driverVersion >> (8 * i));
  }
  r.setBinary(key, u"DriverDateData", date);
  r.setBinary(key, u"DriverVersionData", version);
}

namespace {
// Gives 0 for a missing value and for one that is not exactly 8 bytes long.
uint64_t quadOf(const RegKey& k, u16view name) {
  auto it = k.values.find(name);
  if (it == k.values.end() || it->second.data.size() != 8) return 0;
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | it->second.data[i];
  return v;
}

// The texts of a REG_MULTI_SZ value, as the registry's own reader takes them.
std::vector<u16> texts(const RegKey& key, u16view name) { return multiStringOf(key, name); }
}  // namespace

// Each driver's key is looked up once, and its values read from it.
std::vector<Driver> drivers(Machine& machine, u16view environment) {
  std::vector<Driver> out;
  const RegKey* versions = machine.registry.find(joinPath(environmentKey(environment), u"Drivers"));
  if (!versions) return out;
  for (const auto& [versionKey, versionSubkey] : versions->subkeys) {
    if (versionKey.rfind(u"Version-", 0) != 0) continue;
    // The prefix has 8 characters, so "Version-3" leaves "3". What follows the prefix must be a
    // number, since std::stoul throws when it cannot convert.
    DWORD version = static_cast<DWORD>(std::stoul(narrow(versionKey.substr(8))));
    if (!versionSubkey) continue;
    for (const auto& [name, subkey] : versionSubkey->subkeys) {
      if (!subkey) continue;
      const RegKey& key = *subkey;
      Driver d;
      d.name = name;
      d.environment = u16(environment);
      d.version = version;
      d.driverPath = text(key, u"Driver");
      d.dataFile = text(key, u"Data File");
      d.configFile = text(key, u"Configuration File");
      d.helpFile = text(key, u"Help File");
      d.dependentFiles = texts(key, u"Dependent Files");
      d.monitorName = text(key, u"Monitor");
      d.defaultDataType = text(key, u"Datatype");
      d.manufacturer = text(key, u"Manufacturer");
      d.oemUrl = text(key, u"OEM Url");
      d.hardwareId = text(key, u"HardwareID");
      d.provider = text(key, u"Provider");
      d.previousNames = texts(key, u"Previous Names");
      d.driverDate = quadOf(key, u"DriverDateData");
      d.driverVersion = quadOf(key, u"DriverVersionData");
      out.push_back(std::move(d));
    }
  }
  return out;
}

// Sets up the state of a fresh system: three monitors, the usual local ports, and empty keys for
// printers and drivers. The printers' key is made even though it is empty, so lookups find a key
// without subkeys and not a missing one.
void installDefaults(Machine& machine) {
  addMonitor(machine, kLocalMonitor, u"localspl.dll");
  addMonitor(machine, kTcpMonitor, u"tcpmon.dll");
  addMonitor(machine, kLprMonitor, u"lprmon.dll");
  for (const char16_t* port : {u"LPT1:", u"LPT2:", u"LPT3:", u"COM1:", u"COM2:", u"COM3:", u"COM4:", u"FILE:"})
    addLocalPort(machine, port);
  machine.registry.ensure(printersKey());
  machine.registry.ensure(driversKey(kEnvX86, 3));
  machine.registry.ensure(driversKey(kEnvX64, 3));
  machine.registry.setString(environmentKey(kEnvX86), u"Directory", u"W32X86");
  machine.registry.setString(environmentKey(kEnvX64), u"Directory", u"x64");
}

}  // namespace sim::spooler

// ---- ports as their monitors keep them ----
namespace sim::spooler {

// Writes what the monitor's AddPort command has read from its record. It checks nothing and would
// overwrite a port of the same name; tcpAddPort refuses such names first.
void addTcpPort(Machine& machine, const TcpPortConfig& p) {
  u16 key = joinPath(monitorPortsKey(kTcpMonitor), p.name);
  Registry& r = machine.registry;
  r.setDword(key, u"Protocol", p.protocol);
  r.setDword(key, u"Version", 1);
  r.setString(key, u"HostName", p.hostName);
  r.setString(key, u"IPAddress", p.ipAddress);
  r.setString(key, u"HWAddress", u"");
  r.setDword(key, u"PortNumber", p.portNumber);
  r.setString(key, u"Queue", p.queue);
  r.setDword(key, u"Double Spool", p.doubleSpool);
  r.setDword(key, u"SNMP Enabled", p.snmpEnabled);
  r.setString(key, u"SNMP Community", p.snmpCommunity);
  r.setDword(key, u"SNMP Index", p.snmpIndex);
}

// nullopt means that the TCP/IP monitor has no such port. A key with missing values still gives a
// port, with protocol 2 and port number 515 as defaults. The returned name is spelled as the
// caller gave it.
std::optional<TcpPortConfig> tcpPort(Machine& machine, u16view name) {
  u16 key = joinPath(monitorPortsKey(kTcpMonitor), name);
  Registry& r = machine.registry;
  if (!r.find(key)) return std::nullopt;
  TcpPortConfig p;
  p.name = u16(name);
  p.protocol = r.getDword(key, u"Protocol").value_or(2);
  p.hostName = r.getString(key, u"HostName").value_or(u"");
  p.ipAddress = r.getString(key, u"IPAddress").value_or(u"");
  p.queue = r.getString(key, u"Queue").value_or(u"");
  p.portNumber = r.getDword(key, u"PortNumber").value_or(515);
  p.doubleSpool = r.getDword(key, u"Double Spool").value_or(0);
  p.snmpEnabled = r.getDword(key, u"SNMP Enabled").value_or(0);
  p.snmpCommunity = r.getString(key, u"SNMP Community").value_or(u"");
  p.snmpIndex = r.getDword(key, u"SNMP Index").value_or(0);
  return p;
}

// The key alone makes the port exist; it gets no values. For the local monitor addLocalPort is
// needed instead, as ports() and monitorOfPort do not look at this key for it.
void addMonitorPort(Machine& machine, u16view monitor, u16view name) {
  machine.registry.ensure(joinPath(monitorPortsKey(monitor), name));
}

// Stored below the key of the monitor that owns the port, which is where ports() looks for it. An
// unknown port is ignored without an error.
void setPortDescription(Machine& machine, u16view port, u16view description) {
  u16 monitor = monitorOfPort(machine, port);
  if (!monitor.empty()) machine.registry.setString(joinPath(monitorKey(monitor), kPortDescriptions), port, description);
}

// Answers from an index of port names built from the port lists of all printers, so each printer
// of a pooled list such as "LPT1:,LPT2:" makes both ports count as used. The index is rebuilt only
// when the registry's change count differs from the saved one.
bool portInUse(Machine& machine, u16view port) {
  Machine::PortsInUse& index = machine.portsInUse;
  Registry& r = machine.registry;
  // Must come before the count is compared and saved, because changes below the printers' key are
  // counted through this watch.
  if (index.changes == kNeverBuilt) r.watch(printersKey());
  if (index.changes != r.watchedChanges()) {
    index.printers.clear();
    if (RegKey* all = r.find(printersKey()))
      for (const auto& [name, key] : all->subkeys) countPorts(index.printers, portValue(*key), +1);
    index.changes = r.watchedChanges();
  }
  return index.printers.count(u16(port)) != 0;
}

// Returns the owner's name as the registry spells it, or an empty string when no monitor has the
// port. The existence checks of the spooler's callers rest on that empty result.
u16 monitorOfPort(Machine& machine, u16view name) {
  // Looked up by name in each monitor's keys, in the order ports() lists them.
  Registry& r = machine.registry;
  if (RegKey* local = r.find(kLocalPortsKey); local && local->values.find(name) != local->values.end())
    return kLocalMonitor;
  const RegKey* monitorsKey = r.find(joinPath(kPrintKey, u"Monitors"));
  if (!monitorsKey) return u16();
  for (const auto& [monitor, key] : monitorsKey->subkeys) {
    // An entry below the local monitor's own "Ports" key does not make a port; only the values of
    // kLocalPortsKey do.
    if (!key || equalNoCase(monitor, kLocalMonitor)) continue;
    const RegKey* ports = subkeyOf(key.get(), u"Ports");
    if (ports && ports->subkeys.count(name)) return monitor;
  }
  return u16();
}

}  // namespace sim::spooler
