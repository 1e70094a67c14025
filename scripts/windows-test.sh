#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Wine half of `scripts/windows --test`: run by it after the build, with the
# Windows build folder and the staged program folder's name.
#  1. the engine tests cross-built for Windows, through CTest and Wine, the
#     master's and the finder's against qtm830-sim (built for Linux into
#     build/) behind Wine COM ports: links to the simulators' pseudo-terminals;
#  2. qtm830ctl.exe against another qtm830-sim through a Wine COM port;
#  3. the installer installing silently, its Start-menu entries, and the
#     uninstaller removing it all again;
#  4. the window, driven on a virtual display (windows-window.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$1
name=$2
source scripts/windows-env.sh

echo
echo "== Wine prefix $WINEPREFIX"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  "$run" wineboot -i >/dev/null 2>&1
fi
"$wineserver" -w

# The simulated modules, each on a pseudo-terminal of its own behind a Wine COM
# port: COM7 for qtm830ctl.exe below, COM8, COM9 and COM10 for the master's, the
# finder's and the window's port object's tests, which expect these models and
# line settings.
source scripts/trees.sh
if [ ! -x build/qtm830-sim ]; then
  qtm830_configure_plain build >/dev/null
  cmake --build build -j"$(nproc)" --target qtm830-sim
fi
work=$build/sim-test
rm -rf "$work"
mkdir -p "$work"
sims=()
stop_sims() {
  local pid
  for pid in "${sims[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${sims[@]}"; do wait "$pid" 2>/dev/null || true; done
  sims=()
}
trap stop_sims EXIT
start_sim() { # COMn ARGUMENTS...
  local port=$1
  shift
  build/qtm830-sim "$@" --link "$work/$port" >"$work/$port.log" 2>&1 &
  sims+=($!)
  for _ in $(seq 50); do [ -e "$work/$port" ] && break; sleep 0.1; done
  # Wine's own way to name a port: an entry under Software\Wine\Ports, from
  # which its device manager makes the dosdevices link and lists the port (a
  # link made by hand is opened but not listed). It takes the real device, not
  # a link to it.
  "$run" reg add 'HKLM\Software\Wine\Ports' /v "$port" /d "$(readlink -f "$work/$port")" /f >/dev/null
}
start_sim COM7 --model N
start_sim COM8 --model K --baud 19200 --stop 2 --address 17 --id 0x4D2
start_sim COM9 --model H --baud 19200 --address 3
start_sim COM10 --model N
wine_start_with_ports COM7 COM8 COM9 COM10

echo
echo "== Engine tests under Wine"
if QTM830_TEST_MASTER_PORT=COM8 QTM830_TEST_FINDER_PORT=COM9 QTM830_TEST_CCOMM_PORT=COM10 \
  ctest --test-dir "$build" --output-on-failure -j2 --timeout 300; then
  pass "engine tests"
else
  fail "engine tests"
fi

echo
echo "== qtm830ctl.exe against qtm830-sim through COM7"
ctl=("$run" "$build/qtm830ctl.exe" --lang en)
check() { # WHAT PATTERN COMMAND... : the command succeeds and prints PATTERN
  local what=$1 pattern=$2 out
  shift 2
  if out=$("$@" 2>&1) && grep -qE "$pattern" <<<"$out"; then
    pass "$what"
  else
    fail "$what"
    sed 's/^/       /' <<<"$out"
  fi
}
check "read all on COM7" 'ok: ch1=25' "${ctl[@]}" read all --port COM7 -m N
check "write offset1 on \\\\.\\COM7" 'ok: offset1=0\.25' "${ctl[@]}" write offset1=0.25 --port '\\.\COM7' -m N
check "read back offset1" 'ok: offset1=0\.25' "${ctl[@]}" read offset1 --port COM7 -m N
# A profile as Windows editors write it (CR LF), under a Chinese name.
printf '[module]\r\nmodel = QTM830N\r\nstation = 5\r\nspeed = 19200\r\n' >"$work/七号线.ini"
check "apply with restart (station 5, 19200 bit/s)" 'restarted, now station 5 at 19200' \
  "${ctl[@]}" apply "$(windows_path "$work/七号线.ini")" --port COM7
