#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Takes a screenshot of the ZOR_Read window under a virtual X server (Xvfb).
#   scripts/screenshot.sh [--start|--flight|--live] [OUT.png]   default OUT: docs/zor_read.png
#   scripts/screenshot.sh --windows [OUT.png]            default OUT: docs/zor_read_windows.png
#                                                        (and docs/flight_view_windows.png)
# By default the window reads the demo card first: vantrel-sim serves it on a
# pseudo-terminal, a copy of ZOR_Read in a scratch folder gets a settings
# file that names that terminal, and "Read SD Card Records" is clicked.
# --start takes the window as it opens instead. --flight then opens the first
# recording in the flight view (its line, right click, "View"), ticks five
# parameters and takes that window (default OUT: docs/flight_view.png).
# --live starts real-time mode instead, opens the flight view from the
# window's background menu and takes it after 60 seconds of the simulator's
# live flight (default OUT: docs/flight_view_live.png; the stream is taken
# in real time: the receiver stamps each message with its own clock, so a
# faster stream would only squeeze the flight). Needs xvfb (and xdotool for
# the clicks); builds what is missing. Nothing outside the scratch folder and
# OUT is written, and everything it starts is stopped again.
# --windows takes ZOR_Read.exe under wine the same way, after "Read SD Card
# Records", then its flight view of the first recording (the first three
# numbers ticked, the cursor in the plots) into flight_view_windows.png
# beside OUT (tests/win32/window_test.py --screenshot; builds build-windows/
# and installs scripts/windows-packages.txt when missing).
set -euo pipefail
cd "$(dirname "$0")/.."
read_card=1
out=""
windows=0
for a in "$@"; do
  case "$a" in
    --start) read_card=0 ;;
    --flight) read_card=2 ;;
    --live) read_card=3 ;;
    --windows) windows=1 ;;
    -h|--help) sed -n '2,24p' "$0"; exit 0 ;;
    *) out=$a ;;
  esac
done
if [ $windows -eq 1 ]; then
  out=${out:-docs/zor_read_windows.png}
  build=${ZOR_BUILD_DIR:-build}
  if [ ! -x "$build/zor-grab" ] || [ ! -x "$build/tools/vantrel-sim" ] || [ ! -x "$build/zor-read-cli" ]; then
    scripts/build.sh default >/dev/null
  fi
  if [ ! -f build-windows/ZOR_Read.exe ] || [ ! -f build-windows/tests/win32/zor-window-texts.exe ]; then
    scripts/build.sh windows >/dev/null
  fi
  mkdir -p "$(dirname "$out")"
  flight_out="$(dirname "$out")/flight_view_windows.png"
  python3 tests/win32/window_test.py "$build" build-windows --screenshot "$out" --flight-screenshot "$flight_out" | tail -1
  [ -f "$out" ] && [ -f "$flight_out" ] || { echo "screenshot.sh: no picture taken" >&2; exit 1; }
  echo "wrote $out and $flight_out"
  exit 0
fi
if [ -z "$out" ]; then
  case $read_card in
    2) out=docs/flight_view.png ;;
    3) out=docs/flight_view_live.png ;;
    *) out=docs/zor_read.png ;;
  esac
fi
build=${ZOR_BUILD_DIR:-build}
if [ ! -x "$build/ZOR_Read" ] || [ ! -x "$build/zor-grab" ] || [ ! -x "$build/tools/vantrel-sim" ]; then
  scripts/build.sh default >/dev/null
fi
command -v xvfb-run >/dev/null || { echo "screenshot.sh: xvfb-run is missing (Debian package xvfb)" >&2; exit 1; }
if [ $read_card -ge 1 ] && ! command -v xdotool >/dev/null; then
  echo "screenshot.sh: xdotool is missing (Debian package xdotool)" >&2
  exit 1
fi
mkdir -p "$(dirname "$out")"
out=$(cd "$(dirname "$out")" && pwd)/$(basename "$out")
build=$(cd "$build" && pwd)

