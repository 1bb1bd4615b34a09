#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing need. Does nothing when
# they are all there already. Runs apt-get as root, through sudo otherwise.
#   deps.sh        everything: build, run, test, package, Windows
#   deps.sh run    only what the release build and the window need (scripts/run.sh)
set -euo pipefail

# One line per purpose; append what a new part of the project needs.
packages=(
  # build
  g++ cmake ninja-build pkg-config git ca-certificates
  qt6-base-dev qt6-base-dev-tools libgl-dev libcurl4-openssl-dev libcap-dev nlohmann-json3-dev
  # icons: SVG to PNG
  librsvg2-bin
  # benchmarks, which the release build makes too
  libbenchmark-dev
  # the window's Chinese text
  fonts-noto-cjk
)
if [ "${1:-all}" != run ]; then
  packages+=(
  # tests, fuzzing, format check
  clang libgtest-dev libgmock-dev libclang-rt-14-dev clang-format locales
  iproute2 procps psmisc
  # window tests: X server, window listing, screenshot, private session bus
  xvfb xauth x11-utils imagemagick dbus-daemon
  # the second-start test: a window manager to raise, minimise and restore under, and its driver
  openbox xdotool
  # desktop files and the Debian package: validators, shared-library dependencies, lint
  desktop-file-utils appstream dpkg-dev file lintian
  # privileged helper: file capabilities (setcap/getcap), ELF inspection in its tests
  libcap2-bin binutils
  # Windows: MinGW-w64's cross compilers with the posix thread model (std::thread, std::mutex),
  # Wine's 64-bit loader for the tests (32-bit code cannot run here), GoogleTest's sources to
  # build for Windows, the .ico from the icon's PNGs
  g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix wine wine64 googletest icoutils
  )
fi
# npm fetches the open-data location database. A machine whose Node.js does not come from
# Debian already has its own npm, and Debian's would conflict with it.
command -v npm >/dev/null 2>&1 || packages+=(npm)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
