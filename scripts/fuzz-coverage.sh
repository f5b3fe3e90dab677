#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Line coverage of the parsers reached by the fuzz corpora: builds the corpus
# replayers with gcov instrumentation (build-cov/), replays each target's seed
# corpus and what scripts/fuzz.sh found (build-fuzz/corpus/<name>/), and prints
# the lines run per source file of the code under test.
#   scripts/fuzz-coverage.sh [TARGET...]     default: every target
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build-cov -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS="--coverage -O0" -DZOR_GUI=OFF -DZOR_BENCH=OFF \
  > /dev/null
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for f in fuzz/*.cpp; do targets+=("$(basename "$f" .cpp)"); done
fi
cmake --build build-cov -j "$(nproc)" --target $(printf 'fuzz_replay_%s ' "${targets[@]}") > /dev/null
find build-cov -name '*.gcda' -delete
for t in "${targets[@]}"; do
  dirs=("fuzz/corpus/$t")
  [ -d "build-fuzz/corpus/$t" ] && [ -n "$(ls -A "build-fuzz/corpus/$t")" ] && dirs+=("build-fuzz/corpus/$t")
  build-cov/fuzz/fuzz_replay_$t "${dirs[@]}" 2> /dev/null | tail -1 || true
done
# The code under test: every source of the four subsystems.
objdir=build-cov/CMakeFiles/zorcore.dir
printf '%-34s %8s %s\n' "file" "lines" "run"
for src in link/*.cpp store/*.cpp telemetry/*.cpp jobs/settings.cpp; do
  gcda="$objdir/$src.gcda"
  [ -f "$gcda" ] || { printf '%-34s %8s %s\n' "$src" "-" "not reached"; continue; }
  (cd "$objdir/$(dirname "$src")" && gcov -n "$(basename "$src").gcda" 2> /dev/null) |
    awk -v f="$src" '/^File/ { cur = ($2 ~ f"\x27$") } cur && /^Lines executed/ { split($2, a, ":"); printf "%-34s %8s %s\n", f, $4, a[2]; cur = 0 }'
done
