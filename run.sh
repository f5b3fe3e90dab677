#!/usr/bin/env bash
# Runs the main job of ZOR_Read. See ./run.sh --help.
set -euo pipefail
cd "$(dirname "$0")"
if [ "${1:-}" = "--help" ] || [ "${1:-}" = "-h" ]; then
  cat <<'TXT'
usage: ./run.sh

Installs what is missing, builds, and runs the test job of the headless
front end: zor-read-cli test-file, which writes 102 lines to /tmp/test.txt.
TXT
  exit 0
fi
scripts/setup.sh
scripts/build.sh default
./build/zor-read-cli test-file
echo "result: /tmp/test.txt ($(wc -l < /tmp/test.txt) lines)"
