// Helpers for Dravo's tests: records that release what the parser allocated for them.
#pragma once

#include <string>

#include "include/dravo.h"
#include "kit_test.h"

namespace dravotest {

using std::u16string;

inline u16string S(const WCHAR* text) {
  u16string out;
  if (text)
    for (; *text; ++text) out.push_back(static_cast<char16_t>(*text));
  return out;
}

// Whether a fault sweep's result is one of the Windows errors that Dravo's header documents as
// passed on: ERROR_NOT_ENOUGH_MEMORY when an allocation or a read of the package's INF failed,
// ERROR_HANDLE_EOF when a read of the INF failed while the model's install section was looked up,
// and the error of a failed registration of the package's INF. `failed` names the platform call
// the sweep failed, `injected` the error it failed with.
inline bool PassedOnWindowsError(DWORD code, const std::string& failed, DWORD injected) {
  bool allocation = failed.size() >= 5 && failed.compare(failed.size() - 5, 5, "Alloc") == 0;
  bool infRead = failed.rfind("Setup", 0) == 0 && failed != "SetupCopyOEMInfW";
  if (code == ERROR_NOT_ENOUGH_MEMORY) return allocation || infRead;
  if (code == ERROR_HANDLE_EOF) return infRead;
  return code == injected && failed == "SetupCopyOEMInfW";
}

// The spooler as the entry checks need it: Wine starts its spooler service only on demand, and a
// test of the platform's own spooler starts it when it is stopped.
inline void StartSpooler() {
  SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
  if (!manager) return;
  SC_HANDLE spooler = OpenServiceW(manager, W("Spooler"), SERVICE_START | SERVICE_QUERY_STATUS);
  if (spooler) {
    SERVICE_STATUS status = {};
    if (QueryServiceStatus(spooler, &status) && status.dwCurrentState == SERVICE_STOPPED)
      StartServiceW(spooler, 0, nullptr);
    CloseServiceHandle(spooler);
  }
  CloseServiceHandle(manager);
}

// A wide string for the kit's calls from a UTF-16 literal (u"..."), on both platforms.
class Wide {
 public:
  explicit Wide(const u16string& s) {
    for (char16_t c : s) text_.push_back(static_cast<WCHAR>(c));
  }
  const WCHAR* get() const { return text_.c_str(); }
  operator const WCHAR*() const { return text_.c_str(); }

 private:
  std::basic_string<WCHAR> text_;
};

// The parser's records and buffers, cleared, with the strings the parser allocates released.
struct Parse {
  PVX_PRINTER_SETUP printer{};
  PVX_PORT_SETUP port{};
  WCHAR target[PVX_TARGET_NAME_LEN] = {};
  WCHAR list[PVX_LIST_FILE_LEN] = {};
  DWORD mode = 0;

  DWORD Run(const u16string& commandLine) {
    Release();
    return ParseCommandLine(Wide(commandLine), &printer, &port, target, nullptr, list, &mode);
  }
  void Release() {
    if (printer.ServerName) HeapFree(GetProcessHeap(), 0, printer.ServerName);
    if (printer.QueueName) HeapFree(GetProcessHeap(), 0, printer.QueueName);
    printer.ServerName = printer.QueueName = nullptr;
  }
  ~Parse() { Release(); }
};

}  // namespace dravotest
