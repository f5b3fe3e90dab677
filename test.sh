#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds and runs the whole test suite. Exits non-zero on any failure.
#   ./test.sh              the normal build's tests
#   ./test.sh --sanitize   also the suite under AddressSanitizer + UBSan
#   ./test.sh --tsan       also the threaded tests under ThreadSanitizer
#   ./test.sh --all        all three
set -euo pipefail
cd "$(dirname "$0")"
sanitize=0 tsan=0
for a in "$@"; do
  case "$a" in
    --sanitize) sanitize=1 ;;
    --tsan) tsan=1 ;;
    --all) sanitize=1; tsan=1 ;;
    -h|--help) sed -n '2,7p' "$0"; exit 0 ;;
    *) echo "unknown option $a" >&2; exit 2 ;;
  esac
done
scripts/setup.sh build test dev
run() {
  local preset=$1
  echo "== $preset build" >&2
  scripts/build.sh "$preset"
  echo "== $preset tests" >&2
  ctest --preset "$preset"
}
run default
[ $sanitize -eq 1 ] && run asan
[ $tsan -eq 1 ] && run tsan
exit 0
