// The programs: the helper RynTamGPM's three modes and ryngdicp's two forms, each run as a child
// process of the machine.
#include <fstream>
#include <sstream>

#include "hdicopy/ryngdicp.h"
#include "machines.h"
#include "model_driver.h"
#include "rtgpm.h"

namespace sweepmachines {

namespace {

using sweep::Scenario;

// Reads a fixture once and serves later requests from the cache, because the setups ask for the
// same files again for new machines. A file that cannot be opened gives an empty string, which is
// cached too.
std::string fixture(const std::string& name) {
  static std::map<std::string, std::string> cache;
  auto it = cache.find(name);
  if (it != cache.end()) return it->second;
  std::ifstream in(std::string(KIT_FIXTURE_DIR) + "/" + name, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return cache[name] = bytes.str();
}

void withHelper(sim::Machine& m) {
  populated(m);
  // The same path is the key for the program, for its traits below and for the image that run
  // starts, so the three must agree.
  m.registerProgram(u"C:\\Kit\\RynTamGPM64.exe", [] { return rtgpm::Run(); });
  sim::ProgramTraits traits;
  traits.is64Bit = true;
  m.processTable.traits[u"C:\\Kit\\RynTamGPM64.exe"] = traits;
  sim::Module driver;
  driver.name = u"modeldrv.dll";
  driver.path = u"C:\\Drivers\\modeldrv.dll";
  // The helper loads the library by path and looks this function up by name; the cast through
  // void* converts between unrelated function pointer types.
  driver.exports["AcquirePrinterModelName"] =
      reinterpret_cast<FARPROC>(reinterpret_cast<void*>(&AcquirePrinterModelName));
  m.modules[driver.name] = driver;
  // The shell the restart ends and starts again.
  sim::LiveProcess explorer;
  explorer.image = u"C:\\WINDOWS\\explorer.exe";
  m.processTable.add(explorer);
}

// An AutoCAD installation with the 7.1 and 8.2 HDI libraries, an older driver in place, the kit's
// newer 8.2 driver in C:\Kit, and the product registered below the Hardcopy key.
void withCad(sim::Machine& m) {
  populated(m);
  m.registerProgram(u"C:\\Kit\\ryngdicp.exe", [] { return ryngdicp::run(); });
  sim::ProgramTraits traits;
  traits.is64Bit = true;  // the x64 program reads the 64-bit view of HKLM\Software
  m.processTable.traits[u"C:\\Kit\\ryngdicp.exe"] = traits;
  m.writeFile(u"C:\\Acad\\hcreg8.dll", fixture("hdi_lib82.dll"));
  m.writeFile(u"C:\\Acad\\hcreg7.dll", fixture("hdi_lib71.dll"));
  m.writeFile(u"C:\\Acad\\drv\\ryngdi8.hdi", fixture("hdi_drv_sb1234.hdi"));
  m.writeFile(u"C:\\Kit\\ryngdi82.hdi", fixture("hdi_drv_sb1235.hdi"));
  m.registry.setString(u"HKLM\\Software\\Autodesk\\Hardcopy", u"Autodesk\\KitTestAcad\\R17", u"");
  m.registry.setString(u"HKLM\\Software\\Autodesk\\KitTestAcad\\R17", u"ProductName", u"AutoCAD 2008");
  m.registry.setString(u"HKLM\\Software\\Autodesk\\KitTestAcad\\R17", u"ACADLocation", u"C:\\Acad");
}

DWORD run(const char16_t* image, const char16_t* line, const char16_t* folder) {
  auto code = sim::Machine::current().runProgram(image, line, folder);
  // No exit code means the program was not run to an end; 0xDEAD lies outside the fixed exit codes
  // listed below, so it cannot pass for one of them.
  return code ? *code : 0xDEAD;
}

// documented holds the exit codes that may occur, success the part of them that counts as done.
Scenario make(const char* name, const char* label, std::function<void(sim::Machine&)> setup,
              std::function<DWORD()> call, std::set<DWORD> documented, std::set<DWORD> success) {
  Scenario s;
  s.exportName = name;
  s.label = label;
  s.setup = std::move(setup);
  s.call = std::move(call);
  s.style = sweep::Style::Exit;
  s.documented = std::move(documented);
  s.success = std::move(success);
  return s;
}

}  // namespace

void programScenarios(std::vector<Scenario>& out) {
  std::basic_string<WCHAR> text = {'P', 'L', 'O', 'T', 0};
  // Computed with the driver's own function for the same text the command line passes, so the
  // expected exit code follows the driver if its answers change.
  const DWORD answer = static_cast<DWORD>(modeldrv::AnswerFor(text.c_str()));
  out.push_back(make("RynTamGPM /h", "a model query through the driver library", withHelper, [] {
    return run(u"C:\\Kit\\RynTamGPM64.exe", u"RynTamGPM64.exe /h PLOT /mp C:\\Drivers\\modeldrv.dll", u"C:\\Kit");
  }, {answer, 1}, {answer}));
  out.push_back(make("RynTamGPM /hw", "a printer's property sheet", withHelper, [] {
    return run(u"C:\\Kit\\RynTamGPM64.exe", u"RynTamGPM64.exe /hw 0 /p Lab Plotter", u"C:\\Kit");
  }, {0, 1}, {0}));
  out.push_back(make("RynTamGPM /ul", "the shell restart", withHelper,
                     [] { return run(u"C:\\Kit\\RynTamGPM64.exe", u"RynTamGPM64.exe /ul", u"C:\\Kit"); }, {0, 1},
                     {0}));
  // The "/p" form's exit code: the result flags, or 1 for the version 6 library alone.
  std::set<DWORD> flags;
  // Steps through the even numbers 0, 2, 4 up to 0x1E, which are the 16 combinations of the four
  // bits 0x02 to 0x10. Bit 0 is not part of them, so 1 is added separately.
  for (DWORD f = 0; f <= 0x1E; f += 2) flags.insert(f);
  flags.insert(1);
  // The two successes differ in one flag: 0x12 is 0x10 with 0x02 set.
  out.push_back(make("ryngdicp /p", "one installation with an older driver", withCad, [] {
    return run(u"C:\\Kit\\ryngdicp.exe", u"ryngdicp.exe /p \"C:\\Acad\"", u"C:\\Kit");
  }, flags, {0x12, 0x10}));
  // Without arguments the program has to find C:\Acad through the registry entries withCad wrote.
  out.push_back(make("ryngdicp", "every registered installation", withCad,
                     [] { return run(u"C:\\Kit\\ryngdicp.exe", u"ryngdicp.exe", u"C:\\Kit"); }, {0, 16}, {16}));
}

}  // namespace sweepmachines
