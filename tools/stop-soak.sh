#!/usr/bin/env bash
# Stops the real program (build/ProjectTavrel) run under `timeout`, as a nightly job's time limit
# would, at random moments while it reads a large data file (and writes its one-line copy), and
# checks every run: ended by the signal, one whole stop entry at the end of the daily log, and
# the same entry alone in the results file. The moment is drawn after the run's own "Run
# started" line, within the time a read takes, and timeout is told to stop the run then: it
# sends the signal to the run and then to its whole process group, as when its time is up.
# Prints how many runs logged each phase and how many broke the rule (their folders are kept).
# Talks only to the demo endpoint it starts on 127.0.0.1.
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

# How long the read takes: the results file says "Run started" when it begins and "Transfer
# started" once the file is read and its copy written. Three runs watched, then stopped; the
# first warms the system's cache, and the shorter of the other two counts.
since() { awk -v a="$(now)" -v b="$1" 'BEGIN { printf "%.3f", a - b }'; }
# Waits until the results file in $1 says $2 while the process $3 runs; false when it ended.
wait_for_line() {
  until grep -q "$2" "$1/TavrelResults.log" 2>/dev/null; do
    kill -0 "$3" 2>/dev/null || return 1
    sleep 0.01
  done
}
calibrate() {
  local dir=$work/calibration run start
  rm -rf "$dir" && mkdir -p "$dir"
  (cd "$dir" && exec "$program" "$url" "Calibration" "$data") &
  run=$!
  wait_for_line "$dir" "Run started" $run || { echo "Calibration failed"; exit 1; }
  start=$(now)
  wait_for_line "$dir" "Transfer started" $run || { echo "Calibration failed"; exit 1; }
  read_time=$(since "$start")
  kill -TERM $run 2>/dev/null || true
  wait $run 2>/dev/null || true
}
calibrate
calibrate
first=$read_time
calibrate
read_time=$(awk -v a="$first" -v b="$read_time" 'BEGIN { print (a < b ? a : b) }')
echo "Data file: $(stat -c %s "$data") bytes; read and copied in ${read_time} s"

declare -A phases=()
broken=0
in_read=0
for i in $(seq "$runs"); do
  dir=$work/run-$i
  mkdir -p "$dir"
  (cd "$dir" && exec timeout -s "$signal" 10m "$program" "$url" "Soak $i" "$data") 2>"$dir/stderr" &
  limit=$!
  delay=$(awk -v t="$read_time" -v r="$RANDOM" 'BEGIN { printf "%.3f", t * r / 32768 }')
  wait_for_line "$dir" "Run started" $limit || true
  sleep "$delay"
  if grep -q "Run started" "$dir/TavrelResults.log" 2>/dev/null; then
    in_read=$((in_read + 1))
  else
    # This read was over sooner: later moments are drawn within it.
    read_time=$delay
  fi
  # timeout stops the run as when its time is up: the signal to the run, then to its group.
  kill -"$signal" $limit 2>/dev/null || true
  set +e
  wait $limit
  status=$?
  set -e
  results=$(cat "$dir/TavrelResults.log" 2>/dev/null || true)
  daily=$(cat "$dir"/Log*.log 2>/dev/null || true)
  stops=$(grep -c "stopped by SIG$signal" <<<"$daily" || true)
  phase=$(sed -n 's/^Something bad happened: stopped by SIG[A-Z]* \([a-z]*\) the transfer.*/\1/p' <<<"$results" | head -n1)
  ok=yes
  # timeout ends as the run did: by the signal, which a shell reports as 128 + its number.
  [ "$status" -eq $((128 + $(kill -l "$signal"))) ] || ok="exit $status"
  [ "$(wc -l <<<"$results")" -eq 1 ] && [ -n "$phase" ] || ok="results file: ${results:0:80}"
  [ "$stops" -eq 1 ] || ok="$stops stop entries in the daily log"
  # The daily log ends with the same entry: its body, then an empty line.
  [ "$(tail -n 2 <<<"$daily" | head -n 1)" = "$results" ] || ok="the daily log does not end with the stop"
  if [ "$ok" = yes ]; then
    phases[$phase]=$((${phases[$phase]:-0} + 1))
    rm -rf "$dir"
  else
    broken=$((broken + 1))
    echo "run $i (stopped $delay s into the read): $ok; kept in $dir"
  fi
done
rm -f "$data" "$work"/data/*.json
echo "$runs runs stopped by SIG$signal at random moments of the read ($in_read while the results file still said Run started):"
for phase in before during after; do
  echo "  ${phases[$phase]:-0} logged 'stopped by SIG$signal $phase the transfer'"
done
echo "  $broken broke the rule"
[ "$broken" -eq 0 ] && rm -rf "$work"
exit $((broken > 0))
