// The registry the simulated machine keeps.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text.h"
#include "../win/base.h"

namespace sim {

struct RegValue {
  DWORD type = 0;
  std::vector<uint8_t> data;
};

// The values of a key in the order they were first stored, as RegEnumValue lists them; a value
// stored again keeps its place and the case of its first name. Found by name without regard to
// case.
class RegValues {
 public:
  using Entry = std::pair<const u16, RegValue>;
  using iterator = std::list<Entry>::iterator;
  using const_iterator = std::list<Entry>::const_iterator;

  RegValues() = default;
  RegValues(const RegValues& other) { *this = other; }
  RegValues& operator=(const RegValues& other);
  RegValues(RegValues&&) = default;
  RegValues& operator=(RegValues&&) = default;

  iterator begin() { return entries_.begin(); }
  iterator end() { return entries_.end(); }
  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }
  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }

  iterator find(u16view name);
  const_iterator find(u16view name) const;
  // The value of that name; a new one is added last.
  RegValue& operator[](u16view name);
  size_t erase(u16view name);
  void clear();

 private:
  std::list<Entry> entries_;
  std::map<u16, iterator, NoCaseLess> index_;
};

struct RegKey {
  std::map<u16, std::unique_ptr<RegKey>, NoCaseLess> subkeys;  // listed sorted by name
  RegValues values;                                            // listed in the order stored
};

// The texts of a key's REG_MULTI_SZ value (of any type), up to the first empty one; none when
// the key has no such value.
std::vector<u16> multiStringOf(const RegKey& key, u16view name);

// Paths name the root first: "HKLM\\SYSTEM\\CurrentControlSet", "HKCU\\Printers".
class Registry {
 public:
  Registry();
  RegKey* find(u16view path);
  RegKey& ensure(u16view path);
  bool erase(u16view path);  // removes the key and everything below it

  void setString(u16view path, u16view name, u16view value, DWORD type = 1 /*REG_SZ*/);
  void setDword(u16view path, u16view name, DWORD value);
  void setMultiString(u16view path, u16view name, const std::vector<u16>& items);
  void setBinary(u16view path, u16view name, const std::vector<uint8_t>& data);
  std::optional<u16> getString(u16view path, u16view name);
  std::optional<DWORD> getDword(u16view path, u16view name);
  std::vector<u16> getMultiString(u16view path, u16view name);
  std::vector<u16> subkeyNames(u16view path);
  bool removeValue(u16view path, u16view name);

  // Counts the changes made through this class and the Win32 registry calls at, above or below
  // one watched key (the spooler's printers), so that what is built from that key's content can
  // tell whether it is still current. Reading never counts.
  void watch(u16view path);
  uint64_t watchedChanges() const { return watchedChanges_; }
  // A change at `path` (the Win32 calls that know no path pass an empty one: always counted).
  void touched(u16view path);

  // Root name ("HKLM", ...) of a predefined key, or empty when the handle is no root.
  static u16 rootName(HKEY predefined);
  std::map<u16, RegKey, NoCaseLess>& roots() { return roots_; }

 private:
  std::map<u16, RegKey, NoCaseLess> roots_;
  u16 watched_;
  uint64_t watchedChanges_ = 0;
};


}  // namespace sim
