// Dravo's exports of printer and port operations.
#include "common/export_guard.h"
#include "common/text.h"
#include "dravo/printers/ports.h"
#include "dravo/printers/printer_creation.h"
#include "dravo/printers/printer_deletion.h"
#include "dravo/printers/printer_modification.h"

extern "C" {

// portName is read and written. For LPR and SMB ports it is overwritten with a name built from
// server and queue, and a TCP/IP port gets one only when the name comes in empty: queue "lp" on
// "host" gives "lp on host". The buffer therefore needs room for PVX_PORT_NAME_LEN characters.
DWORD WINAPI RynCreatePort(LONG portType, LPWSTR portName, LPCWSTR server, LPCWSTR queue) {
  return kit::Guarded<DWORD>(PVX_SYSTEM_ERROR, [&]() -> DWORD {
    return dravo::CreatePort(portType, portName, server, queue);
  });
}

DWORD WINAPI RynCreatePortExt(PVX_PORT_SETUP* port) {
  return kit::Guarded<DWORD>(PVX_SYSTEM_ERROR, [&]() -> DWORD {
    // CreatePort measures server and queue up to their terminator, so fields without one must be
    // turned away first. Name needs no such test: CreatePort either overwrites it or bounds its
    // length by the field's size.
    if (!port || kit::Unterminated(port->Server) || kit::Unterminated(port->Queue)) return PVX_INVALID_ARGUMENT;
    return dravo::CreatePort(port->Type, port->Name, port->Server, port->Queue);
  });
}

// Ports and printers are listed afresh on each call. A null, empty or unknown name gives
// PVX_PORT_NOT_FOUND, and a port that a local printer still uses is kept with PVX_PORT_IN_USE.
DWORD WINAPI RynDeletePort(LPCWSTR portName) {
  return kit::Guarded<DWORD>(PVX_SYSTEM_ERROR, [&]() -> DWORD { return dravo::DeletePort(portName); });
}

DWORD WINAPI AddPavlixPrinter(LPCWSTR printerName, LPCWSTR shareName, LPCWSTR portName, DWORD flags, LPCWSTR language,
                              LPCWSTR serverName, LPCWSTR queueName, LPCWSTR driverName, LPCWSTR folder) {
  return kit::Guarded<DWORD>(PVX_SYSTEM_ERROR, [&]() -> DWORD {
    // The values are matched by position, and nearly all are strings, so two swapped ones would
    // still compile. The null stands for the port arguments, which the Ex forms supply.
    return dravo::AddPrinter({printerName, shareName, portName, flags, language, serverName, queueName, driverName, folder},
                             nullptr);
  });
}

DWORD WINAPI AddPavlixPrinterExt(PVX_PRINTER_SETUP* printer, LPCWSTR folder) {
  return kit::Guarded<DWORD>(PVX_SYSTEM_ERROR, [&]() -> DWORD {
    // The fields are read while the argument list is built, so a null record has to be refused
    // before that.
    if (!printer) return PVX_INVALID_ARGUMENT;
    return dravo::AddPrinter({printer->PrinterName, printer->ShareName, printer->PortName, printer->Flags,
                              printer->Language, printer->ServerName, printer->QueueName, printer->DriverName, folder},
                             nullptr);
  });
}

// serverName and queueName belong to the printer, portServer and portQueue to the port; the two
// pairs travel separately.
DWORD WINAPI AddPavlixPrinterEx(LPCWSTR printerName, LPCWSTR shareName, LPWSTR portName, DWORD flags,
                                LPCWSTR language, LPCWSTR serverName, LPCWSTR queueName, LONG portType,
                                LPCWSTR portServer, LPCWSTR portQueue, LPCWSTR driverName, LPCWSTR folder) {
  return kit::Guarded<DWORD>(PVX_SYSTEM_ERROR, [&]() -> DWORD {
    dravo::AddPortArgs port;
    port.type = portType;
    port.server = portServer;
    port.queue = portQueue;
    // The same buffer serves as the printer's port name and as the port name output, which is why
    // portName is not const here.
    port.portNameOut = portName;
    return dravo::AddPrinter({printerName, shareName, portName, flags, language, serverName, queueName, driverName, folder},
                             &port);
  });
}

DWORD WINAPI AddPavlixPrinterExExt(PVX_PRINTER_SETUP* printer, PVX_PORT_SETUP* port, LPCWSTR folder) {
  return kit::Guarded<DWORD>(PVX_SYSTEM_ERROR, [&]() -> DWORD {
    // Both records are required; a caller without port data uses AddPavlixPrinterExt.
    if (!printer || !port) return PVX_INVALID_ARGUMENT;
    dravo::AddPortArgs portArgs;
    portArgs.type = port->Type;
    portArgs.server = port->Server;
    portArgs.queue = port->Queue;
    // The fields have a fixed size, so their room is passed along. AddPavlixPrinterEx gets plain
    // pointers of unknown room and leaves these two unset.
    portArgs.serverRoom = PVX_PORT_SERVER_LEN;
    portArgs.queueRoom = PVX_PORT_QUEUE_LEN;
    // The port's name goes through the printer record; port->Name is not read here.
    portArgs.portNameOut = printer->PortName;
    return dravo::AddPrinter({printer->PrinterName, printer->ShareName, printer->PortName, printer->Flags,
                              printer->Language, printer->ServerName, printer->QueueName, printer->DriverName, folder},
                             &portArgs);
  });
}

// currentName selects the printer and newName is the next value in the list; both are plain
// strings, so keep their order.
DWORD WINAPI ModifyPavlixPrinter(LPCWSTR currentName, LPCWSTR newName, LPCWSTR shareName, LPCWSTR portName,
                                 DWORD flags, LPCWSTR language, LPCWSTR serverName, LPCWSTR queueName,
                                 LPCWSTR folder) {
  return kit::Guarded<DWORD>(PVX_SYSTEM_ERROR, [&]() -> DWORD {
    return dravo::ModifyPrinter(
        {currentName, newName, shareName, portName, flags, language, serverName, queueName, folder});
  });
}

DWORD WINAPI ModifyPavlixPrinterExt(LPCWSTR currentName, PVX_PRINTER_SETUP* printer, LPCWSTR folder) {
  return kit::Guarded<DWORD>(PVX_SYSTEM_ERROR, [&]() -> DWORD {
    if (!printer) return PVX_INVALID_ARGUMENT;
    // DriverName of the record is not passed on, so a caller's change to it has no effect through
    // this call.
    return dravo::ModifyPrinter({currentName, printer->PrinterName, printer->ShareName, printer->PortName, printer->Flags,
                                 printer->Language, printer->ServerName, printer->QueueName, folder});
  });
}

DWORD WINAPI DeletePavlixPrinter(LPCWSTR printerName, LPCWSTR folder) {
  return kit::Guarded<DWORD>(PVX_SYSTEM_ERROR, [&]() -> DWORD {
    return dravo::DeletePackagePrinter(printerName, folder);
  });
}

DWORD WINAPI DeletePavlixPrinterEx(LPCWSTR printerName, LPCWSTR folder) {
  return kit::Guarded<DWORD>(PVX_SYSTEM_ERROR, [&]() -> DWORD {
    return dravo::DeletePackagePrinterAndPort(printerName, folder);
  });
}

DWORD WINAPI DeleteAllPavlixPrinters(LPCWSTR folder) {
  return kit::Guarded<DWORD>(PVX_SYSTEM_ERROR, [&]() -> DWORD {
    return dravo::DeleteAllPackagePrinters(folder, false);
  });
}

DWORD WINAPI DeleteAllPavlixPrintersEx(LPCWSTR folder) {
  return kit::Guarded<DWORD>(PVX_SYSTEM_ERROR, [&]() -> DWORD {
    // The flag is the only difference from DeleteAllPavlixPrinters, which passes false.
    return dravo::DeleteAllPackagePrinters(folder, true);
  });
}

}  // extern "C"
