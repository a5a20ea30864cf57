#!/usr/bin/env bash
# Cross-builds the program and its tests for 64-bit Windows into build-windows/ and makes the
# zip for operators, build-windows/ProjectTavrel-<version>-win64.zip, then checks it
# (check-zip.sh). The Windows dependencies are built once into a cache folder outside the
# repository (TAVREL_WINDOWS_CACHE, by default ~/.cache/projecttavrel-windows): the first run
# takes about an hour for Qt, later runs a few minutes.
set -euo pipefail
cd "$(dirname "$0")/../.."
source tools/common.sh
source tools/windows/deps.sh

# What the cross build, its dependency recipe (Debian's source packages, OpenSSL's Configure)
# and the Wine runs need (tavrel_install_missing reads the list).
# shellcheck disable=SC2034
TAVREL_PACKAGES=(build-essential cmake ninja-build pkg-config dpkg-dev perl
  qt6-base-dev qt6-base-dev-tools libgtest-dev
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine wine64
  icoutils zip unzip python3)
tavrel_install_missing

SUDO=()
[ "$(id -u)" -ne 0 ] && SUDO=(sudo)
toolchain=$PWD/tools/windows/mingw-w64-x86_64.cmake

# Two recipes filling the same cache at once would each wipe the other's sources.
cache=$(tavrel_win_cache_dir)
mkdir -p "$cache"
exec 9>"$cache.lock"
if ! flock -n 9; then
  echo "Waiting for another build of the Windows dependencies ($cache.lock)"
  flock 9
fi
tavrel_win_deps "$toolchain"
deps=$TAVREL_WIN_DEPS
flock -u 9

echo "Cross-building ProjectTavrel and its tests into build-windows/"
cmake -S . -B build-windows -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DCMAKE_PREFIX_PATH="$deps/qt;$deps/curl;$deps/openssl;$deps/httplib" \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  -DTAVREL_BUILD_TESTS=ON >/dev/null
cmake --build build-windows --parallel "$(nproc)"

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build-windows/CMakeCache.txt)
zip=build-windows/ProjectTavrel-$version-win64.zip
rm -f "$zip"
(cd build-windows && cpack -G ZIP >/dev/null)
[ -f "$zip" ] || { echo "cpack made no $zip" >&2; exit 1; }
echo "Made $zip ($(du -h "$zip" | cut -f1))"

tools/windows/check-zip.sh "$zip"
