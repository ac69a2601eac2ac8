// The capture of a machine's printing state (capture.h), written with Win32 calls alone: on
// Windows they read the real system, elsewhere the simulated machine. Every key is opened with
// KEY_READ and every file for reading; nothing of the machine is changed.
#include "tools/capture.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "common/handles.h"
#include "platform/sim/core/machine_file.h"
#include "platform/win32.h"

namespace kittools {
namespace {

namespace fs = std::filesystem;
using WString = std::basic_string<WCHAR>;
using machinefile::utf8;

// The reason is the bare decimal code, such as "error 5", with no message text from the system, so
// it does not depend on the system's language.
std::string Because(DWORD error) { return "error " + std::to_string(error); }

// Used for file paths and registry paths alike. An empty side returns the other unchanged, so no
// stray separator appears, and a drive root keeps its own backslash: "C:\" with "INF" gives
// "C:\INF", "C:\WINDOWS" with "INF" gives "C:\WINDOWS\INF".
WString Join(const WString& a, const WString& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  return a.back() == '\\' ? a + b : a + WString(W("\\")) + b;
}

// Folds only the letters A to Z of s; tail is compared as it stands, so callers must pass it in
// lower case. "OEM3.INF" ends with ".inf" here, and a string shorter than the tail does not match.
bool EndsWithNoCase(const WString& s, const char* tail) {
  size_t n = std::strlen(tail);
  if (s.size() < n) return false;
  for (size_t i = 0; i < n; ++i) {
    WCHAR c = s[s.size() - n + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<WCHAR>(c - 'A' + 'a');
    if (c != static_cast<WCHAR>(tail[i])) return false;
  }
  return true;
}

// Where a file of the machine ("C:\\WINDOWS\\INF\\oem3.inf") lies in the capture's files folder.
fs::path FilesPath(const fs::path& files, const WString& windowsPath) {
  // Clearing bit 0x20 turns a lower-case drive letter into upper case ('c' 0x63 becomes 'C' 0x43),
  // so paths that differ only in the case of the drive share one folder. The path must be absolute
  // and start with a drive, as in "c:\".
  fs::path out = files / std::string(1, static_cast<char>(windowsPath[0] & ~0x20));
  // Index 3 is the first character after "C:\". For "c:\WINDOWS\INF" the loop appends WINDOWS and
  // then INF, giving files/C/WINDOWS/INF.
  size_t start = 3;
  while (start < windowsPath.size()) {
    size_t end = windowsPath.find('\\', start);
    if (end == WString::npos) end = windowsPath.size();
    // A doubled or trailing backslash yields an empty piece, which is skipped here. Names go
    // through UTF-8 so that characters outside the local code page survive on the host's file
    // system.
    if (end > start) out /= fs::u8path(utf8(windowsPath.substr(start, end - start)));
    start = end + 1;
  }
  return out;
}

// Runs each(0) ... each(count - 1). On Windows a few at once, on threads of their own: each
// registry and spooler call there waits on a service (the kernel's registry, the spooler's RPC
// server; the wineserver for both under Wine), so calls in flight together take a fraction of the
// time they take one after another. The simulated machine answers one caller at a time: there they
// run in order on this thread. `each` must not throw.
template <class Each>
void ForEachConcurrently(size_t count, Each each) {
#if KIT_ON_WINDOWS
  constexpr size_t kMostThreads = 8, kLeastPerThread = 32;
  struct Work {
    Each* each;
    size_t count;
    std::atomic<size_t> next{0};
    static DWORD WINAPI Run(void* work) {
      auto* w = static_cast<Work*>(work);
      for (size_t i; (i = w->next++) < w->count;) (*w->each)(i);
      return 0;
    }
  } work;
  work.each = &each;
  work.count = count;
  std::vector<HANDLE> threads;
  for (size_t n = std::min(kMostThreads, count / kLeastPerThread); threads.size() + 1 < n;) {
    HANDLE thread = CreateThread(nullptr, 0, &Work::Run, &work, 0, nullptr);
    if (!thread) break;  // fewer threads do the same work
    threads.push_back(thread);
  }
  Work::Run(&work);
  for (HANDLE thread : threads) {
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
  }
#else
  for (size_t i = 0; i < count; ++i) each(i);
#endif
}

class Capture {
 public:
  Capture(const fs::path& folder, const CaptureOptions& options) : folder_(folder), options_(options) {}

  CaptureRun Run() {
    std::error_code ec;
    // The error_code forms do not throw. When the folder cannot be listed, is_empty answers false,
    // so a folder whose contents are unknown counts as in use and is left alone.
    if (fs::exists(folder_, ec) && (!fs::is_directory(folder_, ec) || !fs::is_empty(folder_, ec))) {
      run_.status = CaptureRun::Status::FolderInUse;
      run_.error = folder_.string() + " exists and is not an empty folder; a capture goes into a new one";
      return run_;
    }
    // create_directories also returns false when the folder is already there, so the error code
    // decides whether this is a failure.
    if (!fs::create_directories(folder_ / "files", ec) && ec) return Unwritten(folder_ / "files", ec);
    // System must come before Files: it fills windowsDir_ and systemDir_, which tell Files where
    // to look. machine.txt is written after all the steps, because each of them may still add
    // lines or gaps.
    System();
    Token();
    Services();
    Registry();
    Jobs();
    Files();
    for (const LeftOut& l : run_.leftOut) machinefile::writeLeftOutLine(head_, l.what, l.why);
    std::ofstream out(folder_ / "machine.txt", std::ios::binary | std::ios::trunc);
    // Both buffers are joined here, the head lines before the registry keys, whatever order the
    // steps wrote them in.
    out << machinefile::formatLine() << "\n# Windows machine captured by dravo-host\n" << head_.str() << keys_.str();
    // Closing flushes what is still buffered, so a disk that fills up at the very end shows in the
    // stream state tested next.
    out.close();
    if (!out) return Unwritten(folder_ / "machine.txt", std::error_code());
    // A file that could not be written does not stop the run: the later steps still ran and
    // machine.txt exists, but the status says that the folder is not a complete capture.
    if (!writeError_.empty()) {
      run_.status = CaptureRun::Status::CannotWrite;
      run_.error = writeError_;
    }
    return run_;
  }

 private:
  // Sets the failure in run_ and returns it, so Run can leave with one statement. An empty error
  // code adds no reason, which suits the stream failure of machine.txt, where no code is at hand.
  CaptureRun Unwritten(const fs::path& what, const std::error_code& ec) {
    run_.status = CaptureRun::Status::CannotWrite;
    run_.error = "cannot write " + what.string() + (ec ? ": " + ec.message() : std::string());
    return run_;
  }

  // A gap is data and not a failure: the step goes on or ends by itself, and Run copies these
  // entries into machine.txt.
  void Leave(const std::string& what, const std::string& why) { run_.leftOut.push_back({what, why}); }

  // ---- the system ----
  void System() {
    OSVERSIONINFOEXW v = {};
    v.dwOSVersionInfoSize = sizeof(v);
    bool readable = GetVersionExW(reinterpret_cast<LPOSVERSIONINFOW>(&v)) != FALSE;
    if (!readable) Leave("os version", Because(GetLastError()));
#if KIT_ON_WINDOWS
    // GetVersionEx answers a program without a compatibility manifest with Windows 8's number;
    // RtlGetVersion tells the system's own.
    using RtlGetVersionCall = LONG(WINAPI*)(OSVERSIONINFOEXW*);
    if (HMODULE ntdll = GetModuleHandleW(W("ntdll.dll"))) {
      auto call = reinterpret_cast<RtlGetVersionCall>(reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")));
      OSVERSIONINFOEXW real = {};
      real.dwOSVersionInfoSize = sizeof(real);
      if (call && call(&real) == 0) {
        v = real;
        readable = true;
      }
    }
#endif
    SYSTEM_INFO native = {};
    GetNativeSystemInfo(&native);
    BOOL wow64 = FALSE;
    if (!IsWow64Process(GetCurrentProcess(), &wow64)) {
      Leave("process bitness", Because(GetLastError()));
      wow64 = FALSE;
    }
    // The capturing process's width stands for the kit's: the x86 host captures for the x86 kit.
    bool process32 = sizeof(void*) == 4 || wow64;
    head_ << "os\t" << v.dwMajorVersion << "\t" << v.dwMinorVersion << "\t" << v.dwBuildNumber << "\t"
          << v.dwPlatformId << "\t" << int(v.wProductType) << "\t" << v.wSuiteMask << "\t" << v.wServicePackMajor
          << "\t" << native.wProcessorArchitecture << "\t" << (process32 ? 1 : 0) << "\t" << (readable ? 1 : 0)
          << "\t" << machinefile::escape(utf8(WString(v.szCSDVersion))) << "\n";
    WCHAR name[256] = {};
    DWORD size = 256;
    if (GetComputerNameExW(ComputerNameNetBIOS, name, &size))
      head_ << "computer\t" << machinefile::escape(utf8(WString(name))) << "\n";
    else
      Leave("computer name", Because(GetLastError()));
    // The DNS host name keeps the case it was given ("vm" where the NetBIOS name is "VM"); the
    // kit names the server by it.
    size = 256;
    if (GetComputerNameExW(ComputerNameDnsHostname, name, &size))
      head_ << "dnshost\t" << machinefile::escape(utf8(WString(name))) << "\n";
    else
      Leave("DNS host name", Because(GetLastError()));
    WCHAR dir[MAX_PATH + 1] = {};
    UINT n = GetWindowsDirectoryW(dir, MAX_PATH);
    if (n && n < MAX_PATH) {
      windowsDir_ = dir;
      head_ << "windir\t" << machinefile::escape(utf8(windowsDir_)) << "\n";
    } else {
      Leave("Windows folder", Because(GetLastError()));
    }
    // The code pages the machine's "A" calls convert through, so that a rehearsal on the capture
    // converts as this machine does.
    machinefile::writeCodePageLine(head_, GetACP(), GetOEMCP());
    n = GetSystemDirectoryW(dir, MAX_PATH);
    if (n && n < MAX_PATH) {
      systemDir_ = dir;
      head_ << "sysdir\t" << machinefile::escape(utf8(systemDir_)) << "\n";
    } else {
      Leave("system folder", Because(GetLastError()));
    }
  }

  // The groups of the capturing process's token as SID text; a group that only denies access is
  // marked ";deny-only" (an administrator without elevation has Administrators so).
  void Token() {
    kit::ScopedKernelHandle token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.put())) {
      Leave("token groups", Because(GetLastError()));
      return;
    }
    DWORD needed = 0;
    // A sizing call: it is expected to fail and to leave the size in needed, so its result is not
    // tested. A needed of 0 is what counts as an error below.
    GetTokenInformation(token.get(), TokenGroups, nullptr, 0, &needed);
    std::vector<BYTE> buffer(needed ? needed : 1);
    if (!needed || !GetTokenInformation(token.get(), TokenGroups, buffer.data(), needed, &needed)) {
      Leave("token groups", Because(GetLastError()));
      return;
    }
    // The Sid pointers in TOKEN_GROUPS point into this same buffer, so it has to live until the
    // loop is done.
    const auto* groups = reinterpret_cast<const TOKEN_GROUPS*>(buffer.data());
    head_ << "token\t1";
    for (DWORD i = 0; i < groups->GroupCount; ++i) {
      const auto* sid = static_cast<const BYTE*>(groups->Groups[i].Sid);
      // A SID holds the revision in byte 0, the number of sub-authorities in byte 1, a big-endian
      // authority in bytes 2 to 7, and then one 32-bit number per sub-authority from byte 8 on.
      // Revision 1, count 2, authority 5 and the parts 32 and 544 become "S-1-5-32-544".
      unsigned long long authority = 0;
      for (int k = 2; k < 8; ++k) authority = (authority << 8) | sid[k];
      std::string text = "S-" + std::to_string(sid[0]) + "-" + std::to_string(authority);
      for (BYTE k = 0; k < sid[1]; ++k) {
        DWORD part;
        // memcpy reads the four bytes without asking for an aligned address; the sub-authorities
        // are in the processor's own byte order, unlike the authority above.
        std::memcpy(&part, sid + 8 + 4 * k, 4);
        text += "-" + std::to_string(part);
      }
      if (groups->Groups[i].Attributes & SE_GROUP_USE_FOR_DENY_ONLY) text += ";deny-only";
      head_ << "\t" << text;
    }
    head_ << "\n";
  }

  // ---- the spooler's services: the spooler, the services it needs and those that need it ----
  void Services() {
    kit::ScopedService manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT | SC_MANAGER_ENUMERATE_SERVICE));
    if (!manager) {
      Leave("services", Because(GetLastError()));
      return;
    }
    // A work list that Service extends while it is being walked. Only the spooler, at index 0,
    // adds names, so the list covers its direct dependencies and what EnumDependentServices
    // reports, not the dependencies of those services.
    std::vector<WString> names = {W("Spooler")};
    std::map<std::string, bool> seen;
    for (size_t i = 0; i < names.size(); ++i) {
      std::string key = utf8(names[i]);
      // Service names do not differ by case, so the key is folded: "RPCSS" from one list and
      // "RpcSs" from another give one service line.
      for (char& c : key) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
      if (seen[key]) continue;
      seen[key] = true;
      const WString name = names[i];  // the list grows while this one is read
      Service(manager.get(), name, i == 0, names);
    }
  }

