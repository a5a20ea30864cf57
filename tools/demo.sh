#!/usr/bin/env bash
# The demo: a local receiving endpoint, a sample multi-line JSON file, one automatic run
# against them, then the daily log and the results file. Called by ./run.sh without arguments.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
work=$root/build/demo
rm -rf "$work"
mkdir -p "$work"

"$root/build/tavrel-demo-endpoint" 0 >"$work/endpoint.out" 2>&1 &
endpoint=$!
trap 'kill $endpoint 2>/dev/null || true' EXIT
port=
for _ in $(seq 50); do
  port=$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$work/endpoint.out" | head -n1)
  [ -n "$port" ] && break
  sleep 0.1
done
[ -n "$port" ] || { echo "The demo endpoint did not start"; cat "$work/endpoint.out"; exit 1; }

cat >"$work/vehicules.txt" <<'JSON'
{
  "export": "demo",
  "vehicules": [
    { "immatriculation": "AB-123-CD", "marque": "Renault", "km": 42000 },
    { "immatriculation": "EF-456-GH", "marque": "Peugeot", "km": 13500 }
  ]
}
JSON

url="http://127.0.0.1:$port/api/import"
echo "Demo: posting $work/vehicules.txt to $url (the window closes itself after about 15 s)"
set +e
(cd "$work" && "$root/build/ProjectTavrel" "$url" "Demo run" "$work/vehicules.txt")
status=$?
set -e
echo "ProjectTavrel exited with code $status"
echo
echo "== What the endpoint received"
cat "$work/endpoint.out"
echo
for log in "$work"/Log*.log; do
  echo "== Daily log $(basename "$log")"
  cat "$log"
done
echo "== TavrelResults.log"
cat "$work/TavrelResults.log"
echo "== One-line copy vehicules.json"
cat "$work/vehicules.json"
exit $status
