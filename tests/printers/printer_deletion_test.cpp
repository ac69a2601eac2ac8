// The deletion exports on the simulated machine with the package fixture: jobs, the default
// printer, pending deletions, the user's data (and which files it may name), ports, the spooler
// restart, the driver, the check codes, and every platform call of DeleteAllPavlixPrintersEx
// failed in turn.
#include <algorithm>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "dravo_test_util.h"
#include "package_fixture.h"
#include "platform/sim/winspool/jobs_store.h"

using namespace dravotest;
namespace spool = sim::spooler;

namespace {

// Runs the kit's delete exports against a simulated machine and compares the returned code with
// what is left in the spooler, the registry and the file system. A test puts printers in place
// with the Add helpers, plants the user's data through printer data values that name subkeys of
// the user key, calls a delete shorthand and then looks at the remains. Faults and call recording
// are set up after the printers exist, so they touch the deletion and not the preparation. The
// tests that fail calls by their number build a new machine for each run, because one run's
// deletion would change the next run's starting state.
const char16_t kModel[] = u"Ryn Mox 4200";
// Printer data values such as "B27D4" and "Pavlix" hold the name of a subkey below this key; the
// subkey's "C532" value holds the path of a file. A deletion follows that chain from printer to
// subkey to file.
const char16_t kUserKey[] = u"HKCU\\Printers\\Information\\vQuill";
// Has no closing backslash, so code that builds a path from it must add one.
const char16_t kProfile[] = u"C:\\Users\\Administrator";

// Starts with three ports but no printer and no driver of the package. The first Add brings the
// driver in, so a test that uses AddDirect calls Add before it.
class PrinterDeletionTest : public kittest::KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    // HasDriver and the erased driver key in CheckCodes look under spool::kEnvX86, so the
    // architecture is fixed before the first Add installs a driver.
    machine().os.systemArchitecture = 0;
    // The ports are made here, apart from the printers, so that a later spool::tcpPort lookup
    // tells whether a deletion removed them.
    spool::addTcpPort(machine(), u"IP_A", u"192.0.2.1", u"a");
    spool::addTcpPort(machine(), u"IP_B", u"192.0.2.2", u"b");
    spool::addTcpPort(machine(), u"IP_C", u"192.0.2.3", u"c");
    folder_ = kitpkg::packageFolderW("mox3215");
  }

  // A printer of the package made by the kit (the first one installs the driver).
  void Add(const u16string& name, const u16string& port, DWORD flags = 0) {
    // ASSERT_EQ needs a function that returns void, and on failure it leaves Add, not the test
    // that called it: the test runs on and its later checks fail as well.
    ASSERT_EQ(AddPavlixPrinter(Wide(name), nullptr, Wide(port), flags, nullptr, Wide(u"srv"), Wide(u"q"), nullptr,
                               folder_.c_str()),
              PVX_OK);
  }
  // A printer of the package's driver made directly in the spooler (pooled ports, or none).
  void AddDirect(const u16string& name, const u16string& port) {
    spool::Printer p;
    p.name = name;
    p.portName = port;
    // Names the driver without installing it. Deletions answer PVX_DRIVER_NOT_INSTALLED when the
    // driver is absent, so an earlier Add has to have installed it.
    p.driverName = kModel;
    spool::addPrinter(machine(), p);
  }
  // A printer of another driver: a single deletion refuses it with PVX_DRIVER_MISMATCH and a
  // delete-all leaves it in place, yet it still counts as a user of its port.
  void AddForeign(const u16string& name, const u16string& port) {
    spool::Driver other;
    other.name = u"Other Plotter";
    spool::addDriver(machine(), other);
    spool::Printer p;
    p.name = name;
    p.portName = port;
    p.driverName = u"Other Plotter";
    spool::addPrinter(machine(), p);
  }
  void SetText(const u16string& printer, const u16string& value, const u16string& text) {
    SetText(machine(), printer, value, text);
  }
  // Takes the machine as an argument because the fault sweep prepares machines of its own and not
  // the fixture's.
  static void SetText(sim::Machine& on, const u16string& printer, const u16string& value, const u16string& text) {
    auto& v = on.registry.ensure(spool::printerKey(printer) + u"\\PrinterDriverData").values[value];
    v.type = REG_SZ;
    // The terminator is stored as part of the value: "Sub1" becomes 5 characters and so 10 bytes.
    u16string terminated = text + u16string(1, 0);
    v.data.assign(reinterpret_cast<const uint8_t*>(terminated.data()),
                  reinterpret_cast<const uint8_t*>(terminated.data()) + terminated.size() * 2);
  }
  bool KeyExists(const u16string& path) { return machine().registry.find(path) != nullptr; }
  bool Exists(const char16_t* printer) { return spool::findPrinter(machine(), printer).has_value(); }
  // Compares the full driver name in the x86 environment, so the "Other Plotter" driver that
  // AddForeign registers does not count.
  bool HasDriver() {
    for (const auto& d : spool::drivers(machine(), spool::kEnvX86))
      if (d.name == kModel) return true;
    return false;
  }
  // Gives an empty text whenever GetDefaultPrinterW fails, which is how the tests see that no
  // default printer is set. The size passed in counts characters, not bytes.
  static u16string DefaultPrinter() {
    WCHAR name[256] = {};
    DWORD chars = 256;
    return GetDefaultPrinterW(name, &chars) ? S(name) : u16string();
  }

  // These shorthands pass the package folder chosen in SetUp; checks with a wrong folder call the
  // exports directly.
  DWORD Delete(const char16_t* name) { return DeletePavlixPrinter(Wide(name), folder_.c_str()); }
  DWORD DeleteEx(const char16_t* name) { return DeletePavlixPrinterEx(Wide(name), folder_.c_str()); }
  DWORD DeleteAll() { return DeleteAllPavlixPrinters(folder_.c_str()); }
  DWORD DeleteAllEx() { return DeleteAllPavlixPrintersEx(folder_.c_str()); }

  std::basic_string<WCHAR> folder_;
};

