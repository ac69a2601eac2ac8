#include "selvin/drivers/source_folder.h"

#include <vector>

#include "common/inf_reader.h"

namespace selvin {
namespace {

// The parts of a path between its backslashes ("/" read as a backslash), walked by the characters of
// the code page, so that the trail byte of a double-byte character is never a separator.
std::vector<std::string> PartsOf(const std::string& path) {
  std::vector<std::string> parts(1);
  for (size_t i = 0; i < path.size();) {
    size_t n = kit::CharUnits(path.c_str() + i, path.size() - i);
    if (n == 1 && (path[i] == '\\' || path[i] == '/')) {
      if (!parts.back().empty()) parts.emplace_back();
    } else {
      parts.back().append(path, i, n);
    }
    i += n;
  }
  if (parts.back().empty()) parts.pop_back();
  return parts;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

}  // namespace

bool MoveFolder(const std::string& folder, const std::string& sub, std::string& out) {
  std::string root;
  std::string rest = folder;
  if (folder.size() >= 2 && IsSeparator(folder[0]) && IsSeparator(folder[1])) {
    std::vector<std::string> parts = PartsOf(folder);
    if (parts.size() < 2) return false;  // no share to stay within
    root = "\\\\" + parts[0] + "\\" + parts[1] + "\\";
    rest.clear();
    for (size_t i = 2; i < parts.size(); ++i) rest += parts[i] + "\\";
  } else if (folder.size() >= 3 && folder[1] == ':' && IsSeparator(folder[2])) {
    root = folder.substr(0, 2) + "\\";
    rest = folder.substr(3);
  } else if (!folder.empty() && IsSeparator(folder[0])) {
    root = "\\";
    rest = folder.substr(1);
  }
  std::vector<std::string> kept;
  for (std::string& part : PartsOf(rest)) kept.push_back(std::move(part));
  size_t fixed = root.empty() && !kept.empty() ? 1 : 0;  // a relative folder's first part stays
  for (const std::string& part : PartsOf(sub)) {
    if (part == ".") continue;
    if (part == "..") {
      if (kept.size() <= fixed) return false;
      kept.pop_back();
      continue;
    }
    kept.push_back(part);
  }
  out = root;
  for (const std::string& part : kept) out += part + "\\";
  return true;
}

}  // namespace selvin
