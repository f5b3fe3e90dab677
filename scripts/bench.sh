#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds and runs the benchmarks (on demand; never part of the tests).
#   scripts/bench.sh            all of them
#   scripts/bench.sh NAME...    only bench/NAME.cpp
#   scripts/bench.sh --windows  the Windows CLI under wine beside the Linux
#                               one against vantrel-sim (bench/windows_cli.py)
#   scripts/bench.sh --table [--runs N] [--only NAME,...] BUILD_DIR...
#                               the before/after table of link read, update,
#                               replay, export, real-time latency and flight
#                               conversion over builds made beforehand (say
#                               one of main and one of a branch), medians of
#                               N runs taking turns (scripts/bench_table.py)
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${1:-}" = "--table" ]; then
  shift
  exec python3 scripts/bench_table.py "$@"
fi
if [ "${1:-}" = "--windows" ]; then
  scripts/setup.sh build test
  scripts/build.sh default
  scripts/build.sh windows
  scripts/wine.sh build-windows --init
  exec python3 bench/windows_cli.py build build-windows
fi
scripts/setup.sh
scripts/build.sh default
names=("$@")
if [ ${#names[@]} -eq 0 ]; then
  for f in bench/*.cpp; do names+=("$(basename "${f%.cpp}")"); done
fi
for n in "${names[@]}"; do
  echo "== $n"
  "./build/bench/$n"
done
