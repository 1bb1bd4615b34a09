#!/usr/bin/env bash
# Makes the Debian package: the release build, the location database converted the way the
# set-up does it, then CPack. Prints the path of build/release/package/quorvex_<version>_<arch>.deb
# on its last line.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
# The compiler and linker flags Debian builds its packages with (hardening included).
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cmake --preset release \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null
cmake --build --preset release
bash scripts/fetch-database.sh build/release
if [ ! -f build/release/cli/QQWry.Dat ]; then
  echo "package.sh: no location database in build/release/cli, and the package needs one" >&2
  exit 1
fi
rm -rf build/release/package
cpack --config build/release/CPackConfig.cmake -B build/release/package >/dev/null
deb=$(ls build/release/package/quorvex_*.deb)
echo "$deb"
