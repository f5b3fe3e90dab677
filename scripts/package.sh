#!/usr/bin/env bash
# Builds the Debian package build/zor-read_<version>_amd64.deb from this
# checkout: the two programs of the normal build, stripped, with the files
# of packaging/. Install it with:  sudo apt-get install ./build/zor-read_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
# Packaging builds only what goes into the package (not the tests).
cmake --preset default -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON > /dev/null
cmake --build build -j "$(nproc)" --target zor-read-cli ZOR_Read zor-packaging-files
cd build
rm -f zor-read_*.deb
cpack -G DEB > cpack.log || { cat cpack.log >&2; exit 1; }
ls "$PWD"/zor-read_*.deb
