// winspool surface of the simulated machine: printers, ports, drivers, monitors.
#pragma once

#include "base.h"

// The PRINTER_ENUM_ values are bits that a caller combines: LOCAL | CONNECTIONS is 0x2 | 0x4 =
// 0x6. PRINTER_ENUM_NAME changes how EnumPrinters reads its name argument, and PRINTER_ENUM_SHARED
// narrows a listing instead of adding a source to it.
#define PRINTER_ENUM_DEFAULT 0x00000001
#define PRINTER_ENUM_LOCAL 0x00000002
#define PRINTER_ENUM_CONNECTIONS 0x00000004
#define PRINTER_ENUM_NAME 0x00000008
#define PRINTER_ENUM_REMOTE 0x00000010
#define PRINTER_ENUM_SHARED 0x00000020
#define PRINTER_ENUM_NETWORK 0x00000040

#define PRINTER_ATTRIBUTE_QUEUED 0x00000001
#define PRINTER_ATTRIBUTE_DIRECT 0x00000002
#define PRINTER_ATTRIBUTE_DEFAULT 0x00000004
#define PRINTER_ATTRIBUTE_SHARED 0x00000008
#define PRINTER_ATTRIBUTE_NETWORK 0x00000010
#define PRINTER_ATTRIBUTE_HIDDEN 0x00000020
#define PRINTER_ATTRIBUTE_LOCAL 0x00000040
#define PRINTER_ATTRIBUTE_ENABLE_DEVQ 0x00000080
#define PRINTER_ATTRIBUTE_KEEPPRINTEDJOBS 0x00000100
#define PRINTER_ATTRIBUTE_DO_COMPLETE_FIRST 0x00000200
#define PRINTER_ATTRIBUTE_WORK_OFFLINE 0x00000400
#define PRINTER_ATTRIBUTE_ENABLE_BIDI 0x00000800
#define PRINTER_ATTRIBUTE_RAW_ONLY 0x00001000
#define PRINTER_ATTRIBUTE_PUBLISHED 0x00002000

#define PRINTER_ACCESS_ADMINISTER 0x00000004
#define PRINTER_ACCESS_USE 0x00000008
// This is the standard rights 0x000F0000 plus ADMINISTER (4) and USE (8). The server's full access
// below is built the same way from 1 and 2, so the printer and server rights share no specific
// bits and one cannot stand in for the other.
#define PRINTER_ALL_ACCESS 0x000F000C
#define SERVER_ACCESS_ADMINISTER 0x00000001
#define SERVER_ACCESS_ENUMERATE 0x00000002
#define SERVER_ALL_ACCESS 0x000F0003

// The APD_ bits are for the copyFlags of AddPrinterDriverEx and the DPD_ bits for the deleteFlags
// of DeletePrinterDriverEx. Their values overlap: 0x4 is "copy all files" in one set and "delete
// all files" in the other.
#define APD_STRICT_UPGRADE 0x00000001
#define APD_STRICT_DOWNGRADE 0x00000002
#define APD_COPY_ALL_FILES 0x00000004
#define APD_COPY_NEW_FILES 0x00000008
#define DPD_DELETE_UNUSED_FILES 0x00000001
#define DPD_DELETE_SPECIFIC_VERSION 0x00000002
#define DPD_DELETE_ALL_FILES 0x00000004

// These lines merely name the device mode types. Pointers to them can be stored and passed, but
// sizeof and field access need the full structure definition.
typedef struct _devicemodeW DEVMODEW, *LPDEVMODEW;
typedef struct _devicemodeA DEVMODEA, *LPDEVMODEA;
typedef void* PSECURITY_DESCRIPTOR;

typedef struct _PRINTER_DEFAULTSA {
  LPSTR pDatatype;
  LPDEVMODEA pDevMode;
  // The access asked for here is fixed for the life of the handle. By the Win32 contract, changing
  // or deleting a printer needs PRINTER_ACCESS_ADMINISTER, and opening with null defaults does not
  // ask for it.
  ACCESS_MASK DesiredAccess;
} PRINTER_DEFAULTSA, *LPPRINTER_DEFAULTSA;

typedef struct _PRINTER_DEFAULTSW {
  LPWSTR pDatatype;
  LPDEVMODEW pDevMode;
  ACCESS_MASK DesiredAccess;
} PRINTER_DEFAULTSW, *LPPRINTER_DEFAULTSW;

// The W and A forms of a record have the same size and offsets, since they differ just in what the
// string pointers point to. The calls take the buffer as LPBYTE, so the compiler does not notice
// an A record read from a W call.
typedef struct _PRINTER_INFO_1W {
  DWORD Flags;
  LPWSTR pDescription;
  LPWSTR pName;
  LPWSTR pComment;
} PRINTER_INFO_1W, *LPPRINTER_INFO_1W;

