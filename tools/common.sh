# Shared by run.sh, test.sh and bench/run.sh: install what is missing, then configure and build.

# Debian packages the build, the tests, the demo and the benchmark need.
TAVREL_PACKAGES=(build-essential cmake ninja-build pkg-config qt6-base-dev
  libcurl4-openssl-dev libssl-dev openssl libgtest-dev libcpp-httplib-dev curl libxcb1-dev
  libwayland-dev lintian tinyproxy locales xvfb)

# What the fuzz targets need besides: clang, libFuzzer and the sanitizers' runtimes (which
# clang only recommends), and llvm-symbolizer for readable reports.
TAVREL_FUZZ_PACKAGES=(clang libclang-rt-dev llvm)

tavrel_install_missing() {
  local missing=()
  local pkg
  for pkg in "${TAVREL_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" ||
      missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing missing packages: ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
    "${missing[@]}" </dev/null
}

# tavrel_configure DIR BUILD_TYPE [extra cmake args...]
# A new folder gets Ninja; one configured before keeps the generator it has (CMake refuses to
# change it), so the package commands of docs/development.md, which use CMake's default, and
# these scripts can share build/ in any order.
tavrel_configure() {
  local dir=$1 type=$2
  shift 2
  local generator=()
  [ -f "$dir/CMakeCache.txt" ] || generator=(-G Ninja)
  cmake -S . -B "$dir" "${generator[@]}" -DCMAKE_BUILD_TYPE="$type" "$@" >/dev/null
}

# tavrel_build DIR [targets...]: everything when no target is named.
tavrel_build() {
  local dir=$1
  shift
  local targets=()
  [ $# -gt 0 ] && targets=(--target "$@")
  cmake --build "$dir" --parallel "${TAVREL_JOBS:-$(nproc)}" "${targets[@]}"
}

# The fuzz targets' own tree, build-fuzz/: clang, libFuzzer and both sanitizers (tests/fuzz).
tavrel_configure_fuzz() {
  tavrel_configure build-fuzz Debug -DTAVREL_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ "$@"
}