scratch=$(mktemp -d)
sim=""
cleanup() {
  [ -n "$sim" ] && kill "$sim" 2>/dev/null && wait "$sim" 2>/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT

cp "$build/ZOR_Read" "$scratch/ZOR_Read"
if [ $read_card -ge 1 ]; then
  "$build/tools/vantrel-sim" --link "$scratch/adapter" >"$scratch/vantrel-sim.log" 2>&1 &
  sim=$!
  for _ in $(seq 50); do [ -e "$scratch/adapter" ] && break; sleep 0.1; done
  [ -e "$scratch/adapter" ] || { echo "screenshot.sh: vantrel-sim did not start" >&2; exit 1; }
fi
cat > "$scratch/ZOR_Read.ini" <<INI
[Adapter]
Port=$scratch/adapter
[Orvane]
ProgramPath=$build/tools/orvane-sim
INI

cat > "$scratch/inner.sh" <<'INNER'
#!/usr/bin/env bash
set -euo pipefail
scratch=$1 grab=$2 out=$3 read_card=$4
export QT_QPA_PLATFORM=xcb
"$scratch/ZOR_Read" &
pid=$!
trap 'kill $pid 2>/dev/null || true; wait $pid 2>/dev/null || true' EXIT
geometry() {
  local info
  info=$(xwininfo -name " ZOR_Read" 2>/dev/null) || return 1
  echo "$info" | grep -q 'IsViewable' || return 1
  echo "$(echo "$info" | awk '/Absolute upper-left X/ {print $4}')" \
       "$(echo "$info" | awk '/Absolute upper-left Y/ {print $4}')" \
       "$(echo "$info" | awk '/Width:/ {print $2}')" \
       "$(echo "$info" | awk '/Height:/ {print $2}')"
}
geom=""
for _ in $(seq 100); do geom=$(geometry) && break; sleep 0.1; done
[ -n "$geom" ] || { echo "screenshot.sh: the window did not appear" >&2; exit 1; }
if [ "$read_card" = 1 ] || [ "$read_card" = 2 ]; then
  read -r x y _ _ <<<"$geom"
  sleep 0.5
  # The middle of "Read SD Card Records" (15, 47, 64 x 24 dialog units).
  xdotool mousemove $((x + 71)) $((y + 96)) click 1
  sleep 3  # the update of the demo card takes well under a second
  xdotool mousemove $((x + 5)) $((y + 5))
  geom=$(geometry)
fi
if [ "$read_card" = 2 ]; then
  read -r x y _ _ <<<"$geom"
  # The first line of the record list (105, 36 dialog units), then "View"
  # at the top of its context menu.
  xdotool mousemove $((x + 200)) $((y + 66)) click 1
  sleep 0.3
  xdotool click 3
  sleep 0.5
  xdotool mousemove_relative 20 10 click 1
  flight=""
  for _ in $(seq 150); do
    flight=$(xdotool search --onlyvisible --name "^Flight view" 2>/dev/null | head -1) && [ -n "$flight" ] && break
    sleep 0.1
  done
  [ -n "$flight" ] || { echo "screenshot.sh: the flight view did not appear" >&2; exit 1; }
  sleep 12  # the recording is read from the card (its items at 250000 baud)
  info=$(xwininfo -id "$flight")
  fx=$(echo "$info" | awk '/Absolute upper-left X/ {print $4}'); fy=$(echo "$info" | awk '/Absolute upper-left Y/ {print $4}')
  # Five strips: Power and Temp ticked beside the three numbers ticked first
  # (the battery's fourth and fifth lines of the parameter list).
  xdotool mousemove $((fx + 62)) $((fy + 120)) click 1
  sleep 0.3
  xdotool mousemove $((fx + 62)) $((fy + 134)) click 1
  sleep 0.3
  # A click in the plots puts the cursor there.
  xdotool mousemove $((fx + 480)) $((fy + 300)) click 1
  sleep 0.5
  geom="$fx $fy $(echo "$info" | awk '/Width:/ {print $2}') $(echo "$info" | awk '/Height:/ {print $2}')"
fi
if [ "$read_card" = 3 ]; then
  read -r x y _ _ <<<"$geom"
  sleep 0.5
  # The middle of "Start RealTime mode" (15, 15, 64 x 24 dialog units).
  xdotool mousemove $((x + 71)) $((y + 44)) click 1
  sleep 1
  # The window's background menu; "Flight view" is its last entry.
  xdotool mousemove $((x + 5)) $((y + 5)) click 3
  sleep 0.5
  xdotool key Up Return
  flight=""
  for _ in $(seq 50); do
    flight=$(xdotool search --onlyvisible --name "^Flight view" 2>/dev/null | head -1) && [ -n "$flight" ] && break
    sleep 0.1
  done
  [ -n "$flight" ] || { echo "screenshot.sh: the flight view did not appear" >&2; exit 1; }
  sleep 60  # a minute of the live flight
  info=$(xwininfo -id "$flight")
  geom="$(echo "$info" | awk '/Absolute upper-left X/ {print $4}') $(echo "$info" | awk '/Absolute upper-left Y/ {print $4}')"
  geom="$geom $(echo "$info" | awk '/Width:/ {print $2}') $(echo "$info" | awk '/Height:/ {print $2}')"
fi
sleep 0.5  # let the window paint
# shellcheck disable=SC2086
"$grab" "$out" $geom
echo "window at $geom"
INNER
chmod +x "$scratch/inner.sh"
xvfb-run -a -s "-screen 0 1280x800x24" "$scratch/inner.sh" "$scratch" "$build/zor-grab" "$out" "$read_card" \
  2> >(grep -v 'XDG_RUNTIME_DIR' >&2)
echo "wrote $out"
