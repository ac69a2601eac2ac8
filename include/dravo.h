/* Dravo.dll: the Unicode installation library for command-line installer hosts.
 *
 * Every export returns a result code of pvx_results.h unless its comment says otherwise. Some
 * Windows errors are passed on as they are: ERROR_NOT_ENOUGH_MEMORY (8) by the exports that read
 * the package's INF, when memory runs out while it is read; and, by the exports that install the
 * package's driver, the error of a failed registration of the INF in the system's store,
 * ERROR_HANDLE_EOF (38) when the model's line or models section cannot be found or read, and
 * ERROR_NOT_ENOUGH_MEMORY (8) when the model's line cannot be read.
 * Strings are UTF-16. Fixed-size character fields hold one character less than their length.
 * Plain C; the records use the compiler's default alignment with the fields in this order. */
#ifndef DRAVO_H
#define DRAVO_H

#if defined(_WIN32) && !defined(KIT_SIMULATED_MACHINE)
#include <windows.h>
#elif defined(__cplusplus)
#include "../platform/win32.h"
#else
#include <stdint.h>
#include <uchar.h>
typedef char16_t WCHAR;
typedef uint32_t DWORD;
typedef int32_t LONG;
typedef int BOOL;
typedef WCHAR* LPWSTR;
typedef const WCHAR* LPCWSTR;
typedef char* LPSTR;
typedef const char* LPCSTR;
typedef void* LPVOID;
#define WINAPI
#endif

#include "pvx_results.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Setup flags (PVX_PRINTER_SETUP.Flags); only these bits are read. */
#define PVX_FLAG_DEFAULT   0x4u    /* make the printer the default printer */
#define PVX_FLAG_SHARED    0x8u    /* share the printer under ShareName */
#define PVX_FLAG_RAW_ONLY  0x1000u /* give the printer the RAW-only attribute */
#define PVX_FLAG_SECURE    0x8000u /* give the printer the kit's security descriptor */

/* Port types (PVX_PORT_SETUP.Type). */
#define PVX_PORT_SMB   0
#define PVX_PORT_TCPIP 1
#define PVX_PORT_LPR   2

/* Mode bits returned by ParseCommandLine: which export the host calls next. */
#define PVX_MODE_ADD            0x2u    /* AddPavlixPrinterExt, or AddPavlixPrinterExExt with CREATE_PORT */
#define PVX_MODE_MODIFY         0x4u    /* ModifyPavlixPrinterExt (target name and record) */
#define PVX_MODE_DELETE         0x8u    /* DeletePavlixPrinter (target name) */
#define PVX_MODE_DELETE_ALL     0x30u   /* remove every printer of the package */
#define PVX_MODE_V              0x40u   /* "/v" present */
#define PVX_MODE_CREATE_PORT    0x80u   /* "/tc", "/ts", "/tq" and "/tt" present: RynCreatePortExt */
#define PVX_MODE_TP             0x100u  /* "/tp" present */
#define PVX_MODE_TD             0x200u  /* "/td" present */
#define PVX_MODE_G              0x400u  /* "/g" alone */
#define PVX_MODE_CHECK_PORT     0x800u  /* IsPrintPortAlreadyExisting(PortName) */
#define PVX_MODE_CHECK_PRINTER  0x1000u /* IsPrinterNameInUse(PrinterName) */
#define PVX_MODE_CHECK_SHARE    0x2000u /* IsShareNameInUse(ShareName) */
#define PVX_MODE_LIST           0x4000u /* ListPavlixQueues(list file) */

/* Field lengths, in characters, terminator included. */
#define PVX_PRINTER_NAME_LEN 220
#define PVX_SHARE_NAME_LEN   80
#define PVX_PORT_NAME_LEN    64
#define PVX_LANGUAGE_LEN     4
#define PVX_DRIVER_NAME_LEN  220
#define PVX_PORT_SERVER_LEN  49
#define PVX_PORT_QUEUE_LEN   33
#define PVX_TARGET_NAME_LEN  220
#define PVX_LIST_FILE_LEN    260

/* The printer setup record: filled by ParseCommandLine, read by the record variants of the
 * printer exports. ServerName and QueueName are allocated by ParseCommandLine from the process
 * heap; the host may release them with HeapFree(GetProcessHeap(), 0, p). ParseCommandLine never
 * frees a pointer the record already holds. */
