// Builds VS_VERSIONINFO blocks for the simulated machine's files.
//
// A file on the machine that holds exactly such a block is read by GetFileVersionInfo as if it
// were the RT_VERSION resource of a PE file:
//
//   sim::VersionInfo info;
//   info.file = {3, 1, 0, 7};
//   info.tables = {{u"040904b0", {{u"FileVersion", u"3.1.0.7"}, {u"SpecialBuild", u"1.2.3.4"}}}};
//   info.translations = {{0x0409, 1200}};
//   machine().writeFile(u"C:\\Kit\\x.dll", sim::buildVersionBlock(info));
#pragma once

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "../core/machine.h"

namespace sim {

struct VersionInfo {
  bool hasFixed = true;                   // carries a VS_FIXEDFILEINFO
  std::array<WORD, 4> file = {1, 0, 0, 0};     // FileVersion: major, minor, build, revision
  std::array<WORD, 4> product = {1, 0, 0, 0};  // ProductVersion
  DWORD fileFlags = 0;
  DWORD fileOS = 0x00040004;  // VOS_NT_WINDOWS32
  DWORD fileType = 2;         // VFT_DLL
  DWORD fileSubtype = 0;

  struct Table {
    u16 key = u"040904b0";  // language and code page as eight hex digits
    std::vector<std::pair<u16, u16>> strings;  // name, value
  };
  std::vector<Table> tables;                           // StringFileInfo; none: the block is left out
  std::vector<std::pair<WORD, WORD>> translations;      // VarFileInfo\Translation: language, code page
  bool hasVarFileInfo = true;                          // false: no VarFileInfo block at all
};

// The bytes of the wide (32-bit) VS_VERSIONINFO block.
std::string buildVersionBlock(const VersionInfo& info);

// What GetFileVersionInfo puts into a buffer of GetFileVersionInfoSize bytes for a file holding
// `fileBytes`; false with the call's last error when the file has no readable version resource.
bool versionBuffer(const std::string& fileBytes, std::vector<BYTE>* buffer, DWORD* error);

}  // namespace sim
