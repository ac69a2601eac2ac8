// R_DeletePrinter: deletes a printer unless a job blocks it, then sees to the default printer.
#include "common/default_printer.h"
#include "common/export_guard.h"
#include "common/handles.h"
#include "common/text.h"
#include "include/selvin.h"
#include "selvin/frame/ansi_names.h"
#include "selvin/frame/conventions.h"
#include "selvin/frame/probes.h"
#include "selvin/printers/printer_record.h"

namespace selvin {
namespace {

constexpr DWORD kAnyJobMode = 2;
// A job still being written or printed blocks the deletion; the status is a set of bits, so a
// job that is spooling and printing at once counts too.
constexpr DWORD kActiveJobBits = 0x8 | 0x10;  // JOB_STATUS_SPOOLING | JOB_STATUS_PRINTING

DWORD EnumerateJobs(HANDLE printer, DWORD count, kit::HeapBlock& block, DWORD& returned) {
  return EnumerateSpooler(
      [&](LPBYTE buffer, DWORD size, LPDWORD needed, LPDWORD got) {
        return EnumJobsA(printer, 0, count, 1, buffer, size, needed, got);
      },
      block, returned);
}

// 0 when no job blocks the deletion, 3009 when one does, else the error that kept it from
// being known.
DWORD BlockingJobs(HANDLE printer, DWORD mode) {
  kit::HeapBlock jobs;
  DWORD returned = 0;
  if (mode == kAnyJobMode || !Is32BitSystem()) {
    if (DWORD error = EnumerateJobs(printer, 1, jobs, returned)) return error;
    return returned ? kErrorJobsQueued : kErrorNone;
  }
  kit::HeapBlock record;
  if (DWORD error = ReadPrinterRecord(printer, record)) return error;
  DWORD queued = RecordOf(record)->cJobs;
  if (queued == 0) return kErrorNone;
  if (DWORD error = EnumerateJobs(printer, queued, jobs, returned)) return error;
  const JOB_INFO_1A* list = jobs.as<JOB_INFO_1A>();
  for (DWORD i = 0; i < returned; ++i)
    if (list[i].Status & kActiveJobBits) return kErrorJobsQueued;
  return kErrorNone;
}

bool IsDefaultPrinter(const char* name) {
  char current[kPathBufferBytes] = {};
  DWORD chars = sizeof(current);
  return GetDefaultPrinterA(current, &chars) && SameAnsiNameNoCase(current, name);
}

// False only when the spooler says there is no default printer: a default that cannot be read
// is not replaced.
bool HasDefaultPrinter() {
  DWORD chars = 0;
  if (GetDefaultPrinterA(nullptr, &chars)) return true;
  return GetLastError() != ERROR_FILE_NOT_FOUND;
}

// The first printer the spooler lists, other than the one just deleted (which may still be
// listed while a handle holds it), becomes the default.
void RepairDefaultPrinter(const char* deleted) {
  kit::PassDefaultOn<kit::Ansi>([deleted](const char* name) { return SameAnsiNameNoCase(name, deleted); });
}

DWORD DeleteUnlessBusy(const char* name, DWORD mode) {
  if (!name) return ERROR_INVALID_PARAMETER;
  PRINTER_DEFAULTSA defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE opened = nullptr;
  if (!OpenPrinterA(const_cast<LPSTR>(name), &opened, &defaults)) return LastErrorOf();
  kit::ScopedPrinter printer(opened);
  if (DWORD blocked = BlockingJobs(printer.get(), mode)) return blocked;
  bool wasDefault = IsDefaultPrinter(name);
  if (!DeletePrinter(printer.get())) return LastErrorOf();
  printer.reset();
  // Another default printer stays the default.
  if (wasDefault || !HasDefaultPrinter()) RepairDefaultPrinter(name);
  return kErrorNone;
}

}  // namespace
}  // namespace selvin

extern "C" DWORD WINAPI R_DeletePrinter(LPCSTR printer, DWORD mode) {
  return kit::Guarded<DWORD>(selvin::kErrorNoMemory, [&]() -> DWORD {
    return selvin::DeleteUnlessBusy(printer, mode);
  });
}