typedef struct _PRINTER_INFO_1A {
  DWORD Flags;
  LPSTR pDescription;
  LPSTR pName;
  LPSTR pComment;
} PRINTER_INFO_1A, *LPPRINTER_INFO_1A;

// An enumeration returns an array of these records at the start of the buffer, and the pointers
// lead to strings and blocks further on in the same buffer. Copying a record therefore copies
// pointers alone, which dangle once the buffer is freed.
typedef struct _PRINTER_INFO_2W {
  LPWSTR pServerName;
  LPWSTR pPrinterName;
  LPWSTR pShareName;
  LPWSTR pPortName;
  LPWSTR pDriverName;
  LPWSTR pComment;
  LPWSTR pLocation;
  LPDEVMODEW pDevMode;
  LPWSTR pSepFile;
  LPWSTR pPrintProcessor;
  LPWSTR pDatatype;
  LPWSTR pParameters;
  PSECURITY_DESCRIPTOR pSecurityDescriptor;
  DWORD Attributes;
  DWORD Priority;
  DWORD DefaultPriority;
  // StartTime and UntilTime are minutes after midnight UTC, not local time: 08:30 UTC is 8 * 60 +
  // 30 = 510.
  DWORD StartTime;
  DWORD UntilTime;
  DWORD Status;
  DWORD cJobs;
  DWORD AveragePPM;
} PRINTER_INFO_2W, *LPPRINTER_INFO_2W;

typedef struct _PRINTER_INFO_2A {
  LPSTR pServerName;
  LPSTR pPrinterName;
  LPSTR pShareName;
  LPSTR pPortName;
  LPSTR pDriverName;
  LPSTR pComment;
  LPSTR pLocation;
  LPDEVMODEA pDevMode;
  LPSTR pSepFile;
  LPSTR pPrintProcessor;
  LPSTR pDatatype;
  LPSTR pParameters;
  PSECURITY_DESCRIPTOR pSecurityDescriptor;
  DWORD Attributes;
  DWORD Priority;
  DWORD DefaultPriority;
  DWORD StartTime;
  DWORD UntilTime;
  DWORD Status;
  DWORD cJobs;
  DWORD AveragePPM;
} PRINTER_INFO_2A, *LPPRINTER_INFO_2A;

// The printer name comes first here and the server name second, the reverse of level 2. Reading a
// buffer with the record of the wrong level still yields valid-looking pointers, but swapped, so
// level and record type must be changed together.
typedef struct _PRINTER_INFO_4W {
  LPWSTR pPrinterName;
  LPWSTR pServerName;
  DWORD Attributes;
} PRINTER_INFO_4W, *LPPRINTER_INFO_4W;

typedef struct _PRINTER_INFO_4A {
  LPSTR pPrinterName;
  LPSTR pServerName;
  DWORD Attributes;
} PRINTER_INFO_4A, *LPPRINTER_INFO_4A;

typedef struct _PRINTER_INFO_5W {
  LPWSTR pPrinterName;
  LPWSTR pPortName;
  DWORD Attributes;
  // Both timeouts are in milliseconds.
  DWORD DeviceNotSelectedTimeout;
  DWORD TransmissionRetryTimeout;
} PRINTER_INFO_5W, *LPPRINTER_INFO_5W;

typedef struct _PRINTER_INFO_5A {
  LPSTR pPrinterName;
  LPSTR pPortName;
  DWORD Attributes;
  DWORD DeviceNotSelectedTimeout;
  DWORD TransmissionRetryTimeout;
} PRINTER_INFO_5A, *LPPRINTER_INFO_5A;

typedef struct _PORT_INFO_1W {
  LPWSTR pName;
} PORT_INFO_1W, *LPPORT_INFO_1W;

typedef struct _PORT_INFO_1A {
  LPSTR pName;
} PORT_INFO_1A, *LPPORT_INFO_1A;

// The port types are bits of fPortType. A port that can be written and read has 0x1 | 0x2 = 0x3,
// so test one bit with "&" instead of comparing the whole value.
#define PORT_TYPE_WRITE 0x0001
#define PORT_TYPE_READ 0x0002
#define PORT_TYPE_REDIRECTED 0x0004
#define PORT_TYPE_NET_ATTACHED 0x0008

typedef struct _PORT_INFO_2W {
  LPWSTR pPortName;
  LPWSTR pMonitorName;
  LPWSTR pDescription;
  DWORD fPortType;
  DWORD Reserved;
} PORT_INFO_2W, *LPPORT_INFO_2W;

