#!/usr/bin/env bash
# The Debian package as a user gets it: builds it (scripts/package.sh), checks
# it with lintian, installs it with apt-get, runs the installed zor-read-cli
# against vantrel-sim from the build (update, list, download a sound, upload),
# checks that the installed program reads its settings from
# $XDG_CONFIG_HOME/zor-read and writes into $XDG_STATE_HOME/zor-read of a
# scratch home, and removes the package again. Installing needs root: run by
# CI (.ci/run); for anyone else it says so and does nothing.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "$(id -u)" -ne 0 ]; then
  echo "check-package: installs a package, so it runs as root only; skipped" >&2
  exit 0
fi
scripts/package.sh
deb=$(ls "$PWD"/build/zor-read_*_amd64.deb)

echo "== lintian $(basename "$deb")"
lintian --fail-on error,warning --info "$deb"

scratch=$(mktemp -d)
sim_pid=
cleanup() {
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null || true
  apt-get remove -y -qq zor-read > /dev/null 2>&1 || true
  rm -rf "$scratch"
}
trap cleanup EXIT

echo "== install"
export DEBIAN_FRONTEND=noninteractive
apt-get install -y -qq "$deb" > "$scratch/apt.log" || { cat "$scratch/apt.log"; exit 1; }
for f in /usr/bin/ZOR_Read /usr/bin/zor-read /usr/bin/zor-read-cli /usr/lib/udev/rules.d/70-zor-read.rules \
         /usr/share/applications/org.zorread.ZorRead.desktop /usr/share/metainfo/org.zorread.ZorRead.metainfo.xml \
         /usr/share/icons/hicolor/scalable/apps/org.zorread.ZorRead.svg /usr/share/man/man1/zor-read-cli.1.gz \
         /usr/share/man/man1/ZOR_Read.1.gz /usr/share/bash-completion/completions/zor-read-cli; do
  [ -e "$f" ] || { echo "check-package: $f is not installed" >&2; exit 1; }
done
desktop-file-validate /usr/share/applications/org.zorread.ZorRead.desktop
appstreamcli validate --no-net /usr/share/metainfo/org.zorread.ZorRead.metainfo.xml > /dev/null

echo "== the installed zor-read-cli against vantrel-sim"
build/tools/vantrel-sim --link "$scratch/port" > "$scratch/sim.log" 2>&1 &
sim_pid=$!
for _ in $(seq 100); do [ -e "$scratch/port" ] && break; sleep 0.1; done
[ -e "$scratch/port" ] || { cat "$scratch/sim.log"; exit 1; }

export HOME=$scratch/home
unset XDG_CONFIG_HOME XDG_STATE_HOME
mkdir -p "$HOME/.config/zor-read"
# The installed CLI, its status lines kept in a log shown when it fails.
cli() {
  (cd "$scratch" && /usr/bin/zor-read-cli --quiet "$@" 2>> "$scratch/cli.log") ||
    { echo "check-package: zor-read-cli $* failed:" >&2; tail -20 "$scratch/cli.log" >&2; return 1; }
}

cli --help | grep -qxF "Settings: $HOME/.config/zor-read/ZOR_Read.ini; logs and FileCopy.bin: $HOME/.local/state/zor-read" ||
  { echo "check-package: --help does not name the user's folders" >&2; cli --help | tail -2; exit 1; }
cli --port "$scratch/port" update > "$scratch/update.txt"
cli --port "$scratch/port" list sound > "$scratch/sounds.txt"
[ -s "$scratch/sounds.txt" ] || { echo "check-package: no sounds listed" >&2; exit 1; }
cli --port "$scratch/port" download sound 1 -o "$scratch/sound1.wav"
[ "$(head -c 4 "$scratch/sound1.wav")" = RIFF ] || { echo "check-package: the sound is no .wav" >&2; exit 1; }
# Without --port the port comes from the settings in ~/.config/zor-read.
printf '[Adapter]\nPort=%s\n' "$scratch/port" > "$HOME/.config/zor-read/ZOR_Read.ini"
cli update > "$scratch/update2.txt"
cmp "$scratch/update.txt" "$scratch/update2.txt"
# What the program writes goes to ~/.local/state/zor-read.
cli upload "$scratch/sound1.wav"
cmp "$scratch/sound1.wav" "$HOME/.local/state/zor-read/FileCopy.bin"

echo "== remove"
kill "$sim_pid"; wait "$sim_pid" 2>/dev/null || true; sim_pid=
apt-get remove -y -qq zor-read > /dev/null
[ ! -e /usr/bin/zor-read-cli ] || { echo "check-package: zor-read-cli is still installed" >&2; exit 1; }
echo "check-package: 1 passed, 0 failed"
