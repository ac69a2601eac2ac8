// ryngdicp: puts the kit's HDI plotter driver into AutoCAD installations.
//
// The program writes nothing and reports through its exit code. With "/p" followed by a folder
// in double quotes it serves that one installation and exits with the result flags below (1
// when the folder holds the version 6 HDI library without the version 7 one); without "/p" it
// serves every product listed below HKLM\Software\Autodesk\Hardcopy and exits with 16 when all
// of them succeeded, else 0. The driver files come from the current directory.
#pragma once

#include <cstdint>
#include <string>

namespace ryngdicp {

// Result flags: the exit code of the "/p" form.
constexpr uint32_t kFlagHdi82 = 0x02;          // the host's HDI version is 8.2 or higher
constexpr uint32_t kFlagCopyFailed = 0x04;     // copying into a folder without the driver failed
constexpr uint32_t kFlagReplaceFailed = 0x08;  // replacing an older installed driver failed
constexpr uint32_t kFlagInPlace = 0x10;        // the driver is in place

constexpr int kExitOldHdiOnly = 1;  // "/p" folder with the version 6 HDI library alone
constexpr int kExitAllHosts = 16;   // registry form: every product served

// A path or registry string holds at most 259 characters.
constexpr size_t kMaxText = 259;

struct HdiVersion {
  uint16_t major = 0;
  uint16_t minor = 0;
};

// The "SpecialBuild" string of a driver file as two numbers: "a.b.c.d" gives
// (a * 65536 + b, c * 65536 + d), each sum wrapping at 32 bits.
struct BuildNumber {
  uint32_t first = 0;
  uint32_t second = 0;
};

// The folder of the "/p" form: the second double-quote-separated piece from "/p" on. False
// when the command line has no "/p" (registry form); `folder` is empty when "/p" has no folder.
bool folderArgument(const std::string& commandLine, std::string* folder);

BuildNumber parseBuildNumber(const std::string& text);

// "ryngdi<major><minor>.hdi" and "ryngdi<major>.hdi"; false when a number has two digits.
bool kitFileName(HdiVersion v, std::string* name);
bool installedFileName(HdiVersion v, std::string* name);

// The program: reads its command line and current directory, returns the exit code.
int run();

}  // namespace ryngdicp