typedef struct _PORT_INFO_2A {
  LPSTR pPortName;
  LPSTR pMonitorName;
  LPSTR pDescription;
  DWORD fPortType;
  DWORD Reserved;
} PORT_INFO_2A, *LPPORT_INFO_2A;

typedef struct _MONITOR_INFO_1W {
  LPWSTR pName;
} MONITOR_INFO_1W, *LPMONITOR_INFO_1W;

typedef struct _MONITOR_INFO_1A {
  LPSTR pName;
} MONITOR_INFO_1A, *LPMONITOR_INFO_1A;

typedef struct _MONITOR_INFO_2W {
  LPWSTR pName;
  LPWSTR pEnvironment;
  LPWSTR pDLLName;
} MONITOR_INFO_2W, *LPMONITOR_INFO_2W;

typedef struct _MONITOR_INFO_2A {
  LPSTR pName;
  LPSTR pEnvironment;
  LPSTR pDLLName;
} MONITOR_INFO_2A, *LPMONITOR_INFO_2A;

typedef struct _DRIVER_INFO_1W {
  LPWSTR pName;
} DRIVER_INFO_1W, *LPDRIVER_INFO_1W;

typedef struct _DRIVER_INFO_1A {
  LPSTR pName;
} DRIVER_INFO_1A, *LPDRIVER_INFO_1A;

// cVersion, name and environment together tell one installed driver from another. The same driver
// name can appear once for each environment and version, so a lookup by name alone may find the
// wrong record.
typedef struct _DRIVER_INFO_2W {
  DWORD cVersion;
  LPWSTR pName;
  LPWSTR pEnvironment;
  LPWSTR pDriverPath;
  LPWSTR pDataFile;
  LPWSTR pConfigFile;
} DRIVER_INFO_2W, *LPDRIVER_INFO_2W;

typedef struct _DRIVER_INFO_2A {
  DWORD cVersion;
  LPSTR pName;
  LPSTR pEnvironment;
  LPSTR pDriverPath;
  LPSTR pDataFile;
  LPSTR pConfigFile;
} DRIVER_INFO_2A, *LPDRIVER_INFO_2A;

// The first six fields are those of level 2 in the same order, and levels 4 and 6 in turn begin
// with the fields of level 3. Code that reads just the shared leading fields can treat the larger
// records as the smaller one; a field inserted in one breaks that.
typedef struct _DRIVER_INFO_3W {
  DWORD cVersion;
  LPWSTR pName;
  LPWSTR pEnvironment;
  LPWSTR pDriverPath;
  LPWSTR pDataFile;
  LPWSTR pConfigFile;
  LPWSTR pHelpFile;
  // This is a list of strings, each with its terminator, closed by one more: "a.dll", NUL,
  // "b.dll", NUL, NUL. Ordinary string functions stop after "a.dll", so walk it until an empty
  // string. A null pointer means no list.
  LPWSTR pDependentFiles;
  // This names the driver's language monitor, not the port monitor that PORT_INFO_2 gives in a
  // field of the same name.
  LPWSTR pMonitorName;
  LPWSTR pDefaultDataType;
} DRIVER_INFO_3W, *LPDRIVER_INFO_3W;

typedef struct _DRIVER_INFO_3A {
  DWORD cVersion;
  LPSTR pName;
  LPSTR pEnvironment;
  LPSTR pDriverPath;
  LPSTR pDataFile;
  LPSTR pConfigFile;
  LPSTR pHelpFile;
  LPSTR pDependentFiles;
  LPSTR pMonitorName;
  LPSTR pDefaultDataType;
} DRIVER_INFO_3A, *LPDRIVER_INFO_3A;

typedef struct _DRIVER_INFO_6W {
  DWORD cVersion;
  LPWSTR pName;
  LPWSTR pEnvironment;
  LPWSTR pDriverPath;
  LPWSTR pDataFile;
  LPWSTR pConfigFile;
  LPWSTR pHelpFile;
  LPWSTR pDependentFiles;
  LPWSTR pMonitorName;
  LPWSTR pDefaultDataType;
  // Another doubly terminated list, in the form of pDependentFiles.
  LPWSTR pszzPreviousNames;
  FILETIME ftDriverDate;
  // The four parts of the version take 16 bits each, highest first: 6.1.7600.16385 is
  // 0x000600011DB04001. Two versions can therefore be compared as plain 64-bit numbers.
  DWORDLONG dwlDriverVersion;
  LPWSTR pszMfgName;
  LPWSTR pszOEMUrl;
  LPWSTR pszHardwareID;
  LPWSTR pszProvider;
} DRIVER_INFO_6W, *LPDRIVER_INFO_6W;

