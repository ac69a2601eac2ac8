// Saving a machine to a folder and loading it again: settings, services and the registry in one
// readable text file (machine.txt), files as real files beside it.
#include <cstdint>
#include <cstring>
#include <functional>
#include <unistd.h>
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

void writeKey(std::ostream& out, const u16& path, const RegKey& key) {
  machinefile::writeKeyLine(out, narrow(path));
  for (const auto& [name, v] : key.values) machinefile::writeValueLine(out, narrow(name), v.type, v.data);
  for (const auto& [name, sub] : key.subkeys) writeKey(out, joinPath(path, name), *sub);
}

// Queued jobs a machine file may hold: each "jobs" line makes its jobs, so a number from outside
// is bounded before anything is made.
constexpr uint64_t kMaxJobsPerPrinter = 10000;
constexpr uint64_t kMaxJobs = 100000;

// A bad line of a machine file: what is wrong with it, reported with the file and line.
struct BadLine : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A number of a machine file, which is outside input (folders are copied from servers): digits
// only, at most `max`.
uint64_t numberIn(const std::string& text, uint64_t max) {
  uint64_t value = 0;
  if (!machinefile::number(text, max, value))
    throw BadLine("\"" + text + "\" is not a number from 0 to " + std::to_string(max));
  return value;
}
std::vector<uint8_t> bytesOf(const std::string& text) {
  std::vector<uint8_t> bytes;
  if (!machinefile::unhex(text, bytes)) throw BadLine("the data is not an even number of hex digits");
  return bytes;
}
DWORD dword(const std::string& text) { return static_cast<DWORD>(numberIn(text, 0xFFFFFFFFu)); }
WORD word(const std::string& text) { return static_cast<WORD>(numberIn(text, 0xFFFFu)); }

std::string joinNames(const std::vector<u16>& names) {
  std::string out;
  for (size_t i = 0; i < names.size(); ++i) out += (i ? "|" : "") + narrow(names[i]);
  return out;
}
}  // namespace

namespace {

const char kStagePrefix[] = ".run-";
const char kCompleteMark[] = ".complete";

std::function<void(int)>& saveStepHook() {
  static std::function<void(int)> hook;
  return hook;
}

// The save's next step: a test's hook may stop the save here, as a kill would.
void nextStep(int& step) {
  if (saveStepHook()) saveStepHook()(step);
  ++step;
}

bool isStage(const fs::path& path) { return path.filename().string().rfind(kStagePrefix, 0) == 0; }

bool sameFolder(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  return fs::equivalent(a, b, ec);
}

// A new, empty stage folder in `folder`.
fs::path newStage(const fs::path& folder) {
  static unsigned counter = 0;
  for (;;) {
    fs::path stage = folder / (std::string(kStagePrefix) + std::to_string(::getpid()) + "-" + std::to_string(++counter));
    std::error_code ec;
    if (fs::create_directory(stage, ec)) return stage;
    if (ec) return fs::path();
  }
}

// Moves a complete stage's machine into the folder and removes the stage. Each step looks at
// what is there, so a stage left by a killed run is finished the same way.
void finishStage(const fs::path& folder, const fs::path& stage, int& step) {
  std::error_code ec;
  if (fs::exists(stage / "files", ec)) {
    if (fs::exists(folder / "files", ec) && !fs::exists(stage / "old-files", ec)) {
      nextStep(step);
      fs::rename(folder / "files", stage / "old-files", ec);
    }
    if (!fs::exists(folder / "files", ec)) {
      nextStep(step);
      fs::rename(stage / "files", folder / "files", ec);
    }
  }
  if (fs::exists(stage / "machine.txt", ec)) {
    nextStep(step);
    fs::rename(stage / "machine.txt", folder / "machine.txt", ec);
  }
  nextStep(step);
  fs::remove_all(stage, ec);
}

}  // namespace

void Machine::setSaveStepHook(std::function<void(int)> hook) { saveStepHook() = std::move(hook); }

void Machine::recoverFolder(const fs::path& folder) {
  std::error_code ec;
  std::vector<fs::path> stages;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (isStage(it->path())) stages.push_back(it->path());
  for (const fs::path& stage : stages) {
    int step = 0;
    std::function<void(int)> hook;
    std::swap(hook, saveStepHook());  // a recovery is not a save a test stops
    if (fs::exists(stage / kCompleteMark, ec))
      finishStage(folder, stage, step);
    else
      fs::remove_all(stage, ec);
    std::swap(hook, saveStepHook());
  }
  fs::remove(folder / "machine.txt.new", ec);  // left by a save of an older dravo-host
}

