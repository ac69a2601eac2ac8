// File operations that wait for the next start of the machine: MoveFileEx with
// MOVEFILE_DELAY_UNTIL_REBOOT records them in the Session Manager's "PendingFileRenameOperations"
// value as Windows does (pairs of NT paths "\??\C:\..."; an empty second path deletes, a "!"
// before it replaces), and a restart carries them out in order.
#pragma once

#include <utility>
#include <vector>

#include "../core/machine.h"

namespace sim::pending {

constexpr char16_t kSessionManagerKey[] = u"HKLM\\SYSTEM\\CurrentControlSet\\Control\\Session Manager";
constexpr char16_t kValueName[] = u"PendingFileRenameOperations";

// The recorded operations, in order: (source, target) as stored, target empty for a deletion.
std::vector<std::pair<u16, u16>> operations(Machine& machine);

// Schedules the deletion of `path` (a full Windows path) at the next start.
void schedule(Machine& machine, const u16& path);

// Restarts the machine: every loaded file is released, then the pending operations are carried
// out in order (one that cannot be done is skipped, as Windows does) and the value removed.
void restart(Machine& machine);

}  // namespace sim::pending
