// The print jobs queued on the simulated spooler's printers. Tests queue and end jobs to make
// a printer busy; EnumJobs lists them and DeletePrinter waits for them (spooler_jobs.cpp).
#pragma once

#include <map>
#include <vector>

#include "../core/text.h"
#include "../win/base.h"

namespace sim {

class Machine;

struct PrintJob {
  DWORD id = 0;
  u16 printer;
  u16 document;
  u16 user = u"Administrator";
  u16 machineName = u"\\\\WORKSTATION";
  u16 datatype = u"RAW";
  DWORD status = 0;  // JOB_STATUS_* bits
  DWORD priority = 1;
  DWORD totalPages = 1;
  DWORD pagesPrinted = 0;
  DWORD size = 1024;
};

// Every printer's jobs in the order they were submitted.
struct JobQueue {
  DWORD nextId = 2;
  std::vector<PrintJob> jobs;
  // Printers whose jobs cannot be listed, with the error EnumJobs fails with (a captured spooler
  // that could not list them answers the same way here).
  std::map<u16, DWORD, NoCaseLess> listingErrors;
};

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
}  // namespace sim