typedef struct PVX_PRINTER_SETUP {
  WCHAR PrinterName[PVX_PRINTER_NAME_LEN]; /* empty when adding: the queue name is used */
  WCHAR ShareName[PVX_SHARE_NAME_LEN];     /* empty: the printer name is used when shared */
  WCHAR PortName[PVX_PORT_NAME_LEN];
  DWORD Flags;                             /* PVX_FLAG_* */
  WCHAR Language[PVX_LANGUAGE_LEN];        /* "US", "UK", "FR", "DE", "NL", "IT", "ES", "JP" or empty */
  LPWSTR ServerName;                       /* null or empty: the local computer's name */
  LPWSTR QueueName;                        /* required when adding */
  WCHAR DriverName[PVX_DRIVER_NAME_LEN];   /* empty: the package's only model */
} PVX_PRINTER_SETUP;

/* The port setup record: filled in port-creation mode. */
typedef struct PVX_PORT_SETUP {
  LONG Type;                           /* PVX_PORT_SMB, PVX_PORT_TCPIP or PVX_PORT_LPR */
  WCHAR Name[PVX_PORT_NAME_LEN];       /* in/out: the port name */
  WCHAR Server[PVX_PORT_SERVER_LEN];   /* host name or dotted IPv4 address of the print server */
  WCHAR Queue[PVX_PORT_QUEUE_LEN];     /* queue on the print server */
} PVX_PORT_SETUP;

/* Parses an installer command line into the records and a mode word (PVX_MODE_*).
 * The records are written, never cleared first. On PVX_OK *mode holds the selected bits; on a
 * failure *mode is not written, except that "/v" writes (*mode | PVX_MODE_V) back at once.
 * A value whose raw text exceeds 259 characters gives PVX_BAD_COMMAND_LINE. A null command line
 * is taken as empty; a null mode pointer, or a null record or buffer that the selected mode
 * fills, gives PVX_INVALID_ARGUMENT. `reserved` is not read.
 * Results: PVX_OK; for a missing or malformed value, the code of that value
 * (PVX_BAD_COMMAND_LINE, PVX_BAD_PORT_TYPE, PVX_PORT_NAME_MISSING, PVX_PORT_SERVER_MISSING,
 * PVX_PORT_QUEUE_MISSING, PVX_QUEUE_NAME_MISSING, PVX_BAD_PRINTER_NAME, PVX_BAD_SHARE_NAME,
 * PVX_BAD_LANGUAGE, PVX_BAD_SERVER_NAME); PVX_INVALID_ARGUMENT; PVX_SYSTEM_ERROR when memory
 * runs out. Modify mode also gives PVX_BAD_PRINTER_NAME when no local printer has the "/m" name
 * or the spooler cannot be read. */
DWORD WINAPI ParseCommandLine(LPCWSTR commandLine, PVX_PRINTER_SETUP* printer, PVX_PORT_SETUP* port,
                              LPWSTR targetName /* PVX_TARGET_NAME_LEN */, LPVOID reserved,
                              LPWSTR listFile /* PVX_LIST_FILE_LEN */, DWORD* mode);

/* 1 when a local printer has exactly this name (case counts), else 0 (also for a name with
 * "\\", "!" or ",", a name over 219 characters, and when the spooler cannot be read). */
BOOL WINAPI IsPrinterNameInUse(LPCWSTR printerName);

/* 1 when the share name equals the name of a local printer or the share name of a shared local
 * printer, else 0. */
BOOL WINAPI IsShareNameInUse(LPCWSTR shareName);

/* 0 only when the port list was read and holds no such port; else 1 (also for an empty name
 * and when the port list cannot be read). */
BOOL WINAPI IsPrintPortAlreadyExisting(LPCWSTR portName);

/* The platform: system version (major * 65536 + minor), bitness (64 on 64-bit Windows, else 86)
 * and product class (1 workstation, 2 server with suite mask exactly 0x0010, 3 other server,
 * 0 domain controller). Returns PVX_OK, PVX_UNSUPPORTED_OS or PVX_UNSUPPORTED_PROCESSOR; the
 * system version is stored even when a later check fails. A null pointer is skipped. */
DWORD WINAPI R_GetTargetEnvironmentA(DWORD* systemVersion, DWORD* bitness, DWORD* productClass);

/* ---- printers ---- */

