#include "tools/printer_settings.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <cstdio>

#include "platform/sim/core/machine_file.h"
#include "tools/host_text.h"

namespace kittools {

namespace {

const char kFileTag[] = "dravo-host saved printers";
constexpr int kFileVersion = 1;

std::string Text(const WideText& text) { return machinefile::escape(machinefile::utf8(text)); }

// UTF-16 of the UTF-8 the file holds.
bool FromText(const std::string& escaped, WideText& out) {
  return kittools::DecodeUtf8(machinefile::unescape(escaped), out);
}

bool Number(const std::string& text, DWORD& value) {
  if (text.empty() || text.size() > 10) return false;
  uint64_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + static_cast<unsigned>(c - '0');
  }
  if (n > 0xFFFFFFFFull) return false;
  value = static_cast<DWORD>(n);
  return true;
}

bool Hex(const std::string& text, std::vector<BYTE>& bytes) {
  if (text.size() % 2) return false;
  bytes.clear();
  auto digit = [](char c) { return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1; };
  for (size_t i = 0; i < text.size(); i += 2) {
    int high = digit(text[i]), low = digit(text[i + 1]);
    if (high < 0 || low < 0) return false;
    bytes.push_back(static_cast<BYTE>(high * 16 + low));
  }
  return true;
}

WideText Field(const WCHAR* text) { return text ? WideText(text) : WideText(); }

// The text as SetPrinter takes it: a null pointer leaves a field as it is, so an empty setting
// is given as an empty string.
LPWSTR Put(const WideText& text) { return const_cast<LPWSTR>(text.c_str()); }

class Printer {
 public:
  explicit Printer(const WideText& name) {
    PRINTER_DEFAULTSW defaults = {nullptr, nullptr, PRINTER_ALL_ACCESS};
    WideText copy = name;
    if (!OpenPrinterW(copy.data(), &handle_, &defaults)) handle_ = nullptr;
  }
  ~Printer() {
    if (handle_) ClosePrinter(handle_);
  }
  Printer(const Printer&) = delete;
  Printer& operator=(const Printer&) = delete;
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_ = nullptr;
};

std::string WindowsError(DWORD error) { return "Windows error " + std::to_string(error); }

}  // namespace

bool SavedPrinter::operator==(const SavedPrinter& o) const {
  return name == o.name && share == o.share && port == o.port && driver == o.driver && comment == o.comment &&
         location == o.location && sepFile == o.sepFile && printProcessor == o.printProcessor &&
         datatype == o.datatype && parameters == o.parameters && attributes == o.attributes &&
         priority == o.priority && defaultPriority == o.defaultPriority && startTime == o.startTime &&
         untilTime == o.untilTime && devMode == o.devMode && security == o.security && data == o.data;
}

std::vector<WideText> SavedPrinter::Ports() const {
  std::vector<WideText> ports;
  size_t start = 0;
  while (start <= port.size()) {
    size_t comma = port.find(',', start);
    if (comma == WideText::npos) comma = port.size();
    if (comma > start) ports.push_back(port.substr(start, comma - start));
    start = comma + 1;
  }
  return ports;
}

