/*
 * Keeps driver files in the machine's simulated file system and printer connections in its
 * registry, with no state of its own. Environment names are expected in canonical form, since
 * driverFolder only tells x64 from everything else; installedPath and installDriverFiles build on
 * the folder it gives. A connection is split over two keys: the user's key names the server and
 * the printer, while the network key holds the printer's driver and the server's reachability, and
 * connections joins the two again.
 */
#include "driver_store.h"

#include <system_error>

namespace fs = std::filesystem;

namespace sim::spooler {

namespace {
const char16_t kConnectionsKey[] = u"HKCU\\Printers\\Connections";
// What the simulated network knows of each print server: its printers and their drivers.
const char16_t kNetworkKey[] = u"HKLM\\SOFTWARE\\WinSim\\PrintServers";

// Drops at most two leading backslashes, so "\\S1" and "S1" lead to the same network key.
u16 bareServer(u16view server) {
  size_t skip = 0;
  while (skip < server.size() && skip < 2 && server[skip] == u'\\') ++skip;
  return u16(server.substr(skip));
}
}  // namespace

u16 canonicalEnvironment(u16view environment) {
  if (environment.empty()) {
    bool x64 = m().os.systemArchitecture == 9 && !m().os.process32;
    return x64 ? kEnvX64 : kEnvX86;
  }
  if (equalNoCase(environment, kEnvX86)) return kEnvX86;
  if (equalNoCase(environment, kEnvX64)) return kEnvX64;
  return u16();
}

u16 driverFolder(u16view environment) {
  u16 base = joinPath(m().systemDir, u"spool\\drivers");
  return joinPath(base, equalNoCase(environment, kEnvX64) ? u"x64" : u"W32X86");
}

void createDriverFolders(Machine& machine) {
  for (const char16_t* env : {kEnvX86, kEnvX64}) {
    // Built from the machine passed in, because driverFolder reads m() instead.
    u16 folder = joinPath(joinPath(joinPath(machine.systemDir, u"spool\\drivers"),
                                   equalNoCase(env, kEnvX64) ? u"x64" : u"W32X86"),
                          u"3");
    std::error_code ec;
    fs::create_directories(machine.hostPath(folder), ec);
  }
}

u16 installedPath(u16view environment, u16view file) {
  if (file.empty() || file.find(u'\\') != u16view::npos) return u16(file);
  return joinPath(joinPath(driverFolder(environment), u"3"), file);
}

DWORD installDriverFiles(Machine& machine, u16view environment, const std::vector<u16>& sources) {
  u16 folder = driverFolder(environment);
  u16 version3 = joinPath(folder, u"3");
  std::error_code ec;
  // Every source must be there before anything is replaced.
  std::vector<std::pair<u16, u16>> copies;  // source, file name
  for (const u16& source : sources) {
    if (source.empty()) continue;
    // A bare name is looked for in the driver folder itself, not in "3", where its copy goes.
    u16 full = source.find(u'\\') == u16::npos ? joinPath(folder, source) : machine.fullPath(source);
    fs::path host = machine.hostPath(full);
    if (full.empty() || !fs::is_regular_file(host, ec)) return ERROR_FILE_NOT_FOUND;
    size_t slash = full.find_last_of(u'\\');
    copies.emplace_back(full, full.substr(slash + 1));
  }
  fs::create_directories(machine.hostPath(version3), ec);
  u16 setAside;  // the numbered subfolder of this installation, made when first needed
  for (const auto& [source, name] : copies) {
    u16 target = joinPath(version3, name);
    // A source that already is the target has to be skipped: if it were in use, it would be moved
    // away below before it could be read.
    if (equalNoCase(source, target)) continue;
    if (machine.filesInUse.count(target)) {
      if (setAside.empty()) {
        // Takes the first free number: with "1" and "2" present, the files go to "3\3". Later
        // files of the same call share that folder.
        for (int n = 1;; ++n) {
          u16 candidate = joinPath(version3, widen(std::to_string(n)));
          if (!fs::exists(machine.hostPath(candidate), ec)) {
            setAside = candidate;
            break;
          }
        }
        fs::create_directories(machine.hostPath(setAside), ec);
      }
      u16 moved = joinPath(setAside, name);
      fs::rename(machine.hostPath(target), machine.hostPath(setAside) / narrow(name), ec);
      if (ec) return ERROR_ACCESS_DENIED;
      // The mark follows the file to its new place, so the fresh copy at the target does not count
      // as in use.
      machine.filesInUse.erase(target);
      machine.filesInUse.insert(moved);
    }
    auto bytes = machine.readFile(source);
    if (!bytes) return ERROR_ACCESS_DENIED;
    machine.writeFile(target, *bytes);
    machine.fileAttributes.erase(target);
  }
  return 0;
}

bool driverUsedByPrinter(Machine& machine, u16view name) {
  for (const Printer& p : printerList(machine))
    if (equalNoCase(p.driverName, name)) return true;
  return false;
}

void addConnection(Machine& machine, u16view server, u16view printer, u16view driver) {
  u16 bare = bareServer(server);
  u16 key = joinPath(kConnectionsKey, u",," + bare + u"," + u16(printer));
  machine.registry.setString(key, u"Server", u"\\\\" + bare);
  machine.registry.setString(key, u"Provider", u"win32spl.dll");
  machine.registry.setString(joinPath(joinPath(kNetworkKey, bare), printer), u"Printer Driver", driver);
}

void setServerReachable(Machine& machine, u16view server, bool reachable) {
  machine.registry.setDword(joinPath(kNetworkKey, bareServer(server)), u"Unreachable", reachable ? 0 : 1);
}

// A server with no recorded value reads as 0 and so counts as reachable.
bool serverReachable(Machine& machine, u16view server) {
  return machine.registry.getDword(joinPath(kNetworkKey, bareServer(server)), u"Unreachable").value_or(0) == 0;
}

std::vector<Connection> connections(Machine& machine) {
  std::vector<Connection> out;
  for (const u16& keyName : machine.registry.subkeyNames(kConnectionsKey)) {
    // ",,server,printer"
    if (keyName.rfind(u",,", 0) != 0) continue;
    // The search starts past the two leading commas: in ",,S1,P1" it finds index 4, which gives
    // "S1" and "P1".
    size_t comma = keyName.find(u',', 2);
    if (comma == u16::npos) continue;
    Connection c;
    u16 bare = keyName.substr(2, comma - 2);
    c.server = u"\\\\" + bare;
    c.printer = keyName.substr(comma + 1);
    // The driver is read from the server's side, and stays empty when none is recorded there.
    c.driver = machine.registry.getString(joinPath(joinPath(kNetworkKey, bare), c.printer), u"Printer Driver")
                   .value_or(u"");
    out.push_back(c);
  }
  return out;
}

std::optional<Connection> findConnection(Machine& machine, u16view fullName) {
  for (const Connection& c : connections(machine))
    if (equalNoCase(c.server + u"\\" + c.printer, fullName)) return c;
  return std::nullopt;
}

}  // namespace sim::spooler
