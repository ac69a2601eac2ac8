#!/usr/bin/env bash
# An emulated guest for the x86 Wine tier on machines whose kernel does not run 32-bit programs:
# a Debian 12 (bookworm) amd64 system with Wine's 64-bit and 32-bit loaders (wine64, wine32:i386)
# and CTest, booted under QEMU. Debian's kernel in the guest runs 32-bit programs (IA32
# emulation), so Wine runs the x86 test programs there in a 64-bit prefix, as on this machine's
# kernel where it can.
#
# The guest is made here from Debian's archive alone: debootstrap lays out the system, apt-get
# installs Debian's kernel and packages into it, and mkfs.ext4 turns it into a disk image. Nothing
# else goes into it but the small start script below. It boots straight into that script (no init
# system), which mounts the shared folders, runs one command, and powers the guest off. The disk
# is opened with snapshot=on, so each run starts from the same clean image and leaves it so.
# Shared folders (virtio 9p) appear at the same absolute path in the guest, so the paths a build
# tree records (its CTest files, the scripts they name) mean the same there.
#
# What such a guest needs on these machines:
#  - QEMU's own emulator (TCG) unless the host has hardware virtualization (kvm_intel, kvm_amd);
#    a KVM made in software, as some cloud machines offer, does not boot Debian's kernel.
#  - Under TCG, `-cpu max,-smap`: QEMU carries out the IRETQ that 64-bit Wine makes in user mode
#    with supervisor reads of the user stack, which SMAP turns into a kernel fault in the guest.
#  - The shares mounted with cache=loose: uncached, one read returns at most msize bytes, and
#    Wine, which reads a program's sections with single reads, gets a large section cut short
#    (the program faults at its first instruction).
# Set-up takes some minutes (the packages, a 3.5 GiB image); a run of the tier some 20 minutes.
#
# Usage:
#   scripts/wow64-guest.sh setup                          make the guest and its Wine prefix
#                                                         (once; idempotent)
#   scripts/wow64-guest.sh run [-v DIR]... [-C DIR] -- COMMAND [ARGS...]
#       make the guest if needed, then run COMMAND in it with DIR shared (read-write) and the
#       working folder DIR of -C (shared too); the exit status is COMMAND's, 124 when the guest
#       ran out of time, 125 when the guest failed before COMMAND ended.
# Environment:
#   KIT_WOW64_HOME     where the guest lives (default build/wow64-guest in this checkout)
#   KIT_WOW64_CPUS     guest processors (default 4)   KIT_WOW64_MEM  MiB of memory (default 3072)
#   KIT_WOW64_TIMEOUT  seconds before a run is stopped (default 3600)
#   KIT_WOW64_MIRROR   the Debian mirror (default: the first one this machine's apt sources name)
set -uo pipefail
cd "$(dirname "$0")/.."
top=$(pwd -P)
home=${KIT_WOW64_HOME:-$top/build/wow64-guest}
cpus=${KIT_WOW64_CPUS:-4}; mem=${KIT_WOW64_MEM:-3072}; limit=${KIT_WOW64_TIMEOUT:-3600}
say() { echo "wow64-guest: $*" >&2; }
fail() { say "$*"; exit 125; }
SUDO=""; [ "$(id -u)" = 0 ] || SUDO=sudo

mirror() {
  local m=${KIT_WOW64_MIRROR:-}
  [ -n "$m" ] || m=$(awk '/^URIs:/ { print $2; exit }' /etc/apt/sources.list.d/debian.sources 2>/dev/null)
  [ -n "$m" ] || m=$(awk '/^deb / { print $2; exit }' /etc/apt/sources.list 2>/dev/null)
  [ -n "$m" ] || m=http://deb.debian.org/debian
  printf '%s' "$m"
}

# The guest's first and only process: mounts what a run needs, runs /run-job/cmd, keeps its status,
# powers off.
start_script() { cat <<'EOF'
#!/bin/bash
export PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin HOME=/root USER=root LANG=C.UTF-8
mount -t proc proc /proc; mount -t sysfs sys /sys; mount -t devtmpfs dev /dev
mkdir -p /dev/pts /dev/shm; mount -t devpts devpts /dev/pts; mount -t tmpfs tmpfs /dev/shm
mount -o remount,rw /; mount -t tmpfs tmpfs /run; mount -t tmpfs tmpfs /tmp
ip link set lo up 2>/dev/null
modprobe 9pnet_virtio; modprobe 9p
opts=trans=virtio,version=9p2000.L,msize=262144
off() { sync; echo o >/proc/sysrq-trigger; sleep 30; }
mkdir -p /run-job && mount -t 9p -o $opts job /run-job || off
# The run's folder uncached (what the command prints reaches the host as it is written); the
# shared folders through the page cache (see cache=loose above).
while IFS=$'\t' read -r tag path; do
  [ -n "$tag" ] || continue
  mkdir -p "$path" && mount -t 9p -o $opts,cache=loose "$tag" "$path" || echo "wow64-guest: cannot mount $path" >>/run-job/out
done </run-job/shares
cd "$(cat /run-job/cwd)" || cd /
bash /run-job/cmd </dev/null >>/run-job/out 2>&1
echo $? >/run-job/status
while IFS=$'\t' read -r tag path; do [ -n "$tag" ] && umount "$path"; done </run-job/shares
umount /run-job; mount -o remount,ro /
off
EOF
}