bool ReadPrinterSettings(const WideText& name, SavedPrinter& saved, std::string& error) {
  saved = SavedPrinter{};
  Printer printer(name);
  if (!printer.get()) {
    error = "cannot open the printer (OpenPrinterW: " + WindowsError(GetLastError()) + ")";
    return false;
  }
  DWORD needed = 0;
  if (!GetPrinterW(printer.get(), 2, nullptr, 0, &needed) && GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
    error = "cannot read the printer (GetPrinterW: " + WindowsError(GetLastError()) + ")";
    return false;
  }
  std::vector<BYTE> buffer(needed + 16);
  if (!GetPrinterW(printer.get(), 2, buffer.data(), static_cast<DWORD>(buffer.size()), &needed)) {
    error = "cannot read the printer (GetPrinterW: " + WindowsError(GetLastError()) + ")";
    return false;
  }
  const auto& info = *reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data());
  saved.name = Field(info.pPrinterName);
  saved.share = Field(info.pShareName);
  saved.port = Field(info.pPortName);
  saved.driver = Field(info.pDriverName);
  saved.comment = Field(info.pComment);
  saved.location = Field(info.pLocation);
  saved.sepFile = Field(info.pSepFile);
  saved.printProcessor = Field(info.pPrintProcessor);
  saved.datatype = Field(info.pDatatype);
  saved.parameters = Field(info.pParameters);
  saved.attributes = info.Attributes & ~static_cast<DWORD>(PRINTER_ATTRIBUTE_DEFAULT);
  saved.priority = info.Priority;
  saved.defaultPriority = info.DefaultPriority;
  saved.startTime = info.StartTime;
  saved.untilTime = info.UntilTime;
  if (info.pDevMode) {
    const auto* bytes = reinterpret_cast<const BYTE*>(info.pDevMode);
    WORD publicPart = 0, driverPart = 0;
    std::memcpy(&publicPart, bytes + offsetof(DEVMODEW, dmSize), sizeof(WORD));
    std::memcpy(&driverPart, bytes + offsetof(DEVMODEW, dmDriverExtra), sizeof(WORD));
    size_t size = static_cast<size_t>(publicPart) + driverPart;
    if (bytes < buffer.data() || bytes + size > buffer.data() + needed) {
      error = "the spooler gives a DevMode larger than its record";
      return false;
    }
    saved.devMode.assign(bytes, bytes + size);
  }
  if (info.pSecurityDescriptor) {
    const auto* bytes = reinterpret_cast<const BYTE*>(info.pSecurityDescriptor);
    saved.security.assign(bytes, bytes + GetSecurityDescriptorLength(info.pSecurityDescriptor));
  }
  if (saved.name != name) {
    error = "the spooler names the printer otherwise";
    return false;
  }

  DWORD nameRoom = 0, dataRoom = 0;
  DWORD code = EnumPrinterDataW(printer.get(), 0, nullptr, 0, &nameRoom, nullptr, nullptr, 0, &dataRoom);
  if (code == ERROR_NO_MORE_ITEMS) return true;
  if (code != ERROR_SUCCESS && code != ERROR_MORE_DATA) {
    error = "cannot list the printer data (EnumPrinterDataW: " + WindowsError(code) + ")";
    return false;
  }
  std::vector<WCHAR> valueName(nameRoom / sizeof(WCHAR) + 1);
  std::vector<BYTE> value(dataRoom + 1);
  for (DWORD index = 0;; ++index) {
    DWORD nameNeeded = 0, dataNeeded = 0, type = 0;
    code = EnumPrinterDataW(printer.get(), index, valueName.data(), static_cast<DWORD>(valueName.size() * sizeof(WCHAR)),
                            &nameNeeded, &type, value.data(), static_cast<DWORD>(value.size()), &dataNeeded);
    if (code == ERROR_NO_MORE_ITEMS) break;
    if (code != ERROR_SUCCESS) {
      error = "cannot read printer data value " + std::to_string(index) + " (EnumPrinterDataW: " + WindowsError(code) + ")";
      return false;
    }
    saved.data.push_back({WideText(valueName.data()), type, std::vector<BYTE>(value.begin(), value.begin() + dataNeeded)});
  }
  return true;
}

std::string SavedPrintersText(const std::vector<SavedPrinter>& printers) {
  std::string out = std::string(kFileTag) + "\t" + std::to_string(kFileVersion) + "\n";
  auto line = [&out](const char* tag, const std::string& value) { out += std::string(tag) + "\t" + value + "\n"; };
  for (const SavedPrinter& p : printers) {
    line("printer", Text(p.name));
    line("share", Text(p.share));
    line("port", Text(p.port));
    line("driver", Text(p.driver));
    line("comment", Text(p.comment));
    line("location", Text(p.location));
    line("separator file", Text(p.sepFile));
    line("print processor", Text(p.printProcessor));
    line("data type", Text(p.datatype));
    line("parameters", Text(p.parameters));
    line("attributes", std::to_string(p.attributes));
    line("priority", std::to_string(p.priority));
    line("default priority", std::to_string(p.defaultPriority));
    line("start time", std::to_string(p.startTime));
    line("until time", std::to_string(p.untilTime));
    line("devmode", machinefile::hex(p.devMode));
    line("security", machinefile::hex(p.security));
    for (const SavedPrinterData& d : p.data)
      line("data", Text(d.name) + "\t" + std::to_string(d.type) + "\t" + machinefile::hex(d.bytes));
    out += "end\n";
  }
  return out;
}

