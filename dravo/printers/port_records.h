// The records the Standard TCP/IP port monitor takes through XcvDataW, in the monitor's layout
// (natural alignment). Their sizes and field offsets are fixed by the monitor and checked here.
#pragma once

#include <cstddef>

#include "platform/win32.h"

namespace dravo {

constexpr DWORD kTcpProtocolLpr = 2;
constexpr DWORD kLprPortNumber = 515;

// Sent with "AddPort", and answered by "GetConfigInfo".
struct PortData1 {
  WCHAR PortName[64];
  DWORD Version;
  DWORD Protocol;
  DWORD Size;
  DWORD Reserved;
  WCHAR HostAddress[49];
  WCHAR SnmpCommunity[33];
  DWORD DoubleSpool;
  WCHAR Queue[33];
  WCHAR IpAddress[16];
  BYTE Reserved2[540];
  DWORD PortNumber;
  DWORD SnmpEnabled;
  DWORD SnmpDevIndex;
};

// Sent with "GetConfigInfo".
struct ConfigInfoData1 {
  BYTE Reserved[128];
  DWORD Version;
};

// Sent with "DeletePort" to the TCP/IP monitor.
struct DeletePortData1 {
  WCHAR PortName[64];
  BYTE Reserved[98];
  DWORD Version;
  DWORD Reserved2;
};

static_assert(sizeof(WCHAR) == 2, "the monitor's records hold UTF-16 text");
static_assert(sizeof(PortData1) == 964, "PORT_DATA_1 is 964 bytes");
static_assert(offsetof(PortData1, Version) == 128);
static_assert(offsetof(PortData1, Protocol) == 132);
static_assert(offsetof(PortData1, Size) == 136);
static_assert(offsetof(PortData1, HostAddress) == 144);
static_assert(offsetof(PortData1, SnmpCommunity) == 242);
static_assert(offsetof(PortData1, DoubleSpool) == 308);
static_assert(offsetof(PortData1, Queue) == 312);
static_assert(offsetof(PortData1, IpAddress) == 378);
static_assert(offsetof(PortData1, Reserved2) == 410);
static_assert(offsetof(PortData1, PortNumber) == 952);
static_assert(offsetof(PortData1, SnmpEnabled) == 956);
static_assert(offsetof(PortData1, SnmpDevIndex) == 960);
static_assert(sizeof(ConfigInfoData1) == 132, "CONFIG_INFO_DATA_1 is 132 bytes");
static_assert(offsetof(ConfigInfoData1, Version) == 128);
static_assert(sizeof(DeletePortData1) == 236, "DELETE_PORT_DATA_1 is 236 bytes");
static_assert(offsetof(DeletePortData1, Version) == 228);
static_assert(offsetof(DeletePortData1, Reserved2) == 232);

}  // namespace dravo