unmount_below() {  # every mount below $1, deepest first, so that nothing of the host goes with it
  local m
  for m in $(awk -v r="$1/" 'index($2, r) == 1 { print $2 }' /proc/mounts | sort -r); do $SUDO umount -l "$m"; done
}

setup() {
  [ -f "$home/prefix.done" ] && return 0
  [ -f "$home/image.done" ] || make_image || return $?
  # A 64-bit prefix made once, in the guest (its wineboot starts 32-bit programs too), written
  # into the image itself: this one run opens the disk without a snapshot.
  say "making the guest's Wine prefix"
  KIT_WOW64_BAKE=1 run -C / -- bash -c 'export WINEPREFIX=/opt/kit-prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    rm -rf "$WINEPREFIX"; /usr/lib/wine/wine64 wineboot -i; /usr/lib/wine/wineserver -w
    test -f "$WINEPREFIX/system.reg" && test -f "$WINEPREFIX/drive_c/windows/syswow64/kernel32.dll" && sync' \
    || fail "the guest's Wine prefix failed"
  touch "$home/prefix.done"
}

make_image() {
  local t0=$SECONDS rfs=$home/rootfs m
  scripts/install-deps.sh wow64-guest || fail "cannot install the guest's tools"
  m=$(mirror); mkdir -p "$home"
  if [ ! -f "$rfs/.debootstrap-done" ]; then
    unmount_below "$rfs"; $SUDO rm -rf --one-file-system "$rfs"
    say "laying out Debian 12 in $rfs (debootstrap, from $m)"
    $SUDO debootstrap --variant=minbase --include=ca-certificates,kmod bookworm "$rfs" "$m" \
      >"$home/debootstrap.log" 2>&1 || fail "debootstrap failed; see $home/debootstrap.log"
    $SUDO touch "$rfs/.debootstrap-done"
  fi
  say "installing Debian's kernel, Wine (wine64, wine32:i386) and CTest in the guest"
  printf 'deb %s bookworm main\ndeb %s bookworm-updates main\ndeb %s bookworm-security main\n' \
    "$m" "$m" "${m%/debian}/debian-security" | $SUDO tee "$rfs/etc/apt/sources.list" >/dev/null
  $SUDO cp /etc/resolv.conf "$rfs/etc/resolv.conf"
  # No service starts while packages install.
  printf '#!/bin/sh\nexit 101\n' | $SUDO tee "$rfs/usr/sbin/policy-rc.d" >/dev/null; $SUDO chmod +x "$rfs/usr/sbin/policy-rc.d"
  trap 'unmount_below "$rfs"' EXIT
  for d in proc sys dev dev/pts; do $SUDO mkdir -p "$rfs/$d"; $SUDO mount --bind "/$d" "$rfs/$d"; done
  # The native dravo-host that the capture test runs needs its libraries there too.
  $SUDO chroot "$rfs" /bin/bash -ec '
    export DEBIAN_FRONTEND=noninteractive
    dpkg --add-architecture i386
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends linux-image-amd64 initramfs-tools iproute2 \
      wine wine64 wine32:i386 cmake libfreetype6 libpng16-16 libexpat1 >/dev/null
    apt-get clean; rm -rf /var/lib/apt/lists/*' >"$home/install.log" 2>&1
  local rc=$?
  unmount_below "$rfs"; trap - EXIT
  [ $rc = 0 ] || fail "installing in the guest failed; see $home/install.log"
  $SUDO rm -f "$rfs/usr/sbin/policy-rc.d"
  start_script | $SUDO tee "$rfs/usr/local/sbin/kit-guest-start" >/dev/null
  $SUDO chmod +x "$rfs/usr/local/sbin/kit-guest-start"
  $SUDO cp "$(ls "$rfs"/boot/vmlinuz-* | sort -V | tail -n 1)" "$home/vmlinuz"
  $SUDO cp "$(ls "$rfs"/boot/initrd.img-* | sort -V | tail -n 1)" "$home/initrd.img"
  # Room for the runs' Wine prefixes: the image is sparse and the runs write to a throwaway
  # snapshot, so the slack costs no disk.
  local mb=$(( $($SUDO du -sm "$rfs" | cut -f1) + 4096 ))
  say "writing the disk image ($mb MiB)"
  $SUDO mkfs.ext4 -q -F -m 0 -d "$rfs" "$home/root.img.new" "${mb}M" || fail "mkfs.ext4 failed"
  $SUDO mv "$home/root.img.new" "$home/root.img"
  $SUDO rm -rf --one-file-system "$rfs"
  touch "$home/image.done"
  say "image ready in $((SECONDS - t0)) s"
}

accel() {
  if [ -w /dev/kvm ] && { [ -d /sys/module/kvm_intel ] || [ -d /sys/module/kvm_amd ]; }; then
    echo "-accel kvm -cpu host"
  else
    echo "-accel tcg,thread=multi -cpu max,-smap"
  fi
}

run() {
  local shares=() cwd=$PWD
  while [ $# -gt 0 ]; do
    case "$1" in
      -v) shares+=("$(readlink -f "$2")"); shift 2 ;;
      -C) cwd=$(readlink -f "$2"); shift 2 ;;
      --) shift; break ;;
      *) break ;;
    esac
  done
  [ $# -gt 0 ] || { say "run: no command"; exit 2; }
  local drive="file=$home/root.img,format=raw,if=virtio,snapshot=on"
  if [ -n "${KIT_WOW64_BAKE:-}" ]; then drive="file=$home/root.img,format=raw,if=virtio"; else setup || exit $?; fi
  [ "$cwd" = / ] || shares+=("$cwd")
  local job; mkdir -p "$home/runs"; job=$(mktemp -d "$home/runs/run.XXXXXX")
  : >"$job/out"; : >"$job/shares"; echo "$cwd" >"$job/cwd"
  # The prefix made at set-up: tests/wine/run.sh lays each new prefix over it instead of a wineboot.
  { echo '[ -f /opt/kit-prefix/system.reg ] && export KIT_WINE_TEMPLATE=/opt/kit-prefix'
    printf '%q ' "$@"; echo; } >"$job/cmd"
  # Each folder once, and none inside another shared one (the outer share reaches it); never /.
  local qargs=() i=0 s p inner
  local sorted; sorted=$(printf '%s\n' "${shares[@]}" | sort -u)
  while IFS= read -r s; do
    [ -n "$s" ] || continue
    [ "$s" != / ] || { say "refusing to share /"; rm -rf "$job"; exit 2; }
    [ -d "$s" ] || { say "no folder $s"; rm -rf "$job"; exit 2; }
    inner=0
    while IFS= read -r p; do [ -n "$p" ] && [ "$p" != "$s" ] && case "$s/" in "$p"/*) inner=1 ;; esac; done <<<"$sorted"
    [ $inner = 0 ] || continue
    printf 's%d\t%s\n' $i "$s" >>"$job/shares"
    qargs+=(-virtfs "local,path=$s,mount_tag=s$i,security_model=none")
    i=$((i + 1))
  done <<<"$sorted"
  # shellcheck disable=SC2046
  timeout --foreground "$limit" $SUDO qemu-system-x86_64 $(accel) -smp "$cpus" -m "$mem" \
    -display none -monitor none -serial "file:$job/console.log" -no-reboot -nodefaults \
    -kernel "$home/vmlinuz" -initrd "$home/initrd.img" \
    -append "root=/dev/vda ro console=ttyS0 quiet loglevel=3 panic=-1 init=/usr/local/sbin/kit-guest-start" \
    -drive "$drive" \
    -virtfs "local,path=$job,mount_tag=job,security_model=none" "${qargs[@]}" \
    -device virtio-rng-pci </dev/null >"$job/qemu.log" 2>&1 &
  local qpid=$!
  tail -n +1 -f --pid=$qpid "$job/out" &
  local tpid=$!
  wait $qpid; local qrc=$?
  wait $tpid 2>/dev/null
  local rc
  if [ -s "$job/status" ]; then rc=$(cat "$job/status")
  elif [ $qrc = 124 ]; then say "the guest ran out of time ($limit s)"; rc=124
  else say "the guest stopped before the command ended (status $qrc)"; tail -n 30 "$job/console.log" "$job/qemu.log" >&2; rc=125; fi
  rm -rf --one-file-system "$job"
  return "$rc"
}

case "${1:-}" in
  setup) setup ;;
  run) shift; run "$@" ;;
  *) sed -n '2,/^set -uo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 2 ;;
esac