typedef struct _DRIVER_INFO_6A {
  DWORD cVersion;
  LPSTR pName;
  LPSTR pEnvironment;
  LPSTR pDriverPath;
  LPSTR pDataFile;
  LPSTR pConfigFile;
  LPSTR pHelpFile;
  LPSTR pDependentFiles;
  LPSTR pMonitorName;
  LPSTR pDefaultDataType;
  LPSTR pszzPreviousNames;
  FILETIME ftDriverDate;
  DWORDLONG dwlDriverVersion;
  LPSTR pszMfgName;
  LPSTR pszOEMUrl;
  LPSTR pszHardwareID;
  LPSTR pszProvider;
} DRIVER_INFO_6A, *LPDRIVER_INFO_6A;

// The enumerations are normally called twice. The first call with size 0 fails with
// ERROR_INSUFFICIENT_BUFFER and puts the bytes required in *needed; the second passes a buffer of
// that size. The list can grow in between, so the second call may fail the same way. *returned
// counts records, not bytes.
BOOL WINAPI EnumPrintersA(DWORD flags, LPSTR name, DWORD level, LPBYTE buffer, DWORD size, LPDWORD needed,
                          LPDWORD returned);
// size and *needed are bytes in the wide form as well, so they must not be halved or multiplied by
// sizeof(WCHAR).
BOOL WINAPI EnumPrintersW(DWORD flags, LPWSTR name, DWORD level, LPBYTE buffer, DWORD size, LPDWORD needed,
                          LPDWORD returned);
BOOL WINAPI EnumPortsA(LPSTR server, DWORD level, LPBYTE buffer, DWORD size, LPDWORD needed, LPDWORD returned);
BOOL WINAPI EnumPortsW(LPWSTR server, DWORD level, LPBYTE buffer, DWORD size, LPDWORD needed, LPDWORD returned);
BOOL WINAPI EnumMonitorsA(LPSTR server, DWORD level, LPBYTE buffer, DWORD size, LPDWORD needed, LPDWORD returned);
BOOL WINAPI EnumMonitorsW(LPWSTR server, DWORD level, LPBYTE buffer, DWORD size, LPDWORD needed, LPDWORD returned);
BOOL WINAPI OpenPrinterA(LPSTR name, LPHANDLE printer, LPPRINTER_DEFAULTSA defaults);
// The name may be a printer, a print server (null for the local one) or one of the ",Xcv..." forms
// that XcvDataW uses. Which calls accept the handle depends on which of these was opened.
BOOL WINAPI OpenPrinterW(LPWSTR name, LPHANDLE printer, LPPRINTER_DEFAULTSW defaults);
// Releases handles from OpenPrinter and AddPrinter. They are spooler handles, not kernel handles,
// so CloseHandle is not their counterpart.
BOOL WINAPI ClosePrinter(HANDLE printer);
BOOL WINAPI GetPrinterA(HANDLE printer, DWORD level, LPBYTE buffer, DWORD size, LPDWORD needed);
BOOL WINAPI GetPrinterW(HANDLE printer, DWORD level, LPBYTE buffer, DWORD size, LPDWORD needed);
// With level 0, command carries a control action and buffer is not a PRINTER_INFO record. With a
// higher level, buffer is the record of that level and command is 0. A caller usually gets the
// record with GetPrinter, edits it and passes it back, so the fields it did not touch keep their
// values.
BOOL WINAPI SetPrinterA(HANDLE printer, DWORD level, LPBYTE buffer, DWORD command);
BOOL WINAPI SetPrinterW(HANDLE printer, DWORD level, LPBYTE buffer, DWORD command);
// Success gives an open printer handle that the caller must close; failure gives null, not
// INVALID_HANDLE_VALUE.
HANDLE WINAPI AddPrinterA(LPSTR server, DWORD level, LPBYTE buffer);
HANDLE WINAPI AddPrinterW(LPWSTR server, DWORD level, LPBYTE buffer);
// Deletes the printer behind the handle but does not release the handle, so ClosePrinter is still
// due. On Windows a printer with jobs left is marked PRINTER_STATUS_PENDING_DELETION and goes away
// once they are done.
BOOL WINAPI DeletePrinter(HANDLE printer);
// Unlike the buffer sizes of the calls above, *chars counts characters, terminator included. A
// printer named "Lab" needs 4 in both the A and the W form, which is 8 bytes in the latter.
BOOL WINAPI GetDefaultPrinterA(LPSTR buffer, LPDWORD chars);
BOOL WINAPI GetDefaultPrinterW(LPWSTR buffer, LPDWORD chars);
BOOL WINAPI SetDefaultPrinterA(LPCSTR name);
BOOL WINAPI SetDefaultPrinterW(LPCWSTR name);
BOOL WINAPI EnumPrinterDriversA(LPSTR server, LPSTR environment, DWORD level, LPBYTE buffer, DWORD size,
                                LPDWORD needed, LPDWORD returned);
