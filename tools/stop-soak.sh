#!/usr/bin/env bash
# Stops the real program (build/ProjectTavrel) with `timeout` at random moments while it reads
# a large data file, as a nightly job's time limit would, and checks every run: ended by the
# signal (timeout's 124), one whole stop entry at the end of the daily log, and the same entry
# alone in the results file. Prints how many runs logged each phase and how many broke the rule
# (their folders are kept). Talks only to the demo endpoint it starts on 127.0.0.1.
#
# Usage: tools/stop-soak.sh [RUNS] [SIZE_MB] [SIGNAL]     (defaults: 50 1000 TERM)
# Build first (./run.sh or ./test.sh builds build/).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
runs=${1:-50}
size_mb=${2:-1000}
signal=${3:-TERM}
program=$root/build/ProjectTavrel
endpoint_program=$root/build/tavrel-demo-endpoint
for needed in "$program" "$endpoint_program"; do
  [ -x "$needed" ] || { echo "Missing $needed: build first"; exit 1; }
done

work=$(mktemp -d /tmp/tavrel-stop-soak.XXXXXX)
"$endpoint_program" 0 >"$work/endpoint.out" 2>&1 &
endpoint=$!
trap 'kill $endpoint 2>/dev/null || true' EXIT
port=
for _ in $(seq 50); do
  port=$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$work/endpoint.out" | head -n1)
  [ -n "$port" ] && break
  sleep 0.1
done
[ -n "$port" ] || { echo "The demo endpoint did not start"; exit 1; }
url="http://127.0.0.1:$port/api/import"

# A pretty-printed JSON array of about SIZE_MB MB, CR LF line ends.
data=$work/data/export.txt
mkdir -p "$work/data"
{
  printf '[\r\n'
  # yes ends on a broken pipe once head has enough.
  (set +o pipefail
    yes '  { "immatriculation": "AB-123-CD", "marque": "Renault", "km": 42000 },' |
      head -c $((size_mb * 1000 * 1000)) | sed 's/$/\r/')
  printf '  {}\r\n]\r\n'
} >"$data"

now() { date +%s.%N; }
export QT_QPA_PLATFORM=offscreen

# Where the read lies: the results file says "Run started" when it begins and "Transfer started"
# once the file is read and its copy written. Three runs watched, then stopped; the first warms
# the system's cache, and of the other two the narrower window counts.
calibrate() {
  local dir=$work/calibration start run line
  rm -rf "$dir" && mkdir -p "$dir"
  read_start= read_end=
  start=$(now)
  (cd "$dir" && exec "$program" "$url" "Calibration" "$data") &
  run=$!
  while kill -0 $run 2>/dev/null; do
    line=$(cat "$dir/TavrelResults.log" 2>/dev/null || true)
    case $line in
      *"Run started"*) [ -n "$read_start" ] || read_start=$(since "$start") ;;
      *"Transfer started"*) read_end=$(since "$start"); break ;;
    esac
    sleep 0.01
  done
  kill -TERM $run 2>/dev/null || true
  wait $run 2>/dev/null || true
  [ -n "$read_start" ] && [ -n "$read_end" ] || { echo "Calibration failed"; exit 1; }
}
since() { awk -v a="$(now)" -v b="$1" 'BEGIN { printf "%.3f", a - b }'; }
calibrate
calibrate
first_start=$read_start first_end=$read_end
calibrate
read_start=$(awk -v a="$first_start" -v b="$read_start" 'BEGIN { print (a > b ? a : b) }')
read_end=$(awk -v a="$first_end" -v b="$read_end" 'BEGIN { print (a < b ? a : b) }')
echo "Data file: $(stat -c %s "$data") bytes; read and copied from ${read_start} s to ${read_end} s after the start"

declare -A phases=()
broken=0
for i in $(seq "$runs"); do
  dir=$work/run-$i
  mkdir -p "$dir"
  # A random moment within the read.
  delay=$(awk -v a="$read_start" -v b="$read_end" -v r="$RANDOM" 'BEGIN { printf "%.3f", a + (b - a) * r / 32767 }')
  set +e
  (cd "$dir" && timeout -s "$signal" "$delay" "$program" "$url" "Soak $i" "$data") 2>"$dir/stderr"
  status=$?
  set -e
  results=$(cat "$dir/TavrelResults.log" 2>/dev/null || true)
  daily=$(cat "$dir"/Log*.log 2>/dev/null || true)
  stops=$(grep -c "stopped by SIG$signal" <<<"$daily" || true)
  phase=$(sed -n 's/^Something bad happened: stopped by SIG[A-Z]* \([a-z]*\) the transfer.*/\1/p' <<<"$results" | head -n1)
  ok=yes
  [ "$status" -eq 124 ] || ok="exit $status"
  [ "$(wc -l <<<"$results")" -eq 1 ] && [ -n "$phase" ] || ok="results file: ${results:0:80}"
  [ "$stops" -eq 1 ] || ok="$stops stop entries in the daily log"
  # The daily log ends with the same entry: its body, then an empty line.
  [ "$(tail -n 2 <<<"$daily" | head -n 1)" = "$results" ] || ok="the daily log does not end with the stop"
  if [ "$ok" = yes ]; then
    phases[$phase]=$((${phases[$phase]:-0} + 1))
    rm -rf "$dir"
  else
    broken=$((broken + 1))
    echo "run $i (stopped after $delay s): $ok; kept in $dir"
  fi
done
rm -f "$data" "$work"/data/*.json
echo "$runs runs stopped by SIG$signal at random moments of the read:"
for phase in before during after; do
  echo "  ${phases[$phase]:-0} logged 'stopped by SIG$signal $phase the transfer'"
done
echo "  $broken broke the rule"
[ "$broken" -eq 0 ] && rm -rf "$work"
exit $((broken > 0))
