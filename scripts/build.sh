#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Configures and builds one preset (default: "default") with CMake.
# windows and windows32 cross-compile with mingw-w64 into build-windows/ and
# build-windows32/; their packages (scripts/windows-packages.txt) are
# installed first when missing.
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-default}
case "$preset" in
  windows|windows32) scripts/setup.sh --windows ;;
esac
cmake --preset "$preset" > /dev/null
cmake --build --preset "$preset" -j "$(nproc)"
