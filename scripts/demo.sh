#!/usr/bin/env bash
# The kit's main job on the simulated machine: the command-line host on a sample machine (a 64-bit
# Windows 10 22H2 workstation, the 32-bit kit under WOW64) with three printers and a few ports,
# walking a printer's whole life cycle with the sample package (x86 and x64 drivers):
# two printers installed (one on a new TCP/IP port, made the default), the XML listing of the
# package's queues, a modification, an upgrade in place to the package's next version (the
# queues listed, deleted and re-created around the driver upgrade), one printer deleted with its
# port, and every printer of the package deleted with their ports and then the driver. Then a
# few command lines a newcomer would try (the checks, errors).
set -uo pipefail
build=${1:-build/demo}
host="$build/tools/dravo-host"
package="$build/sample-package"
newer="$build/sample-package-3.2.1.6"
machine=.demo/machine
rm -rf "$machine"
run() { echo; echo "\$ dravo-host $*"; "$host" --new-machine --machine "$machine" --package "$package" "$@"; }
echo "== Dravo command-line host on a simulated 64-bit Windows 10 workstation (the kit under WOW64) =="
echo "(on 64-bit Windows the host installs the package's x64 driver before the kit adds a printer)"
echo
echo "-- the machine before --"
"$host" --new-machine --machine "$machine" --show
echo
echo "-- install two printers --"
run '/tc IP_192.0.2.20 /ts 192.0.2.20 /tq plot /tt TCPIP /q plot /p "Lab Plotter" /s /f /l US'
run '/t IP_192.0.2.11 /q plot2 /p "Second Plotter" /l DE'
echo
echo "-- list the package's queues --"
out=$(run '/lx "C:\queues.xml"'); echo "$out"
file=$(sed -n 's/^list file: //p' <<<"$out")
if [ -f "$file" ]; then echo; echo "$file (UTF-16, shown in UTF-8):"; iconv -f UTF-16 -t UTF-8 "$file" | tr -d '\r'; fi
echo
echo "-- modify one: a new name, French, shared --"
run '/m "Second Plotter" /p "Studio Two" /l FR /s'
echo
echo "-- upgrade in place to the package's next version: list, delete, upgrade, re-create --"
echo "\$ dravo-host --package $newer --upgrade-in-place"
"$host" --machine "$machine" --package "$newer" --upgrade-in-place
echo
echo "-- a printer of another driver is not the kit's to change --"
run '/m "Office Plotter" /l FR'
echo
echo "-- delete one with its port --"
run --with-ports '/u /p "Lab Plotter"'
echo
echo "-- delete all of the package's printers with their ports, then the x86 and x64 drivers --"
run --with-ports '/u '
echo
echo "-- the machine after --"
"$host" --machine "$machine" --show
echo
echo "-- other command lines: the checks, and what the kit refuses --"
run '/p "Office Plotter"'
run '/p "office plotter"'
run '/s Proofs'
run '/t IP_192.0.2.11'
run '/t IP_192.0.2.99'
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

# Selvin's wizard on the same machine: its main path with the sample package, then the removal.
echo
echo "== Selvin wizard host: the wizard's main path with the sample package =="
"$build/tools/selvin-host" --new-machine --machine "$machine" --package "$package" --wizard
echo
echo "Try one export yourself: $build/tools/selvin-host --machine $machine R_LocalPrintersEnum \"\""
echo "($build/tools/selvin-host --exports lists all 46 with their arguments)"
