// ryntamid's exports: the string table through GetString and the small exports without logic.
#include "identity/ryntamid.h"
#include "machines.h"

namespace sweepmachines {

namespace {
// The library as a loaded module of the machine, its resources compiled from ryntamid.rc.
void withIdentity(sim::Machine& m) {
  base(m);
  sim::Module mod;
  mod.name = u"ryntamid.dll";
  sim::addResources(mod, RYNTAMID_RES);
  m.modules[mod.name] = mod;
  // Loaded as a host loads it; the machine's accounting before the call counts it.
  DllMain(LoadLibraryW(W("ryntamid.dll")), 1 /*DLL_PROCESS_ATTACH*/, nullptr);
}

sweep::Scenario make(const char* name, const char* label, std::function<DWORD()> call, std::set<DWORD> results) {
  sweep::Scenario s;
  s.exportName = name;
  s.label = label;
  s.setup = withIdentity;
  s.call = std::move(call);
  s.style = sweep::Style::Answer;
  s.documented = std::move(results);
  return s;
}
}  // namespace

void identityScenarios(std::vector<sweep::Scenario>& out) {
  // The first string of the table and an id without one; the count of characters or 0.
  static WCHAR buffer[kRyntamidBufferChars];
  static DWORD length = 0;
  {
    sim::Machine m;
    m.installDefaults();
    sim::ScopedMachine scope(m);
    withIdentity(m);
    length = static_cast<DWORD>(GetString(1, buffer));
  }
  out.push_back(make("GetString", "a string of the table", [] { return DWORD(GetString(1, buffer)); }, {0, length}));
  out.push_back(make("GetString", "an id without a string", [] { return DWORD(GetString(9999, buffer)); }, {0}));
  out.push_back(make("_Z7fnParamv", "returns 42", [] { return DWORD(fnParam()); }, {42}));
  out.push_back(make("nParam", "read", [] { return DWORD(nParam); }, {0}));
  out.push_back(make("_ZN6CParamC1Ev", "constructs", [] {
    CParam p;
    (void)p;
    return DWORD(0);
  }, {0}));
  out.push_back(make("_ZN6CParamC2Ev", "constructs (base form)", [] {
    CParam p;
    (void)p;
    return DWORD(0);
  }, {0}));
  out.push_back(make("_ZN6CParamaSERKS_", "assigns", [] {
    CParam a, b;
    a = b;
    return DWORD(0);
  }, {0}));
}

}  // namespace sweepmachines
