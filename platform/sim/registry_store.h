// The registry the simulated machine keeps.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text.h"
#include "win/base.h"

namespace sim {

struct RegValue {
  DWORD type = 0;
  std::vector<uint8_t> data;
};

struct RegKey {
  std::map<u16, std::unique_ptr<RegKey>, NoCaseLess> subkeys;
  std::map<u16, RegValue, NoCaseLess> values;
};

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

  // Root name ("HKLM", ...) of a predefined key, or empty when the handle is no root.
  static u16 rootName(HKEY predefined);
  std::map<u16, RegKey, NoCaseLess>& roots() { return roots_; }

 private:
  std::map<u16, RegKey, NoCaseLess> roots_;
};


}  // namespace sim
