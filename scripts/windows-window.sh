#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The window half of `scripts/windows --test`: qtm830-config.exe as the zip
# ships it, under Wine on a virtual display, in Chinese and in English, against
# qtm830-sim (a QTM830N at 9600 bit/s, station 1) behind COM7. Each time: the
# splash, then the main window; the port opened, the temperatures read, the
# CH1 offset written and read back, the hardware ID read; what the simulator
# heard and what the window received (its session log) are checked, and
# screenshots of the splash and the main window go to dist/screenshots/. Run by windows-test.sh with the Windows build folder and
# the staged program folder's name, in the Wine prefix it prepared.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$1
name=$2
source scripts/windows-env.sh
program=$build/stage/$name/qtm830-config.exe
shots=$root/dist/screenshots
work=$build/window-test
rm -rf "$work"
mkdir -p "$work" "$shots"

# A widget's centre in the main window, from the fixed layout of its form.
point() {
  /usr/bin/python3 - "$root/ui/frmMain.ui" "$1" <<'PY'
import sys
import xml.etree.ElementTree as ET

def find(widget, name, x, y):
    for child in widget.findall("widget"):
        r = child.find("property[@name='geometry']/rect")
        cx, cy = x + int(r.find("x").text), y + int(r.find("y").text)
        if child.get("name") == name:
            print(cx + int(r.find("width").text) // 2, cy + int(r.find("height").text) // 2)
            sys.exit(0)
        find(child, name, cx, cy)

find(ET.parse(sys.argv[1]).getroot().find("widget"), sys.argv[2], 0, 0)
sys.exit("no widget " + sys.argv[2])
PY
}

# A display of our own.
display=
for n in $(seq 90 130); do
  if [ ! -e "/tmp/.X$n-lock" ]; then
    display=$n
    break
  fi
done
Xvfb ":$display" -screen 0 1366x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb=$!
sim=
cleanup() {
  wine_stop
  [ -n "$sim" ] && kill "$sim" 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
  wait 2>/dev/null || true
}
trap cleanup EXIT
export DISPLAY=:$display
for _ in $(seq 50); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done

click() { # WINDOW WIDGET
  local xy
  xy=$(point "$2")
  # shellcheck disable=SC2086
  xdotool mousemove --window "$1" $xy click 1
  sleep 0.5
}
type_into() { # WINDOW WIDGET TEXT
  click "$1" "$2"
  xdotool key --window "$1" ctrl+a 2>/dev/null
  xdotool type --delay 50 "$3"
}

# The main window: the visible top-level window of the form's size.
main_window() {
  local w geometry
  for w in $(xdotool search --onlyvisible --name '.' 2>/dev/null); do
    geometry=$(xdotool getwindowgeometry "$w" 2>/dev/null | sed -n 's/.*Geometry: //p')
    if [ "$geometry" = "664x668" ]; then
      echo "$w"
      return 0
    fi
  done
  return 1
}

for lang in zh en; do
  echo
  echo "== qtm830-config.exe --lang $lang under Wine on display :$display"
  log=$work/sim-$lang.log
  build/qtm830-sim --model N --verbose --link "$work/line" >"$log" 2>&1 &
  sim=$!
  for _ in $(seq 50); do [ -e "$work/line" ] && break; sleep 0.1; done
  "$run" reg add 'HKLM\Software\Wine\Ports' /v COM7 /d "$(readlink -f "$work/line")" /f >/dev/null
  wine_start_with_ports COM7
  # The window's port list holds the ports Windows lists that open, in Windows'
  # order: remembered as an index into it, like the line speed (9600, the sixth
  # entry). The machine's own serial devices, pointed at /dev/null, do not open.
  before=0
  for n in $("$run" reg query 'HKLM\HARDWARE\DEVICEMAP\SERIALCOMM' 2>/dev/null | grep -oE 'COM[0-9]+' | sed 's/COM//'); do
    [ "$n" -lt 7 ] && [ "$(readlink "$WINEPREFIX/dosdevices/com$n")" != /dev/null ] && before=$((before + 1))
  done
  # The form's geometry is at 96 dpi; another script may have left the prefix at another.
  "$run" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 96 /f >/dev/null
  settings='HKCU\Software\qtm830-config\OrganizationDefaults\Config'
  "$run" reg add "$settings" /v ComPort /d "$before" /f >/dev/null
  "$run" reg add "$settings" /v Baudrate /d 5 /f >/dev/null
  # Every frame the window sends and receives goes to a session log, under a
  # Chinese name: what the window took in is read from there.
  session=$work/会话记录-$lang.log
  monitor='HKCU\Software\qtm830-config\OrganizationDefaults\Monitor'
  "$run" reg add "$monitor" /v SessionLog /d true /f >/dev/null
  "$run" reg add "$monitor" /v SessionLogFile /d "$(windows_path "$session")" /f >/dev/null

  "$run" "$program" --lang "$lang" >"$work/window-$lang.log" 2>&1 &
  app=$!
  splash=false
  window=
  for _ in $(seq 120); do
    if window=$(main_window); then
      break
    fi
    if ! $splash && [ -n "$(xdotool search --onlyvisible --name '.' 2>/dev/null)" ]; then
      sleep 0.3
      import -window root "$shots/splash-$lang.png"
      splash=true
    fi
    sleep 0.25
  done
  if $splash; then pass "splash ($lang)"; else fail "splash ($lang)"; fi
  if [ -z "$window" ]; then
    fail "main window ($lang)"
    kill "$app" 2>/dev/null || true
    kill "$sim" 2>/dev/null || true
    wait "$sim" 2>/dev/null || true
    sim=
    continue
  fi
  pass "main window ($lang)"
  sleep 1

  click "$window" cmdOpenPort
  # The model list: the first entry, QTM830N.
  click "$window" MODEL_X
  xdotool key Escape
  sleep 0.3
  xdotool key --window "$window" Down 2>/dev/null
  type_into "$window" Slaveaddr 1
  click "$window" Command12 # both temperatures
  sleep 1.5
  type_into "$window" just1 0.5
  click "$window" Command3 # write the CH1 offset
  sleep 1.5
  type_into "$window" just1 0
  click "$window" Command2 # and read it back
  sleep 1.5
  click "$window" Command58 # the hardware ID
  sleep 1.5
  import -window "$window" "$shots/main-$lang.png"

  # 0x01F4 = 500: the CH1 offset in 0.01 C, written as 50 and read back.
  if grep -qi 'heard: 01 03 00 28 00 02' "$log"; then pass "temperatures read ($lang)"; else fail "temperatures read ($lang)"; fi
  if grep -qi 'heard: 01 06 01 f4 00 32' "$log"; then pass "offset written ($lang)"; else fail "offset written ($lang)"; fi
  if grep -qi 'heard: 01 03 01 f4' "$log"; then pass "offset read back ($lang)"; else fail "offset read back ($lang)"; fi
  # and what the window received, each reply of the module in turn.
  for reply in 'temperatures:01 03 04 00 FA 00 FA 5A 41' 'offset written:01 06 01 F4 00 32 48 11' \
    'offset read back:01 03 02 00 32 39 91' 'hardware ID:01 03 02 3A 7C AB 05'; do
    if grep -qiF "${reply#*:}" "$session" 2>/dev/null; then
      pass "reply received: ${reply%%:*} ($lang)"
    else
      fail "reply received: ${reply%%:*} ($lang)"
    fi
  done

  xdotool key --window "$window" alt+F4 2>/dev/null
  for _ in $(seq 40); do kill -0 "$app" 2>/dev/null || break; sleep 0.25; done
  kill "$app" 2>/dev/null || true
  wait "$app" 2>/dev/null || true
  # Closed, the window has kept its settings in the registry, per user.
  kept=$("$run" reg query 'HKCU\Software\qtm830-config\OrganizationDefaults' /s 2>/dev/null | tr -d '\r')
  if grep -qE "ComPort\s+REG_SZ\s+$before\$" <<<"$kept" && grep -qE "Language\s+REG_SZ\s+$lang\$" <<<"$kept"; then
    pass "settings kept in the registry ($lang)"
  else
    fail "settings kept in the registry ($lang)"
    sed 's/^/       /' <<<"$kept"
  fi
  wine_stop
  kill "$sim" 2>/dev/null || true
  wait "$sim" 2>/dev/null || true
  sim=
done
"$run" reg delete 'HKLM\Software\Wine\Ports' /v COM7 /f >/dev/null 2>&1 || true
rm -f "$WINEPREFIX/dosdevices/com7"

echo
echo "Screenshots: $shots"
[ "$failures" -eq 0 ]
