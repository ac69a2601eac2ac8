#include "machine.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>

#include "spooler_store.h"

namespace fs = std::filesystem;

namespace sim {

// ---------------------------------------------------------------- text

u16 widen(std::string_view s) {
  u16 out;
  for (size_t i = 0; i < s.size();) {
    unsigned char c = s[i];
    char32_t cp;
    int extra;
    if (c < 0x80) { cp = c; extra = 0; }
    else if ((c >> 5) == 6) { cp = c & 0x1F; extra = 1; }
    else if ((c >> 4) == 14) { cp = c & 0x0F; extra = 2; }
    else if ((c >> 3) == 30) { cp = c & 0x07; extra = 3; }
    else { out.push_back(u'?'); ++i; continue; }
    bool bad = false;
    for (int k = 1; k <= extra; ++k) {
      if (i + k >= s.size() || (static_cast<unsigned char>(s[i + k]) >> 6) != 2) { bad = true; break; }
      cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    }
    if (bad) { out.push_back(u'?'); ++i; continue; }
    i += extra + 1;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

std::string narrow(u16view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    char32_t cp = s[i];
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    }
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

u16 fromAnsi(std::string_view ansi) {
  u16 out;
  out.reserve(ansi.size());
  for (unsigned char c : ansi) out.push_back(static_cast<char16_t>(c));
  return out;
}

std::string toAnsi(u16view text) {
  std::string out;
  out.reserve(text.size());
  for (char16_t c : text) out.push_back(c < 0x100 ? static_cast<char>(c) : '?');
  return out;
}

char16_t upperAscii(char16_t c) { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c; }

bool equalNoCase(u16view a, u16view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (upperAscii(a[i]) != upperAscii(b[i])) return false;
  return true;
}

bool NoCaseLess::operator()(u16view a, u16view b) const {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    char16_t x = upperAscii(a[i]), y = upperAscii(b[i]);
    if (x != y) return x < y;
  }
  return a.size() < b.size();
}

// ---------------------------------------------------------------- registry

std::vector<u16> splitPath(u16view path) {
  std::vector<u16> parts;
  u16 cur;
  for (char16_t c : path) {
    if (c == u'\\') {
      if (!cur.empty()) parts.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(c);
    }
  }
  if (!cur.empty()) parts.push_back(cur);
  return parts;
}

namespace {
std::vector<uint8_t> stringBytes(u16view s) {
  std::vector<uint8_t> out((s.size() + 1) * 2, 0);
  std::memcpy(out.data(), s.data(), s.size() * 2);
  return out;
}
}  // namespace

u16 joinPath(u16view a, u16view b) {
  if (a.empty()) return u16(b);
  if (b.empty()) return u16(a);
  u16 out(a);
  if (out.back() != u'\\') out.push_back(u'\\');
  out.append(b.substr(b.front() == u'\\' ? 1 : 0));
  return out;
}

Registry::Registry() {
  for (const char16_t* r : {u"HKLM", u"HKCU", u"HKU", u"HKCR"}) roots_[r];
}

u16 Registry::rootName(HKEY predefined) {
  switch (static_cast<uint32_t>(reinterpret_cast<uintptr_t>(predefined))) {
    case 0x80000000u: return u"HKCR";
    case 0x80000001u: return u"HKCU";
    case 0x80000002u: return u"HKLM";
    case 0x80000003u: return u"HKU";
    default: return u16();
  }
}

RegKey* Registry::find(u16view path) {
  auto parts = splitPath(path);
  if (parts.empty()) return nullptr;
  auto r = roots_.find(parts[0]);
  if (r == roots_.end()) return nullptr;
  RegKey* key = &r->second;
  for (size_t i = 1; i < parts.size(); ++i) {
    auto it = key->subkeys.find(parts[i]);
    if (it == key->subkeys.end()) return nullptr;
    key = it->second.get();
  }
  return key;
}

RegKey& Registry::ensure(u16view path) {
  auto parts = splitPath(path);
  RegKey* key = &roots_[parts.at(0)];
  for (size_t i = 1; i < parts.size(); ++i) {
    auto& slot = key->subkeys[parts[i]];
    if (!slot) slot = std::make_unique<RegKey>();
    key = slot.get();
  }
  return *key;
}

bool Registry::erase(u16view path) {
  auto parts = splitPath(path);
  if (parts.size() < 2) return false;
  u16 parentPath;
  for (size_t i = 0; i + 1 < parts.size(); ++i) parentPath = joinPath(parentPath, parts[i]);
  RegKey* parent = find(parentPath);
  if (!parent) return false;
  return parent->subkeys.erase(parts.back()) != 0;
}

void Registry::setString(u16view path, u16view name, u16view value, DWORD type) {
  ensure(path).values[u16(name)] = RegValue{type, stringBytes(value)};
}

void Registry::setDword(u16view path, u16view name, DWORD value) {
  std::vector<uint8_t> data(4);
  std::memcpy(data.data(), &value, 4);
  ensure(path).values[u16(name)] = RegValue{4, data};
}

void Registry::setMultiString(u16view path, u16view name, const std::vector<u16>& items) {
  u16 all;
  for (const auto& s : items) {
    all += s;
    all.push_back(0);
  }
  all.push_back(0);
  std::vector<uint8_t> data(all.size() * 2);
  std::memcpy(data.data(), all.data(), data.size());
  ensure(path).values[u16(name)] = RegValue{7, data};
}

void Registry::setBinary(u16view path, u16view name, const std::vector<uint8_t>& data) {
  ensure(path).values[u16(name)] = RegValue{3, data};
}

std::optional<u16> Registry::getString(u16view path, u16view name) {
  RegKey* key = find(path);
  if (!key) return std::nullopt;
  auto it = key->values.find(name);
  if (it == key->values.end() || (it->second.type != 1 && it->second.type != 2)) return std::nullopt;
  const auto& d = it->second.data;
  u16 s(d.size() / 2, 0);
  std::memcpy(s.data(), d.data(), s.size() * 2);
  while (!s.empty() && s.back() == 0) s.pop_back();
  return s;
}

std::optional<DWORD> Registry::getDword(u16view path, u16view name) {
  RegKey* key = find(path);
  if (!key) return std::nullopt;
  auto it = key->values.find(name);
  if (it == key->values.end() || it->second.type != 4 || it->second.data.size() < 4) return std::nullopt;
  DWORD v;
  std::memcpy(&v, it->second.data.data(), 4);
  return v;
}

std::vector<u16> Registry::getMultiString(u16view path, u16view name) {
  std::vector<u16> items;
  RegKey* key = find(path);
  if (!key) return items;
  auto it = key->values.find(name);
  if (it == key->values.end()) return items;
  const auto& d = it->second.data;
  u16 all(d.size() / 2, 0);
  std::memcpy(all.data(), d.data(), all.size() * 2);
  u16 cur;
  for (char16_t c : all) {
    if (c == 0) {
      if (cur.empty()) break;
      items.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(c);
    }
  }
  return items;
}

std::vector<u16> Registry::subkeyNames(u16view path) {
  std::vector<u16> names;
  if (RegKey* key = find(path))
    for (const auto& [name, sub] : key->subkeys) names.push_back(name);
  return names;
}

bool Registry::removeValue(u16view path, u16view name) {
  RegKey* key = find(path);
  return key && key->values.erase(u16(name)) != 0;
}

// ---------------------------------------------------------------- handles

const char* handleKindName(HandleKind kind) {
  switch (kind) {
    case HandleKind::RegKey: return "registry key";
    case HandleKind::Printer: return "printer";
    case HandleKind::ServiceManager: return "service manager";
    case HandleKind::Service: return "service";
    case HandleKind::Inf: return "INF";
    case HandleKind::Module: return "module";
    case HandleKind::Find: return "find";
    case HandleKind::File: return "file";
    case HandleKind::Process: return "process";
    case HandleKind::Thread: return "thread";
    case HandleKind::Token: return "token";
    case HandleKind::Dc: return "device context";
    case HandleKind::GdiObject: return "GDI object";
    case HandleKind::Event: return "event";
    case HandleKind::Other: return "other";
  }
  return "?";
}

uintptr_t Handles::open(HandleKind kind, std::shared_ptr<void> object) {
  uintptr_t h = next_;
  next_ += 4;
  live_[h] = Entry{kind, std::move(object)};
  return h;
}

bool Handles::close(uintptr_t handle, HandleKind kind) {
  auto it = live_.find(handle);
  if (it == live_.end() || it->second.kind != kind) return false;
  live_.erase(it);
  return true;
}

size_t Handles::count(HandleKind kind) const {
  return static_cast<size_t>(
      std::count_if(live_.begin(), live_.end(), [&](const auto& e) { return e.second.kind == kind; }));
}

std::string Handles::describe() const {
  std::map<std::string, int> byKind;
  for (const auto& [h, e] : live_) byKind[handleKindName(e.kind)]++;
  std::string out;
  for (const auto& [k, n] : byKind) out += std::to_string(n) + " " + k + " handle(s); ";
  return out;
}

// ---------------------------------------------------------------- machine

namespace {
Machine* g_current = nullptr;
std::unique_ptr<Machine> g_default;

fs::path makeTempRoot() {
  std::random_device rd;
  fs::path base = fs::temp_directory_path();
  for (;;) {
    fs::path p = base / ("winsim-" + std::to_string(rd()) + std::to_string(rd()));
    std::error_code ec;
    if (fs::create_directory(p, ec)) return p;
  }
}
}  // namespace

Machine::Machine() : root_(makeTempRoot()), ownsRoot_(true) { fs::create_directories(filesRoot()); }

Machine::Machine(const fs::path& folder) : root_(folder), ownsRoot_(false) {
  fs::create_directories(filesRoot());
}

Machine::~Machine() {
  if (g_current == this) g_current = nullptr;
  if (ownsRoot_) {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
}

Machine& Machine::current() {
  if (g_current) return *g_current;
  if (!g_default) {
    g_default = std::make_unique<Machine>();
    g_default->installDefaults();
  }
  return *g_default;
}

void setCurrent(Machine* machine) { g_current = machine; }

ScopedMachine::ScopedMachine(Machine& machine) : previous_(g_current) { g_current = &machine; }
ScopedMachine::~ScopedMachine() { g_current = previous_; }

fs::path Machine::hostPath(u16view windowsPath) const {
  if (windowsPath.size() < 2 || windowsPath[1] != u':') return {};
  char16_t drive = upperAscii(windowsPath[0]);
  if (drive < u'A' || drive > u'Z') return {};
  fs::path p = filesRoot() / std::string(1, static_cast<char>(drive));
  for (const u16& part : splitPath(windowsPath.substr(2))) {
    if (part == u".") continue;
    if (part == u"..") {
      if (p != filesRoot() / std::string(1, static_cast<char>(drive))) p = p.parent_path();
      continue;
    }
    fs::path next = p / narrow(part);
    std::error_code ec;
    if (!fs::exists(next, ec) && fs::is_directory(p, ec)) {
      for (const auto& entry : fs::directory_iterator(p, ec)) {
        if (equalNoCase(widen(entry.path().filename().string()), part)) {
          next = entry.path();
          break;
        }
      }
    }
    p = next;
  }
  return p;
}

void Machine::writeFile(u16view windowsPath, std::string_view bytes) {
  fs::path p = hostPath(windowsPath);
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::optional<std::string> Machine::readFile(u16view windowsPath) const {
  std::ifstream in(hostPath(windowsPath), std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void* Machine::allocate(size_t bytes, bool zero) {
  void* p = std::malloc(bytes ? bytes : 1);
  if (!p) return nullptr;
  if (zero) std::memset(p, 0, bytes ? bytes : 1);
  blocks_[p] = bytes;
  return p;
}

bool Machine::release(void* block) {
  auto it = blocks_.find(block);
  if (it == blocks_.end()) return false;
  blocks_.erase(it);
  std::free(block);
  return true;
}

void Machine::failCall(const std::string& function, DWORD error, int nth) {
  faults_.push_back(FaultPlan{function, nth, error, false, 0});
}

void Machine::failAlways(const std::string& function, DWORD error) {
  faults_.push_back(FaultPlan{function, 1, error, true, 0});
}

void Machine::failNthCall(int nth, DWORD error) { faults_.push_back(FaultPlan{"", nth, error, false, 0}); }

std::optional<DWORD> Machine::enter(const char* function) {
  ++calls_;
  if (recording_) callLog_.push_back(function);
  std::optional<DWORD> result;
  for (auto& plan : faults_) {
    if (!plan.function.empty() && plan.function != function) continue;
    ++plan.seen;
    if (plan.seen == plan.nth || (plan.always && plan.seen >= plan.nth)) result = plan.error;
  }
  return result;
}

bool faulted(const char* function) {
  if (auto e = m().enter(function)) {
    m().lastError = *e;
    return true;
  }
  return false;
}

std::string Machine::leaks() const {
  std::string out = handles.describe();
  if (!blocks_.empty()) out += std::to_string(blocks_.size()) + " memory block(s); ";
  return out;
}

void Machine::installDefaults() {
  auto addService = [&](u16 name, u16 display, std::vector<u16> deps) {
    Service s;
    s.name = name;
    s.displayName = display;
    s.dependsOn = std::move(deps);
    s.processId = 1000 + static_cast<DWORD>(services.size()) * 4;
    services[name] = s;
  };
  addService(u"RpcSs", u"Remote Procedure Call (RPC)", {});
  addService(u"Spooler", u"Print Spooler", {u"RpcSs"});
  spooler::installDefaults(*this);
  // A 64-bit system shows its 32-bit registry view under this key.
  if (os.systemArchitecture == 9 /*AMD64*/ || os.systemArchitecture == 6 /*IA64*/)
    registry.ensure(u"HKLM\\SOFTWARE\\Wow6432Node");
}

// ---------------------------------------------------------------- persistence

namespace {
std::string escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\0': out += "\\0"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

std::string unescape(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\' || i + 1 == s.size()) {
      out.push_back(s[i]);
      continue;
    }
    char c = s[++i];
    out.push_back(c == 't' ? '\t' : c == 'n' ? '\n' : c == 'r' ? '\r' : c == '0' ? '\0' : c);
  }
  return out;
}

std::vector<std::string> splitTabs(const std::string& line) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : line) {
    if (c == '\t') {
      out.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(c);
    }
  }
  out.push_back(cur);
  return out;
}

std::string hex(const std::vector<uint8_t>& d) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (uint8_t b : d) {
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 15]);
  }
  return out;
}

