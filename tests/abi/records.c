/* The layout of every record of the C headers, for a 32-bit and a 64-bit caller.
 *
 * An installer host compiled by another compiler reads the records by these offsets; the kit's
 * libraries must agree with it on both widths. Compiled by the i686 and x86_64 Windows cross
 * compilers and by the native compiler (a 64-bit caller), each against the plain C headers. A
 * record that changes its layout stops the build here.
 *
 * Each line gives a field's offset for a 32-bit caller, then for a 64-bit one, and its size. */
#include <stddef.h>
#include "dravo.h"
#include "selvin.h"

#if __SIZEOF_POINTER__ == 4
#define BY_WIDTH(w32, w64) (w32)
#elif __SIZEOF_POINTER__ == 8
#define BY_WIDTH(w32, w64) (w64)
#else
#error "a caller is either 32-bit or 64-bit"
#endif

#define FIELD(type, field, off32, off64, size)                                                  \
  _Static_assert(offsetof(type, field) == BY_WIDTH(off32, off64),                              \
                 #type "." #field " is not at its documented offset");                         \
  _Static_assert(sizeof(((type*)0)->field) == (size), #type "." #field " has another size");
#define RECORD(type, size32, size64)                                                            \
  _Static_assert(sizeof(type) == BY_WIDTH(size32, size64), #type " has another size");

/* The character and integer types the records are made of. */
_Static_assert(sizeof(WCHAR) == 2, "a character is two bytes");
_Static_assert(sizeof(DWORD) == 4 && sizeof(LONG) == 4, "DWORD and LONG are 32-bit");
_Static_assert(sizeof(LPWSTR) == BY_WIDTH(4, 8), "a pointer is the caller's width");

/* The printer setup record: three name arrays, the flags, the language, two string pointers
 * (aligned to 8 on 64-bit, which leaves four bytes after Language) and the driver name. */
RECORD(PVX_PRINTER_SETUP, 1188, 1200)
FIELD(PVX_PRINTER_SETUP, PrinterName,   0,   0, 440)
FIELD(PVX_PRINTER_SETUP, ShareName,   440, 440, 160)
FIELD(PVX_PRINTER_SETUP, PortName,    600, 600, 128)
FIELD(PVX_PRINTER_SETUP, Flags,       728, 728,   4)
FIELD(PVX_PRINTER_SETUP, Language,    732, 732,   8)
FIELD(PVX_PRINTER_SETUP, ServerName,  740, 744, BY_WIDTH(4, 8))
FIELD(PVX_PRINTER_SETUP, QueueName,   744, 752, BY_WIDTH(4, 8))
FIELD(PVX_PRINTER_SETUP, DriverName,  748, 760, 440)

/* The port setup record: the type and three name arrays, the same on both widths. */
RECORD(PVX_PORT_SETUP, 296, 296)
FIELD(PVX_PORT_SETUP, Type,     0,   0,   4)
FIELD(PVX_PORT_SETUP, Name,     4,   4, 128)
FIELD(PVX_PORT_SETUP, Server, 132, 132,  98)
FIELD(PVX_PORT_SETUP, Queue,  230, 230,  66)
