#!/usr/bin/env bash
# Cross-builds the program and its tests for 64-bit Windows into build-windows/ and makes the
# packages, build-windows/ProjectTavrel-<version>-win64.zip for operators and
# build-windows/ProjectTavrel-<version>-win64.msi for administrators (package.sh; signed when
# TAVREL_SIGN_PFX is set, see signing.sh), then checks them: check-zip.sh, check-msi.sh,
# check-signing.sh (with a throw-away certificate), check-display.sh (the window at 100 % and
# 150 % scaling), check-dll-search.sh (no DLL from the working folder or PATH) and
# check-events.sh (each kind of run's event in the Application log). The Windows dependencies
# are built once into a cache folder outside the repository (TAVREL_WINDOWS_CACHE, by default
# ~/.cache/projecttavrel-windows; deps.sh tells its layout): the first run takes a while for
# Qt, later runs a few minutes.
set -euo pipefail
cd "$(dirname "$0")/../.."
source tools/common.sh
source tools/windows/deps.sh

# What the cross build, its dependency recipe (Debian's source packages, OpenSSL's Configure),
# the packages (wixl, osslsigncode), their checks (msitools, openssl, Xvfb and xwininfo,
# ImageMagick, and the fonts that stand in for Windows' own in the display check: Lato and
# Liberation Mono) and the Wine runs need (tavrel_install_missing reads the list).
# shellcheck disable=SC2034
TAVREL_PACKAGES=(build-essential cmake ninja-build pkg-config dpkg-dev perl
  qt6-base-dev qt6-base-dev-tools libgtest-dev
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine wine64
  icoutils zip unzip python3 groff-base wixl msitools osslsigncode openssl xvfb x11-utils
  imagemagick fonts-lato fonts-liberation2)
tavrel_install_missing

SUDO=()
[ "$(id -u)" -ne 0 ] && SUDO=(sudo)
toolchain=$PWD/tools/windows/mingw-w64-x86_64.cmake

tavrel_win_deps "$toolchain"

# step NAME COMMAND...: runs one step of the build and says how long it took; a failure names
# the step and ends the script, as nothing after it can be made.
step() {
  local name=$1 started
  shift
  started=$(date +%s)
  if ! "$@"; then
    echo "-- FAILED: $name (the build stopped here)" >&2
    exit 1
  fi
  echo "-- $name took $(($(date +%s) - started)) s"
}

# check NAME COMMAND...: runs one check of the finished packages and says how long it took. A
# failed check is reported as a check, not as a failed build, and the other checks still run;
# the script then exits 1.
failed_checks=()
check() {
  local name=$1 started
  shift
  started=$(date +%s)
  if "$@"; then
    echo "-- $name took $(($(date +%s) - started)) s"
  else
    echo "-- FAILED: $name (the packages are built; this check failed)" >&2
    failed_checks+=("$name")
  fi
}

echo "Cross-building ProjectTavrel and its tests into build-windows/"
# The cache remembers where each dependency was found (CURL_DIR, Qt6_DIR...): when their
# folders change, a configure on top of it would keep linking the old ones.
if [ -f build-windows/CMakeCache.txt ] && ! grep -qxF \
  "CMAKE_PREFIX_PATH:UNINITIALIZED=$TAVREL_WIN_PREFIX_PATH" build-windows/CMakeCache.txt; then
  echo "The dependencies' folders changed: configuring build-windows/ afresh"
  rm -f build-windows/CMakeCache.txt
fi
step "Configuring the cross build" cmake -S . -B build-windows -G Ninja \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DCMAKE_PREFIX_PATH="$TAVREL_WIN_PREFIX_PATH" \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  -DTAVREL_BUILD_TESTS=ON >/dev/null
step "The cross build" cmake --build build-windows --parallel "${TAVREL_JOBS:-$(nproc)}"

step "Packing" tools/windows/package.sh build-windows build-windows
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build-windows/CMakeCache.txt)
packages=build-windows/ProjectTavrel-$version-win64
check "The zip's check" tools/windows/check-zip.sh "$packages.zip"
check "The MSI's check" tools/windows/check-msi.sh "$packages.msi" build-windows
check "The signing check" tools/windows/check-signing.sh build-windows
check "The display check" tools/windows/check-display.sh "$packages.zip" build-windows
check "The DLL search check" tools/windows/check-dll-search.sh "$packages.zip"
check "The event log check" tools/windows/check-events.sh "$packages.zip"

if [ ${#failed_checks[@]} -gt 0 ]; then
  echo "Both packages are built in build-windows/, but these checks failed:" >&2
  printf '  %s\n' "${failed_checks[@]}" >&2
  exit 1
fi
echo "Both packages are built in build-windows/ and every check passed."

