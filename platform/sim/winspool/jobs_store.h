// The print jobs queued on the simulated spooler's printers. Tests queue and end jobs to make
// a printer busy; EnumJobs lists them and DeletePrinter waits for them (spooler_jobs.cpp).
#pragma once

#include <vector>

#include "../core/machine.h"

namespace sim {

namespace jobs {

// Queues a job on a printer (how a test makes the spooler busy); returns the job's id.
DWORD add(Machine& machine, u16view printer, u16view document = u"Document", DWORD status = 0);
// Ends a job. A printer pending deletion goes once no job and no handle holds it.
bool remove(Machine& machine, DWORD id);
// The jobs of one printer, in queue order (names match without regard to case).
std::vector<PrintJob> of(Machine& machine, u16view printer);
size_t count(Machine& machine, u16view printer);
// Moves a renamed printer's jobs to its new name.
void rename(Machine& machine, u16view from, u16view to);

}  // namespace jobs

namespace spooler {
// A printer pending deletion goes when no handle and no job holds it any more; ClosePrinter and
// the end of a job call this (jobs_store.cpp).
void finishPendingDeletion(Machine& machine, u16view printer);
}  // namespace spooler
}  // namespace sim
