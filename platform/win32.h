// The one header through which kit code reaches the Win32 API.
//
// On Windows (mingw-w64 cross builds) it is the real system. Everywhere else the same names
// are served by the simulated machine in platform/sim/. Kit code includes only this header.
// A Windows build of the simulated machine (KIT_SIMULATED_MACHINE) declares the simulated calls
// too: its programs work on a saved machine, never on the system they run on.
#pragma once

#if defined(_WIN32) && !defined(KIT_SIMULATED_MACHINE)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <winspool.h>
#include <setupapi.h>
#include <winver.h>
#include <psapi.h>
#include <shellapi.h>
#include <commdlg.h>
// The test page, the network browse dialogs and the COM apartment they need.
#include <objbase.h>
#include <shlobj.h>
#include <sddl.h>
#define W(s) L##s
#define KIT_ON_WINDOWS 1
#else
#include "sim/win/base.h"
#include "sim/win/kernel32.h"
#include "sim/win/advapi32.h"
#include "sim/win/winspool.h"
#include "sim/win/user32.h"
#include "sim/win/setupapi.h"
#include "sim/win/version.h"
#include "sim/win/files.h"
#include "sim/win/resources.h"
// The test page, the network browse dialogs and the COM apartment they need.
#include "sim/win/gdi32.h"
#include "sim/win/comdlg32.h"
#include "sim/win/shell32.h"
#include "sim/win/processes.h"
#define W(s) u##s
#define KIT_ON_WINDOWS 0
#endif
