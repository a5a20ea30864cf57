# Sourced by build.sh: builds the Windows dependencies (Qt, curl, and for the tests OpenSSL and
# the single-header cpp-httplib) once into a cache folder keyed by their versions, from
# Debian's own source packages.

TAVREL_WIN_QT_VERSION=6.4.2
TAVREL_WIN_CURL_VERSION=7.88.1
# Part of the cache key: bump when the way the dependencies are configured changes.
TAVREL_WIN_DEPS_RECIPE=1

tavrel_win_cache_dir() {
  local root=${TAVREL_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/projecttavrel-windows}
  echo "$root/qt-$TAVREL_WIN_QT_VERSION-curl-$TAVREL_WIN_CURL_VERSION-r$TAVREL_WIN_DEPS_RECIPE"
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
    -DCURL_ZLIB=OFF -DCURL_USE_LIBSSH2=OFF -DCURL_USE_LIBPSL=OFF -DUSE_LIBIDN2=OFF \
    -DUSE_WIN32_IDN=OFF -DENABLE_MANUAL=OFF -DCURL_DISABLE_LDAP=ON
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
tavrel_win_fetch_httplib() {
  local cache=$1
  local work=$cache/src/httplib
  rm -rf "$work" && tavrel_win_fetch_source cpp-httplib "$work"
  mkdir -p "$cache/httplib/include"
  cp "$(find "$work" -maxdepth 2 -name httplib.h | head -n 1)" "$cache/httplib/include/"
}

# tavrel_win_deps TOOLCHAIN: prints nothing on success but leaves $TAVREL_WIN_DEPS set.
tavrel_win_deps() {
  local toolchain=$1
  TAVREL_WIN_DEPS=$(tavrel_win_cache_dir)
  mkdir -p "$TAVREL_WIN_DEPS"
  local part
  for part in qt curl openssl httplib; do
    if [ ! -f "$TAVREL_WIN_DEPS/$part.done" ]; then
      tavrel_win_enable_sources
      break
    fi
  done
  if [ ! -f "$TAVREL_WIN_DEPS/curl.done" ]; then
    echo "Building curl $TAVREL_WIN_CURL_VERSION for Windows into $TAVREL_WIN_DEPS (a few minutes)"
    tavrel_win_build_curl "$TAVREL_WIN_DEPS" "$toolchain"
    touch "$TAVREL_WIN_DEPS/curl.done"
  fi
  if [ ! -f "$TAVREL_WIN_DEPS/qt.done" ]; then
    echo "Building Qt $TAVREL_WIN_QT_VERSION for Windows into $TAVREL_WIN_DEPS (about an hour)"
    tavrel_win_build_qt "$TAVREL_WIN_DEPS" "$toolchain"
    touch "$TAVREL_WIN_DEPS/qt.done"
  fi
  if [ ! -f "$TAVREL_WIN_DEPS/openssl.done" ]; then
    echo "Building OpenSSL for the Windows tests into $TAVREL_WIN_DEPS (about ten minutes)"
    tavrel_win_build_openssl "$TAVREL_WIN_DEPS"
    touch "$TAVREL_WIN_DEPS/openssl.done"
  fi
  if [ ! -f "$TAVREL_WIN_DEPS/httplib.done" ]; then
    tavrel_win_fetch_httplib "$TAVREL_WIN_DEPS"
    touch "$TAVREL_WIN_DEPS/httplib.done"
  fi
  rm -rf "$TAVREL_WIN_DEPS/src"
}
