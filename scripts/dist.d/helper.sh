# RynTamGPM, the helper program Selvin starts: one build per bitness.
copy mingw-x86 RynTamGPM86.exe x86
copy mingw-x64 RynTamGPM64.exe x64
