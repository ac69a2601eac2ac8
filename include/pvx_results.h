/* Result codes shared by Dravo's exports and Selvin's spooler service exports.
 *
 * A result code is an unsigned 32-bit value. PVX_OK is the only success; every other value is a
 * failure (PVX_DRIVER_FILES_SET_ASIDE also reports a completed operation). The low half counts
 * in hexadecimal digits that read as decimal. Plain C, for installer hosts and the kit alike. */
#ifndef PVX_RESULTS_H
#define PVX_RESULTS_H

#define PVX_OK                        0x10001u
#define PVX_BAD_COMMAND_LINE          0x10002u
#define PVX_INF_NOT_FOUND             0x10031u
#define PVX_INF_INVALID               0x10032u
#define PVX_SOURCE_FILE_MISSING       0x10033u
#define PVX_FILE_WRITE_FAILED         0x10034u
#define PVX_INVALID_ARGUMENT          0x100003u
#define PVX_BAD_PRINTER_NAME          0x100004u
#define PVX_PRINTER_NAME_IN_USE       0x100006u
#define PVX_BAD_SHARE_NAME            0x100007u
#define PVX_SHARE_NAME_IN_USE         0x100009u
#define PVX_QUEUE_NAME_MISSING        0x100010u
#define PVX_BAD_LANGUAGE              0x100011u
#define PVX_BAD_SERVER_NAME           0x100012u
#define PVX_PORT_NAME_MISSING         0x100013u
#define PVX_SHARED_ON_UNC_PORT        0x100014u
#define PVX_PORT_SERVER_MISSING       0x100015u
#define PVX_PORT_QUEUE_MISSING        0x100016u
#define PVX_PORT_MONITOR_UNAVAILABLE  0x100019u
#define PVX_TCPIP_MONITOR_MISSING     0x100020u
#define PVX_PORT_EXISTS_DIFFERENT     0x100021u
#define PVX_PORT_TYPE_UNSUPPORTED     0x100022u
#define PVX_PORT_NOT_FOUND            0x100023u
#define PVX_PORT_IN_USE               0x100024u
#define PVX_BAD_PORT_TYPE             0x100025u
#define PVX_PORT_BUILT_IN             0x100026u
#define PVX_DRIVER_MISMATCH           0x100027u
#define PVX_UNSUPPORTED_PROCESSOR     0x100028u
#define PVX_UNSUPPORTED_OS            0x100029u
#define PVX_ACCESS_DENIED             0x100030u
#define PVX_SYSTEM_ERROR              0x100035u
#define PVX_ADD_DRIVER_FAILED         0x100038u
#define PVX_ADD_PRINTER_FAILED        0x100039u
#define PVX_ADD_PORT_FAILED           0x100041u
#define PVX_DELETE_PORT_FAILED        0x100042u
#define PVX_PRINTER_HAS_JOBS          0x100043u
#define PVX_DRIVER_IN_USE             0x100044u
#define PVX_DELETE_DRIVER_FAILED      0x100045u
#define PVX_DELETE_PRINTER_FAILED     0x100046u
#define PVX_DRIVER_FILES_SET_ASIDE    0x100047u
#define PVX_DRIVER_DIR_UNREADABLE     0x100048u
#define PVX_PORT_NAME_TOO_LONG        0x100049u
#define PVX_MODEL_NOT_IN_PACKAGE      0x100050u
#define PVX_PACKAGE_NEWER             0x100051u
#define PVX_PACKAGE_OLDER             0x100052u
#define PVX_DRIVER_UP_TO_DATE         0x100053u
#define PVX_DELETE_PENDING            0x100054u
#define PVX_PORT_CONFIG_UNREADABLE    0x100055u
#define PVX_SPOOLER_STOP_FAILED       0x100056u
#define PVX_SPOOLER_START_FAILED      0x100057u
#define PVX_DEPENDENT_STOP_FAILED     0x100058u
#define PVX_DEPENDENT_START_FAILED    0x100059u
#define PVX_SERVICE_QUERY_FAILED      0x100060u
#define PVX_SPOOLER_NOT_RUNNING       0x100061u
#define PVX_DRIVER_NOT_INSTALLED      0x100062u
#define PVX_PACKAGE_ALREADY_PRESENT   0x100065u
#define PVX_PACKAGE_INSTALL_FAILED    0x100066u
#define PVX_PACKAGE_PATH_FAILED       0x100067u
#define PVX_PACKAGE_UNINSTALL_FAILED  0x100068u
#define PVX_TEXT_CONVERSION_FAILED    0x100069u

/* Driver families, told apart by the tag in an INF's catalog-file name. */
#define PVX_FAMILY_MOX    0x10
#define PVX_FAMILY_TAM    0x20
#define PVX_FAMILY_PS3    0x40
#define PVX_FAMILY_HDTAM  0x80

#endif /* PVX_RESULTS_H */
