# SPDX-License-Identifier: GPL-3.0-or-later
# The Wine prefix the Windows tests share, sourced by windows-test.sh and
# windows-window.sh with the checkout in $root and the Windows build folder in
# $build.
# Wine takes only an absolute prefix: the build folder as given, or under $root.
case $build in
/*) ;;
*) build=$root/$build ;;
esac
run=$build/wine-run
export WINEPREFIX=$build/wine
wineserver=/usr/lib/wine/wineserver64
failures=0

# A Linux path as Windows programs under Wine name it.
windows_path() { echo "Z:${1//\//\\}"; }

pass() { echo "  ok   $*"; }
fail() {
  echo "  FAIL $*"
  failures=$((failures + 1))
}

# Stops every program of the prefix, and its server.
wine_stop() {
  "$wineserver" -k 2>/dev/null || true
  "$wineserver" -w
}

# Starts the prefix's services anew, so that its device manager reads the ports
# named under Software\Wine\Ports, and waits until Windows lists COMn...: a
# program started before finds none.
#
# The device manager also makes a COM port of each serial device the machine
# has (/dev/ttyS*, /dev/ttyUSB*, /dev/ttyACM*): on this machine the console's
# UART, whose open through QSerialPort under Wine does not return (qtm830ctl
# list still hung after 30 s), so that the window, which opens every listed
# port to build its port list, would hang before it shows. A test never talks to real hardware: those ports are pointed
# at /dev/null, which every open refuses as no serial device. The device manager
# makes its links anew each time the server starts, so the server is kept
# running from here on (what it prints on the way goes to wineserver.log in the
# build folder); wine_stop ends it.
wine_start_with_ports() { # COMn...
  wine_stop
  "$wineserver" -p >>"$build/wineserver.log" 2>&1
  # The device manager's own finds: each kind numbered from 0 up to the first gap.
  local machine=() kind n
  for kind in ttyS ttyUSB ttyACM; do
    for ((n = 0; ; n++)); do
      [ -e "/dev/$kind$n" ] || break
      machine+=("/dev/$kind$n")
    done
  done
  local listed port missing
  for _ in $(seq 60); do
    listed=$("$run" reg query 'HKLM\HARDWARE\DEVICEMAP\SERIALCOMM' 2>/dev/null | tr -d '\r' || true)
    missing=false
    for port in "$@"; do
      grep -qE "\\b$port\$" <<<"$listed" || missing=true
    done
    [ "$(grep -cE '\bCOM[0-9]+$' <<<"$listed")" -ge $(($# + ${#machine[@]})) ] || missing=true
    $missing || break
    sleep 0.5
  done
  local link device
  for link in "$WINEPREFIX"/dosdevices/com*; do
    [ -L "$link" ] || continue
    for device in "${machine[@]}"; do
      [ "$(readlink "$link")" = "$device" ] && ln -sfn /dev/null "$link"
    done
  done
  return 0
}