std::vector<uint8_t> unhex(const std::string& s) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < s.size(); i += 2) out.push_back(static_cast<uint8_t>(std::stoi(s.substr(i, 2), nullptr, 16)));
  return out;
}

u16 bytesToText(const std::vector<uint8_t>& d) {
  u16 s(d.size() / 2, 0);
  std::memcpy(s.data(), d.data(), s.size() * 2);
  return s;
}

// A string value is written as text when it is whole UTF-16 ending in exactly one terminator.
bool plainText(const RegValue& v) {
  if ((v.type != 1 && v.type != 2) || v.data.size() < 2 || v.data.size() % 2) return false;
  u16 s = bytesToText(v.data);
  if (s.back() != 0) return false;
  s.pop_back();
  return s.find(char16_t(0)) == u16::npos;
}

void writeKey(std::ostream& out, const u16& path, const RegKey& key) {
  out << "key\t" << escape(narrow(path)) << "\n";
  for (const auto& [name, v] : key.values) {
    out << "value\t" << escape(narrow(name)) << "\t";
    if (v.type == 4 && v.data.size() == 4) {
      DWORD d;
      std::memcpy(&d, v.data.data(), 4);
      out << "dword\t" << d;
    } else if (plainText(v)) {
      u16 s = bytesToText(v.data);
      s.pop_back();
      out << (v.type == 1 ? "sz" : "expand_sz") << "\t" << escape(narrow(s));
    } else {
      out << "hex:" << v.type << "\t" << hex(v.data);
    }
    out << "\n";
  }
  for (const auto& [name, sub] : key.subkeys) writeKey(out, joinPath(path, name), *sub);
}