BOOL WINAPI EnumPrinterDriversW(LPWSTR server, LPWSTR environment, DWORD level, LPBYTE buffer, DWORD size,
                                LPDWORD needed, LPDWORD returned);
// Despite the LPBYTE type and the level, the buffer receives a plain path string at level 1, not a
// record with a pointer. size and *needed are still bytes.
BOOL WINAPI GetPrinterDriverDirectoryA(LPSTR server, LPSTR environment, DWORD level, LPBYTE buffer, DWORD size,
                                       LPDWORD needed);
BOOL WINAPI GetPrinterDriverDirectoryW(LPWSTR server, LPWSTR environment, DWORD level, LPBYTE buffer, DWORD size,
                                       LPDWORD needed);

// ---- print jobs and printer deletion ----
#define PRINTER_STATUS_PENDING_DELETION 0x00000004
#define RPC_X_NULL_REF_POINTER 1780L
#define ERROR_INVALID_SHARENAME 1215L
// Job states are bits and several can hold at once: a job that prints while it is still spooling
// has 0x10 | 0x08 = 0x18. Comparing Status with a single value would miss it.
#define JOB_STATUS_PAUSED 0x00000001
#define JOB_STATUS_ERROR 0x00000002
#define JOB_STATUS_DELETING 0x00000004
#define JOB_STATUS_SPOOLING 0x00000008
#define JOB_STATUS_PRINTING 0x00000010
#define JOB_STATUS_OFFLINE 0x00000020
#define JOB_STATUS_PAPEROUT 0x00000040
#define JOB_STATUS_PRINTED 0x00000080
#define JOB_STATUS_DELETED 0x00000100
#define JOB_STATUS_BLOCKED_DEVQ 0x00000200
#define JOB_STATUS_USER_INTERVENTION 0x00000400
#define JOB_STATUS_RESTART 0x00000800
#define JOB_STATUS_COMPLETE 0x00001000

typedef struct _JOB_INFO_1A {
  DWORD JobId;
  LPSTR pPrinterName;
  LPSTR pMachineName;
  LPSTR pUserName;
  LPSTR pDocument;
  LPSTR pDatatype;
  // When this text is not null it describes the state and is to be shown in preference to the
  // Status bits; when it is null, Status has the answer.
  LPSTR pStatus;
  DWORD Status;
  DWORD Priority;
  DWORD Position;
  DWORD TotalPages;
  DWORD PagesPrinted;
  // The time is UTC and has to be converted before it is shown as local time.
  SYSTEMTIME Submitted;
} JOB_INFO_1A, *PJOB_INFO_1A, *LPJOB_INFO_1A;

typedef struct _JOB_INFO_1W {
  DWORD JobId;
  LPWSTR pPrinterName;
  LPWSTR pMachineName;
  LPWSTR pUserName;
  LPWSTR pDocument;
  LPWSTR pDatatype;
  LPWSTR pStatus;
  DWORD Status;
  DWORD Priority;
  DWORD Position;
  DWORD TotalPages;
  DWORD PagesPrinted;
  SYSTEMTIME Submitted;
} JOB_INFO_1W, *PJOB_INFO_1W, *LPJOB_INFO_1W;

typedef struct _JOB_INFO_2A {
  DWORD JobId;
  LPSTR pPrinterName;
  LPSTR pMachineName;
  LPSTR pUserName;
  LPSTR pDocument;
  LPSTR pNotifyName;
  LPSTR pDatatype;
  LPSTR pPrintProcessor;
  LPSTR pParameters;
  LPSTR pDriverName;
  LPDEVMODEA pDevMode;
  LPSTR pStatus;
  PSECURITY_DESCRIPTOR pSecurityDescriptor;
  DWORD Status;
  DWORD Priority;
  DWORD Position;
  DWORD StartTime;
  DWORD UntilTime;
  DWORD TotalPages;
  // Size is the job's size in bytes. Time, two fields further on, is the milliseconds since
  // printing began, while StartTime and UntilTime above are minutes of the day.
  DWORD Size;
  SYSTEMTIME Submitted;
  DWORD Time;
  DWORD PagesPrinted;
} JOB_INFO_2A, *PJOB_INFO_2A, *LPJOB_INFO_2A;