/* Creates a local printer for a driver model of the package in `folder` (the folder holding
 * oemsetup.inf, with a trailing backslash). In order, each returning its code on failure: the
 * entry checks; an empty folder (PVX_INF_NOT_FOUND); an empty queue name
 * (PVX_QUEUE_NAME_MISSING); an empty server name is replaced by the computer's name
 * (PVX_BAD_SERVER_NAME); the port must exist (PVX_PORT_NAME_MISSING, PVX_PORT_NOT_FOUND); an
 * empty printer name takes the queue name; the printer name must be free
 * (PVX_BAD_PRINTER_NAME, PVX_PRINTER_NAME_IN_USE); when shared (PVX_FLAG_SHARED) an empty share
 * name takes the printer name and the share must be free and not on a "\\" port
 * (PVX_BAD_SHARE_NAME, PVX_SHARED_ON_UNC_PORT, PVX_SHARE_NAME_IN_USE); the language must be
 * empty or one of "US", "UK", "FR", "DE", "NL", "IT", "ES", "JP" (PVX_BAD_LANGUAGE); the
 * package's driver is installed when absent or older (PVX_MODEL_NOT_IN_PACKAGE and the driver
 * installation's codes); then the printer is created ("WinPrint", "RAW", the kit's security
 * descriptor with PVX_FLAG_SECURE, printer data "Language", "Server", "Queue") and made the
 * default with PVX_FLAG_DEFAULT (PVX_ADD_PRINTER_FAILED). Texts longer than their record fields
 * (219, 79, 63, 3 and 219 characters) are refused by the step that checks the field.
 * Returns PVX_OK, or PVX_DRIVER_FILES_SET_ASIDE (also a success) when the driver installation
 * set files in use aside. Nothing is undone when a later step fails. */
DWORD WINAPI AddPavlixPrinter(LPCWSTR printerName, LPCWSTR shareName, LPCWSTR portName, DWORD flags, LPCWSTR language,
                              LPCWSTR serverName, LPCWSTR queueName, LPCWSTR driverName, LPCWSTR folder);

/* AddPavlixPrinter with the fields of the record; a null record gives PVX_INVALID_ARGUMENT. The
 * record is not changed. */
DWORD WINAPI AddPavlixPrinterExt(PVX_PRINTER_SETUP* printer, LPCWSTR folder);

/* AddPavlixPrinter that first creates or accepts the port as RynCreatePort does (its codes;
 * PVX_INVALID_ARGUMENT for a null port-name buffer) instead of requiring it, and copies the
 * final port name back into `portName` (PVX_PORT_NAME_LEN characters). */
DWORD WINAPI AddPavlixPrinterEx(LPCWSTR printerName, LPCWSTR shareName, LPWSTR portName /* in/out */, DWORD flags,
                                LPCWSTR language, LPCWSTR serverName, LPCWSTR queueName, LONG portType,
                                LPCWSTR portServer, LPCWSTR portQueue, LPCWSTR driverName, LPCWSTR folder);

/* AddPavlixPrinterEx with the printer record's fields (its PortName receives the final port
 * name) and the port record's Type, Server and Queue; a null record gives
 * PVX_INVALID_ARGUMENT. */
DWORD WINAPI AddPavlixPrinterExExt(PVX_PRINTER_SETUP* printer, PVX_PORT_SETUP* port, LPCWSTR folder);

/* ---- printer modification and deletion, the queue listing ---- */

/* Changes a printer of the package's driver in place. In order, each returning its code on
 * failure: the entry checks; an empty folder (PVX_INF_NOT_FOUND); the printer `currentName` must
 * exist (PVX_BAD_PRINTER_NAME); a new port must exist (PVX_PORT_NOT_FOUND) and not begin with
 * "\\" when the printer is shared (PVX_SHARED_ON_UNC_PORT); a new name must be free
 * (PVX_BAD_PRINTER_NAME, PVX_PRINTER_NAME_IN_USE; the printer's own name counts as taken); with
 * PVX_FLAG_SHARED an empty share name takes the new name, else the current one, and the share
 * must be free and not on a "\\" port (PVX_BAD_SHARE_NAME, PVX_SHARED_ON_UNC_PORT,
 * PVX_SHARE_NAME_IN_USE; the printer's own share counts as taken); the language must be empty or
 * one of "US", "UK", "FR", "DE", "NL", "IT", "ES", "JP" (PVX_BAD_LANGUAGE); the package's driver
 * must be installed (PVX_DRIVER_NOT_INSTALLED, PVX_MODEL_NOT_IN_PACKAGE, setup-information codes)
 * and be the printer's (PVX_DRIVER_MISMATCH). Then the printer is written: new name and port;
 * sharing is only ever added; RAW-only set or cleared as `flags` says; with PVX_FLAG_SECURE the
 * kit's security descriptor (owner Administrators, group Domain Users; off a domain the group is
 * Administrators). Printer data "Language", "Server" and "Queue" are written when given (null
 * keeps, and so does an empty server or queue); PVX_FLAG_DEFAULT makes it the default printer.
 * A `flags` of 0 changes no sharing, attaches no descriptor and clears RAW-only.
 * PVX_SYSTEM_ERROR when the printer cannot be read or written. Nothing is undone on a failure
 * after the printer was written. */
