#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite twice: a plain build in
# build/ and one with AddressSanitizer and UndefinedBehaviorSanitizer in build-asan/. The plain
# build's Debian package is checked with lintian between the two. Then each fuzz target runs for
# a few seconds (build-fuzz/, clang; tools/fuzz.sh runs them longer).
set -euo pipefail
cd "$(dirname "$0")"
source tools/common.sh

TAVREL_PACKAGES+=("${TAVREL_FUZZ_PACKAGES[@]}")
tavrel_install_missing
export QT_QPA_PLATFORM=offscreen

tavrel_configure build Release -DTAVREL_BUILD_TESTS=ON
tavrel_build build
ctest --test-dir build --output-on-failure --parallel "${TAVREL_JOBS:-$(nproc)}"
# The Debian package as Debian's users expect it: lintian finds nothing.
tools/check-deb.sh build

tavrel_configure build-asan Debug -DTAVREL_BUILD_TESTS=ON -DTAVREL_SANITIZE=ON
tavrel_build build-asan
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
  LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp:print_suppressions=0 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure --parallel "${TAVREL_JOBS:-$(nproc)}"

tavrel_configure_fuzz
tavrel_build build-fuzz
ctest --test-dir build-fuzz --output-on-failure --parallel "${TAVREL_JOBS:-$(nproc)}"
