// The INF store of the simulated machine: "<Windows dir>\INF", where a package's INF is published
// under the name oemN.inf (the lowest free N) with its precompiled oemN.pnf, and its catalog
// file kept as oemN.cat under "<system dir>\CatRoot". The same INF (the same bytes) is published
// once. State lives in those files alone.
#pragma once

#include "../core/machine.h"

namespace sim::infstore {

u16 infFolder(Machine& machine);

// Publishes the INF at the full path `source`. The catalog file its [Version] section names must
// lie beside it. Returns 0 with the published path, or a Windows error: ERROR_FILE_NOT_FOUND
// (INF or catalog missing), ERROR_FILE_EXISTS with the existing path (the same INF is published
// and `noOverwrite` is set).
DWORD publish(Machine& machine, u16view source, bool noOverwrite, u16* published);

// Removes the published INF `name` (oemN.inf, no folder) with its .pnf and catalog. Returns 0,
// ERROR_INVALID_PARAMETER (not such a name) or ERROR_FILE_NOT_FOUND.
DWORD uninstall(Machine& machine, u16view name);

// The INF folder and "setupapi.dll" as a library that LoadLibrary finds.
void installDefaults(Machine& machine);

}  // namespace sim::infstore
