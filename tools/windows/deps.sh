# Sourced by build.sh: builds the Windows dependencies (Qt; curl with zlib; and for the tests
# OpenSSL and the single-header cpp-httplib) once into a cache folder, from Debian's own source
# packages.
#
# The cache holds one folder per group, named by its versions and its recipe, so a change to
# one group rebuilds that group alone (curl's takes minutes, Qt's far longer):
#   qt-<qt>-r<n>/qt/                       Qt
#   curl-<curl>-zlib-<zlib>-r<n>/zlib/     zlib, static: it ends up inside libcurl.dll
#   curl-<curl>-zlib-<zlib>-r<n>/curl/     curl
#   test-tools-r<n>/openssl/, httplib/     what only the tests use
# Each folder has a <folder>.lock beside it, held while the folder is filled.

TAVREL_WIN_QT_VERSION=6.4.2
TAVREL_WIN_CURL_VERSION=7.88.1
TAVREL_WIN_ZLIB_VERSION=1.2.13
# Parts of the cache keys: bump a group's number when the way it is configured changes.
TAVREL_WIN_QT_RECIPE=1
TAVREL_WIN_CURL_RECIPE=2
TAVREL_WIN_TEST_TOOLS_RECIPE=1

tavrel_win_cache_root() {
  echo "${TAVREL_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/projecttavrel-windows}"
}

tavrel_win_qt_dir() {
  echo "$(tavrel_win_cache_root)/qt-$TAVREL_WIN_QT_VERSION-r$TAVREL_WIN_QT_RECIPE"
}

tavrel_win_curl_dir() {
  local key=curl-$TAVREL_WIN_CURL_VERSION-zlib-$TAVREL_WIN_ZLIB_VERSION-r$TAVREL_WIN_CURL_RECIPE
  echo "$(tavrel_win_cache_root)/$key"
}

tavrel_win_test_tools_dir() {
  echo "$(tavrel_win_cache_root)/test-tools-r$TAVREL_WIN_TEST_TOOLS_RECIPE"
}

# Debian's source packages need a deb-src entry for the mirror and suites already in use.
tavrel_win_enable_sources() {
  local list=/etc/apt/sources.list.d/debian.sources
  local src=/etc/apt/sources.list.d/tavrel-debian-src.sources
  if apt-get source --print-uris qt6-base >/dev/null 2>&1; then return 0; fi
  [ -f "$list" ] || { echo "No $list to derive a deb-src entry from" >&2; return 1; }
  sed 's/^Types: deb$/Types: deb-src/' "$list" | "${SUDO[@]}" tee "$src" >/dev/null
  "${SUDO[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
}

