#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds and runs the benchmarks (on demand; never part of the tests).
#   scripts/bench.sh            all of them
#   scripts/bench.sh NAME...    only bench/NAME.cpp
set -euo pipefail
cd "$(dirname "$0")/.."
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
