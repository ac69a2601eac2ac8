/* Selvin.dll: the exports that the wizard host's scripts call.
 *
 * Plain C. Every export is undecorated and uses the WINAPI (stdcall) calling form. Strings are
 * NUL-terminated 8-bit strings in the system's ANSI code page; every output buffer belongs to the
 * caller. A list of names comes back as one string in which each name, the last one included, is
 * followed by a line feed ("\n"); an empty list is the empty string.
 *
 * Result styles:
 *   E  0 on success, otherwise a Win32 error code.
 *   B  nonzero (1) on success, 0 on failure.
 *   N  a count of items, 0 or more; -1 where the export can fail.
 *   R  a result code of include/pvx_results.h; PVX_OK (0x10001) is the only success.
 * No export lets an exception out to its caller: when memory runs out inside the library, an
 * export answers with its failure value (8 for style E, 0 for B, -1 for N where it can fail,
 * PVX_SYSTEM_ERROR for R; each export's own text names any other). */
#ifndef SELVIN_H
#define SELVIN_H

#if defined(_WIN32) && !defined(KIT_SIMULATED_MACHINE)
#include <windows.h>
#elif defined(__cplusplus)
#include "platform/win32.h"
#else
/* Off Windows, plain C sees the 32-bit types the exports use. */
#include <stdint.h>
#ifndef WINAPI
#define WINAPI
#endif
typedef uint32_t DWORD;
typedef char* LPSTR;
typedef const char* LPCSTR;
typedef struct HWND__* HWND;
#endif

#include "pvx_results.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- spooler service ---- */

/* Room a dependent-service list needs: every dependent name (at most 256 characters each) plus
 * its line feed, and the terminating NUL. */
#define SELVIN_SERVICE_NAME_ROOM 257u
#define SELVIN_SERVICE_LIST_BYTES(count) ((count) * SELVIN_SERVICE_NAME_ROOM + 1u)

/* Stops the print spooler service and the active services that depend on it. Style R.
 *
 * `list` receives the names of the dependent services that were stopped, each followed by a line
 * feed, in the order they were stopped; `count` receives their number. The export cannot know
 * the size of `list`: the caller must pass room for every dependent service of the spooler,
 * SELVIN_SERVICE_LIST_BYTES(number of dependents) bytes (a buffer of 257 bytes per dependent plus
 * one is always enough). Neither `list` nor `count` is written when the spooler was already
 * stopped or has no active dependents, so the caller should set them to "" and 0 first.
 *
 * PVX_ACCESS_DENIED          the service manager or the spooler cannot be opened
 * PVX_SPOOLER_STOP_FAILED    the spooler's status cannot be read, or it does not stop in time
 * PVX_SYSTEM_ERROR           the dependent services cannot be listed
 * PVX_DEPENDENT_STOP_FAILED  a dependent service cannot be opened, stopped or queried
 * PVX_INVALID_ARGUMENT       `list` or `count` is null while there are dependents to record */
DWORD WINAPI R_StopPrintSpoolerService(LPSTR list, DWORD* count);

/* Starts the print spooler service and then, in list order, the first `count` services named in
 * `list` (the text that R_StopPrintSpoolerService wrote). Each name must end with a line feed and
 * be shorter than 260 characters. Nothing is started and the list is not read when the spooler
 * already runs; otherwise the spooler is started first and the list is read only then. Style R.
 *
 * PVX_ACCESS_DENIED           the service manager, the spooler or a listed service cannot be opened
 * PVX_SPOOLER_START_FAILED    the spooler cannot be started or does not reach the running state
 * PVX_SERVICE_QUERY_FAILED    a status cannot be read right after a start
 * PVX_DEPENDENT_START_FAILED  a listed service cannot be started or does not reach the running
 *                             state, or the list is malformed (`list` null while `count` is not 0,
 *                             fewer than `count` names, a name empty, without line feed or too long);
 *                             the spooler then runs */
DWORD WINAPI R_StartPrintSpoolerService(LPCSTR list, DWORD count);

