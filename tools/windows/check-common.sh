# shellcheck shell=bash
# Sourced by the package checks (check-zip.sh, check-msi.sh, check-display.sh and the others):
# Windows programs run in a fresh Wine prefix each, the report of each expectation, and the
# end-to-end run of the program against the loopback recorder.

tavrel_check_failed=0

# tavrel_check DESCRIPTION EXPECTED ACTUAL: reports one expectation; a miss fails the check at
# its end (tavrel_check_verdict), after every other expectation has been reported.
tavrel_check() {
  if [ "$2" == "$3" ]; then
    echo "  ok: $1"
  else
    printf '  FAILED: %s\n    expected: %q\n    got:      %q\n' "$1" "$2" "$3"
    tavrel_check_failed=1
  fi
}

# tavrel_check_verdict MESSAGE: prints MESSAGE when every expectation held, else fails.
tavrel_check_verdict() {
  if [ "$tavrel_check_failed" -ne 0 ]; then
    echo "Some expectations failed." >&2
    exit 1
  fi
  echo "$1"
}

# tavrel_wine PREFIX PROGRAM ARGS...: runs a Windows program in the Wine prefix PREFIX (made on
# first use), with nothing of the build machine on its path and without Wine's own chatter.
# TAVREL_WINE_ENV may hold VAR=value words that replace these settings for a check's own purpose
# (a WINEDEBUG trace, a WINEPATH).
tavrel_wine() {
  local prefix=$1
  shift
  # shellcheck disable=SC2086
  env -u WINEPATH LANG=C.UTF-8 WINEPREFIX="$prefix" WINEDEBUG=-all \
    WINEDLLOVERRIDES="mscoree,mshtml=" ${TAVREL_WINE_ENV:-} wine "$@"
}

# tavrel_windows_path FILE: FILE as Windows programs in a prefix see it.
tavrel_windows_path() {
  printf 'Z:%s' "$1" | tr / '\\'
}

# tavrel_stop_prefix PREFIX: stops the prefix's Wine server; there may be none left to stop.
tavrel_stop_prefix() {
  if [ -d "$1" ]; then
    WINEPREFIX=$1 wineserver -k 2>/dev/null || true
  fi
}

# tavrel_unzip_program ZIP DIR: unpacks ZIP into DIR and prints the path of its
# ProjectTavrel.exe; fails when the zip holds none.
tavrel_unzip_program() {
  local app
  unzip -q "$1" -d "$2"
  app=$(find "$2" -name ProjectTavrel.exe | head -n 1)
  [ -f "$app" ] || { echo "No ProjectTavrel.exe in $1" >&2; return 1; }
  printf '%s\n' "$app"
}

# tavrel_start_xvfb WORK SCREEN: starts an X server on a display number nobody uses, chosen by
# the server itself, with one screen of SCREEN (1280x1024x24); sets xvfb_pid for the caller to
# stop and exports DISPLAY.
tavrel_start_xvfb() {
  Xvfb -displayfd 3 -screen 0 "$2" -nolisten tcp 3>"$1/display" 2>/dev/null &
  # shellcheck disable=SC2034 # the caller stops it
  xvfb_pid=$!
  for _ in $(seq 100); do [ -s "$1/display" ] && break; sleep 0.1; done
  [ -s "$1/display" ] || { echo "Xvfb did not start" >&2; return 1; }
  DISPLAY=:$(cat "$1/display")
  export DISPLAY
}

# tavrel_closed_port: a loopback port with nothing listening, so a transfer to it is refused at
# once.
tavrel_closed_port() {
  python3 -c 'import socket
s = socket.socket()
s.bind(("127.0.0.1", 0))
print(s.getsockname()[1])'
}

# tavrel_check_json_post PREFIX PROGRAM WORK: starts the program (a Windows path or a Linux one)
# from the new folder WORK/run, headless, to post a JSON file with a name outside the Windows
# ANSI code page to a loopback recorder, and checks the request, the program's files and its exit
# code.
tavrel_check_json_post() {
  local prefix=$1 program=$2 work=$3
  local here
  here=$(dirname "${BASH_SOURCE[0]}")
  mkdir -p "$work/run"
  python3 "$here/recorder.py" "$work/received" >"$work/port" &
  local recorder=$!
  local _
  for _ in $(seq 50); do [ -s "$work/port" ] && break; sleep 0.1; done
  local port
  port=$(cat "$work/port")
  local source_name='export-données-Ω.txt'
  printf '{\r\n"rows": [1, 2]\r\n}\r\n' >"$work/run/$source_name"
  local started code
  started=$(date +%s)
  set +e
  # Wine hides QT_* variables from Windows programs; WINEQT_* ones reach them unprefixed.
  (cd "$work/run" &&
    WINEQT_QPA_PLATFORM=offscreen tavrel_wine "$prefix" "$program" \
      "http://127.0.0.1:$port/import" "Nightly export" "$source_name" \
      >"$work/stdout" 2>"$work/stderr")
  code=$?
  set -e
  kill "$recorder" 2>/dev/null || true
  wait "$recorder" 2>/dev/null || true
  echo "  exit code $code after $(($(date +%s) - started)) s"
  local failed_before=$tavrel_check_failed
  tavrel_check "exit code" 0 "$code"
  tavrel_check "request received" "POST /import application/json" \
    "$(head -n 1 "$work/received" 2>/dev/null)"
  tavrel_check "body on one line" '{"rows": [1, 2]}' "$(tail -n +2 "$work/received" 2>/dev/null)"
  tavrel_check "results file" $'imported 2 rows\r' \
    "$(cat "$work/run/TavrelResults.log" 2>/dev/null)"
  tavrel_check "one-line copy" $'{"rows": [1, 2]}\r' \
    "$(cat "$work/run/export-données-Ω.json" 2>/dev/null)"
  local daily
  daily=$(find "$work/run" -name 'Log*.log' | head -n 1)
  echo "  daily log ${daily:+$(basename "$daily")}:"
  [ -n "$daily" ] && tr -d '\r' <"$daily" | sed 's/^/    | /'
  if grep -q "Results: OK - 200" "${daily:-/dev/null}"; then
    echo "  ok: daily log holds the answer"
  else
    echo "  FAILED: daily log"
    tavrel_check_failed=1
  fi
  if [ "$tavrel_check_failed" -ne "$failed_before" ]; then
    echo "  standard error:" && sed 's/^/    /' "$work/stderr"
  fi
}