DWORD WINAPI ModifyPavlixPrinter(LPCWSTR currentName, LPCWSTR newName, LPCWSTR shareName, LPCWSTR portName,
                                 DWORD flags, LPCWSTR language, LPCWSTR serverName, LPCWSTR queueName,
                                 LPCWSTR folder);

/* ModifyPavlixPrinter with the record's PrinterName (new name, empty keeps), ShareName,
 * PortName (empty keeps), Flags, Language, ServerName and QueueName; DriverName is not read. A
 * null record gives PVX_INVALID_ARGUMENT. */
DWORD WINAPI ModifyPavlixPrinterExt(LPCWSTR currentName, PVX_PRINTER_SETUP* printer, LPCWSTR folder);

/* Deletes one local printer of the package's driver. The entry checks; the name must name a
 * local printer (PVX_BAD_PRINTER_NAME); the package's driver must be installed and be the
 * printer's (PVX_MODEL_NOT_IN_PACKAGE, PVX_DRIVER_NOT_INSTALLED, PVX_DRIVER_MISMATCH); an empty
 * folder gives PVX_INF_NOT_FOUND. A printer with jobs stays (PVX_PRINTER_HAS_JOBS). Before the
 * deletion the user's data of the printer under HKCU\Printers\Information\vQuill is removed
 * (a file it names is deleted only when it lies inside the user's profile folder); a deleted
 * default printer passes the default to the first remaining printer. Returns PVX_OK,
 * PVX_DELETE_PENDING (the spooler still holds the printer: open handles or jobs; it goes when
 * they do), PVX_DELETE_PRINTER_FAILED, PVX_SYSTEM_ERROR (the printer cannot be read). */
DWORD WINAPI DeletePavlixPrinter(LPCWSTR printerName, LPCWSTR folder);

/* DeletePavlixPrinter, then RynDeletePort on each of the printer's ports (a pooled printer has
 * several, separated by ","; a printer without a port has none to delete): its codes
 * (PVX_PORT_IN_USE when another printer still prints to one of them, the others still being
 * deleted; PVX_PORT_BUILT_IN, ...). */
DWORD WINAPI DeletePavlixPrinterEx(LPCWSTR printerName, LPCWSTR folder);

/* Deletes every local printer of the package's driver, then the driver. When there are printers
 * the spooler and its dependent services are restarted first (every dependent that ran is started
 * again, even when the stop failed part-way). A printer with jobs or a pending deletion is noted
 * and the others follow; the driver then stays and PVX_PRINTER_HAS_JOBS (before
 * PVX_DELETE_PENDING) is returned. Any other failed deletion stops at once
 * (PVX_DELETE_PRINTER_FAILED). The driver: PVX_OK, PVX_DRIVER_FILES_SET_ASIDE, PVX_DRIVER_IN_USE,
 * PVX_DELETE_DRIVER_FAILED, PVX_DRIVER_DIR_UNREADABLE, PVX_SYSTEM_ERROR. */
DWORD WINAPI DeleteAllPavlixPrinters(LPCWSTR folder);

/* DeleteAllPavlixPrinters that also deletes the ports of each printer it deleted (each of a
 * pooled printer's ports; none for a printer without a port); a port still in use by another
 * printer is kept (the deletions go on), any other failure of RynDeletePort is returned at once.
 * PVX_SYSTEM_ERROR also when the ports cannot be listed. */
DWORD WINAPI DeleteAllPavlixPrintersEx(LPCWSTR folder);