  // Writes one service line from the status and the configuration. With spooler set it also
  // appends to more, which is the caller's list; name must therefore not refer to an element of
  // that list, since push_back may move the elements.
  void Service(SC_HANDLE manager, const WString& name, bool spooler, std::vector<WString>& more) {
    const std::string what = "service " + utf8(name);
    kit::ScopedService service(
        OpenServiceW(manager, name.c_str(), SERVICE_QUERY_STATUS | SERVICE_QUERY_CONFIG | SERVICE_ENUMERATE_DEPENDENTS));
    if (!service) {
      Leave(what, Because(GetLastError()));
      return;
    }
    SERVICE_STATUS status = {};
    if (!QueryServiceStatus(service.get(), &status)) {
      Leave(what, Because(GetLastError()));
      return;
    }
    // The display name starts as the service name, so a service whose configuration cannot be read
    // still gets its line, with no dependencies and a gap recorded.
    std::string display = utf8(name), dependsOn;
    DWORD needed = 0;
    QueryServiceConfigW(service.get(), nullptr, 0, &needed);
    // The extra structure size keeps the buffer from being empty when the sizing call gave 0.
    std::vector<BYTE> buffer(needed + sizeof(QUERY_SERVICE_CONFIGW));
    if (needed && QueryServiceConfigW(service.get(), reinterpret_cast<LPQUERY_SERVICE_CONFIGW>(buffer.data()),
                                      static_cast<DWORD>(buffer.size()), &needed)) {
      const auto* config = reinterpret_cast<const QUERY_SERVICE_CONFIGW*>(buffer.data());
      if (config->lpDisplayName) display = utf8(WString(config->lpDisplayName));
      // lpDependencies is a run of zero-terminated names closed by an empty one. Each step passes
      // a name and its terminator: "RPCSS", 0, "http", 0, 0 becomes "RPCSS|http" in dependsOn.
      for (const WCHAR* d = config->lpDependencies; d && *d; d += WString(d).size() + 1) {
        if (*d == '+') continue;  // a load-order group, not a service
        dependsOn += (dependsOn.empty() ? "" : "|") + utf8(WString(d));
        if (spooler) more.push_back(d);
      }
    } else {
      Leave(what + " configuration", Because(GetLastError()));
    }
    // The numbers spelled out in the text are the same for each service; they hold a place in the
    // line and are not read from the machine.
    head_ << "service\t" << machinefile::escape(utf8(name)) << "\t" << machinefile::escape(display) << "\t"
          << status.dwCurrentState << "\t" << status.dwWaitHint << "\t983551\t0\t0\t0\t0\t0\t1068\t"
          << machinefile::escape(dependsOn) << "\t0\n";
    if (!spooler) return;
    needed = 0;
    DWORD count = 0;
    // Success without a buffer means that no service depends on the spooler, so there is nothing
    // to add. ERROR_MORE_DATA is the normal answer otherwise and brings the size.
    if (EnumDependentServicesW(service.get(), SERVICE_STATE_ALL, nullptr, 0, &needed, &count)) return;
    if (GetLastError() != ERROR_MORE_DATA) {
      Leave("services that need the spooler", Because(GetLastError()));
      return;
    }
    std::vector<BYTE> list(needed);
    if (!EnumDependentServicesW(service.get(), SERVICE_STATE_ALL, reinterpret_cast<LPENUM_SERVICE_STATUSW>(list.data()),
                                needed, &needed, &count)) {
      Leave("services that need the spooler", Because(GetLastError()));
      return;
    }
    const auto* entries = reinterpret_cast<const ENUM_SERVICE_STATUSW*>(list.data());
    // The name is copied into a WString here, because the entries point into list, which ends with
    // this method.
    for (DWORD i = 0; i < count; ++i) more.push_back(entries[i].lpServiceName);
  }

