#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian 12 packages that building, running and testing need.
# Sourced by the run and test commands; installs only what is missing.
set -euo pipefail

# Qt Charts' CMake package needs Qt's OpenGL one (libqt6opengl6-dev), which
# qt6-charts-dev does not bring in.
QTM830_PACKAGES=(
  cmake g++ make ninja-build pkg-config
  clang-14 lld
  qt6-base-dev qt6-base-dev-tools qt6-serialport-dev qt6-charts-dev libqt6opengl6-dev libgl-dev
  libxkbcommon-dev
  qt6-tools-dev qt6-l10n-tools qt6-translations-l10n
  libmodbus-dev
  fonts-noto-cjk
  xvfb xauth
  desktop-file-utils
  # mbpoll: a Modbus client of its own, which the tests run against qtm830-sim
  # --modbus-tcp.
  mbpoll
  # ser2net: a serial device server, raw and RFC 2217, that the network
  # transports are tested through, in front of a qtm830-sim pseudo-terminal;
  # socat, for a pseudo-terminal that tunnels to TCP.
  ser2net socat
)

# Needed only by scripts/bench: Google Benchmark for the codec's micro-benchmarks
# (the end-to-end ones use Qt and xvfb from the list above), and mbpoll, the
# command-line Modbus master qtm830ctl is timed against.
QTM830_BENCH_PACKAGES=(libbenchmark-dev mbpoll)

# Needed only by scripts/package: dpkg-shlibdeps (dpkg-dev) and file find the
# shared libraries the programs link.
QTM830_PACKAGING_PACKAGES=(dpkg-dev file)

# Needed only by scripts/windows: mingw-w64 with posix threads and its tools,
# the sources of Qt's qtbase (apt-get source needs dpkg-dev; the archives are
# xz), Wine to run the Windows programs and tests here, NSIS for the installer,
# zip, Qt's own Chinese translation to ship, and for the window under Wine on
# a virtual display xdotool, which clicks its buttons, and ImageMagick's import,
# which takes the screenshots.
QTM830_WINDOWS_PACKAGES=(
  g++-mingw-w64-x86-64-posix mingw-w64-tools binutils-mingw-w64-x86-64
  dpkg-dev xz-utils
  wine64
  nsis zip
  qt6-translations-l10n
  xvfb xdotool imagemagick
)

# Needed only by scripts/fuzz (and so scripts/test): libFuzzer and the
# sanitizer runtimes.
QTM830_FUZZ_PACKAGES=(libclang-rt-14-dev)

qtm830_install_missing() {
  local missing=()
  local p
  for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$p")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing missing packages: ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  # Another package manager at work (an unattended upgrade, a second terminal)
  # would fail apt-get at once: wait for it. apt-get waits on the dpkg locks
  # itself when given a timeout, but silently, and not on the lists' lock.
  local wait=(-o DPkg::Lock::Timeout="$qtm830_apt_lock_seconds")
  qtm830_wait_for_apt /var/lib/apt/lists/lock
  "${sudo[@]}" apt-get "${wait[@]}" update -qq
  qtm830_wait_for_apt /var/lib/dpkg/lock-frontend /var/lib/dpkg/lock /var/cache/apt/archives/lock
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get "${wait[@]}" install -y -qq --no-install-recommends "${missing[@]}"
}

qtm830_apt_lock_seconds=600

# qtm830_lock_holder FILE: prints "PID (NAME)" of a process holding a lock on
# FILE, or nothing. apt and dpkg lock with fcntl(), which flock(1) cannot see;
# /proc/locks names such a lock by its device and inode.
qtm830_lock_holder() {
  local major minor inode
  read -r major minor inode < <(stat -L -c '%Hd %Ld %i' "$1" 2>/dev/null) || return 0
  [ -n "$inode" ] || return 0
  local id pid
  id=$(printf '%02x:%02x:%s' "$major" "$minor" "$inode")
  # "1: POSIX  ADVISORY  WRITE 1234 fe:00:408225 0 EOF"; a waiter's line has
  # "->" after its number, and an open file description's lock names process -1.
  pid=$(awk -v id="$id" '$2 != "->" && $6 == id { print $5; exit }' /proc/locks 2>/dev/null)
  [ -n "$pid" ] || return 0
  if [ "$pid" = -1 ]; then
    echo "unknown"
  else
    echo "$pid ($(cat "/proc/$pid/comm" 2>/dev/null || echo "?"))"
  fi
}

# qtm830_wait_for_apt LOCK...: returns once no process holds any of the locks,
# saying once what it waits for; after qtm830_apt_lock_seconds it returns anyway
# and apt-get reports the lock.
qtm830_wait_for_apt() {
  local deadline=$((SECONDS + qtm830_apt_lock_seconds)) said='' lock holder
  while [ "$SECONDS" -lt "$deadline" ]; do
    holder=
    for lock in "$@"; do
      holder=$(qtm830_lock_holder "$lock")
      [ -z "$holder" ] || break
    done
    [ -n "$holder" ] || return 0
    if [ -z "$said" ]; then
      echo "Waiting for another package manager, process $holder, to release $lock" \
        "(up to $((qtm830_apt_lock_seconds / 60)) min)..."
      said=1
    fi
    sleep 2
  done
}

qtm830_install_missing "${QTM830_PACKAGES[@]}"
