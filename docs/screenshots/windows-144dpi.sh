#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# qtm830-config.exe of `scripts/windows` under Wine at 144 dpi (Windows' 150 %)
# on a 1920 x 1080 virtual display whose work area leaves 72 px for a taskbar,
# in Chinese and English, a simulated QTM830N behind COM7 (as scripts/windows
# --test does): docs/screenshots/windows-144dpi-*.png. SIM: a Linux build's
# qtm830-sim (default build/qtm830-sim).
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
build=build-windows
source scripts/windows-env.sh
shots=$root/docs/screenshots
version=$(sed -n "s/^project(qtm830-config VERSION \([0-9.]*\).*/\1/p" CMakeLists.txt)
[ -f "$WINEPREFIX/system.reg" ] || "$run" wineboot -i >/dev/null 2>&1
"$run" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 144 /f >/dev/null 2>&1

display=
for n in $(seq 140 180); do
  if [ ! -e "/tmp/.X$n-lock" ]; then
    display=$n
    break
  fi
done
Xvfb ":$display" -screen 0 1920x1080x24 -noreset -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
sim_program=$(realpath "${1:-build/qtm830-sim}")
work=$(mktemp -d)
"$sim_program" --model N --link "$work/line" >/dev/null 2>&1 &
sim=$!
# The prefix is the one scripts/windows --test runs the window in, at 96 dpi:
# it gets that back when this ends.
trap 'wine_stop; "$run" reg add "HKCU\\Control Panel\\Desktop" /v LogPixels /t REG_DWORD /d 96 /f >/dev/null 2>&1 || true; kill $xvfb $sim 2>/dev/null || true; "$run" reg delete "HKLM\Software\Wine\Ports" /v COM7 /f >/dev/null 2>&1 || true; rm -f "$WINEPREFIX/dosdevices/com7"; rm -rf "$work"' EXIT
until [ -e "$work/line" ]; do sleep 0.1; done
export DISPLAY=:$display
sleep 1
xprop -root -f _NET_WORKAREA 32c -set _NET_WORKAREA '0, 0, 1920, 1008'
"$run" reg add 'HKLM\Software\Wine\Ports' /v COM7 /d "$(readlink -f "$work/line")" /f >/dev/null
wine_start_with_ports COM7
for lang in zh en; do
  "$run" "$build/stage/qtm830-config-$version-win64/qtm830-config.exe" --lang $lang >/dev/null 2>&1 &
  app=$!
  # Wine starts in seconds, and the splash shows for a few more.
  sleep 30
  import -window root "$shots/windows-144dpi-$lang.png"
  xdotool search --name 'QTM830' getwindowgeometry 2>/dev/null | tail -3 || true
  kill $app 2>/dev/null || true
  wine_stop
  wine_start_with_ports COM7
done
