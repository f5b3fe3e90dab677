#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs the main job of ZOR_Read against the simulated unit and viewer.
set -euo pipefail
cd "$(dirname "$0")"
root=$(pwd)

usage() {
  cat <<'TXT'
usage: ./run.sh [--headless]

Installs what is missing, builds, and runs ZOR_Read against stand-ins for the
hardware: vantrel-sim plays the Vantrel unit with a demo SD card on a
pseudo-terminal, and orvane-sim plays the Orvane viewer (it writes every line
it receives to build/demo/received.log).

With a display (DISPLAY or WAYLAND_DISPLAY set): the window opens. Press
"Read SD Card Records", pick a category, select a line and press "Download";
"Read data from file" replays build/demo/received.log; "Start RealTime mode"
streams a live flight. Closing the window stops what run.sh started.

Without a display, or with --headless: the same job through zor-read-cli
(update, list telemetry, download sound 1, export 1 to the viewer and to
flight.csv, flight.gpx and flight.kml), results in build/demo/.

The demo runs from its own folder build/demo/ (copies of the programs and
their own ZOR_Read.ini), so a settings file you wrote beside build/ZOR_Read
is never touched.
TXT
}

headless=0
for a in "$@"; do
  case "$a" in
    -h|--help) usage; exit 0 ;;
    --headless) headless=1 ;;
    *) echo "run.sh: unknown option $a" >&2; usage >&2; exit 2 ;;
  esac
done
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then headless=1; fi

scripts/setup.sh build test
scripts/build.sh default

build=$root/build
demo=$build/demo
mkdir -p "$demo"
ini=$demo/ZOR_Read.ini
marker="; written by run.sh for the demo"
if [ -e "$ini" ] && ! head -1 "$ini" | grep -qF "$marker"; then
  echo "run.sh: $ini was not written by run.sh; move it away to run the demo" >&2
  exit 1
fi

# A UDP port that nothing on this machine holds now, for the demo's viewer: a
# stand-in left on a well-known port would otherwise take the lines unseen.
free_udp_port() {
  local used=" " addr port
  for table in /proc/net/udp /proc/net/udp6; do
    [ -r "$table" ] || continue
    while read -r _ addr _; do used+="$((16#${addr##*:})) "; done < <(tail -n +2 "$table")
  done
  for _ in $(seq 200); do
    port=$((20000 + RANDOM % 40000))
    [[ $used == *" $port "* ]] || { echo "$port"; return 0; }
  done
  echo "run.sh: no free UDP port found for the viewer" >&2
  return 1
}
viewer_port=$(free_udp_port)

# The viewer stand-in as the tool starts it: its arguments, plus its port and
# where to write.
cat > "$demo/orvane-sim.sh" <<SH
#!/usr/bin/env bash
echo \$\$ > "$demo/orvane-sim.pid"
exec "$build/tools/orvane-sim" --quiet --port $viewer_port --out "$demo/received.log" "\$@"
SH
chmod +x "$demo/orvane-sim.sh"
cat > "$ini" <<INI
$marker
[Adapter]
Port=$demo/adapter
[Orvane]
ProgramPath=$demo/orvane-sim.sh
UdpPort=$viewer_port
INI

sim=""
cleanup() {
  [ -n "$sim" ] && kill "$sim" 2>/dev/null && wait "$sim" 2>/dev/null || true
  if [ -f "$demo/orvane-sim.pid" ]; then
    kill "$(cat "$demo/orvane-sim.pid")" 2>/dev/null || true
    rm -f "$demo/orvane-sim.pid"
  fi
}
trap cleanup EXIT
"$build/tools/vantrel-sim" --link "$demo/adapter" > "$demo/vantrel-sim.log" 2>&1 &
sim=$!
for _ in $(seq 50); do [ -e "$demo/adapter" ] && break; sleep 0.1; done
[ -e "$demo/adapter" ] || { echo "run.sh: vantrel-sim did not start (see $demo/vantrel-sim.log)" >&2; exit 1; }

if [ $headless -eq 0 ] && [ -x "$build/ZOR_Read" ]; then
  cp "$build/ZOR_Read" "$demo/ZOR_Read"
  echo "ZOR_Read is open; the unit is vantrel-sim on $demo/adapter. Close the window to stop."
  "$demo/ZOR_Read" || true
  exit 0
fi

cp "$build/zor-read-cli" "$demo/zor-read-cli"
cd "$demo"
cli() { "$demo/zor-read-cli" --quiet "$@"; }
echo "== the Telemetry catalogue of the demo card"
cli list telemetry
echo "== download sound 1"
cli download sound 1 -o "$demo/sound1.wav"
echo "== export recording 1 to the viewer"
cli export 1
echo "== recording 1 as flight files"
cli export 1 --csv "$demo/flight.csv" --gpx "$demo/flight.gpx" --kml "$demo/flight.kml"
echo
echo "results in $demo:"
echo "  sound1.wav      the first sound of the card"
echo "  received.log    the telemetry lines the viewer received (replay: zor-read-cli replay received.log)"
echo "  flight.csv      recording 1 as a table (flight.gpx, flight.kml: its GPS track)"