// Four printer data values name subkeys of the user key, but just two of the names qualify. Sub1
// and Sub2 must go, along with the file named by Sub1, while the keys behind the other two names
// must stay.
TEST_F(PrinterDeletionTest, DeletesThePrinterWithItsUserData) {
  Add(u"Lab", u"IP_A");
  SetText(u"Lab", u"B27D4", u"Sub1");
  SetText(u"Lab", u"E6A09", u16string(49, u'L'));  // longer than 48 characters: skipped
  SetText(u"Lab", u"A51F7", u"Other\\Deeper");    // names no single subkey: skipped
  SetText(u"Lab", u"Pavlix", u"Sub2");
  auto& r = machine().registry;
  u16string file = u16string(kProfile) + u"\\AppData\\vquill.dat";
  machine().writeFile(file, "data");
  // Two children make Sub1 a real subtree, which a plain RegDeleteKey refuses to remove. They also
  // catch a loop that deletes while its index counts up: it would take Child1 at index 0, find
  // nothing at index 1 and leave Child2 behind.
  r.ensure(u16string(kUserKey) + u"\\Sub1\\Child1");
  r.ensure(u16string(kUserKey) + u"\\Sub1\\Child2");
  r.setString(u16string(kUserKey) + u"\\Sub1", u"C532", file);
  r.setString(u16string(kUserKey) + u"\\Sub2", u"C532", u"");
  // The keys behind the skipped names do exist, so finding them afterwards proves that they were
  // passed over and not merely absent.
  r.ensure(u16string(kUserKey) + u"\\" + u16string(49, u'L'));
  r.ensure(u16string(kUserKey) + u"\\Other\\Deeper");

  ASSERT_EQ(Delete(u"Lab"), PVX_OK);
  EXPECT_FALSE(Exists(u"Lab"));
  EXPECT_FALSE(KeyExists(u16string(kUserKey) + u"\\Sub1"));
  EXPECT_FALSE(KeyExists(u16string(kUserKey) + u"\\Sub2"));
  EXPECT_FALSE(machine().readFile(file)) << "the file of the user's data goes with it";
  EXPECT_TRUE(KeyExists(u16string(kUserKey) + u"\\" + u16string(49, u'L')));
  EXPECT_TRUE(KeyExists(u16string(kUserKey) + u"\\Other\\Deeper")) << "a name holding a backslash is skipped";
  EXPECT_TRUE(HasDriver()) << "one printer's deletion keeps the driver";
}

