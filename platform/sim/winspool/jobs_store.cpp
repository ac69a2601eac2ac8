/*
 * Works on the machine's job queue, matching printer names without regard to case, and completes
 * printer deletions that had to wait. finishPendingDeletion takes a printer away only when it is
 * marked for deletion, has no jobs left and no open printer handle names it; otherwise it changes
 * nothing, so it can be called again whenever one of these conditions may have changed.
 */
#include "jobs_store.h"

#include <algorithm>

#include "../core/machine.h"
#include "spooler_store.h"
#include "../win/winspool.h"

namespace sim::jobs {

DWORD add(Machine& machine, u16view printer, u16view document, DWORD status) {
  return machine.jobQueue.add(printer, document, status, machine.computerName);
}

bool remove(Machine& machine, DWORD id) {
  auto& all = machine.jobQueue.jobs;
  auto it = std::find_if(all.begin(), all.end(), [&](const PrintJob& j) { return j.id == id; });
  if (it == all.end()) return false;
  // Copied out first, because erasing the job invalidates the iterator while the name is still
  // needed.
  u16 printer = it->printer;
  all.erase(it);
  // Has to follow the erase, or the job being removed would still be counted and keep its printer
  // alive.
  spooler::finishPendingDeletion(machine, printer);
  return true;
}

std::vector<PrintJob> of(Machine& machine, u16view printer) {
  std::vector<PrintJob> out;
  for (const PrintJob& j : machine.jobQueue.jobs)
    if (equalNoCase(j.printer, printer)) out.push_back(j);
  return out;
}

size_t count(Machine& machine, u16view printer) {
  return static_cast<size_t>(std::count_if(machine.jobQueue.jobs.begin(), machine.jobQueue.jobs.end(),
                                            [&](const PrintJob& j) { return equalNoCase(j.printer, printer); }));
}

void rename(Machine& machine, u16view from, u16view to) {
  for (PrintJob& j : machine.jobQueue.jobs)
    if (equalNoCase(j.printer, from)) j.printer = u16(to);
  // A listing error set for the old name moves along, so listing keeps failing under the new one.
  auto failing = machine.jobQueue.listingErrors.find(from);
  if (failing != machine.jobQueue.listingErrors.end()) {
    DWORD error = failing->second;
    machine.jobQueue.listingErrors.erase(failing);
    machine.jobQueue.listingErrors[u16(to)] = error;
  }
}

}  // namespace sim::jobs

namespace sim::spooler {

void finishPendingDeletion(Machine& machine, u16view printer) {
  auto p = findRegistration(machine, printer);
  if (!p || !(p->status & PRINTER_STATUS_PENDING_DELETION)) return;
  if (jobs::count(machine, p->name) != 0) return;
  bool held = false;
  machine.handles.each<PrinterHandle>(HandleKind::Printer, [&](uintptr_t, const PrinterHandle& h) {
    if (equalNoCase(h.name, p->name)) held = true;
  });
  if (!held) removePrinter(machine, p->name);
}

}  // namespace sim::spooler
