#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a Windows program of a build folder under wine, in a wine prefix kept
# inside that folder (made on first use and reused):
#   scripts/wine.sh BUILD_DIR PROGRAM.exe [ARGS...]
#   scripts/wine.sh BUILD_DIR --init      only make the prefix
# The 32-bit build (its folder ends in 32) gets a 32-bit prefix. Wine prints
# nothing of its own (WINEDEBUG=-all) and installs no browser or .NET stand-in.
# Programs run without a display, unless ZOR_WINE_DISPLAY names the X display
# for a window (the window's tests run it on a virtual X server).
set -euo pipefail
build=$(cd "$1" && pwd)
shift
export WINEPREFIX="$build/wine-prefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset DISPLAY WAYLAND_DISPLAY
if [ -n "${ZOR_WINE_DISPLAY:-}" ]; then export DISPLAY=$ZOR_WINE_DISPLAY; fi
case "$build" in
  *32) export WINEARCH=win32 ;;
  *) export WINEARCH=win64 ;;
esac
if [ ! -f "$WINEPREFIX/.zor-ready" ]; then
  rm -rf "$WINEPREFIX"
  wineboot --init > /dev/null 2>&1
  wineserver --wait
  touch "$WINEPREFIX/.zor-ready"
fi
[ "${1:-}" = "--init" ] && exit 0
exec wine "$@"
