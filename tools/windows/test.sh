#!/usr/bin/env bash
# Runs the Windows test suite under Wine through CTest (Wine is the build's cross-compiling
# emulator), offscreen, against the same loopback servers as on Linux. Builds first when
# build-windows/ is not there yet (tools/windows/build.sh), else brings it up to date.
set -euo pipefail
cd "$(dirname "$0")/../.."

if [ ! -f build-windows/build.ninja ]; then
  tools/windows/build.sh
else
  cmake --build build-windows --parallel "${TAVREL_JOBS:-$(nproc)}"
fi

export QT_QPA_PLATFORM=offscreen
export WINEDEBUG=-all
# No prompt to install Wine's .NET or HTML engines: nothing here needs them.
export WINEDLLOVERRIDES="mscoree,mshtml="

log=$(mktemp)
trap 'rm -f "$log"' EXIT
set +e
ctest --test-dir build-windows --output-on-failure --parallel "${TAVREL_JOBS:-$(nproc)}" 2>&1 | tee "$log"
status=${PIPESTATUS[0]}
set -e
echo
echo "Under Wine ($(wine --version)):"
grep -E '^[0-9]+% tests passed' "$log" | tail -n 1
exit "$status"
