// Saving a machine to a folder and loading it again: settings, services and the registry in one
// readable text file (machine.txt), files as real files beside it.
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "machine.h"
#include "machine_file.h"

namespace fs = std::filesystem;

namespace sim {


namespace {
using machinefile::escape;
using machinefile::hex;
using machinefile::splitTabs;
using machinefile::unescape;
using machinefile::unhex;

void writeKey(std::ostream& out, const u16& path, const RegKey& key) {
  machinefile::writeKeyLine(out, narrow(path));
  for (const auto& [name, v] : key.values) machinefile::writeValueLine(out, narrow(name), v.type, v.data);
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
  // Written beside the old file and renamed over it: a run that dies while saving leaves the
  // previous machine whole.
  const fs::path target = folder / "machine.txt", next = folder / "machine.txt.new";
  std::ofstream out(next, std::ios::trunc);
  if (!out) return false;
  out << machinefile::formatLine() << "\n";
  out << "# simulated Windows machine\n";
  out << "os\t" << os.major << "\t" << os.minor << "\t" << os.build << "\t" << os.platform << "\t"
      << int(os.productType) << "\t" << os.suiteMask << "\t" << os.servicePackMajor << "\t" << os.systemArchitecture
      << "\t" << os.process32 << "\t" << os.versionReadable << "\t" << escape(narrow(os.csdVersion)) << "\n";
  out << "computer\t" << escape(narrow(computerName)) << "\n";
  if (!dnsHostName.empty()) out << "dnshost\t" << escape(narrow(dnsHostName)) << "\n";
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
  for (const auto& [path, recorded] : recordedSizes)
    if (auto size = recordedSize(path)) out << "size\t" << escape(narrow(path)) << "\t" << *size << "\n";
  for (const auto& [printer, error] : jobQueue.listingErrors)
    out << "jobs\t" << escape(narrow(printer)) << "\terror\t" << error << "\n";
  {
    std::map<u16, size_t, NoCaseLess> queued;
    for (const PrintJob& j : jobQueue.jobs) ++queued[j.printer];
    for (const auto& [printer, n] : queued) out << "jobs\t" << escape(narrow(printer)) << "\t" << n << "\n";
  }
  auto& regs = const_cast<Registry&>(registry).roots();
  for (const auto& [name, key] : regs) writeKey(out, name, key);
  out.close();
  if (!out) {
    fs::remove(next, ec);
    return false;
  }
  fs::rename(next, target, ec);
  if (ec) {
    fs::remove(next, ec);
    return false;
  }
  return true;
}

std::unique_ptr<Machine> Machine::load(const fs::path& folder, std::string* error) {
  std::ifstream in(folder / "machine.txt");
  if (!in) {
    if (error) *error = "cannot read " + (folder / "machine.txt").string();
    return nullptr;
  }
  // A machine that cannot be read leaves its folder as it was: the files folder that the
  // machine's constructor makes is removed again when it was not there before.
  std::error_code ec;
  const bool hadFiles = fs::exists(folder / "files", ec);
  auto mc = std::make_unique<Machine>(folder);
  std::string line;
  u16 currentKey;
  int lineNo = 0;
  auto fail = [&](const std::string& what) -> std::unique_ptr<Machine> {
    if (error) *error = (folder / "machine.txt").string() + ":" + std::to_string(lineNo) + ": " + what + ": " + line;
    mc.reset();
    if (!hadFiles) fs::remove(folder / "files", ec);  // only when still empty
    return nullptr;
  };
  try {
    while (std::getline(in, line)) {
      ++lineNo;
      if (line.empty() || line[0] == '#') continue;
      auto f = splitTabs(line);
      const std::string& tag = f[0];
      if (tag == machinefile::kFormatTag && f.size() >= 2) {
        std::string why = machinefile::refuseFormat(std::stoll(f[1]));
        if (!why.empty()) {
          if (error) *error = why + " (" + (folder / "machine.txt").string() + ")";
          mc.reset();
          if (!hadFiles) fs::remove(folder / "files", ec);
          return nullptr;
        }
      } else if (tag == machinefile::kLeftOutTag) {
        // What a capture could not read: a note for people, no state.
      } else if (tag == "size" && f.size() >= 3) {
        mc->recordSize(widen(unescape(f[1])), std::stoull(f[2]));  // none when the file is gone
      } else if (tag == "jobs" && f.size() >= 4 && f[2] == "error") {
        mc->jobQueue.listingErrors[widen(unescape(f[1]))] = static_cast<DWORD>(std::stoul(f[3]));
      } else if (tag == "jobs" && f.size() >= 3) {
        // Jobs queued when the machine was saved or captured; what they held is not kept.
        u16 printer = widen(unescape(f[1]));
        for (unsigned long n = std::stoul(f[2]); n > 0; --n) mc->jobQueue.add(printer, u"(queued job)", 0, mc->computerName);
      } else if (tag == "os" && f.size() >= 12) {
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
      } else if (tag == "dnshost" && f.size() >= 2) {
        mc->dnsHostName = widen(unescape(f[1]));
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
          throw std::runtime_error("unknown value kind '" + kind + "'");
        }
      } else {
        throw std::runtime_error("unknown line or missing fields");
      }
    }
  } catch (const std::invalid_argument&) {
    return fail("a number was expected");
  } catch (const std::out_of_range&) {
    return fail("a number is out of range");
  } catch (const std::exception& e) {
    return fail(e.what());
  }
  // A saved machine keeps state, not code: its system libraries come back as a new machine has them.
  mc->installSystemLibraries();
  return mc;
}

}  // namespace sim