bool ParseSavedPrinters(const std::string& text, std::vector<SavedPrinter>& printers, std::string& error) {
  printers.clear();
  size_t lineNo = 0;
  bool header = false, open = false;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      error = "the last line has no end";
      return false;
    }
    std::string line = text.substr(start, end - start);
    start = end + 1;
    ++lineNo;
    std::vector<std::string> f = machinefile::splitTabs(line);
    auto bad = [&](const std::string& why) {
      error = "line " + std::to_string(lineNo) + ": " + why;
      return false;
    };
    if (!header) {
      if (f.size() != 2 || f[0] != kFileTag || f[1] != std::to_string(kFileVersion)) return bad("not a saved-printers file");
      header = true;
      continue;
    }
    if (f[0] == "printer" && f.size() == 2) {
      if (open) return bad("a printer before the previous one ended");
      printers.emplace_back();
      open = true;
      if (!FromText(f[1], printers.back().name)) return bad("bad text");
      continue;
    }
    if (!open) return bad("a setting outside a printer");
    SavedPrinter& p = printers.back();
    if (f[0] == "end" && f.size() == 1) {
      open = false;
      continue;
    }
    struct TextField { const char* tag; WideText* field; };
    struct NumberField { const char* tag; DWORD* field; };
    const TextField texts[] = {{"share", &p.share}, {"port", &p.port}, {"driver", &p.driver},
                               {"comment", &p.comment}, {"location", &p.location}, {"separator file", &p.sepFile},
                               {"print processor", &p.printProcessor}, {"data type", &p.datatype},
                               {"parameters", &p.parameters}};
    const NumberField numbers[] = {{"attributes", &p.attributes}, {"priority", &p.priority},
                                   {"default priority", &p.defaultPriority}, {"start time", &p.startTime},
                                   {"until time", &p.untilTime}};
    bool known = false;
    for (const TextField& t : texts)
      if (f[0] == t.tag && f.size() == 2) {
        if (!FromText(f[1], *t.field)) return bad("bad text");
        known = true;
      }
    for (const NumberField& n : numbers)
      if (f[0] == n.tag && f.size() == 2) {
        if (!Number(f[1], *n.field)) return bad("bad number");
        known = true;
      }
    if (f[0] == "devmode" && f.size() == 2) {
      if (!Hex(f[1], p.devMode)) return bad("bad hex");
      known = true;
    } else if (f[0] == "security" && f.size() == 2) {
      if (!Hex(f[1], p.security)) return bad("bad hex");
      known = true;
    } else if (f[0] == "data" && f.size() == 4) {
      SavedPrinterData d;
      if (!FromText(f[1], d.name) || !Number(f[2], d.type) || !Hex(f[3], d.bytes)) return bad("bad printer data");
      p.data.push_back(std::move(d));
      known = true;
    }
    if (!known) return bad("unknown line");
  }
  if (!header) {
    error = "the file is empty";
    return false;
  }
  if (open) {
    error = "the last printer has no end";
    return false;
  }
  return true;
}

bool ReadWholeFile(const WideText& path, std::string& bytes, std::string& error) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    error = "cannot open " + ToUtf8(path.c_str()) + " (" + WindowsError(GetLastError()) + ")";
    return false;
  }
  DWORD high = 0;
  DWORD size = GetFileSize(file, &high);
  bool ok = size != INVALID_FILE_SIZE && high == 0;
  bytes.assign(ok ? size : 0, '\0');
  for (DWORD done = 0; ok && done < size;) {
    DWORD read = 0;
    ok = ReadFile(file, bytes.data() + done, size - done, &read, nullptr) && read > 0;
    done += read;
  }
  DWORD why = GetLastError();
  CloseHandle(file);
  if (!ok) error = "cannot read " + ToUtf8(path.c_str()) + " (" + WindowsError(why) + ")";
  return ok;
}

