#!/usr/bin/env bash
# Checks that each run of the zip's program reports its outcome as one event in the Application
# log under the source "ProjectTavrel", of the type and ID its kind calls for, with the outcome's
# words, the message, the URL (user info masked) and how the process ends as insertion strings. Wine has no event log:
# its ReportEventW writes what it was asked to its debug channels (event-trace.py reads them).
# Each event is then worded from the program's message table as Event Viewer words it
# (event-message.c, FormatMessage with the event's ID and strings).
# In a fresh Wine prefix: a failed run (a notification to a closed loopback port), a successful
# one (a JSON post to the loopback recorder), a refused command line and a start without
# arguments, headless; and a stopped run: the program on Qt's Windows platform, drawn on a bare
# X server (Xvfb), closed from outside before its transfer as taskkill without /F closes it (its
# post would succeed, so a close that came too late fails the check instead of leaving an error
# dialog waiting).
# Usage: tools/windows/check-events.sh build-windows/ProjectTavrel-<version>-win64.zip
set -euo pipefail
zip=$(realpath "$1")
here=$(dirname "$(realpath "$0")")
source "$here/check-common.sh"
cc=${TAVREL_MINGW_CC:-x86_64-w64-mingw32-gcc-posix}

work=$(mktemp -d)
prefix=$work/prefix
xvfb_pid=
recorder_pid=
cleanup() {
  tavrel_stop_prefix "$prefix"
  for pid in "$xvfb_pid" "$recorder_pid"; do
    if [ -n "$pid" ]; then
      kill "$pid" 2>/dev/null || true
    fi
  done
  rm -rf "$work"
}
trap cleanup EXIT

app=$(tavrel_unzip_program "$zip" "$work/unzipped")
"$cc" -municode -O2 -o "$work/event-message.exe" "$here/event-message.c"
# The stopped run needs a window that taskkill can send its close request to, drawn by Wine's
# display driver: the prefix is made with the display already there, as check-display.sh does
# (a prefix made without one gives later windows nowhere to show).
tavrel_start_xvfb "$work" 1280x1024x24
tavrel_wine "$prefix" wineboot --init >/dev/null 2>&1 || true

secret=S3cr3tPW
closed=$(tavrel_closed_port)
python3 "$here/recorder.py" "$work/received" >"$work/port" &
recorder_pid=$!
for _ in $(seq 50); do [ -s "$work/port" ] && break; sleep 0.1; done
recorder=$(cat "$work/port")
# Wine's event log calls: ReportEventW's fixme line and its strings in the eventlog channel.
trace="WINEDEBUG=-all,+eventlog,fixme+advapi"

# run NAME ARGS...: runs the program headless in a folder of its own, with the trace; its exit
# code, standard error and the events it reported are left in that folder.
run() {
  local name=$1
  shift
  mkdir -p "$work/$name"
  set +e
  (cd "$work/$name" && TAVREL_WINE_ENV="$trace WINEQT_QPA_PLATFORM=offscreen" \
    tavrel_wine "$prefix" "$app" "$@" >stdout 2>stderr)
  echo $? >"$work/$name/exit"
  set -e
}

