// Print jobs and printer deletion in the simulated spooler: EnumJobs, DeletePrinter, and the
// pending deletion that waits for the printer's last handle and last job.
#include "jobs_store.h"
#include "../core/machine.h"
#include "spooler.h"

using namespace sim;
using namespace sim::spooler;

namespace {

// The texts of a level-1 job. They must be the same ones that fillJob1() puts, since one side is
// for measuring and the other for writing.
template <class Ch>
std::vector<u16> jobStrings1(const PrintJob& j) {
  return {j.printer, j.machineName, j.user, j.document, j.datatype};
}

// The position is passed in because a job does not know its place in the queue; enumJobs() works
// it out.
template <class Info, class Ch>
void fillJob1(Info& r, const PrintJob& j, Packer<Ch>& k, DWORD position) {
  r.JobId = j.id;
  r.pPrinterName = k.put(j.printer);
  r.pMachineName = k.put(j.machineName);
  r.pUserName = k.put(j.user);
  r.pDocument = k.put(j.document);
  r.pDatatype = k.put(j.datatype);
  // No status text is offered. The null pointer leaves the numeric Status as the state to read.
  r.pStatus = nullptr;
  r.Status = j.status;
  r.Priority = j.priority;
  r.Position = position;
  r.TotalPages = j.totalPages;
  r.PagesPrinted = j.pagesPrinted;
}

// The user appears twice on purpose: fillJob2() puts it once as the user name and once as the name
// to notify. Dropping one would leave the texts measured short.
template <class Ch>
std::vector<u16> jobStrings2(const PrintJob& j, const Printer& p) {
  return {j.printer, j.machineName, j.user, j.document, j.user, j.datatype, p.printProcessor, p.driverName};
}

template <class Info, class Ch>
void fillJob2(Info& r, const PrintJob& j, const Printer& p, Packer<Ch>& k, DWORD position) {
  r.JobId = j.id;
  r.pPrinterName = k.put(j.printer);
  r.pMachineName = k.put(j.machineName);
  r.pUserName = k.put(j.user);
  r.pDocument = k.put(j.document);
  r.pNotifyName = k.put(j.user);
  r.pDatatype = k.put(j.datatype);
  r.pPrintProcessor = k.put(p.printProcessor);
  // The fields set to null in this record have no counterpart in jobStrings2(), so they take no
  // room. Giving one a value means adding its text there too.
  r.pParameters = nullptr;
  r.pDriverName = k.put(p.driverName);
  r.pDevMode = nullptr;
  r.pStatus = nullptr;
  r.pSecurityDescriptor = nullptr;
  r.Status = j.status;
  r.Priority = j.priority;
  r.Position = position;
  r.TotalPages = j.totalPages;
  r.Size = j.size;
  r.PagesPrinted = j.pagesPrinted;
}

// Positions in the queue count from 1; `firstJob` counts from 0.
template <class I1, class I2, class Ch>
BOOL enumJobs(HANDLE handle, DWORD firstJob, DWORD count, DWORD level, LPBYTE buffer, DWORD size, LPDWORD needed,
              LPDWORD returned, const char* fn) {
  if (faulted(fn) || spoolerDown()) return FALSE;
  auto p = printerOf(handle);
  if (!p) return FALSE;
  if (!needed || !returned) {
    setError(RPC_X_NULL_REF_POINTER);
    return FALSE;
  }
  if (level != 1 && level != 2) {
    setError(ERROR_INVALID_LEVEL);
    return FALSE;
  }
  // An error can be laid down for a printer by name, and its listing then fails with that code. It
  // is looked up after the parameter checks, so a wrong level is reported first.
  auto failing = m().jobQueue.listingErrors.find(p->name);
  if (failing != m().jobQueue.listingErrors.end()) {
    setError(failing->second);
    return FALSE;
  }
  std::vector<PrintJob> all = jobs::of(m(), p->name);
  std::vector<std::pair<PrintJob, DWORD>> window;  // a job and its position
  // With five jobs, firstJob 1 and count 2, the loop takes indexes 1 and 2 and gives them
  // positions 2 and 3. Positions refer to the whole queue, not to the window. A firstJob past the
  // end leaves the window empty, which is not treated as an error here.
  for (size_t i = firstJob; i < all.size() && window.size() < count; ++i)
    window.push_back({all[i], static_cast<DWORD>(i + 1)});
  // Level 2 takes the print processor and driver name from the printer, not from the job. The
  // functions below refer to this copy, which lives until packing is done.
  const Printer printer = *p;
  if (level == 1)
    return packRecords<I1, Ch>(
        window, buffer, size, needed, returned, [](const auto& e) { return jobStrings1<Ch>(e.first); },
        [](I1& r, const auto& e, Packer<Ch>& k) { fillJob1<I1, Ch>(r, e.first, k, e.second); });
  return packRecords<I2, Ch>(
      window, buffer, size, needed, returned, [&](const auto& e) { return jobStrings2<Ch>(e.first, printer); },
      [&](I2& r, const auto& e, Packer<Ch>& k) { fillJob2<I2, Ch>(r, e.first, printer, k, e.second); });
}

}  // namespace

BOOL WINAPI EnumJobsA(HANDLE printer, DWORD firstJob, DWORD count, DWORD level, LPBYTE buffer, DWORD size,
                      LPDWORD needed, LPDWORD returned) {
  return enumJobs<JOB_INFO_1A, JOB_INFO_2A, CHAR>(printer, firstJob, count, level, buffer, size, needed, returned,
                                                  "EnumJobsA");
}

BOOL WINAPI EnumJobsW(HANDLE printer, DWORD firstJob, DWORD count, DWORD level, LPBYTE buffer, DWORD size,
                      LPDWORD needed, LPDWORD returned) {
  return enumJobs<JOB_INFO_1W, JOB_INFO_2W, WCHAR>(printer, firstJob, count, level, buffer, size, needed, returned,
                                                   "EnumJobsW");
}

// The printer is marked pending deletion and goes when its last handle closes (the caller's own
// included) and its last job has ended.
BOOL WINAPI DeletePrinter(HANDLE handle) {
  if (faulted("DeletePrinter") || spoolerDown()) return FALSE;
  PrinterHandle* h = nullptr;
  // printerOf() also hands back the handle's own record through h, which is needed for the access
  // rights it was opened with.
  auto p = printerOf(handle, &h);
  if (!p) return FALSE;
  bool win9x = m().os.platform == VER_PLATFORM_WIN32_WINDOWS;  // no access rights there
  // A printer that has a server name is refused whatever the rights. Otherwise either DELETE or
  // PRINTER_ACCESS_ADMINISTER is enough, and on the Windows 9x platform the rights are not looked
  // at.
  if (!p->serverName.empty() || (!win9x && !(h->access & (DELETE | PRINTER_ACCESS_ADMINISTER)))) {
    setError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  // Deleting a printer that is already pending succeeds without storing it again.
  if (!(p->status & PRINTER_STATUS_PENDING_DELETION)) {
    p->status |= PRINTER_STATUS_PENDING_DELETION;
    // Stores the printer with its new status bit. Nothing is removed here, so TRUE means that the
    // deletion was accepted, not that the printer is gone.
    addPrinter(m(), *p);
  }
  return TRUE;
}
