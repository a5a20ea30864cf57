#!/usr/bin/env bash
# Measures scheduled runs that start together under Wine, as several tasks of one schedule do:
# ROUNDS rounds of FOLDERS folders with RUNS runs of the zip's program each, all at once, the runs
# of a folder sharing its data file (so each replaces the folder's results file and the data
# file's copy while the others do), all posting to one loopback endpoint. A run passes when it
# exits 0, its post reached the endpoint once, and its folder holds no temporary file; a folder
# passes when its results file holds the answer. Prints each round's count and the total, and
# exits 1 when any run failed, keeping the runs' folders.
# Usage: tools/windows/concurrent-runs.sh [ZIP] [ROUNDS] [FOLDERS] [RUNS]
#   ZIP defaults to build-windows/ProjectTavrel-<version>-win64.zip; 10 rounds of 4 x 4.
set -euo pipefail
here=$(dirname "$(realpath "$0")")
# shellcheck source=tools/windows/check-common.sh
source "$here/check-common.sh"
zip=$(realpath "${1:-$(find "$here/../../build-windows" -maxdepth 1 -name 'ProjectTavrel-*-win64.zip' | head -n 1)}")
rounds=${2:-10}
folders=${3:-4}
runs=${4:-4}

work=$(mktemp -d)
prefix=$work/prefix
endpoint_pid=
keep=0
cleanup() {
  tavrel_stop_prefix "$prefix"
  if [ -n "$endpoint_pid" ]; then
    kill "$endpoint_pid" 2>/dev/null || true
  fi
  # A failed round's folders stay for a look: each run's exit code, standard output and error.
  if [ "$keep" -eq 0 ]; then
    rm -rf "$work"
  else
    echo "The runs' folders are kept in $work"
  fi
}
trap cleanup EXIT

app=$(tavrel_unzip_program "$zip" "$work/unzipped")
tavrel_wine "$prefix" wineboot --init >/dev/null 2>&1 || true

# An endpoint that answers every post with 200 "OK" and notes each path it was sent, one a line.
python3 - "$work/received" >"$work/port" <<'EOF' &
import http.server, sys, threading
lock = threading.Lock()
class Endpoint(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        self.rfile.read(int(self.headers.get("Content-Length", "0")))
        with lock, open(sys.argv[1], "a") as out:
            out.write(self.path + "\n")
        self.send_response(200)
        self.send_header("Content-Length", "2")
        self.end_headers()
        self.wfile.write(b"OK")
    def log_message(self, *args):
        pass
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Endpoint)
print(server.server_address[1], flush=True)
server.serve_forever()
EOF
endpoint_pid=$!
for _ in $(seq 50); do [ -s "$work/port" ] && break; sleep 0.1; done
port=$(cat "$work/port")
touch "$work/received"

total=0
failed_runs=0
bad_folders=0
for round in $(seq "$rounds"); do
  started=$(date +%s)
  pids=()
  for folder in $(seq "$folders"); do
    dir=$work/round$round/folder$folder
    mkdir -p "$dir"
    printf '{\r\n"round": %s,\r\n"folder": %s\r\n}\r\n' "$round" "$folder" >"$dir/data.txt"
    for run in $(seq "$runs"); do
      (cd "$dir" && set +e &&
        WINEQT_QPA_PLATFORM=offscreen tavrel_wine "$prefix" "$app" \
          "http://127.0.0.1:$port/import/$round/$folder/$run" "Nightly $folder-$run" data.txt \
          >"stdout$run" 2>"stderr$run"
        echo $? >"exit$run") &
      pids+=($!)
    done
  done
  wait "${pids[@]}"
  round_runs=0
  round_folders=0
  for folder in $(seq "$folders"); do
    dir=$work/round$round/folder$folder
    for run in $(seq "$runs"); do
      total=$((total + 1))
      code=$(cat "$dir/exit$run" 2>/dev/null || echo none)
      posts=$(grep -c -x "/import/$round/$folder/$run" "$work/received" || true)
      if [ "$code" != 0 ] || [ "$posts" != 1 ]; then
        round_runs=$((round_runs + 1))
        echo "  round $round, folder $folder, run $run: exit code $code, $posts post(s):"
        { grep -a -v '^$' "$dir/stderr$run" || true; } | sed 's/^/    /' | head -n 5
      fi
    done
    left=$(find "$dir" -maxdepth 1 -name '*.tmp' -printf '%f ')
    results=$(tr -d '\r' <"$dir/TavrelResults.log" 2>/dev/null || true)
    if [ -n "$left" ] || [ "$results" != OK ]; then
      round_folders=$((round_folders + 1))
      echo "  round $round, folder $folder: left ${left:-nothing}; results file: ${results:0:200}"
    fi
  done
  failed_runs=$((failed_runs + round_runs))
  bad_folders=$((bad_folders + round_folders))
  echo "round $round: $round_runs of $((folders * runs)) runs failed, $round_folders of $folders" \
    "folders wrong ($(($(date +%s) - started)) s)"
done
echo "$total runs in $rounds rounds of $folders folders x $runs runs at once under $(wine --version):" \
  "$failed_runs failed; $bad_folders of $((rounds * folders)) folders wrong"
if [ "$failed_runs" -ne 0 ] || [ "$bad_folders" -ne 0 ]; then
  keep=1
  exit 1
fi