std::string joinNames(const std::vector<u16>& names) {
  std::string out;
  for (size_t i = 0; i < names.size(); ++i) out += (i ? "|" : "") + narrow(names[i]);
  return out;
}
}  // namespace

bool Machine::save(const fs::path& folder) const {
  std::error_code ec;
  fs::create_directories(folder / "files", ec);
  if (fs::absolute(folder / "files") != fs::absolute(filesRoot()))
    fs::copy(filesRoot(), folder / "files", fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
  std::ofstream out(folder / "machine.txt");
  if (!out) return false;
  out << "# simulated Windows machine\n";
  out << "os\t" << os.major << "\t" << os.minor << "\t" << os.build << "\t" << os.platform << "\t"
      << int(os.productType) << "\t" << os.suiteMask << "\t" << os.servicePackMajor << "\t" << os.systemArchitecture
      << "\t" << os.process32 << "\t" << os.versionReadable << "\t" << escape(narrow(os.csdVersion)) << "\n";
  out << "computer\t" << escape(narrow(computerName)) << "\n";
  out << "windir\t" << escape(narrow(windowsDir)) << "\n";
  out << "sysdir\t" << escape(narrow(systemDir)) << "\n";
  out << "token\t" << tokenReadable;
  for (const auto& g : tokenGroups) out << "\t" << g;
  out << "\n";
  out << "scm\t" << scmGrantedAccess << "\n";
  for (const auto& [path, attributes] : fileAttributes)
    out << "attr\t" << escape(narrow(path)) << "\t" << attributes << "\n";
  for (const auto& [name, s] : services) {
    out << "service\t" << escape(narrow(s.name)) << "\t" << escape(narrow(s.displayName)) << "\t" << s.state << "\t"
        << s.waitHint << "\t" << s.grantedAccess << "\t" << s.stopTimeMs << "\t" << s.startTimeMs << "\t"
        << s.neverStops << "\t" << s.neverStarts << "\t" << s.failsToStart << "\t" << s.startError << "\t"
        << escape(joinNames(s.dependsOn)) << "\t" << s.pendingWaitHint << "\n";
  }
  auto& regs = const_cast<Registry&>(registry).roots();
  for (const auto& [name, key] : regs) writeKey(out, name, key);
  return static_cast<bool>(out);
}

std::unique_ptr<Machine> Machine::load(const fs::path& folder, std::string* error) {
  std::ifstream in(folder / "machine.txt");
  if (!in) {
    if (error) *error = "cannot read " + (folder / "machine.txt").string();
    return nullptr;
  }
  auto mc = std::make_unique<Machine>(folder);
  std::string line;
  u16 currentKey;
  int lineNo = 0;
  try {
    while (std::getline(in, line)) {
      ++lineNo;
      if (line.empty() || line[0] == '#') continue;
      auto f = splitTabs(line);
      const std::string& tag = f[0];
      if (tag == "os" && f.size() >= 12) {
        mc->os.major = std::stoul(f[1]);
        mc->os.minor = std::stoul(f[2]);
        mc->os.build = std::stoul(f[3]);
        mc->os.platform = std::stoul(f[4]);
        mc->os.productType = static_cast<BYTE>(std::stoul(f[5]));
        mc->os.suiteMask = static_cast<WORD>(std::stoul(f[6]));
        mc->os.servicePackMajor = static_cast<WORD>(std::stoul(f[7]));
        mc->os.systemArchitecture = static_cast<WORD>(std::stoul(f[8]));
        mc->os.process32 = f[9] == "1";
        mc->os.versionReadable = f[10] == "1";
        mc->os.csdVersion = widen(unescape(f[11]));
      } else if (tag == "computer" && f.size() >= 2) {
        mc->computerName = widen(unescape(f[1]));
      } else if (tag == "windir" && f.size() >= 2) {
        mc->windowsDir = widen(unescape(f[1]));
      } else if (tag == "sysdir" && f.size() >= 2) {
        mc->systemDir = widen(unescape(f[1]));
      } else if (tag == "token" && f.size() >= 2) {
        mc->tokenReadable = f[1] == "1";
        mc->tokenGroups.assign(f.begin() + 2, f.end());
      } else if (tag == "scm" && f.size() >= 2) {
        mc->scmGrantedAccess = std::stoul(f[1]);
      } else if (tag == "attr" && f.size() >= 3) {
        mc->fileAttributes[widen(unescape(f[1]))] = static_cast<DWORD>(std::stoul(f[2]));
      } else if (tag == "service" && f.size() >= 13) {
        Service s;
        s.name = widen(unescape(f[1]));
        s.displayName = widen(unescape(f[2]));
        s.state = std::stoul(f[3]);
        s.waitHint = std::stoul(f[4]);
        s.grantedAccess = std::stoul(f[5]);
        s.stopTimeMs = std::stoul(f[6]);
        s.startTimeMs = std::stoul(f[7]);
        s.neverStops = f[8] == "1";
        s.neverStarts = f[9] == "1";
        s.failsToStart = f[10] == "1";
        s.startError = std::stoul(f[11]);
        std::string deps = unescape(f[12]);
        size_t start = 0;
        while (!deps.empty() && start <= deps.size()) {
          size_t bar = deps.find('|', start);
          s.dependsOn.push_back(widen(deps.substr(start, bar - start)));
          if (bar == std::string::npos) break;
          start = bar + 1;
        }
        if (f.size() >= 14) s.pendingWaitHint = std::stoul(f[13]);
        mc->services[s.name] = s;
      } else if (tag == "key" && f.size() >= 2) {
        currentKey = widen(unescape(f[1]));
        mc->registry.ensure(currentKey);
      } else if (tag == "value" && f.size() >= 4 && !currentKey.empty()) {
        u16 name = widen(unescape(f[1]));
        const std::string& kind = f[2];
        if (kind == "dword") {
          mc->registry.setDword(currentKey, name, static_cast<DWORD>(std::stoul(f[3])));
        } else if (kind == "sz" || kind == "expand_sz") {
          mc->registry.setString(currentKey, name, widen(unescape(f[3])), kind == "sz" ? 1 : 2);
        } else if (kind.rfind("hex:", 0) == 0) {
          mc->registry.ensure(currentKey).values[name] =
              RegValue{static_cast<DWORD>(std::stoul(kind.substr(4))), unhex(f[3])};
        } else {
          throw std::runtime_error("unknown value kind");
        }
      } else {
        throw std::runtime_error("unknown line");
      }
    }
  } catch (const std::exception& e) {
    if (error) *error = (folder / "machine.txt").string() + ":" + std::to_string(lineNo) + ": " + e.what();
    return nullptr;
  }
  return mc;
}

}  // namespace sim