check "read at the new settings" 'ok: ch1=.*station=5 speed=19200' "${ctl[@]}" read all --port COM7 -m N --address 5 --baud 19200
check "scan finds it" '^COM7.*station 5, 19200-N-1' "${ctl[@]}" scan COM7
# `list` opens every port Windows lists: the simulators' open, and the machine's
# own serial devices, pointed at /dev/null, are named as refused.
listed=$("${ctl[@]}" list 2>&1 | tr -d '\r') || true
opened=true
for port in COM7 COM8 COM9 COM10; do
  grep -qE "^$port  $port\$" <<<"$listed" || opened=false
done
if $opened; then pass "list shows COM7 to COM10, open"; else fail "list shows COM7 to COM10, open"; fi
sed 's/^/       /' <<<"$listed"

echo
echo "== qtm830ctl.exe on network ports, against qtm830-sim on loopback"
# Each simulator prints the address it listens on as its first line.
start_net_sim() { # LOG ARGUMENTS...
  local log=$1
  shift
  build/qtm830-sim "$@" >"$log" 2>&1 &
  sims+=($!)
  for _ in $(seq 50); do [ -s "$log" ] && break; sleep 0.1; done
  head -1 "$log"
}
rtu=$(start_net_sim "$work/tcp.log" --model N --tcp 127.0.0.1:0)
mbap=$(start_net_sim "$work/modbus-tcp.log" --model N --id 0x4D2 --modbus-tcp 127.0.0.1:0)
check "read all on $rtu" 'ok: ch1=25' "${ctl[@]}" read all --port "$rtu" -m N
check "read all on modbus-tcp://$mbap" 'ok: ch1=25.*id=1234' \
  "${ctl[@]}" read all --port "modbus-tcp://$mbap" -m N --address 1
# Nothing listens on port 1 of the loopback: refused at once, exit 1, in words.
if out=$("${ctl[@]}" read id --port tcp://127.0.0.1:1 -m N 2>&1); then
  fail "a refused connection told"
elif grep -q 'the host refused the connection' <<<"$out"; then
  pass "a refused connection told"
else
  fail "a refused connection told"
  sed 's/^/       /' <<<"$out"
fi
stop_sims
trap - EXIT
wine_stop
# Wine keeps a port's dosdevices link once its entry is gone: removed too, so
# that no later program reaches a pseudo-terminal that has since gone to another.
for port in COM7 COM8 COM9 COM10; do
  "$run" reg delete 'HKLM\Software\Wine\Ports' /v "$port" /f >/dev/null || true
  rm -f "$WINEPREFIX/dosdevices/${port,,}"
done

echo
echo "== Installer"
setup=$root/dist/$name-setup.exe
installed="$WINEPREFIX/drive_c/Program Files/QTM830 Config"
menu="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/QTM830 Config"
"$run" "$setup" /S && "$wineserver" -w
if [ -f "$installed/qtm830-config.exe" ] && [ -f "$installed/platforms/qwindows.dll" ] &&
  [ -f "$menu/QTM830 配置工具 (中文).lnk" ] && [ -f "$menu/QTM830 Config (English).lnk" ]; then
  pass "installed, with its Start-menu entries"
else
  fail "installed, with its Start-menu entries"
fi
check "installed qtm830ctl.exe runs" 'qtm830ctl' "$run" "C:\\Program Files\\QTM830 Config\\qtm830ctl.exe" --version
"$run" "C:\\Program Files\\QTM830 Config\\uninstall.exe" /S && "$wineserver" -w
if [ ! -e "$installed" ] && [ ! -e "$menu" ]; then
  pass "uninstalled"
else
  fail "uninstalled"
fi

if bash scripts/windows-window.sh "$build" "$name"; then
  pass "the window, in both languages"
else
  fail "the window, in both languages"
fi

echo
if [ "$failures" -ne 0 ]; then
  echo "scripts/windows --test: $failures failed"
  exit 1
fi
echo "scripts/windows --test: all passed"