// The user can write the "C532" value while the kit runs as an administrator: only a regular file
// inside the user's profile folder, named by a plain full path with no reparse point along it, is
// deleted.
TEST_F(PrinterDeletionTest, OnlyFilesInsideTheProfileAreDeleted) {
  machine().writeFile(u"C:\\Windows\\win.ini", "keep");
  // This path begins with the complete text of the profile folder. A prefix comparison that did
  // not also ask for the following backslash would take it for a file inside the profile.
  machine().writeFile(u"C:\\Users\\AdministratorX\\f.dat", "keep");
  machine().writeFile(u"C:\\Users\\Administrator\\AppData\\f.dat", "f");
  machine().writeFile(u"C:\\Users\\Administrator\\Folder\\inner.dat", "keep");
  // The `deleted` member speaks of AppData\f.dat and not of the file that `path` names. For paths
  // that lead elsewhere it is false, and their targets are looked at after the loop.
  struct Case {
    const char16_t* path;
    bool deleted;
  } cases[] = {
      {u"C:\\Users\\Administrator\\AppData\\f.dat", true},
      {u"c:\\users\\administrator\\appdata\\f.dat", true},
      {u"C:\\Users\\Administrator\\..\\..\\Windows\\win.ini", false},
      {u"C:\\Users\\Administrator/../../Windows/win.ini", false},
      {u"C:\\Users\\Administrator\\.. \\..\\Windows\\win.ini", false},
      {u"C:\\Users\\AdministratorX\\f.dat", false},
      {u"\\\\?\\C:\\Users\\Administrator\\AppData\\f.dat", false},
      {u"\\\\server\\share\\f.dat", false},
      {u"Users\\Administrator\\AppData\\f.dat", false},
      {u"C:Users\\Administrator\\AppData\\f.dat", false},
      {u"C:\\Users\\Administrator\\AppData\\f.dat:stream", false},
      {u"C:\\Users\\Administrator\\Folder", false},
      {u"C:\\Users\\Administrator", false},
      // Junctions the user made inside the profile: one to a system folder, one to a folder of
      // the profile itself. Any reparse point along the path is refused.
      {u"C:\\Users\\Administrator\\Link\\win.ini", false},
      {u"C:\\Users\\Administrator\\Inner\\f.dat", false},
  };
  // Through this junction Link\win.ini leads to C:\Windows\win.ini although its text lies inside
  // the profile. Inner\f.dat leads to AppData\f.dat, a file that could be deleted under its own
  // path, and is refused all the same.
  machine().junctions[u"C:\\Users\\Administrator\\Link"] = u"C:\\Windows";
  machine().junctions[u"C:\\Users\\Administrator\\Inner"] = u"C:\\Users\\Administrator\\AppData";
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(kittest::utf8(Wide(c.path)));
    // Written anew for each case, since the cases expected to succeed remove it and the next case
    // would otherwise find it gone already.
    machine().writeFile(u"C:\\Users\\Administrator\\AppData\\f.dat", "f");
    // Each case gets a printer of its own, P0, P1 and so on, while the "Data" subkey name is
    // shared: the deletion in one case must remove that key before the next case fills it again.
    u16string printer = u"P" + kittest::u16(std::to_string(n++).c_str());
    Add(printer, u"IP_A");
    SetText(printer, u"B27D4", u"Data");
    machine().registry.setString(u16string(kUserKey) + u"\\Data", u"C532", c.path);
    // A refused path is no error: the printer and the "Data" key go and the code is still PVX_OK;
    // just the file is left alone.
    ASSERT_EQ(Delete(printer.c_str()), PVX_OK);
    EXPECT_FALSE(KeyExists(u16string(kUserKey) + u"\\Data"));
    // The negation turns "the file can be read" into "the file is gone", which is then compared
    // with the expected outcome.
    EXPECT_EQ(!machine().readFile(u"C:\\Users\\Administrator\\AppData\\f.dat"), c.deleted);
  }
  // Nothing rewrites these files inside the loop, so one look at the end covers all the cases,
  // though a failure here does not say which case caused it.
  EXPECT_TRUE(machine().readFile(u"C:\\Windows\\win.ini"));
  EXPECT_TRUE(machine().readFile(u"C:\\Users\\AdministratorX\\f.dat"));
  EXPECT_TRUE(machine().readFile(u"C:\\Users\\Administrator\\Folder\\inner.dat"));
}

// Fixes the order of the work: the user's data may be removed after the spooler has accepted the
// deletion, not before. With the order reversed, the refused DeletePrinter would leave the printer
// in place without its data.
TEST_F(PrinterDeletionTest, AFailedDeletionLosesNothing) {
  Add(u"Lab", u"IP_A");
  SetText(u"Lab", u"B27D4", u"Sub1");
  machine().registry.ensure(u16string(kUserKey) + u"\\Sub1\\Child");
  machine().failCall("DeletePrinter", ERROR_ACCESS_DENIED);
  EXPECT_EQ(Delete(u"Lab"), PVX_DELETE_PRINTER_FAILED);
  EXPECT_TRUE(Exists(u"Lab"));
  EXPECT_TRUE(KeyExists(u16string(kUserKey) + u"\\Sub1\\Child"));
}

TEST_F(PrinterDeletionTest, JobsKeepThePrinterAndTheDriver) {
  Add(u"Busy", u"IP_A");
  Add(u"Idle", u"IP_B");
  // A paused job does not print but still sits in the queue, and that is enough to keep the
  // printer.
  sim::jobs::add(machine(), u"Busy", u"Drawing", JOB_STATUS_PAUSED);
  EXPECT_EQ(Delete(u"Busy"), PVX_PRINTER_HAS_JOBS);
  EXPECT_TRUE(Exists(u"Busy"));
  // The result reports the printer that was kept, not a halt: Idle is deleted in the same call.
  // The driver stays because Busy still needs it.
  EXPECT_EQ(DeleteAll(), PVX_PRINTER_HAS_JOBS);
  EXPECT_TRUE(Exists(u"Busy"));
  EXPECT_FALSE(Exists(u"Idle")) << "the other printers go";
  EXPECT_TRUE(HasDriver());
}

