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
#   scripts/package.sh windows    the Windows setup program and portable .zip (64-bit), into
#                                 build-windows/: zor-read-<version>-win64-setup.exe (NSIS) and
#                                 zor-read-<version>-win64-portable.zip; windows32: the 32-bit ones
#                                 into build-windows32/ (win32). Installs scripts/windows-packages.txt.
#
# The build runs in a copy of the checkout (build/deb/zor-read-<version>/),
# since dpkg-buildpackage writes its results beside the source folder.
set -euo pipefail
cd "$(dirname "$0")/.."

# The Windows programs, as a setup program and as a portable .zip.
windows_package() {
  local preset=$1 build=build-$1 arch suffix triple version stage name exe
  case "$preset" in
    windows) arch=x64 suffix=win64 triple=x86_64-w64-mingw32 ;;
    *) arch=x86 suffix=win32 triple=i686-w64-mingw32 ;;
  esac
  scripts/setup.sh --windows
  cmake --preset "$preset" > /dev/null
  cmake --build --preset "$preset" -j "$(nproc)" --target ZOR_Read zor-read-cli
  version=$(sed -n 's/^project(ZOR_Read VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
  rm -f "$build"/zor-read-*-setup.exe "$build"/zor-read-*-portable.zip
  # Both carry the programs without their debug information (the build's
  # own copies keep it).
  name=zor-read-$version-$suffix-portable
  stage=$build/portable
  rm -rf "$stage"
  mkdir -p "$stage/$name"
  for exe in ZOR_Read.exe zor-read-cli.exe; do
    "$triple-strip" -o "$stage/$name/$exe" "$build/$exe"
  done
  makensis -V2 -DVERSION="$version" -DARCH=$arch -DPROGRAMS="$PWD/$stage/$name" \
    -DICON="$PWD/$build/frontends/win32/ZOR_Read.ico" -DLICENSE="$PWD/LICENSE" \
    -DOUTFILE="$PWD/$build/zor-read-$version-$suffix-setup.exe" packaging/windows/zor-read.nsi
  # The portable build: the two programs in a folder of their own, which
  # keep their settings and logs beside them once unpacked where the user
  # may write.
  sed 's/$/\r/' LICENSE > "$stage/$name/LICENSE.txt"
  sed 's/$/\r/' > "$stage/$name/README.txt" <<README
ZOR_Read $version, portable build for Windows

ZOR_Read.exe is the window, zor-read-cli.exe the command-line tool
(zor-read-cli.exe --help lists its commands). Neither needs installing:
unpack this folder where you may write (your Documents, a USB stick) and
run them from there. They keep ZOR_Read.ini, DBG.LOG, UDP.LOG and
FileCopy.bin beside themselves in this folder; nothing is written anywhere
else. To remove them, delete the folder.

Free software under the GNU GPL, version 3 or later (LICENSE.txt).
README
  (cd "$stage" && zip -q -X -r "../$name.zip" "$name")
  rm -rf "$stage"
  ls "$PWD/$build/zor-read-$version-$suffix-setup.exe" "$PWD/$build/$name.zip"
}
case "${1:-}" in
  windows|windows32) windows_package "$1"; exit 0 ;;
esac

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