/* Tells whether the print spooler service runs. Style R: PVX_OK when it runs,
 * PVX_SPOOLER_NOT_RUNNING when it does not, PVX_SERVICE_QUERY_FAILED when its status cannot be
 * read, PVX_ACCESS_DENIED when the service manager or the service cannot be opened. */
DWORD WINAPI R_GetPrintSpoolerServiceStatus(void);

/* ---- package INF and version resources ---- */

/* Lists the models of "<packageFolder>oemsetup.inf" (the folder ends with a backslash and holds
 * at most 247 characters) in `buffer` of `size` bytes: names separated by line feeds, none after
 * the last; a name equal to the one just before it is left out. The models section is chosen
 * for x86 when `environment` is exactly "Windows NT x86", for x64 otherwise: with one decoration
 * on the "Manufacturer" line, "Ryn" for x86 and "Ryn.NTamd64" for x64 ("Ryn,NTamd64"); with
 * several, the one that best fits the running Windows of that architecture ("Ryn,NTx86,NTamd64,
 * NTamd64.6.0" gives "Ryn.NTx86" and, on 6.0 or later, "Ryn.NTamd64.6.0"), the plain section for
 * x86 when none fits. Style E:
 * 0; 122 when the names do not fit (each name counted with a terminator; the names that fitted
 * stay); 8 when memory runs out or the folder is too long; 3 when the folder is empty (as when
 * it does not exist); 87 for a null argument; 0xE0000102 (ERROR_LINE_NOT_FOUND) when no x64
 * decoration fits; otherwise the error of the setup call that failed. */
DWORD WINAPI R_GetModelName(LPSTR buffer, LPCSTR environment, DWORD size, LPCSTR packageFolder);

/* Writes the install section of `model` (the text of its models-section line up to the first
 * comma) into `buffer` of `size` bytes. `inf` is an open INF handle or null; when null the INF of
 * `packageFolder` is opened and closed again. Style E: 0; 13 when both `inf` and `packageFolder`
 * are null; 38 when the models section is missing, the model is not listed or a line cannot be
 * read; 8 when memory runs out, the folder is too long or the model's line does not fit `size`;
 * 3 when `inf` is null and the folder is empty (as when it does not exist); 87 for a null
 * argument; otherwise the error of the setup call that failed. */
DWORD WINAPI R_GetInstallSectionName(void* inf, LPCSTR environment, LPCSTR model, LPSTR buffer, DWORD size,
                                     LPCSTR packageFolder);

/* Lists the files that the "CopyFiles" entries of `section` name (lines of file-list sections,
 * and single files written "@name"), each followed by a line feed, into `buffer` of `*size`
 * bytes. A name already contained in the text (also as the tail of a longer name) is skipped.
 * Before each name is added the size must be at least the text's length + the name's length + 3;
 * if not, the list stops there and 0 is returned. A name with "\", "/" or ":", or "." or "..",
 * is refused: the list stops and 0 is returned. Style B, 1 when the last line of the last
 * file-list section was read and no line or section before it failed to be read; 0 when no
 * file-list section was read (single files only), when a line or section could not be read (the
 * names that could stay listed), for a null argument or a folder of more than 247 characters. When the INF cannot be opened the
 * result is the error of SetupOpenInfFileA (the list is then empty); an empty folder gives 3, as
 * a folder that does not exist. */
DWORD WINAPI R_GetCopyFiles(void* inf, LPCSTR section, LPSTR buffer, DWORD* size, LPCSTR packageFolder);

/* Copies the string `name` (for example "FileVersion") of the first translation of the file's
 * version resource into `buffer`. `*capacity` is in bytes: when it cannot hold the value and its
 * terminator it becomes the value's length + 2; on any other failure it becomes 0. Style B. */
DWORD WINAPI R_GetDllVersionInfo(LPCSTR path, LPCSTR name, LPSTR buffer, DWORD* capacity);

