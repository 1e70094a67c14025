#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The main window and the trend on the screens of Windows laptops, under Xvfb:
#   docs/screenshots/laptop.sh BUILD_FOLDER
# 1366 x 768 at 100 % and 125 %, 1920 x 1080 at 125 % and 150 %, by
# QT_SCALE_FACTOR, in Chinese and English, into docs/screenshots/laptop-*.png.
# Xvfb has no taskbar: the work area Windows leaves above its own (48 px at
# 100 %, scaled) is set as _NET_WORKAREA, which Qt takes as the available
# geometry (-noreset keeps it after xprop leaves). With no window manager no
# title bar is drawn: the room the window keeps for one shows above it.
set -euo pipefail
cd "$(dirname "$0")"
build=$(realpath "$1")
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT

shoot() { # width height scale language
  local w=$1 h=$2 s=$3 lang=$4
  local taskbar out
  taskbar=$(python3 -c "print(round(48 * $s))")
  out=laptop-${w}x${h}-$(python3 -c "print(round(100 * $s))")-$lang
  export XDG_CONFIG_HOME=$work/$out
  mkdir -p "$XDG_CONFIG_HOME"
  "$build/qtm830-sim" --model N >"$XDG_CONFIG_HOME/sim.out" 2>/dev/null &
  local sim=$!
  until [ -s "$XDG_CONFIG_HOME/sim.out" ]; do sleep 0.1; done
  local port
  port=$(head -1 "$XDG_CONFIG_HOME/sim.out")
  xvfb-run -a -s "-screen 0 ${w}x${h}x24 -noreset" bash -c "
    xprop -root -f _NET_WORKAREA 32c -set _NET_WORKAREA '0, 0, $w, $((h - taskbar))'
    QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=$s QTM830_PORTS=$port \
      '$build/qtm830-config' --lang $lang 2>/dev/null &
    app=\$!
    sleep 8
    import -window root '$out.png'
    # The trend too: Ctrl+T in the main window.
    xdotool search --name 'QTM830' | tail -1 | xargs -I{} xdotool windowfocus {} key ctrl+t
    sleep 3
    import -window root '$out-trend.png'
    kill \$app
  "
  kill "$sim"
}

for lang in zh en; do
  shoot 1366 768 1 $lang
  shoot 1366 768 1.25 $lang
  shoot 1920 1080 1.25 $lang
  shoot 1920 1080 1.5 $lang
done
