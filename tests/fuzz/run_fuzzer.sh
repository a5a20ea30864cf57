#!/usr/bin/env bash
# run_fuzzer.sh PROGRAM SEEDS WORK SECONDS [DICTIONARY]
# Runs one fuzz target for SECONDS (TAVREL_FUZZ_SECONDS overrides) from its seeds and the
# corpus earlier runs grew in WORK/corpus/<program>. A finding (a crash, a sanitizer's report, a
# failed check, a leak, a timeout) fails the run: its input is kept in WORK/findings and shown.
set -uo pipefail
program=$1 seeds=$2 work=$3 seconds=${TAVREL_FUZZ_SECONDS:-$4} dict=${5:-}
name=$(basename "$program")
corpus=$work/corpus/$name
findings=$work/findings
mkdir -p "$corpus" "$findings"

args=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
  -artifact_prefix="$findings/$name-")
[ -n "$dict" ] && args+=(-dict="$dict")
# Qt's and libcurl's own allocations that live as long as the process are no leaks of ours.
export LSAN_OPTIONS="suppressions=$(dirname "$0")/../lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"

before=$(mktemp)
trap 'rm -f "$before"' EXIT
ls -1 "$findings" >"$before"
"$program" "${args[@]}" "$corpus" "$seeds"
status=$?
[ $status -eq 0 ] && exit 0

echo
echo "== FINDING in $name (exit code $status)"
for found in $(comm -13 "$before" <(ls -1 "$findings")); do
  file=$findings/$found
  echo "Input: $file ($(stat -c %s "$file") bytes), first 512 bytes:"
  head -c 512 "$file" | od -A d -t x1z -v
  echo "Replay: $program $file"
  echo "Keep it: copy it into $seeds/ and add a unit test where it shows the fault."
done
exit 1
