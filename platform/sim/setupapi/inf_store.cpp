#include "inf_store.h"

#include <system_error>

#include "platform/win32.h"

namespace fs = std::filesystem;

namespace sim::infstore {

namespace {

u16 decodeText(const std::string& bytes) {
  if (bytes.size() >= 2 && static_cast<uint8_t>(bytes[0]) == 0xFF && static_cast<uint8_t>(bytes[1]) == 0xFE) {
    u16 out;
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
      out.push_back(static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) | (static_cast<uint8_t>(bytes[i + 1]) << 8)));
    return out;
  }
  if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) return widen(std::string_view(bytes).substr(3));
  return fromAnsi(bytes);
}

u16 trim(u16view s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == u' ' || s[b] == u'\t' || s[b] == u'\r')) ++b;
  while (e > b && (s[e - 1] == u' ' || s[e - 1] == u'\t' || s[e - 1] == u'\r')) --e;
  u16 out(s.substr(b, e - b));
  if (out.size() >= 2 && out.front() == u'"' && out.back() == u'"') out = out.substr(1, out.size() - 2);
  return out;
}

// The "CatalogFile" value of the [Version] section, or empty.
u16 catalogOf(const std::string& bytes) {
  u16 text = decodeText(bytes);
  bool inVersion = false;
  size_t at = 0;
  while (at <= text.size()) {
    size_t end = text.find(u'\n', at);
    if (end == u16::npos) end = text.size();
    u16 line(text.substr(at, end - at));
    at = end + 1;
    size_t semicolon = line.find(u';');
    if (semicolon != u16::npos) line.resize(semicolon);
    u16 t = trim(line);
    if (!t.empty() && t[0] == u'[') {
      size_t close = t.find(u']');
      inVersion = close != u16::npos && equalNoCase(trim(u16view(t).substr(1, close - 1)), u"Version");
      continue;
    }
    size_t eq = t.find(u'=');
    if (inVersion && eq != u16::npos && equalNoCase(trim(u16view(t).substr(0, eq)), u"CatalogFile"))
      return trim(u16view(t).substr(eq + 1));
  }
  return u16();
}

// The number N of a published name "oemN.inf" (any case, no folder); nothing otherwise.
std::optional<unsigned> publishedNumber(u16view name) {
  if (name.size() < 8 || !equalNoCase(name.substr(0, 3), u"oem") || !equalNoCase(name.substr(name.size() - 4), u".inf"))
    return std::nullopt;
  u16view digits = name.substr(3, name.size() - 7);
  if (digits.empty() || digits.size() > 6) return std::nullopt;
  unsigned n = 0;
  for (char16_t c : digits) {
    if (c < u'0' || c > u'9') return std::nullopt;
    n = n * 10 + static_cast<unsigned>(c - u'0');
  }
  return n;
}

u16 catalogStore(Machine& machine) { return joinPath(machine.systemDir, u"CatRoot"); }

bool isFile(Machine& machine, u16view path) {
  std::error_code ec;
  return fs::is_regular_file(machine.hostPath(path), ec);
}

}  // namespace

u16 infFolder(Machine& machine) { return joinPath(machine.windowsDir, u"INF"); }

DWORD publish(Machine& machine, u16view source, bool noOverwrite, u16* published) {
  u16 full = machine.fullPath(source);
  if (full.empty() || !isFile(machine, full)) return ERROR_FILE_NOT_FOUND;
  auto bytes = machine.readFile(full);
  if (!bytes) return ERROR_FILE_NOT_FOUND;
  u16 catalog = catalogOf(*bytes);
  u16 catalogPath;
  if (!catalog.empty()) {
    catalogPath = joinPath(full.substr(0, full.find_last_of(u'\\')), catalog);
    if (!isFile(machine, catalogPath)) return ERROR_FILE_NOT_FOUND;
  }
  u16 folder = infFolder(machine);
  std::error_code ec;
  fs::create_directories(machine.hostPath(folder), ec);
  std::set<unsigned> used;
  for (const auto& entry : fs::directory_iterator(machine.hostPath(folder), ec)) {
    u16 name = widen(entry.path().filename().string());
    auto n = publishedNumber(name);
    if (!n) {
      // A copy published under the package's own name with its precompiled file beside it (as a
      // captured Wine prefix holds them) is the same published INF: nothing is published again.
      if (noOverwrite && name.size() > 4 && equalNoCase(u16view(name).substr(name.size() - 4), u".inf") &&
          isFile(machine, joinPath(folder, name.substr(0, name.size() - 4) + u".pnf")) &&
          machine.readFile(joinPath(folder, name)) == bytes) {
        *published = joinPath(folder, name);
        return ERROR_FILE_EXISTS;
      }
      continue;
    }
    used.insert(*n);
    if (machine.readFile(joinPath(folder, name)) == bytes) {
      *published = joinPath(folder, u"oem" + widen(std::to_string(*n)) + u".inf");
      return noOverwrite ? ERROR_FILE_EXISTS : 0;
    }
  }
  unsigned n = 0;
  while (used.count(n)) ++n;
  u16 stem = u"oem" + widen(std::to_string(n));
  *published = joinPath(folder, stem + u".inf");
  machine.writeFile(*published, *bytes);
  machine.writeFile(joinPath(folder, stem + u".pnf"), "PNF\0" + narrow(full));
  if (!catalogPath.empty()) machine.writeFile(joinPath(catalogStore(machine), stem + u".cat"), *machine.readFile(catalogPath));
  return 0;
}

DWORD uninstall(Machine& machine, u16view name) {
  if (!publishedNumber(name)) return ERROR_INVALID_PARAMETER;
  u16 folder = infFolder(machine);
  u16 inf = joinPath(folder, name);
  if (!isFile(machine, inf)) return ERROR_FILE_NOT_FOUND;
  u16 stem(name.substr(0, name.size() - 4));
  std::error_code ec;
  fs::remove(machine.hostPath(inf), ec);
  fs::remove(machine.hostPath(joinPath(folder, stem + u".pnf")), ec);
  fs::remove(machine.hostPath(joinPath(catalogStore(machine), stem + u".cat")), ec);
  return 0;
}

void installDefaults(Machine& machine) {
  std::error_code ec;
  fs::create_directories(machine.hostPath(infFolder(machine)), ec);
  Module setup;
  setup.name = u"setupapi.dll";
  setup.exports["SetupUninstallOEMInfW"] = reinterpret_cast<FARPROC>(reinterpret_cast<void*>(&SetupUninstallOEMInfW));
  setup.exports["SetupUninstallOEMInfA"] = reinterpret_cast<FARPROC>(reinterpret_cast<void*>(&SetupUninstallOEMInfA));
  setup.exports["SetupCopyOEMInfW"] = reinterpret_cast<FARPROC>(reinterpret_cast<void*>(&SetupCopyOEMInfW));
  setup.exports["SetupCopyOEMInfA"] = reinterpret_cast<FARPROC>(reinterpret_cast<void*>(&SetupCopyOEMInfA));
  machine.modules[setup.name] = setup;
}

}  // namespace sim::infstore
