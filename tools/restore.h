// The host's workflows on top of the kit's exports: re-creating the queues of a queue listing
// (--restore), and bringing the package's driver up to date without losing a queue
// (--upgrade-in-place: list, delete all, upgrade, re-create; on a failure in the middle the
// deleted queues are re-created at once).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "include/dravo.h"
#include "tools/queue_listing.h"
#include "tools/x64_driver.h"

namespace kittools {

// The exports the workflows call (resolved from Dravo.dll by the host on Windows).
struct QueueApi {
  decltype(&IsPrinterNameInUse) printerInUse = nullptr;
  decltype(&AddPavlixPrinterExt) addPrinter = nullptr;
  decltype(&AddPavlixPrinterExExt) addPrinterWithPort = nullptr;
  decltype(&DeletePavlixPrinter) deletePrinter = nullptr;
  decltype(&DeleteAllPavlixPrinters) deleteAll = nullptr;
  decltype(&ListPavlixQueues) listQueues = nullptr;
  decltype(&UpgradePavlixPrinterDriver) upgradeDriver = nullptr;
  decltype(&R_EnumRynPrinterDriversA) enumDrivers = nullptr;
  X64DriverApi x64;
};

enum class QueueOutcome { Recreated, Skipped, Failed, StillPresent };

// What became of one queue of the listing.
struct QueueResult {
  std::string printer;  // the printer name, or how to find the queue when the name is unusable
  QueueOutcome outcome = QueueOutcome::Failed;
  std::string call;     // the last export called for it; empty when none was
  DWORD result = 0;
  std::string reason;   // why it was skipped
};

// A restore: its lines in order (each call and note, as X64DriverStep entries) and each queue's
// outcome. ok only when every queue was re-created (or, when rolling back, is there).
struct RestoreRun {
  std::vector<X64DriverEntry> entries;
  std::vector<QueueResult> queues;
  size_t recreated = 0, skipped = 0, failed = 0, present = 0;
  std::string error;  // the listing could not be read: nothing was tried
  bool ok = false;
  std::string Summary() const;  // "restore: <n> re-created, <n> skipped, <n> failed[, <n> still present]"
};

// A result code by name, as the host prints it.
using Describe = std::function<std::string(DWORD)>;

// Reads the listing at `path` (a path as the kit sees it). A missing file is an error.
bool LoadListing(const WideText& path, std::vector<ListedQueue>& queues, std::string& error);

// Re-creates each queue of `queues` with the package in `folder`, in listing order. A queue
// whose values the printer needs are unusable, or whose printer name is in use, is skipped with
// the reason, and so is one whose name differs only in case from a printer's that is there. With
// `rollingBack` a queue whose printer is still there counts as present, not as skipped. Each
// queue is tried once; an add that left a printer half made is tried once more after that printer
// is deleted, and with `retry` (the queues were printers a moment ago) any failed add is.
// With `check` non-empty the package's queues are then listed to that file (deleted again), and
// a re-created printer that the listing shows other than its element (an add that reported
// success without every setting) is deleted and made once more.
RestoreRun RestoreQueues(const QueueApi& api, const WideText& folder, const std::vector<ListedQueue>& queues,
                         bool rollingBack, const WideText& check, const Describe& describe, bool retry = false);

// The check of RestoreQueues.
void CheckRecreated(const QueueApi& api, const WideText& folder, const std::vector<ListedQueue>& queues,
                    const WideText& check, const Describe& describe, RestoreRun& run);

// --restore: on 64-bit Windows the package's x64 driver first, then RestoreQueues.
RestoreRun RestoreFromListing(const QueueApi& api, const WideText& folder, const WideText& listing,
                              const Describe& describe);

// What an upgrade in place did.
struct UpgradeRun {
  std::vector<X64DriverEntry> entries;  // every step's lines, the restore's included, in order
  RestoreRun restore;                   // step 4, or the roll-back
  std::string failedStep;               // empty when every step succeeded
  bool deleted = false;                 // step 2 ran: queues were (or may have been) deleted
  bool ok = false;
};

// --upgrade-in-place with the package in `folder`, the listing written to `listing` (kept).
// Before anything is deleted the listing is read back and every queue of it must be one that can
// be re-created, and every printer of the package must be in it; otherwise nothing changes.
// Before that, the package's version must not be older than the installed driver's (unless
// `allowDowngrade`), and each printer of the package is saved whole (every setting the spooler
// lets a caller set, its printer data and its port list) to "<listing>.printers", which is read
// back; a queue is re-created on the first port of its list (the ports stay) and then given back
// every saved setting. A printer that cannot be saved, or whose ports are gone, stops the run
// before anything is deleted.
UpgradeRun UpgradeInPlace(const QueueApi& api, const WideText& folder, const WideText& listing,
                          const Describe& describe, bool allowDowngrade = false);

// Where an upgrade keeps the saved settings of its printers: beside its listing.
WideText SavedPrintersPath(const WideText& listing);

// A file for an upgrade's listing that does not exist yet: "<system drive>\Dravo upgrades\queues-<n>.xml"
// (the folder is created). Empty when no such name can be made.
WideText NewListingPath();

}  // namespace kittools