TEST_F(PrinterDeletionTest, PendingDeletion) {
  Add(u"Held", u"IP_A");
  Add(u"Free", u"IP_B");
  SetText(u"Held", u"B27D4", u"Sub1");
  machine().registry.ensure(u16string(kUserKey) + u"\\Sub1");
  HANDLE holder = nullptr;
  // The spooler keeps a printer whose deletion was accepted until its last handle is closed, so
  // this handle holds "Held" in the pending state until ClosePrinter below.
  ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(Wide(u"Held").get()), &holder, nullptr));
  EXPECT_EQ(Delete(u"Held"), PVX_DELETE_PENDING);
  EXPECT_TRUE(Exists(u"Held")) << "still registered while a handle holds it";
  EXPECT_FALSE(KeyExists(u16string(kUserKey) + u"\\Sub1")) << "an accepted deletion takes the user's data";
  EXPECT_EQ(DeleteAllEx(), PVX_DELETE_PENDING) << "a printer already pending deletion stays pending";
  EXPECT_FALSE(Exists(u"Free"));
  EXPECT_FALSE(spool::tcpPort(machine(), u"IP_B")) << "the port of a deleted printer goes";
  EXPECT_TRUE(spool::tcpPort(machine(), u"IP_A")) << "the port of a pending one stays";
  EXPECT_TRUE(HasDriver());
  // Closing the last handle completes the deletion without another call to the kit. The delete-all
  // that follows finds no printer of the package and has just the driver to remove.
  ClosePrinter(holder);
  EXPECT_FALSE(Exists(u"Held"));
  EXPECT_EQ(DeleteAll(), PVX_OK) << "now only the driver";
  EXPECT_FALSE(HasDriver());
}

TEST_F(PrinterDeletionTest, TheDefaultPrinterMovesOn) {
  Add(u"A", u"IP_A");
  Add(u"B", u"IP_B", PVX_FLAG_DEFAULT);
  // Confirms the starting point, with B as the default although A was added first. Deleting B must
  // then hand the default to A, and deleting A must leave none.
  ASSERT_EQ(DefaultPrinter(), u"B");
  EXPECT_EQ(Delete(u"B"), PVX_OK);
  EXPECT_EQ(DefaultPrinter(), u"A") << "the first remaining printer";
  EXPECT_EQ(Delete(u"A"), PVX_OK);
  EXPECT_EQ(DefaultPrinter(), u"") << "the last printer leaves no default";

  // No default set (an installer running as a service): the deletion goes on.
  Add(u"C", u"IP_C");
  // Adding C without PVX_FLAG_DEFAULT does not make it the default, so the deletion below really
  // runs with no default printer set.
  EXPECT_EQ(DefaultPrinter(), u"");
  EXPECT_EQ(Delete(u"C"), PVX_OK);
  EXPECT_FALSE(Exists(u"C"));
}

// A default printer whose deletion is pending is still listed first; the default goes to another.
TEST_F(PrinterDeletionTest, ThePendingDefaultIsNotChosenAgain) {
  Add(u"A", u"IP_A", PVX_FLAG_DEFAULT);
  Add(u"B", u"IP_B");
  HANDLE holder = nullptr;
  ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(Wide(u"A").get()), &holder, nullptr));
  // The default moves as soon as the deletion is accepted: B is already the default while the
  // handle still keeps A registered.
  EXPECT_EQ(Delete(u"A"), PVX_DELETE_PENDING);
  EXPECT_EQ(DefaultPrinter(), u"B");
  ClosePrinter(holder);
}

