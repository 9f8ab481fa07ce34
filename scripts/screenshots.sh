#!/usr/bin/env bash
# Makes the README's screenshots in docs/ from the real program under Xvfb: the main
# window in English after the demo device was written (PASS), the same in Chinese, the
# Mode dialog, the record window, and a fresh station before its first press (no item
# selected yet; and with no device library chosen), in both languages, and a station with
# an operator signed in. Each shot runs a demo station of its own in build/screenshots, on its
# own simulated bus, so build/release/bin and its settings stay as they are.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ -z "${QUENDRIX_IN_XVFB:-}" ]; then
  bash scripts/setup.sh
  bash scripts/build.sh build/release RelWithDebInfo -DQUENDRIX_TESTS=OFF -DQUENDRIX_BENCH=OFF
  exec env QUENDRIX_IN_XVFB=1 xvfb-run -a -s '-screen 0 1280x1024x24' bash "$0" "$@"
fi

bin=$PWD/build/release/bin
out=$PWD/docs
stations=$PWD/build/screenshots
rm -rf "$stations"
mkdir -p "$stations" "$out"
station_pid=

fail() {
  echo "screenshots.sh: $*" >&2
  exit 1
}

stop_station() {
  if [ -n "$station_pid" ]; then
    kill "$station_pid" 2>/dev/null || true
    wait "$station_pid" 2>/dev/null || true
    station_pid=
  fi
}
trap stop_station EXIT

# A demo station folder: the program and its library as copies (the program finds its
# folder through /proc/self/exe, which sees through links), the language files, demo
# settings in the language given (1 Chinese, 2 English), and one device in LOADER mode.
make_station() {  # name, language number
  local station=$stations/$1
  mkdir -p "$station/bus"
  cp "$bin/quendrix" "$bin/libdevaccess.so" "$station/"
  cp -r "$bin/lang" "$station/"
  cp "$bin/config.ini.default" "$station/config.ini"
  bash scripts/demo-config.sh "$station/config.ini"
  LC_ALL=C sed -i "s/^Selected=.*/Selected=$2/" "$station/config.ini"
  DEVSIM_BUS_DIR=$station/bus "$bin/devsim" latency --profile zero >/dev/null
  DEVSIM_BUS_DIR=$station/bus "$bin/devsim" attach --mode loader >/dev/null
  echo "$station"
}

# A station as the package installs it: the default settings, in the language given, and
# the simulated bus chosen or no device library at all.
make_fresh_station() {  # name, language number, sim|none
  local station=$stations/$1
  mkdir -p "$station/bus"
  cp "$bin/quendrix" "$station/"
  cp -r "$bin/lang" "$station/"
  cp "$bin/config.ini.default" "$station/config.ini"
  LC_ALL=C sed -i "s/^Selected=.*/Selected=$2/" "$station/config.ini"
  if [ "$3" = sim ]; then cp "$bin/libdevaccess.so" "$station/"; fi
  echo "$station"
}

# Starts the station's quendrix and sets $window to its main window (or to the box that
# start-up shows before it).
start_station() {  # station folder
  DEVSIM_BUS_DIR=$1/bus "$1/quendrix" >"$1/stdout.txt" 2>&1 &
  station_pid=$!
  window=$(timeout 30 xdotool search --sync --onlyvisible --pid "$station_pid" | awk 'NR == 1') ||
    fail "the window of $1/quendrix did not appear"
  settle
}

# Lets the window finish drawing.
settle() {
  sleep 1
}

# Waits for a window of the station other than its main window (a dialog it opened) and
# prints its id.
other_window() {
  local other
  for _ in $(seq 75); do
    other=$(xdotool search --onlyvisible --pid "$station_pid" | grep -vx "$window" | awk 'NR == 1' || true)
    [ -n "$other" ] && echo "$other" && return
    sleep 0.2
  done
  return 1
}

shoot() {  # window id, file
  import -window "$1" -strip "$2"
  echo "made $2 ($(identify -format '%wx%h' "$2"))"
}

