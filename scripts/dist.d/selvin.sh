# Selvin.dll: the x86 build is shipped, the x64 build is the test build run under Wine.
copy mingw-x86 Selvin.dll x86
copy mingw-x64 Selvin.dll x64
