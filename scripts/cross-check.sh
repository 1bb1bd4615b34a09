#!/usr/bin/env bash
# Cross-compiles the portable core and quorvex-cli for 64-bit and 32-bit Windows with MinGW-w64,
# so that the core stays free of POSIX-only code. Installs the compilers from Debian's packages
# when they are missing. Builds into build/windows-x64 and build/windows-x86 with -j2 (release
# flags, warnings as errors), fails on the first error, and prints one line per target.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix nlohmann-json3-dev cmake ninja-build)
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
    missing+=("$package")
done
if ((${#missing[@]} > 0)); then
  echo "cross-check: installing ${missing[*]}"
  if [[ $(id -u) -eq 0 ]]; then sudo=(); else sudo=(sudo); fi
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends \
    "${missing[@]}" > /dev/null
fi

# The JSON library is header-only; a folder with only its headers keeps the build machine's
# system headers out of the cross build.
json=build/windows-deps/include
mkdir -p "$json"
ln -sfn /usr/include/nlohmann "$json/nlohmann"

launcher=()
if command -v ccache > /dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi

# GCC 12's -Wrestrict reports overlaps that cannot happen in libstdc++'s own string code when it
# is inlined at -O2 and above (GCC bug 105329), so that one warning is off.
flags=-Wno-restrict

results=()
for target in x64:x86_64 x86:i686; do
  name=${target%%:*}
  arch=${target##*:}
  dir=build/windows-$name
  cmake -S . -B "$dir" -G Ninja --log-level=WARNING \
    -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/toolchain-mingw-w64-$arch.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DQUORVEX_WERROR=ON -DCMAKE_CXX_FLAGS="$flags" \
    -DQUORVEX_BUILD_GUI=OFF \
    -DQUORVEX_BUILD_TESTS=OFF -DQUORVEX_BUILD_BENCH=OFF \
    -DQUORVEX_JSON_INCLUDE_DIR="$PWD/$json" "${launcher[@]}"
  cmake --build "$dir" -j2 --target quorvex_core_libraries quorvex-cli
  results+=("cross-check: windows-$name ($arch-w64-mingw32) built $dir/cli/quorvex-cli.exe")
done
printf '%s\n' "${results[@]}"
