# The reference hosts, as administrators and installer authors run them on Windows: each beside
# the Dravo.dll or Selvin.dll of its bitness.
mkdir -p dist/tools/x86 dist/tools/x64
for host in dravo-host selvin-host; do
  copy mingw-x86 "$host.exe" tools/x86
  copy mingw-x64 "$host.exe" tools/x64
done
# The simulated machine for Windows, beside the x64 hosts: dravo-host.exe --what-if and --diff run it.
copy mingw-x64-sim dravo-sim.exe tools/x64
