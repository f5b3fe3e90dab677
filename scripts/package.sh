#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package of this checkout with dpkg-buildpackage (debian/):
# build/zor-read_<version>_amd64.deb, its debug symbols in
# build/zor-read-dbgsym_<version>_amd64.deb, and the .changes and .buildinfo
# beside them. Install it with:  sudo apt-get install ./build/zor-read_*.deb
#
#   scripts/package.sh            installs what building needs (scripts/setup.sh build)
#                                 and builds without the tests (DEB_BUILD_OPTIONS=nocheck)
#   scripts/package.sh --check    installs the test part too and runs the test suite
#                                 in dh_auto_test, as a plain dpkg-buildpackage does
#   scripts/package.sh --source   also the source package (build/zor-read_<version>.dsc, .tar.xz)
#
# The build runs in a copy of the checkout (build/deb/zor-read-<version>/),
# since dpkg-buildpackage writes its results beside the source folder.
set -euo pipefail
cd "$(dirname "$0")/.."
check=0 source=0
for a in "$@"; do
  case "$a" in
    --check) check=1 ;;
    --source) source=1 ;;
    -h|--help) sed -n '2,14p' "$0"; exit 0 ;;
    *) echo "package.sh: unknown option $a" >&2; exit 2 ;;
  esac
done
if [ $check -eq 1 ]; then scripts/setup.sh build test; else scripts/setup.sh build; fi

version=$(dpkg-parsechangelog -S Version)
stage=build/deb
tree=$stage/zor-read-$version
rm -rf "$stage"
mkdir -p "$tree"
# The source as it is in the checkout, without build folders and what git keeps.
tar -c --exclude='./build*' --exclude=./.git --exclude=./.cache --exclude='./obj-*' \
    --exclude=./debian/tmp --exclude=./debian/zor-read --exclude=./debian/.debhelper \
    --exclude='*.swp' . | tar -x -C "$tree"

if [ $source -eq 1 ]; then
  (cd "$stage" && dpkg-source -b "zor-read-$version" > source.log) || { cat "$stage/source.log" >&2; exit 1; }
fi
export DEB_BUILD_OPTIONS=${DEB_BUILD_OPTIONS:-}
profiles=()
if [ $check -eq 0 ]; then
  DEB_BUILD_OPTIONS="nocheck $DEB_BUILD_OPTIONS"
  profiles=(-Pnocheck)
fi
(cd "$tree" && dpkg-buildpackage -b -us -uc -J"$(nproc)" "${profiles[@]}" > ../build.log 2>&1) ||
  { tail -60 "$stage/build.log" >&2; echo "package.sh: the build failed; its log: $stage/build.log" >&2; exit 1; }

rm -f build/zor-read_* build/zor-read-dbgsym_*
mv "$stage"/zor-read*_"$version"* build/
ls "$PWD"/build/zor-read*_"$version"*.deb
