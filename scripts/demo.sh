#!/usr/bin/env bash
# The kit's main job on the simulated machine: the command-line host on a sample machine with
# three printers and a few ports, given the installer command lines a newcomer would try.
set -uo pipefail
build=${1:-build/demo}
host="$build/tools/dravo-host"
machine=.demo/machine
rm -rf "$machine"
run() { echo; echo "\$ dravo-host '$1'"; "$host" --new-machine --machine "$machine" "$1"; }
echo "== Dravo command-line host on a simulated workstation =="
run '/t IP_192.0.2.10 /q plot /p "New Plotter" /d "Ryntam Plotter 500" /s NewPlot /l US /f'
run '/tc IP_192.0.2.20 /ts 192.0.2.20 /tq plot /tt TCPIP /q plot /p "Lab Plotter"'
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
echo "The machine is saved in $machine/machine.txt; run $host --machine $machine '<command line>' to try your own."