  // ---- the registry ----
  void Registry() {
    const WString print = W("SYSTEM\\CurrentControlSet\\Control\\Print");
    const WString current = W("Software\\Microsoft\\Windows NT\\CurrentVersion");
    Key(HKEY_LOCAL_MACHINE, "HKLM", print, &printerKeys_);
    Key(HKEY_LOCAL_MACHINE, "HKLM", W("SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Ports"));
    // Of the user's Windows key only the default printer.
    KeyValues(HKEY_CURRENT_USER, "HKCU", Join(current, W("Windows")), {W("Device")});
    Key(HKEY_CURRENT_USER, "HKCU", Join(current, W("Devices")));
    Key(HKEY_CURRENT_USER, "HKCU", Join(current, W("PrinterPorts")));
    Key(HKEY_CURRENT_USER, "HKCU", W("Printers\\Connections"));
  }

  // One key as read: its value lines, its subkeys' names and what could not be read of it.
  struct KeyRead {
    WString path;
    std::string what;
    bool top = false, opened = false;
    std::string lines;
    std::vector<WString> subkeys;
    std::vector<LeftOut> leftOut;
    std::vector<size_t> children;  // indices of the subkeys' reads
  };

  // Writes a key, its values and all its subkeys, in that order. A top key that does not exist is
  // no fault. The tree is read a level at a time, the keys of a level concurrently (a print
  // server keeps one key per printer), and written afterwards as if read one key after another.
  // `printers` gets the names of the subkeys of its Printers subkey.
  void Key(HKEY root, const std::string& rootName, const WString& path, std::vector<WString>* printers = nullptr) {
    std::vector<KeyRead> reads(1);
    reads[0].path = path;
    reads[0].what = rootName + "\\" + utf8(path);
    reads[0].top = true;
    for (size_t begin = 0, end = 1; begin < end; begin = end, end = reads.size()) {
      ForEachConcurrently(end - begin, [&](size_t i) { ReadKey(root, reads[begin + i]); });
      for (size_t i = begin; i < end; ++i)
        for (const WString& sub : reads[i].subkeys) {
          KeyRead child;
          child.path = Join(reads[i].path, sub);
          child.what = rootName + "\\" + utf8(child.path);
          reads[i].children.push_back(reads.size());
          reads.push_back(std::move(child));
        }
    }
    WriteKey(reads, 0);
    for (size_t child : reads[0].children)
      if (printers && EndsWithNoCase(reads[child].path, "\\printers")) *printers = reads[child].subkeys;
  }

