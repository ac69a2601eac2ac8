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
 *   R  a result code of include/pvx_results.h; PVX_OK (0x10001) is the only success. */
#ifndef SELVIN_H
#define SELVIN_H

#if defined(_WIN32)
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
#endif

#include "include/pvx_results.h"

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
 * be shorter than 260 characters. Nothing is started when the spooler already runs. Style R.
 *
 * PVX_ACCESS_DENIED           the service manager, the spooler or a listed service cannot be opened
 * PVX_SPOOLER_START_FAILED    the spooler cannot be started or does not reach the running state
 * PVX_SERVICE_QUERY_FAILED    a status cannot be read right after a start
 * PVX_DEPENDENT_START_FAILED  a listed service cannot be started or does not reach the running state
 * PVX_INVALID_ARGUMENT        `list` is null, a name has no line feed or is too long */
DWORD WINAPI R_StartPrintSpoolerService(LPCSTR list, DWORD count);

/* Tells whether the print spooler service runs. Style R: PVX_OK when it runs,
 * PVX_SPOOLER_NOT_RUNNING when it does not, PVX_SERVICE_QUERY_FAILED when its status cannot be
 * read, PVX_ACCESS_DENIED when the service manager or the service cannot be opened. */
DWORD WINAPI R_GetPrintSpoolerServiceStatus(void);

/* ---- package INF and version resources ---- */

/* Lists the models of "<packageFolder>oemsetup.inf" (the folder ends with a backslash and holds
 * at most 247 characters) in `buffer` of `size` bytes: names separated by line feeds, none after
 * the last; a name equal to the one just before it is left out. The models section is the
 * decorated one ("Ryn.NTamd64") unless `environment` is exactly "Windows NT x86". Style E:
 * 0; 122 when the names do not fit (each name counted with a terminator; the names that fitted
 * stay); 8 when memory runs out or the folder is too long; 87 for a null argument; otherwise the
 * error of the setup call that failed. */
DWORD WINAPI R_GetModelName(LPSTR buffer, LPCSTR environment, DWORD size, LPCSTR packageFolder);

/* Writes the install section of `model` (the text of its models-section line up to the first
 * comma) into `buffer` of `size` bytes. `inf` is an open INF handle or null; when null the INF of
 * `packageFolder` is opened and closed again. Style E: 0; 13 when both `inf` and `packageFolder`
 * are null; 38 when the models section is missing, the model is not listed or a line cannot be
 * read; 8 when memory runs out, the folder is too long or the model's line does not fit `size`;
 * 87 for a null argument; otherwise the error of the setup call that failed. */
DWORD WINAPI R_GetInstallSectionName(void* inf, LPCSTR environment, LPCSTR model, LPSTR buffer, DWORD size,
                                     LPCSTR packageFolder);

/* Lists the files that the "CopyFiles" entries of `section` name (lines of file-list sections,
 * and single files written "@name"), each followed by a line feed, into `buffer` of `*size`
 * bytes. A name already contained in the text (also as the tail of a longer name) is skipped.
 * Before each name is added the size must be at least the text's length + the name's length + 3;
 * if not, the list stops there and 0 is returned. A name with "\", "/" or ":", or "." or "..",
 * is refused: the list stops and 0 is returned. Style B, 1 when the last line of the last
 * file-list section was read; 0 when no file-list section was read (single files only), for a
 * null argument or a folder of more than 247 characters. When the INF cannot be opened the
 * result is the error of SetupOpenInfFileA (the list is then empty). */
DWORD WINAPI R_GetCopyFiles(void* inf, LPCSTR section, LPSTR buffer, DWORD* size, LPCSTR packageFolder);

/* Copies the string `name` (for example "FileVersion") of the first translation of the file's
 * version resource into `buffer`. `*capacity` is in bytes: when it cannot hold the value and its
 * terminator it becomes the value's length + 2; on any other failure it becomes 0. Style B. */
DWORD WINAPI R_GetDllVersionInfo(LPCSTR path, LPCSTR name, LPSTR buffer, DWORD* capacity);

/* Writes the first translation of the file's version resource: language in the low 16 bits, code
 * page in the high 16 bits (U.S. English, Unicode: 0x04B00409). Style B; 0 with `*language` set
 * to 0 when the file has no version resource or no translation table. */
DWORD WINAPI R_GetDllLanguage(LPCSTR path, DWORD* language);

/* ---- driver add, delete and queries ---- */

/* Writes the folder of the installation media that holds `file` into `buffer` (260 bytes): the
 * package folder (ending in a backslash, at most 247 characters), moved by the subfolder that the
 * file's line of "SourceDisksFiles" (x86) or "SourceDisksFiles.amd64" (x64) names (its second
 * non-empty field; each leading "..\" climbs one folder). A file that is not listed, or listed
 * without a subfolder, lies in the package folder. R_GetFileSrcDir reads the section of the
 * system's bitness, the 64 and 86 forms always their own. Style E: 0; 8 for a folder that is too
 * long; 13 when `file` is not a plain file name or the subfolder climbs above the drive; 122 when
 * the result does not fit 260 bytes; 87 for a null argument; else the error of opening the INF. */
DWORD WINAPI R_GetFileSrcDir(LPSTR buffer, LPCSTR file, LPCSTR packageFolder);
DWORD WINAPI R_GetFileSrcDir64(LPSTR buffer, LPCSTR file, LPCSTR packageFolder);
DWORD WINAPI R_GetFileSrcDir86(LPSTR buffer, LPCSTR file, LPCSTR packageFolder);

/* Lists, each followed by a line feed, the lines of the copy sections whose names contain
 * "_UNILG" among the first ten "CopyFiles" items of `section` (a line already listed is not
 * repeated). `inf` is an open INF handle or null (then "<packageFolder>oemsetup.inf" is opened).
 * `*size` is the buffer's size in bytes: before each line is added it must be at least the text's
 * length + the line's length + 3, else the list stops there and 0 is returned. Style B: 1 when
 * the last line read succeeded, also when there is no such section (an empty list); 0 when the
 * list does not fit, a line is not a plain file name, or no buffer is given; the error of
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
 * entry that is not a full path, names a folder or holds a ".." part is left alone. A file that
 * cannot be deleted is moved into a new numbered folder beside it and, with that folder,
 * scheduled for deletion at the next start. `version` is not used. `restartShell` nonzero asks
 * for the shell restart first. Style B: 1 when a file waits for the restart, 0 otherwise (also
 * when the installed drivers cannot be listed). */
DWORD WINAPI R_DeleteDriverFiles(LPSTR list, LPCSTR driver, LPCSTR environment, int version, DWORD restartShell);

/* Deletes the installed driver `driver` of `environment` and the files it leaves behind. With
 * "Windows x64" below level 4 the plain spooler call is used and the files are cleaned up as by
 * R_DeleteDriverFiles; otherwise the extended call deletes the unused files, and the help indexes
 * follow. Style E: 0; 3010 when files wait for the next start (also when the spooler set files
 * aside in "<version>\temp"); 8 when memory runs out; 87 for a null argument; otherwise the
 * spooler's error (for example 3001 while a printer uses the driver, 1797 when it is not
 * installed). */
DWORD WINAPI R_DeleteDriver(LPCSTR driver, LPCSTR environment, int level, DWORD restartShell);

/* ---- end of driver add, delete and queries ---- */

#ifdef __cplusplus
}
#endif

#endif /* SELVIN_H */
