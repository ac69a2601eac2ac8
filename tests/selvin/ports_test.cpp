// Selvin's port exports on the simulated machine: the port and monitor lists at their size
// edges, R_AddLocalPort both ways (the monitor's transceive command, and its add-port dialog
// driven from a worker thread, with every way the dialog can behave), the monitors' own dialogs,
// and fault sweeps.
#include <cstring>
#include <string>
#include <vector>

#include "include/selvin.h"
#include "kit_test.h"
#include "platform/sim/winspool/port_dialogs_store.h"
#include "platform/sim/winspool/spooler_store.h"
#include "platform/sim/kernel32/threads_store.h"
#include "platform/sim/user32/windows_store.h"

using kittest::KitTest;
namespace sp = sim::spooler;
namespace pd = sim::portdialogs;

namespace {

class SelvinPortsTest : public KitTest {
 protected:
  bool portExists(const char16_t* name) { return !sp::monitorOfPort(machine(), name).empty(); }
  pd::Script& script() { return pd::of(machine()); }
  void dialogAnswer(pd::Answer answer = {}) {
    answer.outcome = pd::Outcome::kDialog;
    script().addPort.push_back(answer);
  }
  // The text each simulated window received through WM_SETTEXT.
  std::vector<sim::windows::Desktop::Received> typed() {
    std::vector<sim::windows::Desktop::Received> out;
    for (const auto& r : sim::windows::of(machine()).received)
      if (r.message == WM_SETTEXT) out.push_back(r);
    return out;
  }
};

DWORD PortBytes(DWORD level, DWORD* count) {
  DWORD needed = 0, returned = 0;
  EnumPortsA(nullptr, level, nullptr, 0, &needed, &returned);
  std::vector<BYTE> records(needed);
  EnumPortsA(nullptr, level, records.data(), needed, &needed, &returned);
  if (count) *count = returned;
  return needed;
}

TEST_F(SelvinPortsTest, PortListLeavesOutOnyxPortsButCountsThem) {
  sp::addMonitor(machine(), u"ONYX Input Folder Monitor", u"onyxmon.dll");
  sp::addMonitorPort(machine(), u"ONYX Input Folder Monitor", u"HOTFOLDER1");
  sp::addLocalPort(machine(), u"C:\\out\\plot.prn");
  DWORD count = 0;
  DWORD bytes = PortBytes(1, &count);
  ASSERT_EQ(count, 10u);
  std::vector<char> buffer(4000, '#');
  DWORD needed = 0, total = 0;
  ASSERT_EQ(R_PortsEnumeration(buffer.data(), bytes + count, &needed, &total), 1u);
  EXPECT_EQ(total, 10u);
  std::string list = buffer.data();
  EXPECT_EQ(list.find("HOTFOLDER1"), std::string::npos);
  EXPECT_NE(list.find("C:\\out\\plot.prn\n"), std::string::npos);
  EXPECT_NE(list.find("LPT1:\n"), std::string::npos);
  EXPECT_EQ(std::count(list.begin(), list.end(), '\n'), 9);

  buffer.assign(4000, '#');
  total = 77;
  EXPECT_EQ(R_PortsEnumeration(buffer.data(), bytes + count - 1, &needed, &total), 0u);
  EXPECT_EQ(needed, bytes + count) << "the size the list needs";
  EXPECT_EQ(total, 77u);
  EXPECT_EQ(buffer[0], '#');

  // Ports added between the measuring call and the reading one: the list is measured again.
  machine().failCall("EnumPortsA", ERROR_INSUFFICIENT_BUFFER, 3);
  buffer.assign(4000, '#');
  EXPECT_EQ(R_PortsEnumeration(buffer.data(), bytes + count, &needed, &total), 1u);
  EXPECT_EQ(std::string(buffer.data()), list);
  EXPECT_EQ(machine().leaks(), "");

  EXPECT_EQ(R_PortsEnumeration(nullptr, 100, &needed, &total), 0u);
  machine().failCall("LocalAlloc", ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_EQ(R_PortsEnumeration(buffer.data(), 4000, &needed, &total), 0x100035u);
  machine().failCall("EnumPortsA", ERROR_ACCESS_DENIED);
  EXPECT_EQ(R_PortsEnumeration(buffer.data(), 4000, &needed, &total), 0u);
}

TEST_F(SelvinPortsTest, PortListOfOnlyOnyxPortsOrNoneAtAll) {
  for (const sp::Port& p : sp::ports(machine())) sp::removePort(machine(), p.name);
  char one = '#';
  DWORD needed = 0, total = 5;
  // No ports and no room: nothing is written, and the list needs its terminator.
  EXPECT_EQ(R_PortsEnumeration(&one, 0, &needed, &total), 0u);
  EXPECT_EQ(one, '#');
  EXPECT_EQ(needed, 1u);
  EXPECT_EQ(R_PortsEnumeration(&one, 1, &needed, &total), 1u);
  EXPECT_EQ(one, 0);
  EXPECT_EQ(total, 0u);

  sp::addMonitor(machine(), u"Onyx input folder", u"onyxmon.dll");
  sp::addMonitorPort(machine(), u"Onyx input folder", u"HOT1");
  std::vector<char> buffer(400, '#');
  EXPECT_EQ(R_PortsEnumeration(buffer.data(), 400, &needed, &total), 1u);
  EXPECT_STREQ(buffer.data(), "");
  EXPECT_EQ(total, 1u);
}

TEST_F(SelvinPortsTest, MonitorListNeedsOneByteMoreThanBytesAndCount) {
  DWORD bytes = 0, count = 0;
  EnumMonitorsA(nullptr, 1, nullptr, 0, &bytes, &count);
  std::vector<BYTE> records(bytes);
  ASSERT_TRUE(EnumMonitorsA(nullptr, 1, records.data(), bytes, &bytes, &count));
  std::vector<char> buffer(1000, '#');
  EXPECT_EQ(R_MonitorsEnum(buffer.data(), bytes + count), 0u);
  EXPECT_EQ(buffer[0], '#');
  ASSERT_EQ(R_MonitorsEnum(buffer.data(), bytes + count + 1), 1u);
  EXPECT_STREQ(buffer.data(), "Local Port\nLPR Port\nStandard TCP/IP Port\n");
  machine().failCall("HeapAlloc", ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_EQ(R_MonitorsEnum(buffer.data(), 1000), 0u);
}

// ---- R_AddLocalPort, the transceive way ----

BOOL WINAPI DeniedXcv(HANDLE, PCWSTR, PBYTE, DWORD, PBYTE, DWORD, PDWORD needed, PDWORD status) {
  *needed = 0;
  *status = ERROR_ACCESS_DENIED;
  return TRUE;
}

TEST_F(SelvinPortsTest, TransceiveWayAddsOrAcceptsAnExistingPort) {
  EXPECT_EQ(R_AddLocalPort("C:\\out\\a.prn", 4), 1u);
  EXPECT_TRUE(portExists(u"C:\\out\\a.prn"));
  EXPECT_EQ(R_AddLocalPort("C:\\out\\a.prn", 4), 1u) << "an existing port";
  EXPECT_EQ(R_AddLocalPort("C:\\out\\b.prn", 6), 1u);
  ASSERT_FALSE(machine().xcvRequests.empty());
  const auto& last = machine().xcvRequests.back();
  EXPECT_EQ(last.monitor, u"Local Port");
  EXPECT_EQ(last.command, u"AddPort");
  EXPECT_EQ(last.input.size(), 2 * (std::strlen("C:\\out\\b.prn") + 1));
  EXPECT_EQ(R_AddLocalPort("", 4), 0u);
  EXPECT_EQ(R_AddLocalPort(nullptr, 4), 0u);
  EXPECT_TRUE(script().calls.empty()) << "no dialog from level 4 on";

  // The monitor refusing the port is no success, though the call itself went through.
  machine().modules[u"winspool.drv"].exports["XcvDataW"] = reinterpret_cast<FARPROC>(&DeniedXcv);
  EXPECT_EQ(R_AddLocalPort("C:\\out\\c.prn", 4), 0u);
}

TEST_F(SelvinPortsTest, TransceiveWayFaultSweep) {
  int before = machine().callCount();
  ASSERT_EQ(R_AddLocalPort("C:\\out\\s.prn", 4), 1u);
  int calls = machine().callCount() - before;
  for (int n = 1; n <= calls; ++n) {
    sp::removePort(machine(), u"C:\\out\\s.prn");
    machine().failNthCall(n, ERROR_INVALID_FUNCTION);
    DWORD result = R_AddLocalPort("C:\\out\\s.prn", 4);
    machine().clearFaults();
    EXPECT_EQ(result, portExists(u"C:\\out\\s.prn") ? 1u : 0u) << "call " << n;
    EXPECT_EQ(machine().leaks(), "") << "call " << n;
  }
}

// ---- R_AddLocalPort, the dialog way ----

TEST_F(SelvinPortsTest, DialogWayFillsTheWorkersDialogHidden) {
  dialogAnswer();
  uint64_t start = machine().now();
  ASSERT_EQ(R_AddLocalPort("C:\\out\\d.prn", 3), 1u);
  EXPECT_TRUE(portExists(u"C:\\out\\d.prn"));
  ASSERT_EQ(script().calls.size(), 1u);
  EXPECT_EQ(script().calls[0].name, u"Local Port");
  EXPECT_NE(script().calls[0].thread, sim::threads::kFirstThreadId) << "AddPortA runs on the worker";
  auto sent = typed();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].text, u"C:\\out\\d.prn");
  EXPECT_EQ(script().dialog, 0u) << "the dialog is gone";
  EXPECT_LT(machine().now() - start, 1000u);
  EXPECT_TRUE(sim::threads::of(machine()).busy() == false);
}

TEST_F(SelvinPortsTest, DialogWayTakesItsTextsFromTheModuleOfTheLevel) {
  // Level 3 reads localmon.dll; every other level below 4 spoolss.dll.
  machine().modules.erase(u"spoolss.dll");
  dialogAnswer();
  EXPECT_EQ(R_AddLocalPort("P3", 3), 1u);
  for (int level : {2, 0, -1}) {
    dialogAnswer();
    EXPECT_EQ(R_AddLocalPort("P", level), 0u) << level;
  }
  EXPECT_EQ(script().calls.size(), 1u);
  script().addPort.clear();
  sim::portdialogs::installMonitorModules(machine());
  machine().modules.erase(u"localmon.dll");
  for (int level : {2, 0, -1}) {
    dialogAnswer();
    std::string port = "PL" + std::to_string(level + 1);
    EXPECT_EQ(R_AddLocalPort(port.c_str(), level), 1u) << level;
  }
  EXPECT_EQ(R_AddLocalPort("P3b", 3), 0u);
}

TEST_F(SelvinPortsTest, DialogWayReadsTheCaptionOfEitherTemplateForm) {
  struct Case {
    const char16_t* caption;
    bool extended;
    DWORD result;
  } cases[] = {
      {u"Port Name", false, 1}, {u"Port Name", true, 1}, {u"Nom du port", true, 1},
      {u"P", false, 0},  // a caption of one character is refused
  };
  int n = 0;
  for (const Case& c : cases) {
    pd::installMonitorModules(machine(), c.caption, c.extended);
    pd::Answer answer;
    answer.caption = c.caption;
    dialogAnswer(answer);
    std::string port = "CAP" + std::to_string(++n);
    EXPECT_EQ(R_AddLocalPort(port.c_str(), 3), c.result) << n;
    script().addPort.clear();
  }
  // A template cut short.
  auto& mod = machine().modules[u"localmon.dll"];
  std::string& bytes = mod.resources[{u"#5", u"#200", 0}];
  bytes = bytes.substr(0, 24);
  dialogAnswer();
  EXPECT_EQ(R_AddLocalPort("CUT", 3), 0u);
  EXPECT_TRUE(script().calls.size() == 3) << "no worker without a caption";
  script().addPort.clear();
}

TEST_F(SelvinPortsTest, DialogWayWithEachWayTheDialogCanBehave) {
  // Fails before showing anything: the worker ends, the wait stops at once.
  pd::Answer failing;
  failing.outcome = pd::Outcome::kFailed;
  failing.error = ERROR_ACCESS_DENIED;
  script().addPort.push_back(failing);
  uint64_t start = machine().now();
  EXPECT_EQ(R_AddLocalPort("F1", 3), 0u);
  EXPECT_LT(machine().now() - start, 1000u);

  // No edit field: a thousand attempts a second apart (about 17 minutes of virtual time), then
  // the dialog left behind is cancelled.
  pd::Answer noEdit;
  noEdit.hasEdit = false;
  dialogAnswer(noEdit);
  start = machine().now();
  EXPECT_EQ(R_AddLocalPort("F2", 3), 0u);
  EXPECT_GE(machine().now() - start, 1000u * 1000u);
  EXPECT_EQ(script().dialog, 0u);
  EXPECT_FALSE(portExists(u"F2"));

  // The monitor refuses the name: the dialog stays open 100 seconds, then is cancelled.
  pd::Answer refusing;
  refusing.refusesName = true;
  dialogAnswer(refusing);
  start = machine().now();
  EXPECT_EQ(R_AddLocalPort("F3", 3), 0u);
  EXPECT_GE(machine().now() - start, 100000u);
  EXPECT_EQ(script().dialog, 0u);
  EXPECT_FALSE(portExists(u"F3"));

  // A port that exists is refused by the dialog in the same way.
  dialogAnswer();
  EXPECT_EQ(R_AddLocalPort("LPT1:", 3), 0u);
  EXPECT_FALSE(sim::threads::of(machine()).busy());
}

TEST_F(SelvinPortsTest, DialogWayNeverTypesIntoAnotherProgramsWindow) {
  // A window of another program, with the same class and caption, on top of the dialog.
  auto& desktop = sim::windows::of(machine());
  sim::windows::Window decoy;
  decoy.className = u"#32770";
  decoy.text = pd::kCaption;
  decoy.thread = 0x7770;
  decoy.process = 0x4444;
  uintptr_t decoyId = desktop.create(decoy);
  sim::windows::Window decoyEdit;
  decoyEdit.className = u"Edit";
  decoyEdit.parent = decoyId;
  decoyEdit.thread = decoy.thread;
  decoyEdit.process = decoy.process;
  uintptr_t decoyEditId = desktop.create(decoyEdit);

  pd::Answer failing;
  failing.outcome = pd::Outcome::kFailed;
  script().addPort.push_back(failing);
  EXPECT_EQ(R_AddLocalPort("D1", 3), 0u) << "only the decoy is there";

  dialogAnswer();
  // The worker's dialog comes after the decoy and lies below it once the decoy is raised.
  EXPECT_EQ(R_AddLocalPort("D2", 3), 1u);
  EXPECT_TRUE(portExists(u"D2"));
  for (const auto& r : typed()) EXPECT_NE(r.window, decoyEditId);
  EXPECT_TRUE(desktop.find(decoyId)->visible);
  EXPECT_EQ(desktop.find(decoyEditId)->text, u"");
}

TEST_F(SelvinPortsTest, DialogWayGivesUpWhenNoDialogOfTheWorkerAppears) {
  // The dialog comes with another caption: it is never filled; after 30 seconds the export stops
  // waiting, cancels the worker's dialog and lets the worker end.
  pd::Answer other;
  other.caption = u"Another caption";
  dialogAnswer(other);
  uint64_t start = machine().now();
  EXPECT_EQ(R_AddLocalPort("G1", 3), 0u);
  EXPECT_GE(machine().now() - start, 30000u);
  EXPECT_LT(machine().now() - start, 31000u);
  EXPECT_EQ(script().dialog, 0u);
  EXPECT_TRUE(typed().empty());
  EXPECT_FALSE(portExists(u"G1"));
  EXPECT_FALSE(sim::threads::of(machine()).busy());
}

TEST_F(SelvinPortsTest, DialogWayFaultSweep) {
  dialogAnswer();
  int before = machine().callCount();
  ASSERT_EQ(R_AddLocalPort("S0", 3), 1u);
  int calls = machine().callCount() - before;
  for (int n = 1; n <= calls; ++n) {
    std::string port = "S" + std::to_string(n);
    dialogAnswer();
    machine().failNthCall(n, ERROR_INVALID_FUNCTION);
    DWORD result = R_AddLocalPort(port.c_str(), 3);
    machine().clearFaults();
    // Never a success without the port; a failed wait or exit-code read may hide one that came.
    if (result) EXPECT_TRUE(portExists(kittest::u16(port.c_str()).c_str())) << "call " << n;
    // A dialog that a failure left open is closed, so that the worker ends.
    if (script().dialog) {
      PostMessageA(reinterpret_cast<HWND>(script().dialog), WM_COMMAND, IDCANCEL, 0);
      Sleep(1);
    }
    script().addPort.clear();
    EXPECT_FALSE(sim::threads::of(machine()).busy()) << "call " << n;
    EXPECT_EQ(machine().leaks(), "") << "call " << n;
  }
}

// ---- the monitors' own dialogs ----

TEST_F(SelvinPortsTest, AddPortAndConfigurePortReturnTheDialogsAnswer) {
  HWND owner = reinterpret_cast<HWND>(0x5150);
  pd::Answer added;
  added.outcome = pd::Outcome::kAdded;
  added.port = u"NUL2:";
  script().addPort.push_back(added);
  EXPECT_EQ(R_AddPort(owner, "Local Port"), 0u);
  EXPECT_TRUE(portExists(u"NUL2:"));
  EXPECT_EQ(script().calls.back().owner, 0x5150u);
  EXPECT_EQ(R_AddPort(owner, "Local Port"), DWORD(ERROR_CANCELLED));
  pd::Answer failed;
  failed.outcome = pd::Outcome::kFailed;
  failed.error = ERROR_ACCESS_DENIED;
  script().addPort.push_back(failed);
  EXPECT_EQ(R_AddPort(owner, "Local Port"), DWORD(ERROR_ACCESS_DENIED));
  EXPECT_EQ(R_AddPort(owner, "No Monitor"), DWORD(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(R_AddPort(owner, nullptr), 87u);

  pd::Answer ok;
  ok.outcome = pd::Outcome::kAdded;
  script().configurePort.push_back(ok);
  EXPECT_EQ(R_ConfigurePort(owner, "LPT1:"), 0u);
  EXPECT_EQ(R_ConfigurePort(owner, "LPT1:"), DWORD(ERROR_CANCELLED));
  EXPECT_EQ(R_ConfigurePort(owner, "NOPE:"), DWORD(ERROR_UNKNOWN_PORT));
  EXPECT_EQ(R_ConfigurePort(owner, nullptr), 87u);
}

}  // namespace
