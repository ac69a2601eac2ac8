// Windows as installed: what a new workstation holds (its services, the spooler's monitors and
// ports, the driver folders, a few fonts) and the system libraries each component registers. The
// one place that knows every component; the core declares these two members of Machine and calls
// them to set up the default machine and a machine it has loaded.
#include "../core/machine.h"
#include "../setupapi/inf_store.h"
#include "../winspool/driver_store.h"
#include "../winspool/port_dialogs_store.h"
#include "../winspool/spooler_store.h"

namespace sim {

void Machine::installSystemLibraries() {
  spooler::registerSpoolerLibrary(*this);
  portdialogs::installMonitorModules(*this);  // the local monitor's texts and add-port dialog
  infstore::installDefaults(*this);           // the INF store's folder and the setup library
}

void Machine::installDefaults() {
  auto addService = [&](u16 name, u16 display, std::vector<u16> deps) {
    Service s;
    s.name = name;
    s.displayName = display;
    s.dependsOn = std::move(deps);
    s.processId = 1000 + static_cast<DWORD>(services.size()) * 4;
    services[name] = s;
  };
  addService(u"RpcSs", u"Remote Procedure Call (RPC)", {});
  addService(u"Spooler", u"Print Spooler", {u"RpcSs"});
  spooler::installDefaults(*this);
  // The driver folders, the system's libraries, the INF store and a few registered fonts.
  spooler::createDriverFolders(*this);
  installSystemLibraries();
  for (const char16_t* font : {u"Arial (TrueType)", u"Courier New (TrueType)", u"Times New Roman (TrueType)"})
    registry.setString(u"HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts", font, u"font.ttf");
  // A 64-bit system shows its 32-bit registry view under this key.
  if (os.systemArchitecture == 9 /*AMD64*/ || os.systemArchitecture == 6 /*IA64*/)
    registry.ensure(u"HKLM\\SOFTWARE\\Wow6432Node");
}

}  // namespace sim