# tavrel_win_fetch_source PACKAGE DIR: unpacks Debian's source of PACKAGE into DIR/. A mirror
# may lack the newest version's source (security updates), so older listed ones are tried too.
tavrel_win_fetch_source() {
  local pkg=$1 dir=$2 version
  mkdir -p "$dir"
  if (cd "$dir" && apt-get source -qq "$pkg" >/dev/null 2>&1); then return 0; fi
  for version in $(apt-cache showsrc "$pkg" | sed -n 's/^Version: //p' | sort -r -V); do
    rm -rf "${dir:?}"/*
    if (cd "$dir" && apt-get source -qq "$pkg=$version" >/dev/null 2>&1); then return 0; fi
  done
  echo "Could not fetch Debian's source of $pkg" >&2
  return 1
}

tavrel_win_build_qt() {
  local cache=$1 toolchain=$2
  local work=$cache/src/qt
  rm -rf "$work" && tavrel_win_fetch_source qt6-base "$work"
  local srcdir
  srcdir=$(find "$work" -maxdepth 1 -mindepth 1 -type d -name 'qt6-base-*' | head -n 1)
  cmake -S "$srcdir" -B "$work/build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$cache/qt" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DBUILD_SHARED_LIBS=ON \
    -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_dbus=OFF -DFEATURE_opengl=OFF \
    -DINPUT_opengl=no -DFEATURE_printsupport=OFF -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF \
    -DFEATURE_testlib=OFF -DFEATURE_tabletevent=OFF -DFEATURE_system_zlib=OFF \
    -DFEATURE_system_pcre2=OFF -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_freetype=OFF \
    -DFEATURE_system_libpng=OFF -DFEATURE_system_jpeg=OFF -DFEATURE_system_doubleconversion=OFF \
    -DFEATURE_icu=OFF
  nice -n 10 cmake --build "$work/build" --parallel "$(nproc)"
  cmake --install "$work/build"
}

# zlib lets curl decode gzip and deflate answers. Only its static library is built, so it is
# linked into libcurl.dll and no extra DLL ships.
tavrel_win_build_zlib() {
  local cache=$1 toolchain=$2
  local work=$cache/src/zlib
  rm -rf "$work" && tavrel_win_fetch_source zlib "$work"
  local srcdir
  srcdir=$(find "$work" -maxdepth 1 -mindepth 1 -type d -name 'zlib-*' | head -n 1)
  cmake -S "$srcdir" -B "$work/build" -G Ninja -Wno-deprecated \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release >/dev/null
  nice -n 10 cmake --build "$work/build" --target zlibstatic --parallel "$(nproc)"
  # zlib's own install would add its DLL and import library, which a later search could pick.
  mkdir -p "$cache/zlib/include" "$cache/zlib/lib"
  cp "$srcdir/zlib.h" "$work/build/zconf.h" "$cache/zlib/include/"
  cp "$work/build/libzlibstatic.a" "$cache/zlib/lib/libz.a"
}

tavrel_win_build_curl() {
  local cache=$1 toolchain=$2
  local work=$cache/src/curl
  rm -rf "$work" && tavrel_win_fetch_source curl "$work"
  local srcdir
  srcdir=$(find "$work" -maxdepth 1 -mindepth 1 -type d -name 'curl-*' | head -n 1)
  cmake -S "$srcdir" -B "$work/build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$cache/curl" -DBUILD_SHARED_LIBS=ON -DBUILD_CURL_EXE=OFF \
    -DBUILD_TESTING=OFF -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DHTTP_ONLY=ON \
    -DCURL_ZLIB=ON -DZLIB_INCLUDE_DIR="$cache/zlib/include" \
    -DZLIB_LIBRARY="$cache/zlib/lib/libz.a" -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF \
    -DCURL_USE_LIBSSH2=OFF -DCURL_USE_LIBPSL=OFF -DUSE_LIBIDN2=OFF -DUSE_WIN32_IDN=OFF \
    -DENABLE_MANUAL=OFF -DCURL_DISABLE_LDAP=ON
  nice -n 10 cmake --build "$work/build" --parallel "$(nproc)"
  cmake --install "$work/build"
}

# OpenSSL only serves the tests: it makes their certificates and is their TLS server. Static,
# libraries only; the program itself uses Schannel.
tavrel_win_build_openssl() {
  local cache=$1
  local work=$cache/src/openssl
  rm -rf "$work" && tavrel_win_fetch_source openssl "$work"
  local srcdir
  srcdir=$(find "$work" -maxdepth 1 -mindepth 1 -type d -name 'openssl-*' | head -n 1)
  (cd "$srcdir" &&
    CC=x86_64-w64-mingw32-gcc-posix AR=x86_64-w64-mingw32-ar RANLIB=x86_64-w64-mingw32-ranlib \
      RC=x86_64-w64-mingw32-windres ./Configure mingw64 --prefix="$cache/openssl" --libdir=lib \
      no-shared no-module no-tests no-legacy no-engine no-idea no-mdc2 no-rc5 no-camellia \
      no-seed no-whirlpool no-sm2 no-sm3 no-sm4 no-aria no-srp >/dev/null &&
    nice -n 10 make -j "$(nproc)" build_libs >/dev/null &&
    make install_dev >/dev/null)
}

# Debian's libcpp-httplib-dev is split into a header and a Linux library; the source package
# has the single header the Windows tests compile in.
tavrel_win_build_httplib() {
  local cache=$1
  local work=$cache/src/httplib
  rm -rf "$work" && tavrel_win_fetch_source cpp-httplib "$work"
  mkdir -p "$cache/httplib/include"
  cp "$(find "$work" -maxdepth 2 -name httplib.h | head -n 1)" "$cache/httplib/include/"
}

# tavrel_win_group DIR TOOLCHAIN PART...: builds each PART (tavrel_win_build_PART) that DIR does
# not hold yet, in order, under DIR's lock: two builds filling one folder at once would each
# wipe the other's sources.
tavrel_win_group() {
  local dir=$1 toolchain=$2 part started
  shift 2
  mkdir -p "$dir"
  exec 9>"$dir.lock"
  if ! flock -n 9; then
    echo "Waiting for another build of the Windows dependencies ($dir.lock)"
    flock 9
  fi
  for part in "$@"; do
    [ -f "$dir/$part.done" ] && continue
    tavrel_win_enable_sources
    echo "Building $part for Windows into $dir"
    started=$(date +%s)
    "tavrel_win_build_$part" "$dir" "$toolchain"
    touch "$dir/$part.done"
    echo "-- $part took $(($(date +%s) - started)) s"
  done
  rm -rf "$dir/src"
  exec 9>&-
}

# tavrel_win_deps TOOLCHAIN: builds what is missing, then leaves $TAVREL_WIN_PREFIX_PATH set to
# the dependencies' install folders, as CMAKE_PREFIX_PATH takes them.
tavrel_win_deps() {
  local toolchain=$1 qt curl tools
  qt=$(tavrel_win_qt_dir)
  curl=$(tavrel_win_curl_dir)
  tools=$(tavrel_win_test_tools_dir)
  tavrel_win_group "$curl" "$toolchain" zlib curl
  tavrel_win_group "$qt" "$toolchain" qt
  tavrel_win_group "$tools" "$toolchain" openssl httplib
  TAVREL_WIN_PREFIX_PATH="$qt/qt;$curl/zlib;$curl/curl;$tools/openssl;$tools/httplib"
}
