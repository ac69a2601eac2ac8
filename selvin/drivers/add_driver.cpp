// R_AddDriver: installs the driver of one model of the package through the spooler, with the
// version-6 driver record built from the package's oemsetup.inf.
#include <string>
#include <vector>

#include "common/export_guard.h"
#include "common/inf_reader.h"
#include "include/selvin.h"
#include "selvin/drivers/installed_drivers.h"
#include "selvin/frame/conventions.h"

namespace {

constexpr char kMaker[] = "Rynhold Imaging";
constexpr DWORD kCopyNewFiles = 8;  // APD_COPY_NEW_FILES
constexpr DWORD kCopyAllFiles = 4;  // APD_COPY_ALL_FILES
constexpr int kExtendedCallLevel = 4;

using AddDriverEx = BOOL(WINAPI*)(LPSTR, DWORD, LPBYTE, DWORD);

// One string of the record: null while empty.
struct Field {
  std::string text;
  bool present = false;
  LPSTR get() { return present && !text.empty() ? &text[0] : nullptr; }
};

// Reads an INF value into `field`. kErrorNone, kErrorInvalidData for a name that is not a plain
// file name (when `fileName`) or a line that cannot be read (no absent key: the driver would be
// added without that file), kErrorNoMemory.
DWORD ReadValue(kit::ValueResult found, const kit::HeapText<CHAR>& value, Field& field, bool fileName) {
  if (found == kit::ValueResult::NoMemory) return selvin::kErrorNoMemory;
  if (found == kit::ValueResult::Unreadable) return selvin::kErrorInvalidData;
  field.present = found == kit::ValueResult::Found;
  if (!field.present) return selvin::kErrorNone;
  field.text = value.c_str();
  if (fileName && !field.text.empty() && !kit::IsPlainFileName(field.text.c_str(), field.text.size()))
    return selvin::kErrorInvalidData;
  return selvin::kErrorNone;
}

// The leading decimal number of `p` (up to the first non-digit), kept to 32 bits.
DWORD LeadingNumber(const char* p) {
  DWORD n = 0;
  for (; p && *p >= '0' && *p <= '9'; ++p) n = n > 0x0FFFFFFF ? 0xFFFFFFFF : n * 10 + static_cast<DWORD>(*p - '0');
  return n;
}

// "DriverVer" is month/day/year,major.minor[...]: the date at midnight as a file time and the
// first two version numbers, 16 bits each, in the top half of the version.
void ReadDriverVer(HINF inf, FILETIME& date, DWORDLONG& version) {
  date = FILETIME{};
  version = 0;
  kit::HeapText<CHAR> value;
  if (kit::GetSectionValue<CHAR>(inf, "Version", "DriverVer", value) != kit::ValueResult::Found) return;
  const char* text = value.c_str();
  const char* comma = kit::FindChar(text, ',');
  const char* slash1 = kit::FindChar(text, '/');
  const char* slash2 = slash1 ? kit::FindChar(slash1 + 1, '/') : nullptr;
  if (slash2 && (!comma || slash2 < comma)) {
    DWORD month = LeadingNumber(text), day = LeadingNumber(slash1 + 1), year = LeadingNumber(slash2 + 1);
    SYSTEMTIME when{};
    if (month <= 0xFFFF && day <= 0xFFFF && year <= 0xFFFF) {
      when.wYear = static_cast<WORD>(year);
      when.wMonth = static_cast<WORD>(month);
      when.wDay = static_cast<WORD>(day);
      if (!SystemTimeToFileTime(&when, &date)) date = FILETIME{};
    }
  }
  if (comma) {
    DWORDLONG major = LeadingNumber(comma + 1) & 0xFFFF;
    const char* dot = kit::FindChar(comma + 1, '.');
    DWORDLONG minor = dot ? LeadingNumber(dot + 1) & 0xFFFF : 0;
    version = (major << 48) | (minor << 32);
  }
}

// The hardware identifier: the second field of the model's line in the x86 models section.
DWORD ReadHardwareId(HINF inf, LPCSTR model, Field& field) {
  kit::HeapText<CHAR> section;
  switch (kit::ModelsSectionName<CHAR>(inf, kit::Architecture::X86, section)) {
    case kit::ManufacturerResult::Ok:
      break;
    case kit::ManufacturerResult::NoMemory:
      return selvin::kErrorNoMemory;
    default:
      return selvin::kErrorNone;
  }
  INFCONTEXT context{};
  if (!SetupFindFirstLineA(inf, section.c_str(), nullptr, &context)) return selvin::kErrorNone;
  do {
    kit::HeapText<CHAR> key;
    kit::ReadResult r = kit::ReadField(context, 0, key);
    if (r == kit::ReadResult::NoMemory) return selvin::kErrorNoMemory;
    if (r != kit::ReadResult::Ok || !kit::TextEqual<char>(key.c_str(), model)) continue;
    kit::HeapText<CHAR> id;
    r = kit::ReadField(context, 2, id);
    if (r == kit::ReadResult::NoMemory) return selvin::kErrorNoMemory;
    if (r == kit::ReadResult::Ok) {
      field.text = id.c_str();
      field.present = true;
    }
    return selvin::kErrorNone;
  } while (SetupFindNextLine(&context, &context));
  return selvin::kErrorNone;
}

DWORD AddDriver(LPCSTR environment, int level, DWORD copyAll, LPCSTR model, DWORD size, LPCSTR packageFolder) {
  if (!environment || !model) return ERROR_INVALID_PARAMETER;
  char path[selvin::kPathBufferBytes];
  if (DWORD e = selvin::InfPathOf(packageFolder, path)) return e;
  kit::ScopedInf inf(SetupOpenInfFileA(path, nullptr, INF_STYLE_WIN4, nullptr));
  if (!inf) return selvin::LastErrorOf();

  // The install section's name fits the caller's buffer size, as every string of the record.
  std::vector<char> section(size ? size : 1);
  if (DWORD e = R_GetInstallSectionName(inf.get(), environment, model, section.data(), size, nullptr)) return e;

  bool x86 = kit::TextEqual<char>(environment, selvin::kEnvironmentX86);
  Field name, env, driver, config, help, data, url, hardwareId;
  name.text = model;
  name.present = true;
  env.text = x86 ? selvin::kEnvironmentX86 : selvin::kEnvironmentX64;
  env.present = true;
  kit::HeapText<CHAR> value;
  const char* s = section.data();
  if (DWORD e = ReadValue(kit::GetDriverKeyValue<CHAR>(inf.get(), s, "DriverFile", value), value, driver, true)) return e;
  if (!driver.get()) return selvin::kErrorInvalidData;
  if (DWORD e = ReadValue(kit::GetDriverKeyValue<CHAR>(inf.get(), s, "ConfigFile", value), value, config, true)) return e;
  if (!config.get()) config = driver;
  if (DWORD e = ReadValue(kit::GetDriverKeyValue<CHAR>(inf.get(), s, "HelpFile", value), value, help, true)) return e;
  if (DWORD e = ReadValue(kit::GetSectionValue<CHAR>(inf.get(), s, "DataFile", value), value, data, true)) return e;

  // Dependent files: the install section's copy list, each name ending in a NUL and the list in
  // a second one.
  std::vector<std::string> files;
  DWORD count = 0;
  switch (kit::CollectCopyFiles<CHAR>(inf.get(), s, &files, nullptr, &count, nullptr)) {
    case PVX_OK:
      break;
    case PVX_INF_INVALID:
      return selvin::kErrorInvalidData;
    default:
      return selvin::kErrorNoMemory;
  }
  std::string dependents;
  for (const std::string& f : files) dependents += f + '\0';
  dependents += '\0';

  Field maker;
  maker.text = kMaker;
  maker.present = true;
  switch (kit::ReadOemUrl<CHAR>(inf.get(), value)) {
    case kit::ValueResult::NoMemory:
      return selvin::kErrorNoMemory;
    case kit::ValueResult::Found:
      url.text = value.c_str();
      url.present = true;
      break;
    case kit::ValueResult::Unreadable:
      return selvin::kErrorInvalidData;
    case kit::ValueResult::Absent:
      break;
  }
  DRIVER_INFO_6A info{};
  ReadDriverVer(inf.get(), info.ftDriverDate, info.dwlDriverVersion);
  if (DWORD e = ReadHardwareId(inf.get(), model, hardwareId)) return e;

  info.cVersion = 3;
  info.pName = name.get();
  info.pEnvironment = env.get();
  info.pDriverPath = driver.get();
  info.pDataFile = data.get();
  info.pConfigFile = config.get();
  info.pHelpFile = help.get();
  info.pDependentFiles = count ? &dependents[0] : nullptr;
  info.pMonitorName = nullptr;
  info.pDefaultDataType = nullptr;
  info.pszzPreviousNames = nullptr;
  info.pszMfgName = maker.get();
  info.pszOEMUrl = url.get();
  info.pszHardwareID = hardwareId.get();
  info.pszProvider = maker.get();

  // x86 from level 4 on and x64 take the extended call; any other environment word the level-3 one.
  bool extended = x86 ? level >= kExtendedCallLevel : kit::TextEqual<char>(environment, selvin::kEnvironmentX64);
  if (!extended) {
    if (!AddPrinterDriverA(nullptr, 3, reinterpret_cast<LPBYTE>(&info))) return selvin::LastErrorOf();
    return selvin::kErrorNone;
  }
  kit::ScopedModule spooler(LoadLibraryA("winspool.drv"));
  if (!spooler) return selvin::LastErrorOf();
  auto add = reinterpret_cast<AddDriverEx>(reinterpret_cast<void (*)()>(GetProcAddress(spooler.get(), "AddPrinterDriverExA")));
  if (!add) return selvin::LastErrorOf();
  if (!add(nullptr, 6, reinterpret_cast<LPBYTE>(&info), copyAll ? kCopyAllFiles : kCopyNewFiles))
    return selvin::LastErrorOf();
  return selvin::kErrorNone;
}

}  // namespace

extern "C" DWORD WINAPI R_AddDriver(DWORD /*server*/, LPCSTR environment, int level, DWORD copyAll, LPCSTR model,
                                    DWORD size, LPCSTR packageFolder, DWORD* error) {
  selvin::ResetOut(error);
  DWORD e = kit::Guarded<DWORD>(selvin::kErrorNoMemory,
                                [&] { return AddDriver(environment, level, copyAll, model, size, packageFolder); });
  if (error) *error = e;
  return selvin::Flag(e == selvin::kErrorNone);
}