/* Writes the first translation of the file's version resource: language in the low 16 bits, code
 * page in the high 16 bits (U.S. English, Unicode: 0x04B00409). Style B; 0 with `*language` set
 * to 0 when the file has no version resource or no translation table. */
DWORD WINAPI R_GetDllLanguage(LPCSTR path, DWORD* language);

/* ---- test page, plotter driver removal, system checks ---- */

/* Prints a one-page test document on `printer`: the library's artwork, a title, and the printer's
 * and driver's settings as the spooler reports them. With `printToFile` nonzero the save dialog
 * (owned by `owner`) asks for a file first and the driver renders the page into it; when the
 * dialog fails (rather than being cancelled) the page goes to the printer. Style B: 1 when the
 * whole document reached the spooler; 0 when the user cancelled the dialog, the printer, its
 * driver, device mode or device context cannot be had, or any step of the document failed (the
 * document is then abandoned, nothing is printed). */
DWORD WINAPI R_PrintTestPage(LPCSTR printer, DWORD printToFile, HWND owner);

/* Deletes the HDI plotter driver "ryngdi7.hdi" from the Windows directory or, when it is not
 * there, from the folder "\_RYN_" at the root of the Windows directory's drive, together with
 * that folder's "README.TXT" and the folder itself when it is then empty. Style B: nonzero when a
 * driver file was deleted; 0 when none was, when the file in the Windows directory cannot be
 * deleted for another reason than its absence (the folder is then left alone), or when the path
 * would pass 259 characters. */
DWORD WINAPI R_DeleteACAD_TAM_HDI(void);

/* 1 when the system is Windows XP (version 5.1), else 0. */
DWORD WINAPI R_IsWindowsXP(void);

/* Shows the shell's browse dialog over the network folder to pick a printer. `printer` (at least
 * 260 bytes) receives the chosen printer's display name, replaced by its path when it has one.
 * Style B: 1 when a printer was chosen; 0 when the user cancelled, the dialog failed or cannot be
 * set up, or `printer` is null (the buffer then keeps its content). */
DWORD WINAPI R_BrowseNetForPrinters(HWND owner, LPCSTR title, LPSTR printer);

/* Shows the shell's browse dialog over the network folder to pick a computer. `computer` (at
 * least 260 bytes) receives the chosen computer's display name. Style B: 1 once the dialog was
 * shown, also when the user cancelled (`computer` then keeps its content); 0 when the dialog
 * cannot be set up or `computer` is null. */
DWORD WINAPI R_BrowseNetForComputers(HWND owner, LPCSTR title, LPSTR computer);
/* ---- helper program and process control ---- */

/* Starts the helper program `program` (the full path of RynTamGPM86.exe or RynTamGPM64.exe) with
 * the command line "/h <queryText> /mp <libraryPath>", waits for it to end and returns its exit
 * code: what the driver library's AcquirePrinterModelName returned, 255 when `queryText` is one
 * blank, 1 when the library does not load or lacks the export. The helper passes at most the
 * first 127 characters of the text. Returns -3 when the helper does not run to its end: the
 * program cannot be started, the wait or the exit code fails, or the line is refused because
 * `queryText` or `libraryPath` holds one of the helper's markers ("/ul", "/h ", "/mp ", "/hw ",
 * "/p "), also one that the blank after `queryText` completes ("abc/mp" ends in "/mp"), or the
 * whole line would exceed 4095 characters. Waits without a time limit. */
int WINAPI R_GetRCIMessage(LPCSTR program, LPCSTR queryText, LPCSTR libraryPath);

/* Restarts the Windows shell through the helper program (RynTamGPM86.exe on 32-bit Windows,
 * RynTamGPM64.exe on 64-bit Windows, from the folder of Selvin.dll) so that driver files it
 * holds can be replaced, and waits until it has ended (at least five seconds). Does nothing on
 * Windows 2000 or when the helper's path cannot be made. */
void WINAPI R_UnlockAllBrute(void);

