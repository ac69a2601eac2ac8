// The registry the simulated machine keeps: keys by path from their root, values by name.
#include "registry_store.h"

#include <cstring>
#include <stdexcept>

namespace sim {

RegValues& RegValues::operator=(const RegValues& other) {
  if (this == &other) return *this;
  clear();
  for (const auto& [name, value] : other) (*this)[name] = value;
  return *this;
}

RegValues::iterator RegValues::find(u16view name) {
  auto it = index_.find(name);
  return it == index_.end() ? entries_.end() : it->second;
}

RegValues::const_iterator RegValues::find(u16view name) const {
  auto it = index_.find(name);
  return it == index_.end() ? entries_.end() : const_iterator(it->second);
}

RegValue& RegValues::operator[](u16view name) {
  auto it = index_.find(name);
  if (it != index_.end()) return it->second->second;
  entries_.emplace_back(u16(name), RegValue{});
  index_.emplace(u16(name), std::prev(entries_.end()));
  return entries_.back().second;
}

size_t RegValues::erase(u16view name) {
  auto it = index_.find(name);
  if (it == index_.end()) return 0;
  entries_.erase(it->second);
  index_.erase(it);
  return 1;
}

void RegValues::clear() {
  index_.clear();
  entries_.clear();
}

namespace {
std::vector<uint8_t> stringBytes(u16view s) {
  std::vector<uint8_t> out((s.size() + 1) * 2, 0);
  std::memcpy(out.data(), s.data(), s.size() * 2);
  return out;
}
}  // namespace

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

namespace {
// Calls visit(part) for each non-empty part of a backslash-separated path, in order, until it
// returns false; false when it did. The parts are views into `path`: nothing is copied.
template <class Visit>
bool eachPart(u16view path, Visit visit) {
  size_t at = 0;
  while (at < path.size()) {
    size_t end = path.find(u'\\', at);
    if (end == u16view::npos) end = path.size();
    if (end > at && !visit(path.substr(at, end - at))) return false;
    at = end + 1;
  }
  return true;
}
}  // namespace

RegKey* Registry::find(u16view path) {
  RegKey* key = nullptr;
  bool found = eachPart(path, [&](u16view part) {
    if (!key) {
      auto r = roots_.find(part);
      if (r == roots_.end()) return false;
      key = &r->second;
      return true;
    }
    auto it = key->subkeys.find(part);
    if (it == key->subkeys.end()) return false;
    key = it->second.get();
    return true;
  });
  return found ? key : nullptr;
}

void Registry::watch(u16view path) {
  watched_ = u16(path);
  ++watchedChanges_;
}

void Registry::touched(u16view path) {
  if (watched_.empty()) return;
  size_t common = std::min(path.size(), watched_.size());
  // Related when one path is the other, or lies below it (the next character is a separator).
  bool related = path.empty();
  if (!related && equalNoCase(path.substr(0, common), u16view(watched_).substr(0, common))) {
    char16_t next = path.size() > common ? path[common] : watched_.size() > common ? watched_[common] : u'\\';
    related = next == u'\\';
  }
  if (related) ++watchedChanges_;
}

RegKey& Registry::ensure(u16view path) {
  touched(path);
  RegKey* key = nullptr;
  eachPart(path, [&](u16view part) {
    if (!key) {
      auto r = roots_.find(part);
      key = r != roots_.end() ? &r->second : &roots_[u16(part)];
      return true;
    }
    auto it = key->subkeys.find(part);
    if (it == key->subkeys.end()) it = key->subkeys.emplace(u16(part), nullptr).first;
    if (!it->second) it->second = std::make_unique<RegKey>();
    key = it->second.get();
    return true;
  });
  if (!key) throw std::out_of_range("Registry::ensure: a path without a root");
  return *key;
}

bool Registry::erase(u16view path) {
  touched(path);
  // The key is the last part; the path before it names its parent (a root is never removed).
  size_t end = path.find_last_not_of(u'\\');
  if (end == u16view::npos) return false;
  size_t start = path.find_last_of(u'\\', end);
  if (start == u16view::npos) return false;
  RegKey* parent = find(path.substr(0, start));
  if (!parent) return false;
  auto it = parent->subkeys.find(path.substr(start + 1, end - start));
  if (it == parent->subkeys.end()) return false;
  parent->subkeys.erase(it);
  return true;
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

std::vector<u16> multiStringOf(const RegKey& key, u16view name) {
  std::vector<u16> items;
  auto it = key.values.find(name);
  if (it == key.values.end()) return items;
  const auto& d = it->second.data;
  u16 all(d.size() / 2, 0);
  if (!all.empty()) std::memcpy(all.data(), d.data(), all.size() * 2);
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

std::vector<u16> Registry::getMultiString(u16view path, u16view name) {
  RegKey* key = find(path);
  return key ? multiStringOf(*key, name) : std::vector<u16>();
}

std::vector<u16> Registry::subkeyNames(u16view path) {
  std::vector<u16> names;
  if (RegKey* key = find(path))
    for (const auto& [name, sub] : key->subkeys) names.push_back(name);
  return names;
}

bool Registry::removeValue(u16view path, u16view name) {
  touched(path);
  RegKey* key = find(path);
  return key && key->values.erase(u16(name)) != 0;
}

}  // namespace sim
