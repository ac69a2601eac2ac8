# ryngdicp, the HDI plotter driver installer: a 64-bit console program.
copy mingw-x64 ryngdicp.exe x64