/* Writes the queue listing of the package's printers to `listFile` (a path), replacing the file:
 * UTF-16 little-endian with a byte-order mark, CRLF line ends, no indentation:
 *   <?xml version="1.0" encoding="UTF-16"?>
 *   <Queues>
 *   <queue name="QUEUE">                         (per printer, in the spooler's order)
 *   <printer nameid="NAME" shareid="SHARE" languageid="DE" attr="12"/>
 *   <port nameid="PORT" type="TCPIP" serverid="HOST" queueid="QUEUE"/>
 *   </queue>
 *   </Queues>
 * shareid only for a shared printer, languageid only with a "Language" value, attr the shared,
 * default and RAW-only bits in decimal; a value that is missing or unreadable is "!ERROR". The
 * port element ends after nameid for FILE:, COM1: to COM4: and LPT1: to LPT3:; an LPR port
 * "server:queue" gives type "LPR". Values are escaped (&amp; &lt; &gt; &quot; &apos;; tab, line
 * feed and carriage return as &#9; &#10; &#13;) and a character XML does not allow is written as "?". Printers without a "Queue" text are left out.
 * With no printer of the package no file is written (PVX_OK). Returns PVX_OK,
 * PVX_FILE_WRITE_FAILED (the file cannot be created or completely written: it is then deleted),
 * PVX_SYSTEM_ERROR (also when the ports cannot be listed; no file is then written), the entry
 * checks' codes and PVX_DRIVER_NOT_INSTALLED,
 * PVX_MODEL_NOT_IN_PACKAGE, PVX_INF_NOT_FOUND, PVX_INF_INVALID. */
DWORD WINAPI ListPavlixQueues(LPCWSTR packageFolder, LPCWSTR listFile);

/* ---- ports ---- */

/* Creates a Standard TCP/IP port in LPR mode (port 515, double spool), or accepts an existing
 * TCP/IP port of that name that serves `server` or `queue`. `portName` is a buffer of
 * PVX_PORT_NAME_LEN characters, read and written:
 *   TCP/IP with an empty name: the name "<queue> on <server>" is built and then created or
 *     accepted as a given name would be;
 *   LPR: "<server>:<queue>"; SMB: "\\<server>\<queue>". These ports are not created: the
 *     built name is accepted (PVX_OK) when such a port exists, otherwise
 *     PVX_PORT_TYPE_UNSUPPORTED.
 * `server` is a host name or a dotted IPv4 address; the zero-padded form nnn.nnn.nnn.nnn goes
 * into the monitor's address field, any other text into its host-name field.
 * Results: PVX_OK; PVX_INVALID_ARGUMENT (null name buffer, null or empty server or queue, a
 * server over 48 or a queue over 32 characters, a port name that would hold a comma: a built
 * name's server or queue, or a given TCP/IP name, with ",", since a printer's port text is a
 * comma-separated list; nothing is created and the name buffer is left as it was);
 * PVX_PORT_NAME_TOO_LONG (a built name over 63
 * characters, or a given name with no terminator within 64); PVX_PORT_EXISTS_DIFFERENT;
 * PVX_PORT_CONFIG_UNREADABLE; PVX_PORT_TYPE_UNSUPPORTED; PVX_TCPIP_MONITOR_MISSING;
 * PVX_PORT_MONITOR_UNAVAILABLE; PVX_ADD_PORT_FAILED; PVX_SYSTEM_ERROR. No entry checks. */
DWORD WINAPI RynCreatePort(LONG portType, LPWSTR portName /* PVX_PORT_NAME_LEN, in/out */, LPCWSTR server,
                           LPCWSTR queue);

/* RynCreatePort with the record's Type, Name (in/out), Server and Queue; a null record gives
 * PVX_INVALID_ARGUMENT. */
DWORD WINAPI RynCreatePortExt(PVX_PORT_SETUP* port);

/* Deletes a port through the monitor that serves it ("Local Port", "Standard TCP/IP Port" or
 * "LPR Port", told by the port's description or else its monitor's name). Results: PVX_OK;
 * PVX_PORT_NOT_FOUND; PVX_PORT_BUILT_IN (FILE:, COM1: to COM4:, LPT1: to LPT3:);
 * PVX_PORT_MONITOR_UNAVAILABLE; PVX_PORT_IN_USE (a local printer prints to it, alone or as one of
 * its pooled ports); PVX_DELETE_PORT_FAILED; PVX_SYSTEM_ERROR. No entry checks. */
DWORD WINAPI RynDeletePort(LPCWSTR portName);

/* ---- drivers ---- */

/* Installs or upgrades the package's driver (the package must list exactly one model) for
 * "Windows NT x86": the entry checks, then the installed driver's identity file is compared with
 * the package's. Returns PVX_DRIVER_UP_TO_DATE when nothing needed doing, PVX_PACKAGE_OLDER when
 * the installed driver is newer, PVX_OK or PVX_DRIVER_FILES_SET_ASIDE after an installation, or
 * the failure of the step that failed. The folder ends with a backslash. */