bool WriteFileChecked(const WideText& path, const std::string& bytes, std::string& error) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    error = "cannot make " + ToUtf8(path.c_str()) + " (" + WindowsError(GetLastError()) + ")";
    return false;
  }
  bool ok = true;
  for (size_t done = 0; ok && done < bytes.size();) {
    DWORD written = 0;
    DWORD chunk = static_cast<DWORD>(bytes.size() - done > 0x10000000 ? 0x10000000 : bytes.size() - done);
    ok = WriteFile(file, bytes.data() + done, chunk, &written, nullptr) && written > 0;
    done += written;
  }
  DWORD why = GetLastError();
  CloseHandle(file);
  if (!ok) {
    error = "cannot write " + ToUtf8(path.c_str()) + " (" + WindowsError(why) + ")";
    return false;
  }
  std::string back;
  if (!ReadWholeFile(path, back, error)) return false;
  if (back != bytes) {
    error = ToUtf8(path.c_str()) + " does not hold what was written";
    return false;
  }
  return true;
}

bool PutBackSettings(const SavedPrinter& saved, std::string& error) {
  Printer printer(saved.name);
  if (!printer.get()) {
    error = "cannot open the printer (OpenPrinterW: " + WindowsError(GetLastError()) + ")";
    return false;
  }
  PRINTER_INFO_2W info = {};
  info.pPrinterName = Put(saved.name);
  info.pShareName = Put(saved.share);
  info.pPortName = Put(saved.port);
  info.pDriverName = nullptr;  // the new driver stays
  info.pComment = Put(saved.comment);
  info.pLocation = Put(saved.location);
  info.pSepFile = Put(saved.sepFile);
  info.pPrintProcessor = Put(saved.printProcessor);
  info.pDatatype = Put(saved.datatype);
  info.pParameters = Put(saved.parameters);
  std::vector<BYTE> devMode = saved.devMode, security = saved.security;
  info.pDevMode = devMode.empty() ? nullptr : reinterpret_cast<LPDEVMODEW>(devMode.data());
  info.pSecurityDescriptor = security.empty() ? nullptr : static_cast<PSECURITY_DESCRIPTOR>(security.data());
  info.Attributes = saved.attributes;
  info.Priority = saved.priority;
  info.DefaultPriority = saved.defaultPriority;
  info.StartTime = saved.startTime;
  info.UntilTime = saved.untilTime;
  if (!SetPrinterW(printer.get(), 2, reinterpret_cast<LPBYTE>(&info), 0)) {
    error = "cannot put back the printer's settings (SetPrinterW: " + WindowsError(GetLastError()) + ")";
    return false;
  }
  for (const SavedPrinterData& d : saved.data) {
    WideText name = d.name;
    std::vector<BYTE> bytes = d.bytes;
    DWORD code = SetPrinterDataW(printer.get(), name.data(), d.type, bytes.empty() ? nullptr : bytes.data(),
                                 static_cast<DWORD>(bytes.size()));
    if (code != ERROR_SUCCESS) {
      error = "cannot put back the printer data \"" + machinefile::utf8(d.name) + "\" (SetPrinterDataW: " +
              WindowsError(code) + ")";
      return false;
    }
  }
  return true;
}

