# Shared by the Windows scripts (sourced): configuring a MinGW-w64 build folder for one
# architecture, building its programs, and a private Wine prefix with one persistent server.
# build/windows-x64 is x86_64, build/windows-x86 is i686.

source "$(dirname "${BASH_SOURCE[0]}")/wine-cjk-fonts.sh"

export WINE64=/usr/lib/wine/wine64  # Debian's 64-bit loader; plain `wine` picks the 32-bit one
# The JSON library is header-only; a folder with only its headers keeps the build machine's
# system headers out of the cross build.
WINDOWS_JSON_DIR=$PWD/build/windows-deps/include

# windows_configure ARCH [CMAKE ARGUMENTS...]: release flags, warnings as errors. The window is
# built where the tree has its Win32 view (app/win32/); Qt is never looked for.
windows_configure() {
  local arch=$1
  shift
  local dir=build/windows-x64
  [ "$arch" = i686 ] && dir=build/windows-x86
  mkdir -p "$WINDOWS_JSON_DIR"
  ln -sfn /usr/include/nlohmann "$WINDOWS_JSON_DIR/nlohmann"
  local window=OFF
  [ -f app/win32/CMakeLists.txt ] && window=ON
  local launcher=()
  if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  fi
  # GCC 12's -Wrestrict reports overlaps that cannot happen in libstdc++'s own string code when
  # it is inlined at -O2 and above (GCC bug 105329), so that one warning is off.
  cmake -S . -B "$dir" -G Ninja --log-level=WARNING \
    -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/toolchain-mingw-w64-$arch.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DQUORVEX_WERROR=ON -DCMAKE_CXX_FLAGS=-Wno-restrict \
    -DQUORVEX_BUILD_GUI=$window -DQUORVEX_BUILD_BENCH=OFF \
    -DQUORVEX_JSON_INCLUDE_DIR="$WINDOWS_JSON_DIR" "${launcher[@]}" "$@"
}

# windows_build_programs DIR: quorvex-cli.exe, and quorvex.exe where the build has the window.
windows_build_programs() {
  local dir=$1
  local targets=(quorvex-cli)
  if ninja -C "$dir" -t targets all 2>/dev/null | grep -q '^quorvex: phony'; then
    targets+=(quorvex)
  fi
  cmake --build "$dir" -j2 --target "${targets[@]}"
}

# wine_prefix_up: WINEPREFIX under build/, made on first use (with the CJK font linked for the
# window's Chinese text), and a persistent wineserver for it, ended when the script exits.
wine_prefix_up() {
  export WINEPREFIX=$PWD/build/wine-prefix WINEARCH=win64 WINEDEBUG=-all
  # No Mono or Gecko installer dialogs while the prefix is made.
  export WINEDLLOVERRIDES="mscoree,mshtml="
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    # Wine makes the prefix's own folder only: on a fresh clone build/ is not there yet.
    mkdir -p "$WINEPREFIX"
    "$WINE64" wineboot --init >/dev/null 2>&1
  fi
  # Once per prefix, one made by an earlier version of this script included.
  if [ ! -f "$WINEPREFIX/.quorvex-fonts" ]; then
    wine_link_cjk_fonts "$WINE64"
    touch "$WINEPREFIX/.quorvex-fonts"
  fi
  wineserver -p 2>/dev/null || true  # one may run for this prefix already
  trap 'wineserver -k 2>/dev/null || true' EXIT
  # One program first, alone: two that start the session's services at once can hang there.
  "$WINE64" cmd.exe /c exit 0 >/dev/null 2>&1
}