// The steps build on each other and take the machine apart as they go: first wrong names and
// folders, then an unreadable printer, then a missing driver, and last a user without rights. A
// new check belongs before the step that would hide its code.
TEST_F(PrinterDeletionTest, CheckCodes) {
  Add(u"Lab", u"IP_A");
  AddForeign(u"Foreign", u"IP_B");
  std::basic_string<WCHAR> empty, noPackage = W("C:\\");
  EXPECT_EQ(Delete(u"Foreign"), PVX_DRIVER_MISMATCH);
  EXPECT_TRUE(Exists(u"Foreign"));
  EXPECT_EQ(Delete(u"Nobody"), PVX_BAD_PRINTER_NAME);
  EXPECT_EQ(Delete(u"La,b"), PVX_BAD_PRINTER_NAME);
  EXPECT_EQ(DeleteEx(u"Nobody"), PVX_BAD_PRINTER_NAME);
  EXPECT_EQ(DeletePavlixPrinter(Wide(u"Lab"), empty.c_str()), PVX_INF_NOT_FOUND);
  EXPECT_EQ(DeletePavlixPrinter(Wide(u"Lab"), noPackage.c_str()), PVX_INF_NOT_FOUND);
  EXPECT_EQ(DeleteAllPavlixPrinters(empty.c_str()), PVX_INF_NOT_FOUND);

  // A printer that passed the name test but cannot be read.
  machine().failCall("GetPrinterW", ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_EQ(Delete(u"Lab"), PVX_SYSTEM_ERROR);
  // The fault is armed once more because the call before has met it; both exports must answer a
  // failed read in the same way and keep the printer.
  machine().failCall("GetPrinterW", ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_EQ(DeleteEx(u"Lab"), PVX_SYSTEM_ERROR);
  EXPECT_TRUE(Exists(u"Lab"));

  machine().registry.erase(spool::driversKey(spool::kEnvX86, 3) + u"\\Ryn Mox 4200");
  EXPECT_EQ(Delete(u"Lab"), PVX_DRIVER_NOT_INSTALLED);
  EXPECT_EQ(DeleteAll(), PVX_DRIVER_NOT_INSTALLED);
  // Leaves the token with the built-in Users group alone. The driver is still missing at this
  // point, so PVX_ACCESS_DENIED shows that the rights are checked before the driver.
  machine().tokenGroups = {"S-1-5-32-545"};
  EXPECT_EQ(Delete(u"Lab"), PVX_ACCESS_DENIED);
}

TEST_F(PrinterDeletionTest, PortsGoWithTheirPrinters) {
  Add(u"A", u"IP_A");
  Add(u"B", u"IP_A");
  Add(u"C", u"IP_B");
  // A single deletion reports a port it had to leave, even though the printer itself is gone. The
  // code therefore does not mean that nothing happened.
  EXPECT_EQ(DeleteEx(u"A"), PVX_PORT_IN_USE) << "B still prints there";
  EXPECT_FALSE(Exists(u"A"));
  EXPECT_TRUE(spool::tcpPort(machine(), u"IP_A"));
  AddForeign(u"Foreign", u"IP_A");
  // Foreign keeps IP_A in use here, yet the result is PVX_OK, unlike the single deletion above. B,
  // C, the unused IP_B and the driver all go.
  EXPECT_EQ(DeleteAllEx(), PVX_OK) << "a port still in use does not stop the others";
  EXPECT_FALSE(Exists(u"B"));
  EXPECT_FALSE(Exists(u"C"));
  EXPECT_TRUE(spool::tcpPort(machine(), u"IP_A"));
  EXPECT_FALSE(spool::tcpPort(machine(), u"IP_B"));
  EXPECT_FALSE(HasDriver());

  // The delete-all above removed the driver; this Add installs it again, which the checks on D and
  // E rely on.
  Add(u"D", u"IP_C");
  EXPECT_EQ(DeleteEx(u"D"), PVX_OK);
  EXPECT_FALSE(spool::tcpPort(machine(), u"IP_C"));
  Add(u"E", u"LPT1:");
  // The return comes after E is deleted but before the driver step, which is why the printer is
  // gone and the driver is still there.
  EXPECT_EQ(DeleteAllEx(), PVX_PORT_BUILT_IN) << "a port that cannot go is returned at once";
  EXPECT_FALSE(Exists(u"E"));
  EXPECT_TRUE(HasDriver());
}

// A pooled printer prints to several ports and a printer may have none: each port that no
// remaining printer uses goes with its last printer, and the deletions go on.
TEST_F(PrinterDeletionTest, PooledPortsAndPrintersWithoutAPort) {
  spool::addTcpPort(machine(), u"IP_D", u"192.0.2.4", u"d");
  Add(u"A", u"IP_A");
  AddDirect(u"Pool", u"IP_B,IP_C");
  AddDirect(u"NoPort", u"");
  // IP_A is shared by A and Last. It must outlive whichever of the two is deleted first and go
  // with the other, so port use has to be judged afresh after each printer.
  AddDirect(u"Last", u"IP_A,IP_D");
  EXPECT_EQ(DeleteAllEx(), PVX_OK);
  for (const char16_t* printer : {u"A", u"Pool", u"NoPort", u"Last"}) EXPECT_FALSE(Exists(printer)) << sim::narrow(printer);
  for (const char16_t* port : {u"IP_A", u"IP_B", u"IP_C", u"IP_D"})
    EXPECT_FALSE(spool::tcpPort(machine(), port)) << sim::narrow(port);
  EXPECT_FALSE(HasDriver());

  // The first half deleted these ports, so they are made again for the second half.
  spool::addTcpPort(machine(), u"IP_A", u"192.0.2.1", u"a");
  spool::addTcpPort(machine(), u"IP_B", u"192.0.2.2", u"b");
  spool::addTcpPort(machine(), u"IP_C", u"192.0.2.3", u"c");
  Add(u"Keeper", u"IP_A");
  AddDirect(u"Pool", u"IP_B,IP_C");
  AddForeign(u"Foreign", u"IP_C");
  AddDirect(u"NoPort", u"");
  // The two ports of one printer are judged separately: IP_B has no other user and goes, IP_C
  // stays for Foreign, and the code reports the one that stayed.
  EXPECT_EQ(DeleteEx(u"Pool"), PVX_PORT_IN_USE) << "IP_C still serves Foreign";
  EXPECT_FALSE(Exists(u"Pool"));
  EXPECT_FALSE(spool::tcpPort(machine(), u"IP_B")) << "the pooled port nobody uses goes";
  EXPECT_TRUE(spool::tcpPort(machine(), u"IP_C"));
  EXPECT_EQ(DeleteEx(u"NoPort"), PVX_OK) << "no port: nothing to delete";
  EXPECT_FALSE(Exists(u"NoPort"));
}

TEST_F(PrinterDeletionTest, DeleteAllWithoutPrintersOnlyDeletesTheDriver) {
  Add(u"A", u"IP_A");
  ASSERT_EQ(Delete(u"A"), PVX_OK);
  // A printer of another driver must not count as work for the delete-all, or the spooler would be
  // restarted for nothing.
  AddForeign(u"Foreign", u"IP_B");
  // Recording begins after the preparation, so the log holds the calls of the delete-all alone.
  machine().recordCalls(true);
  EXPECT_EQ(DeleteAll(), PVX_OK);
  for (const std::string& call : machine().callLog()) EXPECT_NE(call, "ControlService") << "no spooler restart";
  EXPECT_FALSE(HasDriver());
  EXPECT_TRUE(Exists(u"Foreign"));
  EXPECT_EQ(DeleteAll(), PVX_DRIVER_NOT_INSTALLED);
}

TEST_F(PrinterDeletionTest, DriverDeletionResults) {
  struct Case {
    DWORD error;
    DWORD expected;
  } cases[] = {{ERROR_PRINTER_DRIVER_IN_USE, PVX_DRIVER_IN_USE}, {ERROR_ACCESS_DENIED, PVX_DELETE_DRIVER_FAILED}};
  // The first DeleteAll removes this printer and the later ones find none, so the codes compared
  // here come from the driver step.
  Add(u"A", u"IP_A");
  for (const Case& c : cases) {
    machine().failCall("DeletePrinterDriverExW", c.error);
    EXPECT_EQ(DeleteAll(), c.expected);
    EXPECT_TRUE(HasDriver());
  }
  // A driver file in use is set aside by the spooler.
  machine().filesInUse.insert(u"C:\\WINDOWS\\system32\\spool\\drivers\\W32X86\\3\\rymox.dll");
  EXPECT_EQ(DeleteAll(), PVX_DRIVER_FILES_SET_ASIDE);
  EXPECT_FALSE(HasDriver());
}

// The spooler is restarted with its dependents; when the stop fails part-way, the dependents it
// had stopped are started again.
TEST_F(PrinterDeletionTest, TheSpoolerRestartLeavesEveryDependentRunning) {
  // The service manager does not stop a service while others that depend on it are running, so
  // both of these have to be stopped before the spooler and started after it.
  for (const char16_t* name : {u"Alpha", u"Beta"}) {
    sim::Service s;
    s.name = s.displayName = name;
    s.dependsOn = {u"Spooler"};
    machine().services[name] = s;
  }
  Add(u"A", u"IP_A");
  EXPECT_EQ(DeleteAll(), PVX_OK);
  EXPECT_EQ(machine().services[u"Alpha"].state, DWORD(SERVICE_RUNNING));
  EXPECT_EQ(machine().services[u"Beta"].state, DWORD(SERVICE_RUNNING));
  EXPECT_EQ(machine().services[u"Spooler"].state, DWORD(SERVICE_RUNNING));

  machine().services[u"Beta"].grantedAccess = SERVICE_QUERY_STATUS;  // cannot be stopped
  // A printer is needed again, since a delete-all that finds none skips the restart. This Add also
  // brings back the driver that the previous call removed.
  Add(u"B", u"IP_B");
  // The restart cannot be completed because Beta refuses to stop, yet the result is PVX_OK and B
  // is deleted: a failed restart does not hold up the deletion.
  EXPECT_EQ(DeleteAll(), PVX_OK);
  EXPECT_EQ(machine().services[u"Alpha"].state, DWORD(SERVICE_RUNNING)) << "stopped before the failure, started again";
  EXPECT_EQ(machine().services[u"Beta"].state, DWORD(SERVICE_RUNNING));
  EXPECT_FALSE(Exists(u"B"));
}

// The restart before a delete-all opens the service manager once, for the stop and the start, and
// starts a spooler that did not start again: whichever two of its calls fail, the spooler runs
// at the end, and the printer is gone when both failed calls were service calls.
TEST_F(PrinterDeletionTest, AnyTwoFailedCallsOfTheRestartLeaveTheSpoolerRunning) {
  // The work happens on machines made inside the test, and leaks() is asked of each of those in
  // the loop.
  checkLeaks_ = false;
  static const std::set<std::string> kServiceCalls = {"OpenSCManagerW", "OpenServiceW", "QueryServiceStatusEx",
                                                      "EnumDependentServicesW", "ControlService", "StartServiceW",
                                                      "CloseServiceHandle", "Sleep"};
  std::basic_string<WCHAR> folder;
  // The caller must have made `on` the current machine with a ScopedMachine, because the exports
  // take no machine argument. Recording is switched on last, so log[0] is the first call of the
  // delete-all and log[i] is the call that failNthCall(i + 1) aims at.
  auto prepare = [&folder](sim::Machine& on) {
    on.installDefaults();
    folder = kitpkg::packageFolderW("mox3215");
    on.os.systemArchitecture = 0;
    sim::Service fax;
    fax.name = fax.displayName = u"Fax";
    fax.dependsOn = {u"Spooler"};
    on.services[u"Fax"] = fax;
    spool::addTcpPort(on, u"IP_A", u"192.0.2.1", u"a");
    ASSERT_EQ(AddPavlixPrinter(Wide(u"A"), nullptr, Wide(u"IP_A"), 0, nullptr, Wide(u"srv"), Wide(u"q"), nullptr,
                               folder.c_str()),
              PVX_OK);
    on.recordCalls(true);
  };
  // The restart's calls in a run without faults: from the service manager's open before the
  // spooler's stop to the last start.
  size_t first = 0, last = 0;
  {
    sim::Machine clean;
    sim::ScopedMachine scope(clean);
    prepare(clean);
    ASSERT_EQ(DeleteAllPavlixPrinters(folder.c_str()), PVX_OK);
    const auto& log = clean.callLog();
    size_t control = std::find(log.begin(), log.end(), "ControlService") - log.begin();
    ASSERT_LT(control, log.size());
    // ControlService marks a point inside the restart; walking back from it to the nearest
    // OpenSCManagerW finds where the restart begins and leaves out earlier uses of the service
    // manager.
    first = control;
    while (first > 0 && log[first] != "OpenSCManagerW") --first;
    // Turns a reverse iterator into an index. With 10 calls and the last StartServiceW at index 7,
    // the search stops 2 steps from the end, and 10 - 2 - 1 = 7.
    last = log.rend() - std::find(log.rbegin(), log.rend(), "StartServiceW") - 1;
    ASSERT_EQ(log[first], "OpenSCManagerW");
    ASSERT_GT(last, control);
    // The status queries and handle closes that follow the last start are counted as part of the
    // restart too.
    while (last + 1 < log.size() && (log[last + 1] == "QueryServiceStatusEx" || log[last + 1] == "CloseServiceHandle"))
      ++last;
  }
  for (size_t i = first; i <= last; ++i) {
    // Takes each pair once and lets the second fault reach one call past the range. For first = 4
    // and last = 6 the pairs are (4,5), (4,6), (4,7), (5,6), (5,7) and (6,7).
    for (size_t j = i + 1; j <= last + 1; ++j) {
      sim::Machine fresh;
      sim::ScopedMachine scope(fresh);
      prepare(fresh);
      fresh.failNthCall(static_cast<int>(i + 1), ERROR_ACCESS_DENIED);
      fresh.failNthCall(static_cast<int>(j + 1), ERROR_ACCESS_DENIED);
      DWORD code = DeleteAllPavlixPrinters(folder.c_str());
      // Read from this run and not from the clean one: after the first failure the code may take
      // another path, so position j can hold a different call or lie past the end, shown as
      // "none".
      const auto& log = fresh.callLog();
      SCOPED_TRACE(testing::Message() << "calls " << i + 1 << " (" << (i < log.size() ? log[i] : "none") << ") and "
                                      << j + 1 << " (" << (j < log.size() ? log[j] : "none") << "): " << std::hex
                                      << code);
      EXPECT_EQ(fresh.services[u"Spooler"].state, DWORD(SERVICE_RUNNING));
      EXPECT_EQ(fresh.leaks(), "");
      // Both failed calls were the restart's own: the deletion that follows finds the spooler.
      auto serviceCall = [&log](size_t k) { return k < log.size() && kServiceCalls.count(log[k]) > 0; };
      // If one fault hit a call outside the restart, such as one of the deletion itself, the
      // printer may rightly remain. Its absence is demanded only when both were service calls.
      if (serviceCall(i) && serviceCall(j)) EXPECT_FALSE(spool::findPrinter(fresh, u"A"));
    }
  }
}

// Every platform call of a delete-all with ports, in turn, failed: a documented code, nothing
// leaked.
TEST_F(PrinterDeletionTest, FaultSweepOverDeleteAllPavlixPrintersEx) {
  checkLeaks_ = false;
  // A code outside this set passes only if PassedOnWindowsError accepts it for the call that
  // failed. A new code returned by the export has to be added here.
  const std::set<DWORD> documented = {
      PVX_OK, PVX_INF_NOT_FOUND, PVX_INF_INVALID, PVX_UNSUPPORTED_PROCESSOR, PVX_UNSUPPORTED_OS, PVX_ACCESS_DENIED,
      PVX_SYSTEM_ERROR, PVX_MODEL_NOT_IN_PACKAGE, PVX_SERVICE_QUERY_FAILED, PVX_SPOOLER_NOT_RUNNING,
      PVX_DRIVER_NOT_INSTALLED, PVX_PRINTER_HAS_JOBS, PVX_DELETE_PENDING, PVX_DELETE_PRINTER_FAILED,
      PVX_DRIVER_IN_USE, PVX_DELETE_DRIVER_FAILED, PVX_DRIVER_FILES_SET_ASIDE, PVX_DRIVER_DIR_UNREADABLE,
      PVX_PORT_NOT_FOUND, PVX_PORT_IN_USE, PVX_PORT_BUILT_IN, PVX_PORT_MONITOR_UNAVAILABLE, PVX_DELETE_PORT_FAILED,
  };
  // Has no fixed upper bound: run n fails call n, and the loop ends with the first run that makes
  // fewer than n calls. If a clean deletion makes 50 calls, run 51 meets no fault and is the last.
  for (int n = 1;; ++n) {
    sim::Machine fresh;
    fresh.installDefaults();
    fresh.os.systemArchitecture = 0;
    sim::ScopedMachine scope(fresh);
    sim::Service fax;
    fax.name = fax.displayName = u"Fax";
    fax.dependsOn = {u"Spooler"};
    fresh.services[u"Fax"] = fax;
    spool::addTcpPort(fresh, u"IP_A", u"192.0.2.1", u"a");
    spool::addTcpPort(fresh, u"IP_B", u"192.0.2.2", u"b");
    auto folder = kitpkg::packageFolderW("mox3215");
    // A is the default on IP_A and B sits on IP_B, so the sweep also passes through moving the
    // default and deleting two ports.
    for (const char16_t* name : {u"A", u"B"})
      ASSERT_EQ(AddPavlixPrinter(Wide(name), nullptr, Wide(name[0] == u'A' ? u"IP_A" : u"IP_B"),
                                 name[0] == u'A' ? PVX_FLAG_DEFAULT : 0, nullptr, Wide(u"srv"), Wide(u"q"), nullptr,
                                 folder.c_str()),
                PVX_OK);
    SetText(fresh, u"A", u"B27D4", u"Sub1");
    fresh.registry.ensure(u16string(kUserKey) + u"\\Sub1\\Child");
    fresh.writeFile(u16string(kProfile) + u"\\d.dat", "d");
    fresh.registry.setString(u16string(kUserKey) + u"\\Sub1", u"C532", u16string(kProfile) + u"\\d.dat");
    fresh.recordCalls(true);
    fresh.failNthCall(n, ERROR_ACCESS_DENIED);
    int before = fresh.callCount();
    DWORD code = DeleteAllPavlixPrintersEx(folder.c_str());
    int calls = fresh.callCount() - before;
    std::string failed = n <= calls ? fresh.callLog()[static_cast<size_t>(n - 1)] : "none";
    EXPECT_TRUE(documented.count(code) || PassedOnWindowsError(code, failed, ERROR_ACCESS_DENIED)) << "call " << n << " (" << failed << "): " << std::hex << code;
    EXPECT_EQ(fresh.leaks(), "") << "call " << n;
    // In the last run the fault has not struck yet. It is dropped here so that the checks below
    // cannot run into it.
    fresh.clearFaults();
    if (n > calls) {
      EXPECT_EQ(code, PVX_OK);
      EXPECT_FALSE(spool::findPrinter(fresh, u"A"));
      EXPECT_FALSE(fresh.readFile(u16string(kProfile) + u"\\d.dat"));
      break;
    }
  }
}

}  // namespace
