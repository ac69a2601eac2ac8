// The populated machines the sweep's scenarios start from.
#pragma once

#include <string>
#include <vector>

#include "platform/sim/core/machine.h"
#include "platform/sim/winspool/spooler_store.h"
#include "sweep.h"

namespace sweepmachines {

// The package fixture mox3215 ("Ryn Mox 4200"), copied from memory to C:\Packages\mox3215\.
extern const char kPackageA[];
extern const char16_t kPackageW[];
extern const char kModelA[];
extern const char16_t kModelW[];
void copyPackage(sim::Machine& machine);

// A 32-bit Windows 7 workstation "PLOTROOM" with the package copied, TCP/IP ports IP_LAB,
// IP_OFFICE and IP_SPARE (unused), an LPR port "lprsrv:q1", a foreign driver "Other Laser" with
// its printer "Laser" on LPT1: (the default printer), two connections to \\S1 and \\S2.
void base(sim::Machine& machine);
// base, with the package's driver installed and two printers of it: "Lab Plotter" on IP_LAB
// (shared as LABPLOT, language DE, server plotsrv, queue plot) and "Office Plotter" on
// IP_OFFICE (queue office).
void populated(sim::Machine& machine);

// Adds the scenarios of each part.
void dravoScenarios(std::vector<sweep::Scenario>& out);
void identityScenarios(std::vector<sweep::Scenario>& out);
void selvinScenarios(std::vector<sweep::Scenario>& out);
void programScenarios(std::vector<sweep::Scenario>& out);

}  // namespace sweepmachines