DWORD WINAPI UpgradePavlixPrinterDriver(LPCWSTR packageFolder);

/* Registers the package's INF and installs the model's driver from files the caller has staged
 * in the driver folder of the environment: architecture 86 ("Windows NT x86") or 64
 * ("Windows x64"); a system major version below 4 uses the older spooler call. Returns 0 for
 * another architecture or a null or empty string, PVX_SYSTEM_ERROR when a string cannot be
 * converted, else the installation's code (PVX_OK, PVX_DRIVER_FILES_SET_ASIDE, ...). */
DWORD WINAPI R_UpgradePrinterDriverA(DWORD architecture, DWORD majorVersion, LPCSTR model, LPCSTR packageFolder);

/* ---- the system INF store (ANSI strings in the ANSI code page) ---- */

/* Family bits of R_CheckingForPackageOnSystemA's mask are the PVX_FAMILY_* values. */

/* Registers the package's INF (its full path) in the system INF store and writes its published
 * name in upper case (for example "OEM12.INF") into `publishedName`, a buffer of 260 bytes.
 * Returns PVX_OK, PVX_PACKAGE_ALREADY_PRESENT (the store holds the same INF; its name is still
 * written), PVX_PACKAGE_INSTALL_FAILED (no name written), or PVX_SYSTEM_ERROR (a null buffer, a
 * path that cannot be converted, a name that does not fit). */
DWORD WINAPI R_InstallPackageA(LPCSTR infPath, LPSTR publishedName /* 260 bytes */);

/* Removes a published INF ("oem<digits>.inf", any case, no folder; any other name gives
 * PVX_PACKAGE_UNINSTALL_FAILED). A system version (major * 65536 + minor) below 0x50001 deletes
 * the INF and its .pnf directly; later systems use the store's removal with the force flag.
 * Returns PVX_OK, PVX_PACKAGE_UNINSTALL_FAILED, PVX_PACKAGE_PATH_FAILED or PVX_SYSTEM_ERROR. */
DWORD WINAPI R_UninstallPackageA(DWORD systemVersion, LPCSTR publishedName);

/* Lists the kit's packages in the store whose family has a bit in common with the mask: their
 * published names joined by "!" and their driver versions joined by "!", in the store's order.
 * Capacities are in bytes, terminator included. Returns PVX_OK with the count (0: the buffers are
 * untouched), PVX_INVALID_ARGUMENT for a null output, PVX_SYSTEM_ERROR when a list does not fit,
 * the store's folder cannot be listed or memory runs out (the count is then untouched),
 * PVX_TEXT_CONVERSION_FAILED. */
DWORD WINAPI R_CheckingForPackageOnSystemA(DWORD familyMask, LPSTR names, DWORD namesCapacity, LPSTR versions,
                                           DWORD versionsCapacity, DWORD* count);

/* ---- driver enumeration and scenario checks ---- */

/* The package's models installed as drivers of the environment of `architecture` (86, 64, or
 * another value for the calling environment), joined by "!" into `drivers` (260 bytes), and their
 * count. Returns 0 for a null, empty or unconvertible folder; PVX_INVALID_ARGUMENT when an output
 * is null, the models cannot be read or the drivers cannot be enumerated; PVX_SYSTEM_ERROR when
 * the list does not fit 260 bytes; else PVX_OK. */
DWORD WINAPI R_EnumRynPrinterDriversA(LPCSTR packageFolder, LPSTR drivers /* 260 bytes */, DWORD* count,
                                      DWORD architecture);

/* 1 when the package's Tam identity file is newer than the installed one (x64 non-zero: the
 * driver folder of "Windows x64"), else 0. */
DWORD WINAPI R_CheckingForUpgradeScenarioA(LPCSTR packageFolder, DWORD x64);

/* 1 with the count of distinct print servers whose printers the current user is connected to
 * with one of the package's drivers and, when there are any, their names joined by ", " in
 * `servers` (260 bytes; untouched for none). 0 for a null argument, unreadable models, a failed
 * query, or names that do not fit 260 bytes. Servers that do not answer are left out. */
DWORD WINAPI R_AreDriversInstalledOverConnectionsA(LPCSTR packageFolder, DWORD* count, LPSTR servers);

/* 1 when the name of a registered font contains the text (case counts), else 0. */
DWORD WINAPI R_CheckSystemFontA(LPCSTR fontName);

/* Returns after 1500 ms. */
void WINAPI R_SleepABit(void);

#ifdef __cplusplus
}
#endif

#endif /* DRAVO_H */
