#!/usr/bin/env bash
# Takes a screenshot of the ZOR_Read window under a virtual X server (Xvfb).
#   scripts/screenshot.sh [OUT.png]     default: docs/zor_read.png
# Builds what is missing, starts the window, waits until it is mapped, writes
# the PNG of the window's area and closes the window again.
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-docs/zor_read.png}
build=${ZOR_BUILD_DIR:-build}
if [ ! -x "$build/ZOR_Read" ] || [ ! -x "$build/zor-grab" ]; then
  scripts/build.sh default >/dev/null
fi
mkdir -p "$(dirname "$out")"
command -v xvfb-run >/dev/null || { echo "screenshot.sh: xvfb-run is missing (Debian package xvfb)" >&2; exit 1; }

inner=$(mktemp)
trap 'rm -f "$inner"' EXIT
cat > "$inner" <<'INNER'
#!/usr/bin/env bash
set -euo pipefail
build=$1 out=$2
QT_QPA_PLATFORM=xcb "$build/ZOR_Read" &
pid=$!
trap 'kill $pid 2>/dev/null || true; wait $pid 2>/dev/null || true' EXIT
geom=""
for _ in $(seq 100); do
  if info=$(xwininfo -name " ZOR_Read" 2>/dev/null) && echo "$info" | grep -q 'IsViewable'; then
    x=$(echo "$info" | awk '/Absolute upper-left X/ {print $4}')
    y=$(echo "$info" | awk '/Absolute upper-left Y/ {print $4}')
    w=$(echo "$info" | awk '/Width:/ {print $2}')
    h=$(echo "$info" | awk '/Height:/ {print $2}')
    geom="$x $y $w $h"
    break
  fi
  sleep 0.1
done
[ -n "$geom" ] || { echo "screenshot.sh: the window did not appear" >&2; exit 1; }
sleep 1  # let the window paint
# shellcheck disable=SC2086
QT_QPA_PLATFORM=xcb "$build/zor-grab" "$out" $geom
echo "window at $geom"
INNER
chmod +x "$inner"
xvfb-run -a -s "-screen 0 1280x800x24" "$inner" "$build" "$out"
echo "wrote $out"