typedef struct _JOB_INFO_2W {
  DWORD JobId;
  LPWSTR pPrinterName;
  LPWSTR pMachineName;
  LPWSTR pUserName;
  LPWSTR pDocument;
  LPWSTR pNotifyName;
  LPWSTR pDatatype;
  LPWSTR pPrintProcessor;
  LPWSTR pParameters;
  LPWSTR pDriverName;
  LPDEVMODEW pDevMode;
  LPWSTR pStatus;
  PSECURITY_DESCRIPTOR pSecurityDescriptor;
  DWORD Status;
  DWORD Priority;
  DWORD Position;
  DWORD StartTime;
  DWORD UntilTime;
  DWORD TotalPages;
  DWORD Size;
  SYSTEMTIME Submitted;
  DWORD Time;
  DWORD PagesPrinted;
} JOB_INFO_2W, *PJOB_INFO_2W, *LPJOB_INFO_2W;

// Lists `count` jobs from position `firstJob` of the printer's queue.
BOOL WINAPI EnumJobsA(HANDLE printer, DWORD firstJob, DWORD count, DWORD level, LPBYTE buffer, DWORD size,
                      LPDWORD needed, LPDWORD returned);
// firstJob is a zero-based place in the queue, not a JobId. Places shift as jobs finish, so keep
// the JobId to recognise a job between two calls.
BOOL WINAPI EnumJobsW(HANDLE printer, DWORD firstJob, DWORD count, DWORD level, LPBYTE buffer, DWORD size,
                      LPDWORD needed, LPDWORD returned);

// ---- port monitors' configuration interface, printer data ----
#define ERROR_BUSY 170L
#define ERROR_INVALID_DATATYPE 1804L
// XcvDataW runs a command ("AddPort", "DeletePort", "GetConfigInfo") of the monitor or port
// behind a handle that OpenPrinter gave for ",XcvMonitor <monitor>" or ",XcvPort <port>"; the
// monitor's own answer is in *status.
BOOL WINAPI XcvDataW(HANDLE xcv, PCWSTR dataName, PBYTE input, DWORD inputSize, PBYTE output, DWORD outputSize,
                     PDWORD outputNeeded, PDWORD status);
// Both return a Windows error number (ERROR_SUCCESS on success).
DWORD WINAPI SetPrinterDataA(HANDLE printer, LPSTR valueName, DWORD type, LPBYTE data, DWORD size);
// size is in bytes and, for string types, covers the terminator: the wide text "ab" is (2 + 1) * 2
// = 6 bytes.
DWORD WINAPI SetPrinterDataW(HANDLE printer, LPWSTR valueName, DWORD type, LPBYTE data, DWORD size);
DWORD WINAPI GetPrinterDataA(HANDLE printer, LPSTR valueName, LPDWORD type, LPBYTE data, DWORD size, LPDWORD needed);
// A buffer that is too small gives ERROR_MORE_DATA as the return value, with the bytes required in
// *needed. This differs from the enumerations and GetPrinter, which return FALSE and leave
// ERROR_INSUFFICIENT_BUFFER as the last error.
DWORD WINAPI GetPrinterDataW(HANDLE printer, LPWSTR valueName, LPDWORD type, LPBYTE data, DWORD size, LPDWORD needed);
// The printer's data values by index (the "PrinterDriverData" key). With both sizes 0 it gives the
// room the longest name (bytes, terminator included) and the largest data need; ERROR_NO_MORE_ITEMS
// past the last value, ERROR_MORE_DATA when a buffer is too small.
DWORD WINAPI EnumPrinterDataW(HANDLE printer, DWORD index, LPWSTR valueName, DWORD valueNameSize, LPDWORD valueNameNeeded,
                              LPDWORD type, LPBYTE data, DWORD dataSize, LPDWORD dataNeeded);

// A value of a printer's key `keyName` ("PrinterDriverData" is GetPrinterData's); on the print
// server's handle, the server's own values.
DWORD WINAPI GetPrinterDataExA(HANDLE printer, LPCSTR keyName, LPCSTR valueName, LPDWORD type, LPBYTE data,
                               DWORD size, LPDWORD needed);
DWORD WINAPI GetPrinterDataExW(HANDLE printer, LPCWSTR keyName, LPCWSTR valueName, LPDWORD type, LPBYTE data,
                               DWORD size, LPDWORD needed);

