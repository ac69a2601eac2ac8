#!/usr/bin/env bash
# The kit's main job on the simulated machine: the command-line host on a sample machine with
# three printers and a few ports, given the installer command lines a newcomer would try, and a
# printer installed end to end from the sample package (a new TCP/IP port, the package's driver,
# the printer with the kit's settings, made the default).
set -uo pipefail
build=${1:-build/demo}
host="$build/tools/dravo-host"
package="$build/sample-package"
machine=.demo/machine
rm -rf "$machine"
run() { echo; echo "\$ dravo-host '$1'"; "$host" --new-machine --machine "$machine" --package "$package" "$1"; }
echo "== Dravo command-line host on a simulated workstation =="
echo
echo "-- the machine before --"
"$host" --new-machine --machine "$machine" --show
run '/tc IP_192.0.2.20 /ts 192.0.2.20 /tq plot /tt TCPIP /q plot /p "Lab Plotter" /s /f /l US'
echo
echo "-- the machine after --"
"$host" --machine "$machine" --show
echo
echo "-- the same command line again: the printer exists --"
run '/tc IP_192.0.2.20 /ts 192.0.2.20 /tq plot /tt TCPIP /q plot /p "Lab Plotter" /s /f /l US'
run '/t IP_192.0.2.11 /q plot /p "New Plotter" /s NewPlot /l FR'
run '/m "Office Plotter" /p "Office Plotter 2" /l FR'
run '/u /p "Studio Plotter"'
run '/p "Office Plotter"'
run '/p "office plotter"'
run '/s Proofs'
run '/t IP_192.0.2.11'
run '/t IP_192.0.2.99'
run '/lx "C:\Queues\list.xml"'
run '/t LPT1: /q plot /e /r'
run '/v'
echo
echo "The machine is saved in $machine/machine.txt; run $host --machine $machine [--package DIR] '<command line>'"
echo "or $host --machine $machine --show to try your own."

# Selvin's test page on a sample plotter of the simulated machine, and a picture of it.
echo
echo "== Selvin test page on a simulated plotter =="
mkdir -p .demo
"$build/tools/testpage/selvin-testpage" .demo/testpage.png | grep -v '^text \|^picture '
echo "Look at the page: $(pwd)/.demo/testpage.png"
