#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs the libFuzzer targets (fuzz/<name>.cpp) for a given time each, one
# after the other, at the lowest priority.
#   scripts/fuzz.sh [-t SECONDS] [TARGET...]     default: 60 s, every target
# Builds the preset "fuzz" (clang). Each target starts from its seed corpus
# fuzz/corpus/<name>/ plus what earlier runs found (build-fuzz/corpus/<name>/,
# not kept in the repository); a crashing input lands in
# build-fuzz/findings/<name>/. The closing statistics of every run (executions,
# coverage) are appended to build-fuzz/fuzz-runs.log.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=60
while getopts "t:h" opt; do
  case $opt in
    t) seconds=$OPTARG ;;
    *) sed -n '2,10p' "$0"; exit 2 ;;
  esac
done
shift $((OPTIND - 1))

scripts/setup.sh
scripts/build.sh fuzz
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for f in fuzz/*.cpp; do targets+=("$(basename "$f" .cpp)"); done
fi

# A huge allocation asked with nothrow comes back empty as on a system
# without that much memory, instead of ending the run. An input is given 60 s:
# a card whose tables ask for areas of 4 GiB costs the sanitizer's shadow
# memory seconds to map and poison (the tool alone takes well under a second).
export ASAN_OPTIONS=allocator_may_return_null=1:detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
status=0
for t in "${targets[@]}"; do
  bin=build-fuzz/fuzz/fuzz_$t
  [ -x "$bin" ] || { echo "no fuzz target $t" >&2; status=1; continue; }
  mkdir -p "build-fuzz/corpus/$t" "build-fuzz/findings/$t"
  log=build-fuzz/findings/$t/last-run.log
  echo "== $t for ${seconds}s" >&2
  if ! nice -n 19 "$bin" "build-fuzz/corpus/$t" "fuzz/corpus/$t" \
      -max_total_time="$seconds" -timeout=60 -rss_limit_mb=3072 -malloc_limit_mb=4200 \
      -print_final_stats=1 -artifact_prefix="build-fuzz/findings/$t/" > "$log" 2>&1; then
    echo "!! $t found a fault: see $log and build-fuzz/findings/$t/" >&2
    status=1
  fi
  done_line=$(grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | tail -1 | tr -s ' \t' ' ' || true)
  stats=$(grep -E 'stat::(number_of_executed_units|peak_rss_mb)' "$log" | tr -s ' \n' ' ' || true)
  edges=$(grep -oE 'Loaded 1 modules +\([0-9]+ inline 8-bit counters' "$log" | grep -oE '[0-9]+ inline' | cut -d' ' -f1 || true)
  echo "$(date -u +%FT%TZ) $t ${seconds}s: ${done_line:-(no summary)} | edges instrumented: ${edges:-?} | $stats" >> build-fuzz/fuzz-runs.log
  tail -1 build-fuzz/fuzz-runs.log >&2
done
exit $status
