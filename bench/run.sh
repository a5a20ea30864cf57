#!/usr/bin/env bash
# Builds the transfer benchmark (Release, in build/) and runs it headless.
# Arguments are passed on to the benchmark (--help lists them), for example
#   bench/run.sh --size-mb 50,1000,3000 --repeats 3 --files pretty
# for the tables of docs/performance.md. It builds the program with its schedule's stand-in too
# (tests/app), which it runs end to end.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/common.sh
# The benchmark lives beside the tests and is only configured with them.
tavrel_configure build Release -DTAVREL_BUILD_TESTS=ON
tavrel_build build transfer_bench

# The benchmark removes its test files (gigabytes at the larger sizes) however it ends, as long
# as it ends by itself. It writes them under a folder of this script's own, which goes too when
# the benchmark is killed or this script is interrupted; the benchmark's process group (its
# window runs and curl) is stopped first.
scratch=$(mktemp -d "${TMPDIR:-/tmp}/transfer_bench-run.XXXXXX")
bench_pid=
# shellcheck disable=SC2317  # called by the EXIT trap
cleanup() {
  if [ -n "$bench_pid" ]; then
    kill -TERM -- "-$bench_pid" 2>/dev/null || true
    wait "$bench_pid" 2>/dev/null || true
  fi
  rm -rf "$scratch"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

# In the background, so a signal reaches the traps at once instead of after the benchmark.
TMPDIR=$scratch QT_QPA_PLATFORM=offscreen setsid --wait build/bench/transfer_bench "$@" &
bench_pid=$!
status=0
wait "$bench_pid" || status=$?
bench_pid=
exit "$status"