/* Shows the property sheet of printer `printerName`, owned by `owner`, and waits until the user
 * closes it. Style B: nonzero when the sheet was shown and reported success; 0 when the printer
 * cannot be opened (or `printerName` is null). */
int WINAPI R_ShowPrinterProperties(LPCSTR printerName, HWND owner);

/* Tells where "oemsetup.inf" lies below `packageFolder` (ending in a backslash; a relative folder
 * is taken from the current directory): 1 in "<packageFolder>TAM-X86\" when `platform` is 32,
 * in "<packageFolder>TAM-X64\" for any other value; 0 in `packageFolder` itself; -1 when
 * neither holds it as a regular file, when a path would exceed 259 characters, or when
 * `packageFolder` is null. */
int WINAPI R_FindInfFilePath(int platform, LPCSTR packageFolder);

/* Ends every running instance of the program whose executable file is named `processName`
 * ("explorer.exe", compared without regard to case); the calling process is never ended.
 * Processes that cannot be opened or inspected are left alone (a 32-bit caller cannot inspect
 * 64-bit processes). Returns 1 when the scan ran, 0 when the process list cannot be read or
 * `processName` is null. */
int WINAPI R_StopProcess(LPCSTR processName);

/* Starts "<folder><processName>" (nothing is inserted between the two) unless a process of that
 * name already runs, and waits until the started program is ready for input (without a time
 * limit). Returns 1 when an instance runs or after the start attempt, also a failed one; 0 when
 * the process list cannot be read, memory runs out or an argument is null. */
int WINAPI R_StartProcess(LPCSTR processName, LPCSTR folder);
/* ---- driver add, delete and queries ---- */

/* Writes the folder of the installation media that holds `file` into `buffer` (260 bytes): the
 * package folder (ending in a backslash, at most 247 characters), moved by the subfolder that the
 * file's line of "SourceDisksFiles" (x86) or "SourceDisksFiles.amd64" (x64) names (its second
 * non-empty field; "/" is read as "\", every ".." part climbs one folder and "." parts are
 * dropped). A file that is not listed, or listed without a subfolder, lies in the package folder.
 * R_GetFileSrcDir reads the section of the system's bitness, the 64 and 86 forms always their
 * own. Style E: 0; 8 for a folder that is too long; 13 when `file` is not a plain file name or
 * the subfolder climbs above the package folder's root (its drive, or "\\server\share" for a
 * UNC folder), or when the file's line cannot be read; 122 when the result does not fit 260 bytes; 87 for a null argument; else the
 * error of opening the INF. */
DWORD WINAPI R_GetFileSrcDir(LPSTR buffer, LPCSTR file, LPCSTR packageFolder);
DWORD WINAPI R_GetFileSrcDir64(LPSTR buffer, LPCSTR file, LPCSTR packageFolder);
DWORD WINAPI R_GetFileSrcDir86(LPSTR buffer, LPCSTR file, LPCSTR packageFolder);

/* Lists, each followed by a line feed, the lines of the copy sections whose names contain
 * "_UNILG" among the first ten "CopyFiles" items of `section` (a line already listed is not
 * repeated). `inf` is an open INF handle or null (then "<packageFolder>oemsetup.inf" is opened).
 * `*size` is the buffer's size in bytes: before each line is added it must be at least the text's
 * length + the line's length + 3, else the list stops there and 0 is returned. Style B: 1 when
 * the last line read succeeded, also when there is no such section (an empty list); 0 when the
 * list does not fit, a line is not a plain file name, the "CopyFiles" line or any line or
 * section of a language list cannot be read (the lines that could stay listed), or no buffer
 * is given; the error of
 * SetupOpenInfFileA when the INF cannot be opened. */
DWORD WINAPI R_GetUnilgFiles(void* inf, LPCSTR section, LPSTR buffer, DWORD* size, LPCSTR packageFolder);

/* Copies the "Previous Names" value of the installed driver `driver` of `environment` into
 * `buffer` of `size` bytes, as stored (names separated by NULs); the copy always ends in two
 * NULs within `size`. Style B: 1 when the first name is not empty; 0 when the driver is not
 * installed, the value is missing, empty or does not fit, or `buffer` is null. */
