// What the helper tests share: where the helper program and the driver libraries are on the
// platform under test, and starting a program with a command line to read its exit code.
#pragma once

#include <string>

#include "kit_test.h"
#include "model_driver.h"
#if !KIT_ON_WINDOWS
#include "helper/rtgpm.h"
#endif

namespace helpertest {

// A build path as the Windows test program opens it: Wine shows the host's root as drive Z:.
inline std::string windowsPath(std::string path) {
  if (!path.empty() && path[0] == '/') path = "Z:" + path;
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

#if KIT_ON_WINDOWS
inline std::string helperProgram() { return windowsPath(RTGPM_EXE); }
inline std::string driverLibrary() { return windowsPath(MODEL_DRIVER_DLL); }
inline std::string noExportLibrary() { return windowsPath(KIT_FIXTURE_DIR "/unversioned.dll"); }
#else
inline std::string helperProgram() { return "C:\\Kit\\RynTamGPM64.exe"; }
inline std::string driverLibrary() { return "C:\\Drivers\\modeldrv.dll"; }
inline std::string noExportLibrary() { return "C:\\Drivers\\noexport.dll"; }

// The helper as a registered 64-bit program, and the two driver libraries as modules.
inline void installHelper(sim::Machine& machine) {
  for (const char16_t* image : {u"C:\\Kit\\RynTamGPM64.exe", u"C:\\Kit\\RynTamGPM86.exe"}) {
    machine.registerProgram(image, [] { return rtgpm::Run(); });
    sim::ProgramTraits traits;
    traits.is64Bit = std::u16string(image).find(u"64") != std::u16string::npos;
    machine.processTable.traits[image] = traits;
  }
  sim::Module driver;
  driver.name = u"modeldrv.dll";
  driver.path = u"C:\\Drivers\\modeldrv.dll";
  driver.exports["AcquirePrinterModelName"] =
      reinterpret_cast<FARPROC>(reinterpret_cast<void*>(&AcquirePrinterModelName));
  machine.modules[driver.name] = driver;
  sim::Module bare;
  bare.name = u"noexport.dll";
  bare.path = u"C:\\Drivers\\noexport.dll";
  machine.modules[bare.name] = bare;
}
#endif

// The answer the driver library gives for `text` (UTF-8, ASCII in practice).
inline DWORD answerFor(const std::string& text) {
  std::u16string wide(text.begin(), text.end());
  std::basic_string<WCHAR> units(wide.begin(), wide.end());
  return static_cast<DWORD>(modeldrv::AnswerFor(units.c_str()));
}

// Starts `program` with `line` as its whole command line and returns its exit code.
inline DWORD runWithLine(const std::string& program, const std::string& line) {
  std::string buffer = line;
  buffer.push_back('\0');
  STARTUPINFOA startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info{};
  if (!CreateProcessA(program.c_str(), &buffer[0], nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                      &startup, &info)) {
    ADD_FAILURE() << "CreateProcess " << program << " failed with " << GetLastError();
    return 0xDEAD;
  }
  EXPECT_EQ(WaitForSingleObject(info.hProcess, INFINITE), (DWORD)WAIT_OBJECT_0);
  DWORD code = 0xDEAD;
  EXPECT_TRUE(GetExitCodeProcess(info.hProcess, &code));
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  return code;
}

}  // namespace helpertest