# Presses Write (its centre in the window's dialog units: 281 of 328 across, 84 of 287
# down below a menu bar of about 20 pixels) and waits for the job to pass: the serial
# number range moves on, saved, only then.
write_demo_device() {  # station folder, [serial number Current moves on to]
  local next=${2:-QDX000002}
  eval "$(xdotool getwindowgeometry --shell "$window")"
  xdotool mousemove --window "$window" "$(awk "BEGIN { print int($WIDTH * 281 / 328) }")" \
    "$(awk "BEGIN { print int(20 + ($HEIGHT - 20) * 84 / 287) }")" click 1
  for _ in $(seq 60); do
    grep -aqs "^DSSC=$next" "$1/config.ini" && break
    sleep 1
  done
  grep -aqs "^DSSC=$next" "$1/config.ini" || fail "the demo device in $1 did not pass"
  settle
}

# Opens the first item of the first menu (Setting > Mode) with the keyboard, whatever
# the menus are called in the station's language.
open_first_menu_item() {
  xdotool mousemove --window "$window" 20 8 click 1
  sleep 0.5
  xdotool key Down Return
}

# Shoots the station's window whose title holds the given name (--all: without it xdotool
# takes a window that meets any one condition, such as the main window for the pid).
shoot_window_named() {  # name, file
  local named
  named=$(timeout 15 xdotool search --all --sync --onlyvisible --pid "$station_pid" --name "$1" | awk 'NR == 1') ||
    fail "no window named \"$1\""
  settle
  shoot "$named" "$2"
}

# ---- the shots --------------------------------------------------------------------------

shoot_main_window() {  # language name, language number
  local station
  station=$(make_station "main-$1" "$2")
  start_station "$station"
  write_demo_device "$station"
  shoot "$window" "$out/main-window-$1.png"
  stop_station
}

shoot_mode_dialog() {
  local station dialog
  station=$(make_station mode 2)
  start_station "$station"
  open_first_menu_item
  dialog=$(other_window) || fail "the Mode dialog did not open"
  settle
  shoot "$dialog" "$out/mode-dialog.png"
  stop_station
}

# The record window after three demo devices, each a new one on the bus: opened from the
# Setting menu with the keyboard (Production record is its fifth item, past a separator).
shoot_production_record() {
  local station serial
  station=$(make_station record 2)
  start_station "$station"
  for serial in QDX000002 QDX000003 QDX000004; do
    if [ "$serial" != QDX000002 ]; then
      DEVSIM_BUS_DIR=$station/bus "$bin/devsim" detach --all >/dev/null
      DEVSIM_BUS_DIR=$station/bus "$bin/devsim" attach --mode loader >/dev/null
      settle
    fi
    write_demo_device "$station" "$serial"
  done
  xdotool mousemove --window "$window" 20 8 click 1
  sleep 0.5
  xdotool key Down Down Down Down Down Return
  shoot_window_named "Production record" "$out/production-record.png"
  stop_station
}

# A station that requires an operator, after one signed in (Setting > Operator sign-in...,
# the seventh item the keyboard reaches while no engineer file hides or shows more) and
# the demo device was written for her.
shoot_operator_signed_in() {
  local station dialog
  station=$(make_station operator 2)
  printf '\r\n[Production]\r\nRequireOperator=1\r\nOperatorIdleMinutes=30\r\n' >>"$station/config.ini"
  start_station "$station"
  xdotool mousemove --window "$window" 20 8 click 1
  sleep 0.5
  xdotool key Down Down Down Down Down Down Down Return
  dialog=$(other_window) || fail "the operator's sign-in dialog did not open"
  settle
  xdotool type "anna.k-0042"
  xdotool key Return
  settle
  write_demo_device "$station"
  shoot "$window" "$out/operator-signed-in.png"
  stop_station
}

shoot_fresh_station() {  # language name, language number
  local station
  station=$(make_fresh_station "fresh-$1" "$2" sim)
  start_station "$station"
  shoot "$window" "$out/fresh-station-$1.png"
  stop_station
  station=$(make_fresh_station "no-library-$1" "$2" none)
  start_station "$station"
  shoot "$window" "$out/no-device-library-$1.png"
  stop_station
}

shoot_fresh_station english 2
shoot_fresh_station chinese 1
shoot_main_window english 2
shoot_main_window chinese 1
shoot_mode_dialog
shoot_production_record
shoot_operator_signed_in