# expect NAME EXIT TYPE ID CLASS TEXT MESSAGE URL SENTENCE: the run ended with EXIT and reported
# one event of TYPE and ID under the source, its strings in the eventlog channel's CLASS: the
# outcome's words starting with TEXT, then MESSAGE, URL and "exit code EXIT"; the program's
# message table words the event with them, as Event Viewer does (event-message.c), starting with
# SENTENCE.
expect() {
  local name=$1 exit=$2 type=$3 id=$4 class=$5 text=$6 message=$7 url=$8 sentence=$9
  local events
  events=$(grep -a -E ':advapi:(RegisterEventSourceW|ReportEventW) |:eventlog:ReportEventW ' \
    "$work/$name/stderr" || true)
  echo "== $name: exit code $(cat "$work/$name/exit"); as Wine reports the event:"
  sed 's/^[0-9a-f]*://; s/^/    /' <<<"$events"
  local read
  read=$(python3 "$here/event-trace.py" <"$work/$name/stderr")
  tavrel_check "$name: exit code" "$exit" "$(cat "$work/$name/exit")"
  tavrel_check "$name: one source, ProjectTavrel" "source ProjectTavrel" "$(grep '^source' <<<"$read")"
  tavrel_check "$name: one event" "event type=$type id=$id strings=4" "$(grep '^event' <<<"$read")"
  tavrel_check "$name: the outcome's words" "$class L\"$text" \
    "$(sed -n '3p' <<<"$read" | sed 's/^ *//' | cut -c1-$((${#class} + 3 + ${#text})))"
  tavrel_check "$name: the message" "$class L\"$message\"" "$(sed -n '4p' <<<"$read" | sed 's/^ *//')"
  tavrel_check "$name: the URL, user info masked" "$class L\"$url\"" \
    "$(sed -n '5p' <<<"$read" | sed 's/^ *//')"
  tavrel_check "$name: how the process ends" "$class L\"exit code $exit\"" \
    "$(sed -n '6p' <<<"$read" | sed 's/^ *//')"
  local strings worded
  # The strings as the trace writes them: a line break or a letter outside ASCII stays in Wine's
  # escaped form ("\r\n", "\00e8"), which is enough to see the sentence around them.
  mapfile -t strings < <(sed -n '3,6p' <<<"$read" | sed 's/^ *[a-z]* L"//; s/"$//')
  worded=$(tavrel_wine "$prefix" "$work/event-message.exe" "$(tavrel_windows_path "$app")" "$id" \
    "${strings[@]}" | tr -d '\r')
  echo "  as Event Viewer words it (the message table):"
  sed 's/^/    | /' <<<"$worded"
  tavrel_check "$name: the message table's sentence" "$sentence" "$(head -n 1 <<<"$worded")"
  tavrel_check "$name: no password anywhere" 0 \
    "$(cat "$work/$name/stderr" "$work/$name"/*.log 2>/dev/null | grep -a -c "$secret" || true)"
}

down="http://bob:$secret@127.0.0.1:$closed/notify"
post="http://bob:$secret@127.0.0.1:$recorder/import"
for name in succeeded stopped; do
  printf '{\r\n"rows": [1, 2]\r\n}\r\n' >"$work/$name.txt"
done
run failed "$down" Nightly NOFILE &
failed_pid=$!
run succeeded "$post" Nightly "$(tavrel_windows_path "$work/succeeded.txt")" &
succeeded_pid=$!
run refused "$down" Nightly absent.txt
run "no argument"

# taskkill /im closes every process of that name: the stopped run starts once the others ended.
wait "$failed_pid" "$succeeded_pid"
mkdir -p "$work/stopped"
(
  cd "$work/stopped"
  set +e
  unset WINEQT_QPA_PLATFORM QT_QPA_PLATFORM
  TAVREL_WINE_ENV="$trace" \
    tavrel_wine "$prefix" "$app" "$post" Nightly "$(tavrel_windows_path "$work/stopped.txt")" \
    >stdout 2>stderr
  echo $? >./exit
) &
stopped_pid=$!
# The close request goes once the window "Form1" is on the display (a request that came before
# would reach none of its windows); the transfer is five seconds after it shows.
for _ in $(seq 150); do
  xwininfo -root -tree 2>/dev/null | grep -q '"Form1"' && break
  sleep 0.1
done
tavrel_wine "$prefix" taskkill /im ProjectTavrel.exe >"$work/taskkill" 2>&1 || true
echo "== taskkill /im ProjectTavrel.exe: $(tr -d '\r' <"$work/taskkill")"
wait "$stopped_pid"

expect failed 1 0x0001 1001 err "Something bad happened: Failed to connect to 127.0.0.1 port $closed" \
  Nightly "http://****@127.0.0.1:$closed/notify" \
  "The run \"Nightly\" to http://****@127.0.0.1:$closed/notify failed (exit code 1)."
expect stopped 1 0x0002 1002 warn \
  "Something bad happened: stopped by a close request before the transfer: nothing was sent" \
  Nightly "http://****@127.0.0.1:$recorder/import" \
  "The run \"Nightly\" to http://****@127.0.0.1:$recorder/import was stopped (exit code 1)."
expect succeeded 0 0x0004 1000 trace 'Results: OK - 200; the server accepted the data' Nightly \
  "http://****@127.0.0.1:$recorder/import" \
  "The run \"Nightly\" to http://****@127.0.0.1:$recorder/import succeeded (exit code 0)."
expect refused 2 0x0001 1003 err "le fichier absent.txt n'existe pas " Nightly \
  "http://****@127.0.0.1:$closed/notify" \
  "The command line was refused, so the run did not start (exit code 2)."
# A start without arguments exits with 2: an error, as its exit code says.
expect "no argument" 2 0x0001 1004 err "Erreur dans les param" "" "" \
  "Started without a command line, for the manual commands (exit code 2)."

tavrel_check_verdict "Each run reports one event of its kind under the source ProjectTavrel."