DWORD WINAPI R_GetDrvPreviousNames(LPCSTR environment, LPCSTR driver, LPSTR buffer, DWORD size);

/* Writes the spooler version (cVersion) of the installed driver `driver` of `environment` to
 * `*version` (0 when not found). Style B: 1 when the driver is installed. */
DWORD WINAPI R_GetDrvOSVersion(LPCSTR environment, LPCSTR driver, int* version);

/* Style B, 1 when `kind` is "CONFIG" (any case) and another installed driver of the current
 * environment than `exclude`, of spooler version `version`, has a configuration file whose path
 * ends with `file` (any case). */
DWORD WINAPI R_CheckPrinterDriverFileStillInUse(DWORD version, LPCSTR file, LPCSTR kind, LPCSTR exclude);

/* Writes 1 to `*answer` when the process token holds the Administrators group, or Power Users
 * outside Windows XP (a group kept only to deny access does not count), else 0. Style E: 0, the
 * error of the security call that failed, 87 for a null `answer`. */
DWORD WINAPI R_CheckUserRight(unsigned char* answer);

/* Installs the driver of `model` (a name of the package's models section, which becomes the
 * driver's name) from "<packageFolder>oemsetup.inf" for `environment` ("Windows NT x86" or
 * "Windows x64"), through the spooler, which copies the files. `server` is ignored (always the
 * local machine). `level` is the installer's operating-system level: "Windows NT x86" uses the
 * extended spooler call from level 4 on, the plain level-3 call below; "Windows x64" always the
 * extended one, which copies all files when `copyAll` is nonzero and only newer ones otherwise.
 * `size` is the size of the install section's name buffer. Style B; `*error` is 0 after a
 * success, else 8 (out of memory, folder too long), 13 (no driver file, or a file name that is
 * not a plain file name), 38 (model not listed), 87 (null argument), or the error of opening the
 * INF or of the spooler. */
DWORD WINAPI R_AddDriver(DWORD server, LPCSTR environment, int level, DWORD copyAll, LPCSTR model, DWORD size,
                         LPCSTR packageFolder, DWORD* error);

/* Deletes the files named in `list` (full paths, each followed by a line feed) that no other
 * installed driver of `environment` than `driver` uses; those entries leave the list, which is
 * rewritten in place. A help file (".HLP") also loses its index (".GID"), a PPD file (".PPD") its
 * compiled form (".ABD"). Paths compare without regard to case and with "/" read as "\"; an
 * entry that is not a full path, names a folder or holds a ".." part is left alone, and so is a
 * folder that carries a companion's name (a folder "r.gid" beside "r.hlp"). A file whose folder
 * is gone counts as deleted. A file that
 * cannot be deleted is moved into a new numbered folder beside it and, with that folder,
 * scheduled for deletion at the next start. `version` is not used. `restartShell` nonzero asks
 * for the shell restart first. Style B: 1 when a file waits for the restart, 0 otherwise (also
 * when the installed drivers cannot be listed). */
DWORD WINAPI R_DeleteDriverFiles(LPSTR list, LPCSTR driver, LPCSTR environment, int version, DWORD restartShell);

/* Deletes the installed driver `driver` of `environment` and the files it leaves behind. With
 * "Windows x64" below level 4 the plain spooler call is used and the files are cleaned up as by
 * R_DeleteDriverFiles; otherwise the extended call deletes the unused files, and the help indexes
 * follow. The driver's files and those of the other drivers are read before the driver is
 * deleted; the driver's list holds at most 16640 bytes (each full path with its line feed, and
 * the terminator), and files past it are left where they are. Style E: 0 when the driver and its files are gone; 3010 when the driver is gone and
 * files wait for the next start (also when the spooler set files aside in "<version>\temp");
 * 8 when memory runs out; 87 for a null argument; otherwise the error of the failing step, and
 * the driver stays installed: the error of listing the installed drivers, or the spooler's
 * refusal (for example 3001 while a printer uses the driver, 1797 when it is not installed). */