  void WriteKey(std::vector<KeyRead>& reads, size_t at) {
    KeyRead& read = reads[at];
    if (read.opened) {
      machinefile::writeKeyLine(keys_, read.what);
      ++run_.keys;
      keys_ << read.lines;
    }
    for (LeftOut& l : read.leftOut) run_.leftOut.push_back(std::move(l));
    for (size_t child : read.children) WriteKey(reads, child);
  }

  // Reads one key's values and the names of its subkeys, as many as RegQueryInfoKey counts (fewer
  // when some go meanwhile).
  static void ReadKey(HKEY root, KeyRead& read) {
    kit::ScopedKey key;
    LSTATUS status = RegOpenKeyExW(root, read.path.c_str(), 0, KEY_READ | KEY_WOW64_64KEY, key.put());
    if (status != ERROR_SUCCESS) {
      if (!(read.top && status == ERROR_FILE_NOT_FOUND)) read.leftOut.push_back({read.what, Because(status)});
      return;
    }
    read.opened = true;
    std::ostringstream lines;
    DWORD subkeys = 0;
    if (!Values(key.get(), read.what, nullptr, lines, read.leftOut, &subkeys)) subkeys = ~DWORD(0);
    read.lines = lines.str();
    for (DWORD i = 0; i < subkeys; ++i) {
      WCHAR name[256];
      DWORD chars = 256;
      status = RegEnumKeyExW(key.get(), i, name, &chars, nullptr, nullptr, nullptr, nullptr);
      if (status == ERROR_NO_MORE_ITEMS) break;
      if (status != ERROR_SUCCESS) {
        read.leftOut.push_back({read.what + " (its subkeys from number " + std::to_string(i) + ")", Because(status)});
        break;
      }
      read.subkeys.emplace_back(name, chars);
    }
  }

