#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian package as Debian and a user get it: builds the source and the
# binary packages (scripts/package.sh --source), checks them with
# lintian --pedantic (any tag that is not overridden fails), installs the
# package with apt-get, checks the programs' hardening (hardening-check) and
# that dpkg owns the udev rule, runs the installed zor-read-cli against
# vantrel-sim from the build (update, list, download a sound, upload), checks
# that it reads its settings from $XDG_CONFIG_HOME/zor-read and writes into
# $XDG_STATE_HOME/zor-read of a scratch home, and purges the package again.
#
# The package is built without its tests (DEB_BUILD_OPTIONS=nocheck): CI runs
# the whole suite before this script. ZOR_PACKAGE_CHECK=1 runs them again in
# dh_auto_test. Installing needs root: run by CI (.ci/run); for anyone else it
# says so and does nothing.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "$(id -u)" -ne 0 ]; then
  echo "check-package: installs a package, so it runs as root only; skipped" >&2
  exit 0
fi
scripts/setup.sh build package
version=$(dpkg-parsechangelog -S Version)
start=$(date +%s)
if [ "${ZOR_PACKAGE_CHECK:-0}" = 1 ]; then scripts/package.sh --source --check; else scripts/package.sh --source; fi
echo "check-package: the packages took $(( $(date +%s) - start )) s to build" >&2
deb=$PWD/build/zor-read_${version}_amd64.deb
for f in "$deb" build/zor-read-dbgsym_"${version}"_amd64.deb build/zor-read_"${version}"_amd64.changes \
         build/zor-read_"${version}".dsc; do
  [ -e "$f" ] || { echo "check-package: $f was not built" >&2; exit 1; }
done

echo "== lintian --pedantic"
# Overridden tags (debian/source/lintian-overrides, debian/zor-read.lintian-overrides)
# pass; any other tag fails, informational and pedantic ones too.
lintian --pedantic --info --display-experimental --fail-on error,warning,info,pedantic,experimental \
        build/zor-read_"${version}"_amd64.changes build/zor-read_"${version}".dsc

scratch=$(mktemp -d)
sim_pid=
cleanup() {
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null || true
  apt-get purge -y -qq zor-read > /dev/null 2>&1 || true
  rm -rf "$scratch"
}
trap cleanup EXIT

echo "== install"
export DEBIAN_FRONTEND=noninteractive
apt-get install -y -qq "$deb" > "$scratch/apt.log" || { cat "$scratch/apt.log"; exit 1; }
for s in 16 24 32 48 64 128 256; do icons+=" /usr/share/icons/hicolor/${s}x${s}/apps/org.zorread.zorread.png"; done
for f in /usr/bin/ZOR_Read /usr/bin/zor-read /usr/bin/zor-read-cli /lib/udev/rules.d/60-zor-read.rules \
         /usr/share/applications/org.zorread.zorread.desktop /usr/share/metainfo/org.zorread.zorread.metainfo.xml \
         /usr/share/icons/hicolor/scalable/apps/org.zorread.zorread.svg $icons \
         /usr/share/man/man1/zor-read-cli.1.gz /usr/share/man/man1/ZOR_Read.1.gz \
         /usr/share/bash-completion/completions/zor-read-cli /usr/share/doc/zor-read/copyright; do
  [ -e "$f" ] || { echo "check-package: $f is not installed" >&2; exit 1; }
done
[ "$(dpkg -S /lib/udev/rules.d/60-zor-read.rules)" = "zor-read: /lib/udev/rules.d/60-zor-read.rules" ] ||
  { echo "check-package: dpkg does not name zor-read as the udev rule's owner" >&2; exit 1; }
desktop-file-validate /usr/share/applications/org.zorread.zorread.desktop
appstreamcli validate --pedantic --no-net /usr/share/metainfo/org.zorread.zorread.metainfo.xml > /dev/null

echo "== hardening"
# Fortified functions, stack protector, read-only relocations with immediate
# binding, position-independent executables, stack clash protection. Not the
# control-flow marking (--nocfprotection): a program is marked only when every
# object linked is, and Debian 12's C start files are not (debian/rules).
hardening-check --nocfprotection /usr/bin/ZOR_Read /usr/bin/zor-read-cli
# Stripped: the debug symbols are in zor-read-dbgsym.
for p in /usr/bin/ZOR_Read /usr/bin/zor-read-cli; do
  if readelf -S "$p" | grep -q '\.debug_info'; then echo "check-package: $p is not stripped" >&2; exit 1; fi
done

echo "== the installed zor-read-cli against vantrel-sim"
[ -x build/tools/vantrel-sim ] || { cmake --preset default > /dev/null && cmake --build build --target vantrel-sim; }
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

help=$(cli --help)
grep -qxF "Settings: $HOME/.config/zor-read/ZOR_Read.ini" <<< "$help" &&
  grep -qxF "logs and FileCopy.bin: $HOME/.local/state/zor-read" <<< "$help" ||
  { echo "check-package: --help does not name the user's folders" >&2; tail -3 <<< "$help"; exit 1; }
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

echo "== purge"
kill "$sim_pid"; wait "$sim_pid" 2>/dev/null || true; sim_pid=
apt-get purge -y -qq zor-read > /dev/null
for f in /usr/bin/zor-read-cli /lib/udev/rules.d/60-zor-read.rules /usr/share/doc/zor-read; do
  [ ! -e "$f" ] || { echo "check-package: $f is still there after the purge" >&2; exit 1; }
done
if dpkg-query -W zor-read > /dev/null 2>&1; then echo "check-package: dpkg still knows zor-read" >&2; exit 1; fi
echo "check-package: 1 passed, 0 failed"