// ---- forms and print processors (spooler_forms.cpp) ----
// The built-in forms (FORM_BUILTIN; sizes in thousandths of a millimetre) at level 1, through
// any printer or server handle; an unknown form name is ERROR_INVALID_FORM_NAME. The one print
// processor, "winprint", and its folder "<system>\spool\prtprocs\<x64|W32X86>" at level 1.
#define FORM_USER 0x00000000
// FORM_USER is 0, so a user form is recognised by Flags being equal to 0 and not by a bit test.
#define FORM_BUILTIN 0x00000001
#define FORM_PRINTER 0x00000002
#define ERROR_INVALID_FORM_NAME 1902L
typedef struct _SIZEL {
  LONG cx;
  LONG cy;
} SIZEL;
typedef struct _RECTL {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
} RECTL;
typedef struct _FORM_INFO_1W {
  DWORD Flags;
  LPWSTR pName;
  // Size is the whole sheet and ImageableArea the part of it that can be printed, measured from
  // the top left corner. An A4 sheet, 210 by 297 mm, has cx 210000 and cy 297000.
  SIZEL Size;
  RECTL ImageableArea;
} FORM_INFO_1W, *LPFORM_INFO_1W;
typedef struct _FORM_INFO_1A {
  DWORD Flags;
  LPSTR pName;
  SIZEL Size;
  RECTL ImageableArea;
} FORM_INFO_1A, *LPFORM_INFO_1A;
typedef struct _PRINTPROCESSOR_INFO_1W {
  LPWSTR pName;
} PRINTPROCESSOR_INFO_1W, *LPPRINTPROCESSOR_INFO_1W;
typedef struct _PRINTPROCESSOR_INFO_1A {
  LPSTR pName;
} PRINTPROCESSOR_INFO_1A, *LPPRINTPROCESSOR_INFO_1A;
BOOL WINAPI EnumFormsA(HANDLE printer, DWORD level, LPBYTE buffer, DWORD size, LPDWORD needed, LPDWORD returned);
BOOL WINAPI EnumFormsW(HANDLE printer, DWORD level, LPBYTE buffer, DWORD size, LPDWORD needed, LPDWORD returned);
BOOL WINAPI GetFormA(HANDLE printer, LPSTR name, DWORD level, LPBYTE buffer, DWORD size, LPDWORD needed);
BOOL WINAPI GetFormW(HANDLE printer, LPWSTR name, DWORD level, LPBYTE buffer, DWORD size, LPDWORD needed);
BOOL WINAPI EnumPrintProcessorsA(LPSTR server, LPSTR environment, DWORD level, LPBYTE buffer, DWORD size,
                                 LPDWORD needed, LPDWORD returned);
BOOL WINAPI EnumPrintProcessorsW(LPWSTR server, LPWSTR environment, DWORD level, LPBYTE buffer, DWORD size,
                                 LPDWORD needed, LPDWORD returned);
BOOL WINAPI GetPrintProcessorDirectoryA(LPSTR server, LPSTR environment, DWORD level, LPBYTE buffer, DWORD size,
                                        LPDWORD needed);
// As with the driver directory, the buffer receives the path text itself, while
// EnumPrintProcessors returns records that point to names.
BOOL WINAPI GetPrintProcessorDirectoryW(LPWSTR server, LPWSTR environment, DWORD level, LPBYTE buffer, DWORD size,
                                        LPDWORD needed);

// ---- printer drivers: records of levels 4 and 5, adding, deleting and reading drivers ----
typedef struct _DRIVER_INFO_4W {
  DWORD cVersion;
  LPWSTR pName;
  LPWSTR pEnvironment;
  LPWSTR pDriverPath;
  LPWSTR pDataFile;
  LPWSTR pConfigFile;
  LPWSTR pHelpFile;
  LPWSTR pDependentFiles;
  LPWSTR pMonitorName;
  LPWSTR pDefaultDataType;
  // This list of former driver names is all that level 4 adds to level 3.
  LPWSTR pszzPreviousNames;
} DRIVER_INFO_4W, *LPDRIVER_INFO_4W;

typedef struct _DRIVER_INFO_4A {
  DWORD cVersion;
  LPSTR pName;
  LPSTR pEnvironment;
  LPSTR pDriverPath;
  LPSTR pDataFile;
  LPSTR pConfigFile;
  LPSTR pHelpFile;
  LPSTR pDependentFiles;
  LPSTR pMonitorName;
  LPSTR pDefaultDataType;
  LPSTR pszzPreviousNames;
} DRIVER_INFO_4A, *LPDRIVER_INFO_4A;

typedef struct _DRIVER_INFO_5W {
  DWORD cVersion;
  LPWSTR pName;
  LPWSTR pEnvironment;
  LPWSTR pDriverPath;
  LPWSTR pDataFile;
  LPWSTR pConfigFile;
  // From here on the record departs from level 3, which has the pHelpFile pointer in this place.
  // Just the six fields before it can be read through a level 2 or 3 record.
  DWORD dwDriverAttributes;
  DWORD dwConfigVersion;
  DWORD dwDriverVersion;
} DRIVER_INFO_5W, *LPDRIVER_INFO_5W;