DWORD WINAPI R_DeleteDriver(LPCSTR driver, LPCSTR environment, int level, DWORD restartShell);

/* ---- end of driver add, delete and queries ---- */

/* ---- printers and ports ---- */

/* Creates printer `printer` (level must be 2) on the existing port `port` with the installed
 * driver `driver` and print processor `processor`; `server` "NULL" (exactly) means the local
 * machine, any other text is passed as the server name. With a language code (`language`, one of
 * UK FR US DE NL IT PT DK SE ES NO FI PL CZ HU CS CT JP RU KO; any other code means US) the
 * printer's comment and location carry the tagged text
 * "<RYNTAM_LANGUAGE>LANGUAGE=0x..</RYNTAM_LANGUAGE><RYNTAM_HOSTNAME>HOSTNAME=<host></RYNTAM_HOSTNAME>"
 * while the helper program `helper` (RynTamGPM86.exe or RynTamGPM64.exe, full path) runs with
 * "/hw <window> /p <printer>"; afterwards the language is stored as the printer data "Language"
 * (REG_DWORD), comment and location are cleared and, when `attributes` has
 * PRINTER_ATTRIBUTE_DEFAULT (4), the printer becomes the default printer. Waits for the helper
 * without a time limit. Style E: 0; 87 before anything is created when an argument is null, the
 * printer name holds one of the helper's markers ("/ul", "/h ", "/mp ", "/hw ", "/p "), or the
 * host name holds "<" or ">" or has more than 927 characters; otherwise the error of the spooler
 * call that failed (the printer then stays created when the helper could not be started or its
 * record could not be read). Failures of the language data, of clearing the texts and of the
 * default printer are not reported. */
DWORD WINAPI R_AddPrinter(DWORD level, LPCSTR server, LPCSTR printer, LPCSTR port, LPCSTR driver, LPCSTR processor,
                          LPCSTR language, DWORD attributes, LPCSTR host, DWORD window, LPCSTR helper);

/* Stores `language` (as for R_AddPrinter) as the printer data "Language" of `printer`. Style B:
 * 0 for an empty or null argument, a printer that cannot be opened, or a failed write. */
DWORD WINAPI R_ResetPrinterDefaultLanguage(LPCSTR printer, LPCSTR language);

/* Deletes `printer` unless it has jobs. `mode` 2, or a 64-bit system, refuses any queued job;
 * otherwise (mode not 2 on a 32-bit system) only a job that is spooling or printing. When the
 * deleted printer was the default printer, or no default printer remains, the first printer the
 * spooler lists becomes the default. Style E: 0; 3009 when a job blocks the deletion; 8 when
 * memory runs out; otherwise the spooler's error (1801 for a printer that does not exist, 5 when
 * the caller may not administer it). */
DWORD WINAPI R_DeletePrinter(LPCSTR printer, DWORD mode);

/* Shares (`share` nonzero) or unshares `printer`. With `shareNameSize` nonzero the printer's
 * share name becomes `shareName` first (the whole name; the size only asks for the change); with
 * 0 the share name stays. Style E: 0; 87 for a null argument; otherwise the spooler's error of
 * the step that failed (the share name, then the shared attribute). */
DWORD WINAPI R_SetPrinterShared(LPCSTR printer, DWORD share, LPCSTR shareName, DWORD shareNameSize);

/* 8 when `printer` is shared, 0 when not, -1 when it cannot be opened or read. */
int WINAPI R_IsPrinterShared(LPCSTR printer);

/* Lists the share names of the local printers (printers without one are skipped) into `buffer`
 * of `size` bytes. Style E: 0 (the buffer is left untouched when there are no printers); 122 when
 * `size` is less than 80 bytes per printer or the list does not fit; 8 when memory runs out;
 * otherwise the spooler's error. */
DWORD WINAPI R_ShareNamesEnum(LPSTR buffer, DWORD size);

