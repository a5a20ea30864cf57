#!/usr/bin/env bash
# tools/fuzz.sh [SECONDS [TARGET...]]: runs every fuzz target (or those named, as in
# tests/fuzz/CMakeLists.txt: LineFlattener, DataFile...) for SECONDS (600 when not given), for use
# before a release; ./test.sh runs each for a few seconds only. Targets run side by side, as many
# at once as there are cores (TAVREL_FUZZ_JOBS to choose). What they find is kept in
# build-fuzz/fuzz/findings/, what they learn in build-fuzz/fuzz/corpus/ for the next run, and
# each run's output in build-fuzz/fuzz/logs/. Ends with a table of the figures of each target
# and exit code 1 when any target found something.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/common.sh

seconds=${1:-600}
shift $(($# > 0 ? 1 : 0))
jobs=${TAVREL_FUZZ_JOBS:-$(nproc)}
TAVREL_PACKAGES+=("${TAVREL_FUZZ_PACKAGES[@]}")
tavrel_install_missing
tavrel_configure_fuzz
tavrel_build build-fuzz

logs=build-fuzz/fuzz/logs
mkdir -p "$logs"
rm -f "$logs"/*.log "$logs"/*.cpu
targets=$(mktemp)
trap 'rm -f "$targets"' EXIT
if [ $# -eq 0 ]; then
  cp build-fuzz/fuzz-targets.tsv "$targets"
else
  for name in "$@"; do
    grep -P "^$name\t" build-fuzz/fuzz-targets.tsv >>"$targets" || {
      echo "No fuzz target $name" >&2
      exit 2
    }
  done
fi

# One target: its output to its log, its CPU time (user and system seconds) beside it.
run_one() {
  local name=$1 program=$2 seeds=$3 dict=$4
  local TIMEFORMAT='%U %S'
  { time tests/fuzz/run_fuzzer.sh "$program" "$seeds" build-fuzz/fuzz "$seconds" ${dict:+"$dict"} \
      >"$logs/$name.log" 2>&1; } 2>"$logs/$name.cpu" || true
}
export -f run_one
export seconds logs
echo "Running $(wc -l <"$targets") fuzz targets for ${seconds} s each, $jobs at a time"
tr '\t' '\n' <"$targets" | xargs -d '\n' -n 4 -P "$jobs" bash -c 'run_one "$@"' _

failed=0
# cov: code edges reached; ft: features (edges with how often they ran); corpus: inputs kept.
printf '%-14s %6s %12s %7s %7s %8s  %s\n' target cpu-s executions cov ft corpus result
while IFS=$'\t' read -r name program _; do
  log=$logs/$name.log
  done_line=$(grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | tail -1 || true)
  field() { sed -nE "s/.* $1: ([0-9]+).*/\1/p" <<<"$done_line"; }
  executions=$(sed -nE 's/^stat::number_of_executed_units: *([0-9]+)/\1/p' "$log" | tail -1)
  cpu=$(awk '{ printf "%.0f", $1 + $2 }' "$logs/$name.cpu")
  corpus=$(sed -nE 's/.* corp: ([0-9]+)\/.*/\1/p' <<<"$done_line")
  result=ok
  if grep -q '^== FINDING' "$log"; then
    result="FINDING (see $log)"
    failed=1
  fi
  cov=$(field cov)
  ft=$(field ft)
  printf '%-14s %6s %12s %7s %7s %8s  %s\n' "$name" "$cpu" "${executions:--}" "${cov:--}" \
    "${ft:--}" "${corpus:--}" "$result"
done <"$targets"
exit $failed