fs::path Machine::pathAfterSave(const fs::path& path) const {
  if (!isStage(root_)) return path;
  fs::path relative = path.lexically_relative(root_);
  if (relative.empty() || *relative.begin() == "..") return path;
  return root_.parent_path() / relative;
}

bool Machine::writeText(const fs::path& file) const {
  std::ofstream out(file, std::ios::trunc | std::ios::binary);
  if (!out) return false;
  out << machinefile::formatLine() << "\n";
  out << "# simulated Windows machine\n";
  out << "os\t" << os.major << "\t" << os.minor << "\t" << os.build << "\t" << os.platform << "\t"
      << int(os.productType) << "\t" << os.suiteMask << "\t" << os.servicePackMajor << "\t" << os.systemArchitecture
      << "\t" << os.process32 << "\t" << os.versionReadable << "\t" << escape(narrow(os.csdVersion)) << "\n";
  machinefile::writeCodePageLine(out, os.ansiCodePage, os.oemCodePage);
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
  return static_cast<bool>(out);
}

bool Machine::save(const fs::path& folder) const {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (sameFolder(root_, folder)) {
    // Loaded in place: the files changed there as the machine ran; machine.txt is replaced whole.
    const fs::path target = folder / "machine.txt", next = folder / "machine.txt.new";
    if (!writeText(next)) {
      fs::remove(next, ec);
      return false;
    }
    fs::rename(next, target, ec);
    if (ec) fs::remove(next, ec);
    return !ec;
  }
  const bool ownStage = isStage(root_) && sameFolder(root_.parent_path(), folder);
  fs::path stage = ownStage ? root_ : newStage(folder);
  if (stage.empty()) return false;
  int step = 0;
  if (!ownStage) {
    fs::copy(filesRoot(), stage / "files", fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    if (ec) {
      fs::remove_all(stage, ec);
      return false;
    }
  }
  nextStep(step);
  if (!writeText(stage / "machine.txt")) {
    if (!ownStage) fs::remove_all(stage, ec);
    return false;
  }
  nextStep(step);
  if (!std::ofstream(stage / kCompleteMark)) {
    if (!ownStage) fs::remove_all(stage, ec);
    return false;
  }
  finishStage(folder, stage, step);
  if (ownStage) {
    // The machine's files are the folder's now.
    root_ = folder;
    ownsRoot_ = false;
  }
  return fs::exists(folder / "machine.txt", ec) && !fs::exists(stage, ec);
}

std::unique_ptr<Machine> Machine::loadForChange(const fs::path& folder, std::string* error) {
  recoverFolder(folder);
  std::error_code ec;
  if (!fs::exists(folder / "machine.txt", ec)) {
    if (error) *error = "cannot read " + (folder / "machine.txt").string();
    return nullptr;
  }
  fs::path stage = newStage(folder);
  if (stage.empty()) {
    if (error) *error = "cannot make a working folder in " + folder.string();
    return nullptr;
  }
  if (fs::exists(folder / "files", ec))
    fs::copy(folder / "files", stage / "files", fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
  if (!ec) fs::copy_file(folder / "machine.txt", stage / "machine.txt", ec);
  if (ec) {
    if (error) *error = "cannot copy " + folder.string() + " to a working folder: " + ec.message();
    fs::remove_all(stage, ec);
    return nullptr;
  }
  std::unique_ptr<Machine> machine = load(stage, error);
  if (!machine) {
    // Messages name the folder the caller gave, not the stage.
    for (size_t at; error && (at = error->find(stage.string())) != std::string::npos;)
      error->replace(at, stage.string().size(), folder.string());
    fs::remove_all(stage, ec);
    return nullptr;
  }
  machine->ownsRoot_ = true;  // removed with the machine unless a save moved it in
  return machine;
}

std::unique_ptr<Machine> Machine::load(const fs::path& folder, std::string* error) {
  recoverFolder(folder);
  std::ifstream in(folder / "machine.txt", std::ios::binary);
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
  RegKey* currentKey = nullptr;
  int lineNo = 0;
  auto fail = [&](const std::string& what) -> std::unique_ptr<Machine> {
    if (error) *error = (folder / "machine.txt").string() + ":" + std::to_string(lineNo) + ": " + what + ": " + line;
    mc.reset();
    if (!hadFiles) fs::remove(folder / "files", ec);  // only when still empty
    return nullptr;
  };
  try {
    uint64_t jobsLoaded = 0;
    while (std::getline(in, line)) {
      ++lineNo;
      // A file edited on Windows ends its lines in CR LF: read as LF (a CR of a value is
      // written escaped, as "\r").
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.empty() || line[0] == '#') continue;
      auto f = splitTabs(line);
      const std::string& tag = f[0];
      if (tag == machinefile::kFormatTag && f.size() >= 2) {
        std::string why = machinefile::refuseFormat(static_cast<long long>(numberIn(f[1], 1000000)));
        if (!why.empty()) {
          if (error) *error = why + " (" + (folder / "machine.txt").string() + ")";
          mc.reset();
          if (!hadFiles) fs::remove(folder / "files", ec);
          return nullptr;
        }
      } else if (tag == machinefile::kLeftOutTag) {
        // What a capture could not read: a note for people, no state.
      } else if (tag == "size" && f.size() >= 3) {
        mc->recordSize(widen(unescape(f[1])), numberIn(f[2], UINT64_MAX));  // none when the file is gone
      } else if (tag == "jobs" && f.size() >= 4 && f[2] == "error") {
        mc->jobQueue.listingErrors[widen(unescape(f[1]))] = dword(f[3]);
      } else if (tag == "jobs" && f.size() >= 3) {
        // Jobs queued when the machine was saved or captured; what they held is not kept.
        u16 printer = widen(unescape(f[1]));
        uint64_t n = numberIn(f[2], kMaxJobsPerPrinter);
        if ((jobsLoaded += n) > kMaxJobs)
          throw BadLine("more than " + std::to_string(kMaxJobs) + " queued jobs in all");
        for (; n > 0; --n) mc->jobQueue.add(printer, u"(queued job)", 0, mc->computerName);
      } else if (tag == "os" && f.size() >= 12) {
        mc->os.major = dword(f[1]);
        mc->os.minor = dword(f[2]);
        mc->os.build = dword(f[3]);
        mc->os.platform = dword(f[4]);
        mc->os.productType = static_cast<BYTE>(numberIn(f[5], 0xFF));
        mc->os.suiteMask = word(f[6]);
        mc->os.servicePackMajor = word(f[7]);
        mc->os.systemArchitecture = word(f[8]);
        mc->os.process32 = f[9] == "1";
        mc->os.versionReadable = f[10] == "1";
        mc->os.csdVersion = widen(unescape(f[11]));
      } else if (tag == machinefile::kCodePageTag && f.size() >= 3) {
        mc->os.ansiCodePage = std::stoul(f[1]);
        mc->os.oemCodePage = std::stoul(f[2]);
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
        mc->scmGrantedAccess = dword(f[1]);
      } else if (tag == "attr" && f.size() >= 3) {
        mc->fileAttributes[widen(unescape(f[1]))] = dword(f[2]);
      } else if (tag == "service" && f.size() >= 13) {
        Service s;
        s.name = widen(unescape(f[1]));
        s.displayName = widen(unescape(f[2]));
        s.state = dword(f[3]);
        s.waitHint = dword(f[4]);
        s.grantedAccess = dword(f[5]);
        s.stopTimeMs = dword(f[6]);
        s.startTimeMs = dword(f[7]);
        s.neverStops = f[8] == "1";
        s.neverStarts = f[9] == "1";
        s.failsToStart = f[10] == "1";
        s.startError = dword(f[11]);
        std::string deps = unescape(f[12]);
        size_t start = 0;
        while (!deps.empty() && start <= deps.size()) {
          size_t bar = deps.find('|', start);
          s.dependsOn.push_back(widen(deps.substr(start, bar - start)));
          if (bar == std::string::npos) break;
          start = bar + 1;
        }
        if (f.size() >= 14) s.pendingWaitHint = dword(f[13]);
        mc->services[s.name] = s;
      } else if (tag == "key" && f.size() >= 2) {
        if (f[1].empty()) throw BadLine("a key line needs the key's path");
        // The key the value lines after it belong to, found once for all of them.
        currentKey = &mc->registry.ensure(widen(unescape(f[1])));
      } else if (tag == "value" && f.size() >= 4 && currentKey) {
        u16 name = widen(unescape(f[1]));
        const std::string& kind = f[2];
        if (kind == "dword") {
          DWORD d = dword(f[3]);
          std::vector<uint8_t> data(4);
          std::memcpy(data.data(), &d, 4);
          currentKey->values[name] = RegValue{4, std::move(data)};
        } else if (kind == "sz" || kind == "expand_sz") {
          u16 text = widen(unescape(f[3]));
          std::vector<uint8_t> data((text.size() + 1) * 2, 0);
          std::memcpy(data.data(), text.data(), text.size() * 2);
          currentKey->values[name] = RegValue{kind == "sz" ? 1u : 2u, std::move(data)};
        } else if (kind.rfind("hex:", 0) == 0) {
          currentKey->values[name] = RegValue{dword(kind.substr(4)), bytesOf(f[3])};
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