/* Lists the local printers into `buffer` of `size` bytes: all of them with `driver` "" (the
 * buffer must hold the spooler's level-1 byte count), or those whose driver is exactly `driver`
 * (the buffer must hold 220 bytes per local printer, and the list itself). With `driver` given
 * and `size` 0 the matching printers are counted and nothing is written. Style N: the number of
 * printers listed or counted, 0 when there are none (the buffer is then untouched); -1 when the
 * buffer is too small, memory runs out or the spooler cannot list the printers. */
int WINAPI R_LocalPrintersEnum(LPSTR buffer, DWORD size, LPCSTR driver);

/* As R_LocalPrintersEnum, over the current user's printer connections. */
int WINAPI R_ConnectedPrintersEnum(LPSTR buffer, DWORD size, LPCSTR driver);

/* Number of the current user's printer connections whose driver is exactly `driver` ("" counts
 * them all); 0 when there are none; -1 when the spooler cannot list them. */
int WINAPI R_AreConnectedPrinters(LPCSTR driver);

/* Number of local printers and printer connections together; 0 when there are none; -1 when the
 * spooler cannot list them. */
int WINAPI R_IsPrinter(void);

/* Lists the installed drivers of `environment` whose spooler version is `version` into `buffer`
 * of `size` bytes. `*needed` receives the spooler's level-2 byte count, `*count` the number of
 * drivers listed. Style B: 1 (also when no driver is installed: the buffer is then untouched);
 * 0 when the spooler cannot list the drivers, memory runs out, the list does not fit `size`
 * (`buffer` then holds the empty string and `*count` is 0) or `needed` or `count` is null. */
DWORD WINAPI R_DriversEnum(LPCSTR environment, DWORD version, LPSTR buffer, DWORD size, DWORD* needed,
                           DWORD* count);

/* Creates the local port `port` (a file, folder or device name) through the local port monitor.
 * `level` is the installer's operating-system level: 4 or more sends the monitor's "AddPort"
 * command; below 4 the monitor's own add-port dialog is driven, hidden, from a second thread
 * (level 3 takes its texts from localmon.dll, other levels from spoolss.dll): the port name is
 * typed into the dialog that belongs to that thread and confirmed. Style B: 1 when the monitor
 * created the port or reports that it exists; 0 otherwise (also when the dialog does not appear
 * within 30 seconds, or the monitor refuses the name: the dialog is then cancelled). */
DWORD WINAPI R_AddLocalPort(LPCSTR port, int level);

/* Shows the add-port dialog of the port monitor `monitor`, modal to `owner`. Style E: 0 when the
 * user added a port; otherwise the spooler's error (1223 when the user cancelled). */
DWORD WINAPI R_AddPort(HWND owner, LPCSTR monitor);

/* Shows the configuration dialog of port `port`, modal to `owner`. Style E: 0, or the spooler's
 * error (1223 when the user cancelled). */
DWORD WINAPI R_ConfigurePort(HWND owner, LPCSTR port);

/* Lists the ports into `buffer` of `size` bytes, leaving out those whose monitor name contains
 * "onyx input folder" in any case. The buffer must hold the spooler's level-1 byte count plus
 * one byte per port (at least one byte); when it does not, `*needed` receives that byte count
 * and 0 is returned. `*count` receives the number of ports, the left-out ones included. Style B:
 * 1 listed; 0 for a buffer too small, a null argument or a spooler failure; 0x100035 when memory
 * runs out. */
DWORD WINAPI R_PortsEnumeration(LPSTR buffer, DWORD size, DWORD* needed, DWORD* count);

/* Lists the installed port monitors into `buffer` of `size` bytes, which must be larger than the
 * spooler's level-1 byte count plus one byte per monitor. Style B: 1 listed, 0 otherwise. */
DWORD WINAPI R_MonitorsEnum(LPSTR buffer, DWORD size);

/* ---- end of printers and ports ---- */

#ifdef __cplusplus
}
#endif

#endif /* SELVIN_H */
