// Printer drivers of the simulated spooler beyond their registry keys: the environments a caller
// means, the driver folders and their version folder "3", installing a driver's files (a file in
// use is set aside into a numbered subfolder of "3", as the spooler does), and the printer
// connections of the current user with the print servers behind them.
#pragma once

#include <optional>
#include <vector>

#include "spooler_store.h"

namespace sim::spooler {

// The environment a caller names, spelled as the spooler spells it; with none named, the calling
// process's own ("Windows NT x86" for a 32-bit process, also on 64-bit Windows). Empty for an
// environment the spooler does not serve.
u16 canonicalEnvironment(u16view environment);
// "<system dir>\spool\drivers\W32X86" or "...\x64" for a canonical environment name.
u16 driverFolder(u16view environment);
// The folders a new machine has: the driver folder of each environment and its folder "3".
void createDriverFolders(Machine& machine);
// Registers "winspool.drv" with the entry points a caller may bind at run time.
void registerSpoolerLibrary(Machine& machine);

// A driver's file as the spooler reports it: a bare name lies in "<driver folder>\3".
u16 installedPath(u16view environment, u16view file);

// Copies the files of a driver into "<driver folder>\3". A source is a full path or a name in the
// driver folder. A file in use in "3" is moved to a new numbered subfolder first. Returns 0 or
// the Windows error (ERROR_FILE_NOT_FOUND for a missing source).
DWORD installDriverFiles(Machine& machine, u16view environment, const std::vector<u16>& sources);

// True when a local printer uses the driver.
bool driverUsedByPrinter(Machine& machine, u16view name);

// ---- printer connections of the current user and the print servers behind them ----
struct Connection {
  u16 server;   // "\\\\S1"
  u16 printer;  // "P1", the share name on the server
  u16 driver;   // the driver the server's printer uses
};
// Adds a connection to \\server\printer (server given without backslashes) whose printer uses
// `driver`; the server is reachable until setServerReachable says otherwise.
void addConnection(Machine& machine, u16view server, u16view printer, u16view driver);
void setServerReachable(Machine& machine, u16view server, bool reachable);
bool serverReachable(Machine& machine, u16view server);
std::vector<Connection> connections(Machine& machine);
// The connection named "\\\\server\\printer", or nothing.
std::optional<Connection> findConnection(Machine& machine, u16view fullName);

}  // namespace sim::spooler