typedef struct _DRIVER_INFO_5A {
  DWORD cVersion;
  LPSTR pName;
  LPSTR pEnvironment;
  LPSTR pDriverPath;
  LPSTR pDataFile;
  LPSTR pConfigFile;
  DWORD dwDriverAttributes;
  DWORD dwConfigVersion;
  DWORD dwDriverVersion;
} DRIVER_INFO_5A, *LPDRIVER_INFO_5A;

BOOL WINAPI AddPrinterDriverA(LPSTR server, DWORD level, LPBYTE info);
// level says which DRIVER_INFO record info points to, and nothing in the types checks that the two
// agree. By the Win32 contract the driver's files have to be in the folder that
// GetPrinterDriverDirectory gives before the driver is added.
BOOL WINAPI AddPrinterDriverW(LPWSTR server, DWORD level, LPBYTE info);
BOOL WINAPI AddPrinterDriverExA(LPSTR server, DWORD level, LPBYTE info, DWORD copyFlags);
BOOL WINAPI AddPrinterDriverExW(LPWSTR server, DWORD level, LPBYTE info, DWORD copyFlags);
BOOL WINAPI DeletePrinterDriverA(LPSTR server, LPSTR environment, LPSTR driverName);
BOOL WINAPI DeletePrinterDriverW(LPWSTR server, LPWSTR environment, LPWSTR driverName);
BOOL WINAPI DeletePrinterDriverExA(LPSTR server, LPSTR environment, LPSTR driverName, DWORD deleteFlags,
                                   DWORD versionFlag);
// versionFlag counts only when deleteFlags has DPD_DELETE_SPECIFIC_VERSION; it is then matched to
// the driver's cVersion.
BOOL WINAPI DeletePrinterDriverExW(LPWSTR server, LPWSTR environment, LPWSTR driverName, DWORD deleteFlags,
                                   DWORD versionFlag);
// ---- a printer's driver and device mode (the test page) ----
BOOL WINAPI GetPrinterDriverA(HANDLE printer, LPSTR environment, DWORD level, LPBYTE buffer, DWORD size,
                              LPDWORD needed);
BOOL WINAPI GetPrinterDriverW(HANDLE printer, LPWSTR environment, DWORD level, LPBYTE buffer, DWORD size,
                              LPDWORD needed);
// With mode 0 the result is the number of bytes the printer's device mode needs. Allocate that
// much rather than sizeof(DEVMODEA), because drivers append private data of their own. With other
// modes the result is IDOK or IDCANCEL, and a negative value is a failure, so it cannot be tested
// as a BOOL.
LONG WINAPI DocumentPropertiesA(HWND window, HANDLE printer, LPSTR deviceName, LPDEVMODEA out, LPDEVMODEA in,
                                DWORD mode);
// Whether `devmode` is a device mode that `size` bytes hold whole (ERROR_INVALID_PARAMETER if not).
BOOL WINAPI IsValidDevmodeW(LPDEVMODEW devmode, size_t size);
// ---- printer property sheets ----
BOOL WINAPI PrinterProperties(HWND owner, HANDLE printer);

// ---- the port monitors' own dialogs (port_dialogs_store.h) ----
// AddPortA shows the add-port dialog of `monitor` (an installed monitor, else
// ERROR_INVALID_PARAMETER), ConfigurePortA/W the configuration dialog of an existing port (else
// ERROR_NOT_SUPPORTED, as the Local Port monitor answers; no name RPC_X_NULL_REF_POINTER); the
// user's cancelling is ERROR_CANCELLED.
BOOL WINAPI AddPortA(LPSTR server, HWND owner, LPSTR monitor);
BOOL WINAPI ConfigurePortA(LPSTR server, HWND owner, LPSTR port);
BOOL WINAPI ConfigurePortW(LPWSTR server, HWND owner, LPWSTR port);
// AddPortExA/W add a port of the Local Port monitor without a dialog (level 1 or 2; another
// monitor, a name in use or none: ERROR_INVALID_PARAMETER); DeletePortA removes a port
// (ERROR_UNKNOWN_PORT, ERROR_BUSY while a printer prints to it).
BOOL WINAPI AddPortExA(LPSTR server, DWORD level, LPBYTE buffer, LPSTR monitor);
// buffer is a PORT_INFO_1 record for level 1 and a PORT_INFO_2 record for level 2, in the wide
// form here and the ANSI form for AddPortExA.
BOOL WINAPI AddPortExW(LPWSTR server, DWORD level, LPBYTE buffer, LPWSTR monitor);
// Printers that use the port have to be deleted or moved to another port first, or the call ends
// in ERROR_BUSY.
BOOL WINAPI DeletePortA(LPSTR server, HWND owner, LPSTR port);
// ---- end of port dialogs ----