std::string SettingsDifference(const SavedPrinter& saved, const SavedPrinter& now) {
  auto quoted = [](const WideText& t) { return "\"" + machinefile::utf8(t) + "\""; };
  struct TextField { const char* what; const WideText SavedPrinter::*field; };
  static const TextField texts[] = {{"name", &SavedPrinter::name}, {"share name", &SavedPrinter::share},
                                    {"port", &SavedPrinter::port}, {"comment", &SavedPrinter::comment},
                                    {"location", &SavedPrinter::location}, {"separator file", &SavedPrinter::sepFile},
                                    {"print processor", &SavedPrinter::printProcessor},
                                    {"data type", &SavedPrinter::datatype}, {"parameters", &SavedPrinter::parameters}};
  for (const TextField& t : texts)
    if (saved.*t.field != now.*t.field)
      return std::string(t.what) + " " + quoted(saved.*t.field) + " -> " + quoted(now.*t.field);
  struct NumberField { const char* what; DWORD SavedPrinter::*field; };
  static const NumberField numbers[] = {{"attributes", &SavedPrinter::attributes}, {"priority", &SavedPrinter::priority},
                                        {"default priority", &SavedPrinter::defaultPriority},
                                        {"start time", &SavedPrinter::startTime}, {"until time", &SavedPrinter::untilTime}};
  for (const NumberField& n : numbers)
    if (saved.*n.field != now.*n.field)
      return std::string(n.what) + " " + std::to_string(saved.*n.field) + " -> " + std::to_string(now.*n.field);
  if (saved.devMode != now.devMode) return "the DevMode";
  if (saved.security != now.security) return "the security descriptor";
  for (const SavedPrinterData& d : saved.data) {
    bool found = false;
    for (const SavedPrinterData& e : now.data) found = found || e == d;
    if (!found) return "printer data " + quoted(d.name);
  }
  return "";
}

namespace {

// The identity file's "FileVersion" as four numbers, read as the kit reads it; false when the
// file has no such version.
bool IdentityVersion(const WideText& path, long version[4], std::string& text) {
  DWORD ignored = 0;
  DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
  if (size == 0) return false;
  std::vector<BYTE> block(size);
  if (!GetFileVersionInfoW(path.c_str(), 0, size, block.data())) return false;
  struct Translation { WORD language, codePage; }* translation = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(block.data(), W("\\VarFileInfo\\Translation"), reinterpret_cast<LPVOID*>(&translation), &length) ||
      length < sizeof(Translation))
    return false;
  char sub[64];
  std::snprintf(sub, sizeof(sub), "\\StringFileInfo\\%04x%04x\\FileVersion", translation->language, translation->codePage);
  WideText subBlock;
  for (const char* c = sub; *c; ++c) subBlock += static_cast<WCHAR>(*c);
  WCHAR* value = nullptr;
  if (!VerQueryValueW(block.data(), subBlock.c_str(), reinterpret_cast<LPVOID*>(&value), &length) || !value) return false;
  text.clear();
  for (UINT i = 0; i < length && value[i]; ++i) text += static_cast<char>(value[i] < 0x80 ? value[i] : '?');
  // Four numbers joined by periods, none of them 0: leading digits count, as the kit reads them.
  size_t at = 0;
  for (int i = 0; i < 4; ++i) {
    long n = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9' && n < 100000000) n = n * 10 + (text[at++] - '0');
    while (at < text.size() && text[at] != '.') ++at;
    if (n == 0) return false;
    version[i] = n;
    if (i < 3) {
      if (at >= text.size()) return false;
      ++at;
    }
  }
  return true;
}

}  // namespace

VersionCheck ComparePackageWithInstalled(const WideText& folder) {
  VersionCheck check;
  long package[4] = {};
  if (!IdentityVersion(folder + W("RYMOXID.DLL"), package, check.package)) return check;
  for (const WCHAR* environment : {W("Windows NT x86"), W("Windows x64")}) {
    WideText env = environment;
    DWORD needed = 0;
    GetPrinterDriverDirectoryW(nullptr, env.data(), 1, nullptr, 0, &needed);
    if (needed == 0) continue;
    std::vector<BYTE> buffer(needed + sizeof(WCHAR), 0);
    if (!GetPrinterDriverDirectoryW(nullptr, env.data(), 1, buffer.data(), needed, &needed)) continue;
    WideText installedPath = WideText(reinterpret_cast<const WCHAR*>(buffer.data())) + W("\\3\\RYMOXID.DLL");
    long installed[4] = {};
    std::string installedText;
    if (!IdentityVersion(installedPath, installed, installedText)) continue;
    for (int i = 0; i < 4; ++i) {
      if (package[i] == installed[i]) continue;
      if (package[i] < installed[i]) {
        check.older = true;
        check.installed = installedText;
        check.environment = machinefile::utf8(env);
        return check;
      }
      break;
    }
  }
  return check;
}

}  // namespace kittools
