// Where the simulated machine keeps its files: drive letters map to folders under the machine's
// files root, names match without regard to case.
#include <algorithm>
#include <fstream>
#include <sstream>

#include "files_memory.h"
#include "../core/machine.h"

namespace fs = std::filesystem;

namespace sim {

u16 Machine::fullPath(u16view path) const {
  u16 converted;
  u16view p = path;
  if (path.find(u'/') != u16view::npos) {
    converted.assign(path);
    for (auto& c : converted)
      if (c == u'/') c = u'\\';
    p = converted;
  }
  u16 base;
  if (p.size() >= 2 && p[1] == u':') {
    if (p.size() == 2 || p[2] != u'\\') {
      // "C:name" is relative to the current folder of that drive; only the current drive has one.
      if (!currentDirectory.empty() && upperAscii(currentDirectory[0]) == upperAscii(p[0]))
        base = currentDirectory;
      else
        base = u16(p.substr(0, 2)) + u"\\";
      p = p.substr(2);
    }
  } else if (!p.empty() && p[0] == u'\\') {
    if (p.size() > 1 && p[1] == u'\\') return u16();  // UNC names are not served
    base = currentDirectory.substr(0, 2);
  } else {
    base = currentDirectory;
  }
  u16 joined;
  u16view whole = p;
  if (!base.empty()) {
    joined = joinPath(base, p);
    whole = joined;
  }
  if (whole.size() < 2 || whole[1] != u':') return u16();
  char16_t drive = upperAscii(whole[0]);
  if (drive < u'A' || drive > u'Z') return u16();
  // The parts between backslashes: "." and empty parts are dropped, ".." takes back the part
  // before it (none above the root).
  u16 out;
  out.reserve(whole.size() + 1);
  out.push_back(drive);
  out.push_back(u':');
  for (size_t i = 2; i <= whole.size();) {
    size_t end = whole.find(u'\\', i);
    if (end == u16view::npos) end = whole.size();
    u16view part = whole.substr(i, end - i);
    if (part == u"..") {
      if (out.size() > 2) out.resize(out.rfind(u'\\'));
    } else if (!part.empty() && part != u".") {
      out.push_back(u'\\');
      out.append(part);
    }
    i = end + 1;
  }
  if (out.size() == 2) out.push_back(u'\\');
  return out;
}

u16 Machine::resolvedPath(u16view fullPath) const {
  u16 path(fullPath);
  // A junction may lead into another; a loop of them ends after as many steps as there are.
  for (size_t step = 0; step <= junctions.size(); ++step) {
    bool replaced = false;
    for (size_t end = 3; end <= path.size() && !replaced; ++end) {
      if (end < path.size() && path[end] != u'\\') continue;
      auto it = junctions.find(path.substr(0, end));
      if (it == junctions.end()) continue;
      path = it->second + path.substr(end);
      replaced = true;
    }
    if (!replaced) break;
  }
  return path;
}

fs::path Machine::hostPath(u16view unresolved) const {
  u16 resolved = junctions.empty() ? u16(unresolved) : resolvedPath(unresolved);
  u16view windowsPath(resolved);
  if (windowsPath.size() < 2 || windowsPath[1] != u':') return {};
  char16_t drive = upperAscii(windowsPath[0]);
  if (drive < u'A' || drive > u'Z') return {};
  fs::path p = filesRoot() / std::string(1, static_cast<char>(drive));
  std::vector<u16> parts = splitPath(windowsPath.substr(2));
  // A path that exists as it is spelled, without "." or ".." parts, is what the walk below would
  // find too (it keeps every part that exists as spelled, and each folder on the way to an
  // existing file exists): one look at the whole path answers.
  if (std::none_of(parts.begin(), parts.end(), [](const u16& part) { return part == u"." || part == u".."; })) {
    fs::path whole = p;
    for (const u16& part : parts) whole /= narrow(part);
    std::error_code ec;
    if (fs::exists(whole, ec)) return whole;
  }
  for (const u16& part : parts) {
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

bool Machine::recordSize(u16view path, uint64_t size) {
  std::error_code ec;
  fs::path host = hostPath(path);
  RecordedSize r;
  r.size = size;
  r.standInBytes = fs::file_size(host, ec);
  if (ec) return false;
  r.standInTime = fs::last_write_time(host, ec);
  if (ec) return false;
  recordedSizes[u16(path)] = r;
  return true;
}

std::optional<uint64_t> Machine::recordedSize(u16view path) const {
  auto it = recordedSizes.find(path);
  if (it == recordedSizes.end()) return std::nullopt;
  std::error_code ec;
  fs::path host = hostPath(path);
  uint64_t bytes = fs::file_size(host, ec);
  if (ec || bytes != it->second.standInBytes) return std::nullopt;
  auto time = fs::last_write_time(host, ec);
  if (ec || time != it->second.standInTime) return std::nullopt;
  return it->second.size;
}

void Machine::writeFile(u16view windowsPath, std::string_view bytes) {
  fs::path p = hostPath(windowsPath);
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::optional<std::string> Machine::readFile(u16view windowsPath) const {
  if (const MemoryFiles* memory = memoryFilesOf(*this))
    if (const MemoryFile* file = memory->find(fullPath(windowsPath))) return file->bytes;
  std::ifstream in(hostPath(windowsPath), std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace sim
