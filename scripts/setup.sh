#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian packages of scripts/debian-packages.txt that are missing,
# and nothing when all are there.
#   scripts/setup.sh              every part of the list
#   scripts/setup.sh PART...      only those parts (build, test, dev, package)
#   scripts/setup.sh --windows    those of scripts/windows-packages.txt (the
#                                 cross compilers and wine) instead
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
list="$here/debian-packages.txt"
if [ "${1:-}" = "--windows" ]; then list="$here/windows-packages.txt"; shift; fi
parts=("$@")
wanted() {
  [ ${#parts[@]} -eq 0 ] && return 0
  local p
  for p in "${parts[@]}"; do [ "$p" = "$1" ] && return 0; done
  return 1
}
missing=()
part=
while read -r line; do
  line=${line%%#*}
  line=$(echo "$line" | tr -d '[:space:]')
  [ -n "$line" ] || continue
  if [[ $line == \[*\] ]]; then part=${line:1:-1}; continue; fi
  wanted "$part" || continue
  dpkg-query -W -f='${Status}' "$line" 2>/dev/null | grep -q 'install ok installed' || missing+=("$line")
done < "$list"
[ ${#missing[@]} -eq 0 ] && exit 0
echo "installing: ${missing[*]}" >&2
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