  // Writes a key line and the named values of a key (or all its values when `only` is null).
  void KeyValues(HKEY root, const std::string& rootName, const WString& path, const std::vector<WString>& only) {
    const std::string what = rootName + "\\" + utf8(path);
    kit::ScopedKey key;
    LSTATUS status = RegOpenKeyExW(root, path.c_str(), 0, KEY_READ | KEY_WOW64_64KEY, key.put());
    if (status != ERROR_SUCCESS) {
      if (status != ERROR_FILE_NOT_FOUND) Leave(what, Because(status));
      return;
    }
    machinefile::writeKeyLine(keys_, what);
    ++run_.keys;
    Values(key.get(), what, &only, keys_, run_.leftOut, nullptr);
  }

  // Writes the value lines of a key; `subkeys` gets the number of its subkeys. False when the key
  // cannot be asked how many values it holds (its values and subkeys are then read to their end).
  static bool Values(HKEY key, const std::string& what, const std::vector<WString>* only, std::ostream& out,
                     std::vector<LeftOut>& leftOut, DWORD* subkeys) {
    DWORD maxName = 0, maxData = 0, values = 0, keys = 0;
    LSTATUS status =
        RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &keys, nullptr, nullptr, &values, &maxName, &maxData, nullptr, nullptr);
    if (status != ERROR_SUCCESS) {
      leftOut.push_back({what + " (its values)", Because(status)});
      return false;
    }
    if (subkeys) *subkeys = keys;
    std::vector<WCHAR> name(maxName + 2);
    std::vector<BYTE> data(maxData + 2);
    for (DWORD i = 0; i < values; ++i) {
      DWORD chars = static_cast<DWORD>(name.size()), type = 0, bytes = static_cast<DWORD>(data.size());
      status = RegEnumValueW(key, i, name.data(), &chars, nullptr, &type, data.data(), &bytes);
      if (status == ERROR_MORE_DATA) {
        // A value that grew since the key was asked: once more with room for it.
        name.resize(name.size() + 16384);
        data.resize(std::max<size_t>(data.size() * 2, bytes + 2));
        chars = static_cast<DWORD>(name.size());
        bytes = static_cast<DWORD>(data.size());
        status = RegEnumValueW(key, i, name.data(), &chars, nullptr, &type, data.data(), &bytes);
      }
      if (status == ERROR_NO_MORE_ITEMS) break;
      if (status != ERROR_SUCCESS) {
        leftOut.push_back({what + " (its values from number " + std::to_string(i) + ")", Because(status)});
        break;
      }
      WString valueName(name.data(), chars);
      if (only) {
        bool wanted = false;
        for (const WString& w : *only) wanted = wanted || utf8(w) == utf8(valueName);
        if (!wanted) continue;
      }
      machinefile::writeValueLine(out, utf8(valueName), type, std::vector<uint8_t>(data.begin(), data.begin() + bytes));
    }
    return true;
  }

  // ---- each local printer's jobs: their number, or why the spooler cannot list them ----
  struct JobsRead {
    std::string line;
    std::vector<LeftOut> leftOut;
  };

  // The printers asked are those whose registrations the capture holds (the subkeys of the
  // Printers key), each opened on its own; the spooler is not asked to list them again, which on a
  // print server is a second pass over every printer.
  void Jobs() {
    kit::ScopedPrinter server;
    if (!OpenPrinterW(nullptr, server.put(), nullptr)) {
      Leave("printers' jobs", Because(GetLastError()));
      return;
    }
    std::vector<JobsRead> reads(printerKeys_.size());
    ForEachConcurrently(reads.size(), [&](size_t i) { JobsOf(printerKeys_[i].c_str(), reads[i]); });
    for (JobsRead& read : reads) {
      ++run_.printers;
      head_ << read.line;
      for (LeftOut& l : read.leftOut) run_.leftOut.push_back(std::move(l));
    }
  }

  static void JobsOf(const WCHAR* printerName, JobsRead& read) {
    WString name = printerName;
    const std::string printer = machinefile::escape(utf8(name));
    kit::ScopedPrinter handle;
    PRINTER_DEFAULTSW defaults = {nullptr, nullptr, PRINTER_ACCESS_USE};
    if (!OpenPrinterW(&name[0], handle.put(), &defaults)) {
      read.leftOut.push_back({"jobs of " + utf8(name), Because(GetLastError())});
      return;
    }
    // A spooler may fail the listing without setting an error: it is recorded as error 0.
    DWORD jobsNeeded = 0, jobs = 0;
    SetLastError(ERROR_SUCCESS);
    bool listed = EnumJobsW(handle.get(), 0, 0xFFFFFFFF, 1, nullptr, 0, &jobsNeeded, &jobs) != FALSE;
    DWORD error = listed ? 0 : GetLastError();
    if (!listed && error == ERROR_INSUFFICIENT_BUFFER) {
      std::vector<BYTE> list(jobsNeeded);
      SetLastError(ERROR_SUCCESS);
      listed = EnumJobsW(handle.get(), 0, 0xFFFFFFFF, 1, list.data(), jobsNeeded, &jobsNeeded, &jobs) != FALSE;
      error = listed ? 0 : GetLastError();
    }
    if (!listed)
      read.line = "jobs\t" + printer + "\terror\t" + std::to_string(error) + "\n";
    else if (jobs)
      read.line = "jobs\t" + printer + "\t" + std::to_string(jobs) + "\n";
  }

  // ---- files ----
  void Files() {
    if (!windowsDir_.empty()) {
      const WString inf = Join(windowsDir_, W("INF"));
      ForEach(inf, W("oem*.inf"), [&](const WString& path, const WIN32_FIND_DATAW& found) {
        // FindFirstFile can also match a pattern against the short 8.3 name, so a longer extension
        // such as ".info" may come back for "*.inf"; the real name is tested again.
        if (!EndsWithNoCase(path, ".inf")) return;
        Copy(path, FileSize(found));
        // Drops the four characters of ".inf", so "oem3.inf" leads to "oem3.pnf" beside it and
        // "oem3.cat" in the catalog store.
        WString stem = path.substr(0, path.size() - 4);
        WString pnf = stem + W(".pnf");
        // The .pnf is optional: testing for it first keeps a missing one from being recorded as a
        // gap.
        if (GetFileAttributesW(pnf.c_str()) != INVALID_FILE_ATTRIBUTES) Copy(pnf, 0);
        Catalog(WString(found.cFileName).substr(0, WString(found.cFileName).size() - 4) + W(".cat"));
      });
    }
    if (!systemDir_.empty()) Tree(Join(systemDir_, W("spool\\drivers")));
  }

  // The catalog of a published INF, where the simulated machine keeps it (<system>\CatRoot).
  void Catalog(const WString& name) {
    const WString store = Join(systemDir_, W("CatRoot"));
    // The GUID-named subfolder is tried before CatRoot itself. Either way the copy is written
    // directly under CatRoot, and a catalog found in neither place is passed over.
    for (const WString& from : {Join(Join(store, W("{F750E6C3-38EE-11D1-85E5-00C04FC295EE}")), name), Join(store, name)}) {
      if (GetFileAttributesW(from.c_str()) == INVALID_FILE_ATTRIBUTES) continue;
      std::string bytes;
      if (!Read(from, bytes)) return;
      Write(Join(store, name), bytes);
      return;
    }
  }

  template <class Each>
  void ForEach(const WString& folder, const WCHAR* pattern, Each each) {
    WIN32_FIND_DATAW found = {};
    kit::ScopedFind find(FindFirstFileW(Join(folder, pattern).c_str(), &found));
    if (!find) {
      DWORD error = GetLastError();
      // No match and no folder both mean an empty listing here; other errors are recorded, since
      // files may be there unseen.
      if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) Leave(utf8(folder), Because(error));
      return;
    }
    do {
      WString name = found.cFileName;
      // These two entries must be skipped: Tree would otherwise walk the same folder again without
      // end.
      if (name == W(".") || name == W("..")) continue;
      each(Join(folder, name), found);
    } while (FindNextFileW(find.get(), &found));
    // FindNextFile returns false at the end and on failure alike; only the error code tells a
    // complete listing from one cut short.
    DWORD error = GetLastError();
    if (error != ERROR_NO_MORE_FILES) Leave(utf8(folder) + " (the rest of its files)", Because(error));
  }

  // Every file under a folder; junctions are not followed.
  void Tree(const WString& folder) {
    ForEach(folder, W("*"), [&](const WString& path, const WIN32_FIND_DATAW& found) {
      // Tested before the directory bit, because a junction carries both. Following one could lead
      // out of the tree or back into it.
      if (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return;
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        // Made even when the folder turns out to be empty, so the capture keeps the shape of the
        // tree.
        if (!fs::create_directories(FilesPath(folder_ / "files", path), ec_) && ec_) Unwritable(path);
        Tree(path);
        return;
      }
      if (options_.withFiles)
        Copy(path, FileSize(found));
      else
        VersionOnly(path, FileSize(found));
    });
  }

  static unsigned long long FileSize(const WIN32_FIND_DATAW& found) {
    // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    // High 1 and low 0 give 4294967296.
    return (static_cast<unsigned long long>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
  }

  void Copy(const WString& path, unsigned long long) {
    std::string bytes;
    // Written after the whole file was read, so a read that fails halfway leaves no shortened copy
    // in the capture.
    if (Read(path, bytes)) Write(path, bytes);
  }

  // A driver file as its version resource, the bytes GetFileVersionInfo gives (none when it has
  // no version); its real size goes into machine.txt.
  void VersionOnly(const WString& path, unsigned long long size) {
    std::string block;
    DWORD ignored = 0;
    // A size of 0 stands both for a file without a version and for one that could not be examined;
    // the last error tells them apart below.
    DWORD bytes = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    if (bytes) {
      std::vector<BYTE> buffer(bytes);
      if (!GetFileVersionInfoW(path.c_str(), 0, bytes, buffer.data())) {
        Leave(utf8(path) + " (its version)", Because(GetLastError()));
        return;
      }
      // The first two bytes of a version block are its own length, low byte first: 0x34 0x03 is
      // 0x0334, or 820. The buffer can be larger than the block, so it is cut there, and min keeps
      // the cut inside the buffer.
      size_t length = buffer.size() >= 2 ? (buffer[0] | (buffer[1] << 8)) : 0;
      block.assign(reinterpret_cast<const char*>(buffer.data()), std::min<size_t>(length, buffer.size()));
    } else {
      DWORD error = GetLastError();
      // These codes mean that the file itself was not readable. Nothing is written then, so it is
      // not mistaken for a file without a version.
      if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_ACCESS_DENIED ||
          error == ERROR_SHARING_VIOLATION || error == ERROR_NOT_ENOUGH_MEMORY) {
        Leave(utf8(path) + " (its version)", Because(error));
        return;
      }
      // Any other answer: the file has no version resource.
    }
    // The file in the capture is shorter than the real one, so the real size gets a line, but only
    // once that file exists.
    if (Write(path, block)) head_ << "size\t" << machinefile::escape(utf8(path)) << "\t" << size << "\n";
  }

  bool Read(const WString& path, std::string& bytes) {
    // All three share modes are given, so that a driver file which the spooler holds open can
    // still be read.
    kit::ScopedFile file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
      Leave(utf8(path), Because(GetLastError()));
      return false;
    }
    bytes.clear();
    char chunk[65536];
    for (;;) {
      DWORD got = 0;
      if (!ReadFile(file.get(), chunk, sizeof(chunk), &got, nullptr)) {
        Leave(utf8(path), Because(GetLastError()));
        // On failure bytes may hold the part read so far; callers must use it only when this
        // method returns true.
        return false;
      }
      if (got == 0) return true;
      bytes.append(chunk, got);
    }
  }

  bool Write(const WString& windowsPath, const std::string& bytes) {
    fs::path target = FilesPath(folder_ / "files", windowsPath);
    // The error is not tested here: if the folder is missing, opening the stream fails and is
    // reported below.
    fs::create_directories(target.parent_path(), ec_);
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
      Unwritable(windowsPath);
      return false;
    }
    ++run_.files;
    return true;
  }

  void Unwritable(const WString& windowsPath) {
    // Keeps the first failure only; on a full disk the later ones would repeat the same cause.
    if (writeError_.empty())
      writeError_ = "cannot write " + FilesPath(folder_ / "files", windowsPath).string();
  }

  fs::path folder_;
  CaptureOptions options_;
  CaptureRun run_;
  std::ostringstream head_, keys_;
  std::vector<WString> printerKeys_;  // the subkeys of the print registry's Printers key
  // Filled by System and empty when the system did not tell; test them before building a path.
  WString windowsDir_, systemDir_;
  std::string writeError_;
  // Scratch for folder creation in Tree and Write; its value has no meaning beyond the call just
  // made.
  std::error_code ec_;
};

}  // namespace

// A new Capture for each call, so counts, gaps and buffers start empty.
CaptureRun CaptureMachine(const fs::path& folder, const CaptureOptions& options) {
  return Capture(folder, options).Run();
}

}  // namespace kittools
