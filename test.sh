#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds and runs the whole test suite. Exits non-zero on any failure.
#   ./test.sh              the normal build's tests
#   ./test.sh --sanitize   also the suite under AddressSanitizer + UBSan
#   ./test.sh --tsan       also the threaded tests under ThreadSanitizer
#   ./test.sh --all        all three
#   ./test.sh --windows    also the Windows builds (mingw-w64): the 64-bit unit
#                          tests, the system test, the window's test and the
#                          setup program's under wine; the 32-bit build (its
#                          tests run where 32-bit wine is installed)
set -euo pipefail
cd "$(dirname "$0")"
sanitize=0 tsan=0 windows=0
for a in "$@"; do
  case "$a" in
    --windows) windows=1 ;;
    --sanitize) sanitize=1 ;;
    --tsan) tsan=1 ;;
    --all) sanitize=1; tsan=1 ;;
    -h|--help) sed -n '2,11p' "$0"; exit 0 ;;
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
if [ $windows -eq 1 ]; then
  step() {  # a step of the Windows run, with its time
    local what=$1 t0
    shift
    echo "== $what" >&2
    t0=$(date +%s)
    "$@"
    echo "== $what: $(( $(date +%s) - t0 )) s" >&2
  }
  step "windows packages" scripts/setup.sh --windows
  step "windows build" scripts/build.sh windows
  step "wine prefix" scripts/wine.sh build-windows --init
  step "windows unit tests (wine)" scripts/wine.sh build-windows build-windows/tests/win32/zor_tests.exe
  step "windows system test (wine)" python3 tests/win32/system_test.py build build-windows
  step "windows window (wine, Xvfb)" python3 tests/win32/window_test.py build build-windows
  step "windows setup program and portable build" scripts/package.sh windows
  step "windows installer (wine)" python3 tests/win32/installer_test.py build build-windows
  step "windows32 build" scripts/build.sh windows32
  if [ -x /usr/lib/wine/wine ] || dpkg-query -W -f='${Status}' wine32:i386 2>/dev/null | grep -q 'ok installed'; then
    step "windows32 unit tests (wine)" scripts/wine.sh build-windows32 build-windows32/tests/win32/zor_tests.exe
  else
    echo "== windows32 unit tests: not run (no 32-bit wine; dpkg --add-architecture i386, apt-get install wine32)" >&2
  fi
fi
exit 0
