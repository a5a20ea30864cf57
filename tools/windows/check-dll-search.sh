#!/usr/bin/env bash
# Checks that the program loads no library from its working folder or from a folder on PATH,
# which others may be able to write (a scheduled task's export share), in a fresh Wine prefix:
# a first run of the unzipped program lists every DLL it and its libraries load (Wine's loaddll
# trace); a DLL planted under each of those names in the working folder and in a folder on PATH
# then stays unloaded in a second run, which still succeeds, and Wine's loader trace shows the
# search path of each library the program loads by name once it runs: the program's folder and
# the system's, nothing else (before its first call, the loader resolves the imports of the
# system's DLLs in Windows' default order; MinGW-w64's linker has no flag to change that). A control first shows what the check sees: a small probe (dll-search-probe.cpp) does load
# a planted DLL from its working folder as Windows searches by default, and no longer once it
# restricts the search as the program does.
# Usage: tools/windows/check-dll-search.sh build-windows/ProjectTavrel-<version>-win64.zip
set -euo pipefail
zip=$(realpath "$1")
here=$(dirname "$(realpath "$0")")
source "$here/check-common.sh"
cc=${TAVREL_MINGW_CC:-x86_64-w64-mingw32-gcc-posix}
cxx=${TAVREL_MINGW_CXX:-x86_64-w64-mingw32-g++-posix}

work=$(mktemp -d)
prefix=$work/prefix
cleanup() {
  tavrel_stop_prefix "$prefix"
  rm -rf "$work"
}
trap cleanup EXIT

app=$(tavrel_unzip_program "$zip" "$work/unzipped")
"$cc" -shared -O2 -o "$work/planted.dll" "$here/planted-dll.c"
mkdir -p "$work/probe"
"$cxx" -std=c++20 -O2 -static -I "$here/../../app" -o "$work/probe/dll-search-probe.exe" \
  "$here/dll-search-probe.cpp" "$here/../../app/LibrarySearch_win.cpp"

echo "== Control: a DLL planted in the working folder, loaded by name (dll-search-probe.exe)"
tavrel_wine "$prefix" wineboot --init >/dev/null 2>&1 || true
mkdir -p "$work/control"
cp "$work/planted.dll" "$work/control/tavrel-planted.dll"
probe() {
  (cd "$work/control" && tavrel_wine "$prefix" "$work/probe/dll-search-probe.exe" "$@" tavrel-planted.dll |
    tr -d '\r')
}
default_search=$(probe)
restricted_search=$(probe --restricted)
echo "  as Windows searches by default: $default_search"
echo "  after RestrictLibrarySearch:    $restricted_search"
tavrel_check "the default search finds the planted DLL" \
  "loaded $(tavrel_windows_path "$work/control/tavrel-planted.dll")" "$default_search"
tavrel_check "the restricted search does not" "not loaded" "$restricted_search"

echo "== The DLLs a run loads (a JSON post, as check-zip.sh makes it)"
TAVREL_WINE_ENV="WINEDEBUG=-all,+loaddll" tavrel_check_json_post "$prefix" "$app" "$work/first"
loaded=$(sed -n 's/.*trace:loaddll:[a-z_]*  *Loaded L"\([^"]*\)".*/\1/p' "$work/first/stderr" |
  sed 's/.*\\//' | tr '[:upper:]' '[:lower:]' | grep '\.dll$' | sort -u)
echo "  $(grep -c . <<<"$loaded") DLLs: $(tr '\n' ' ' <<<"$loaded")"
[ -n "$loaded" ] || { echo "No DLL seen in Wine's loaddll trace" >&2; exit 1; }

echo "== The same run with each of them planted in its working folder and on PATH"
mkdir -p "$work/planted/run" "$work/on-path"
while IFS= read -r name; do
  cp "$work/planted.dll" "$work/planted/run/$name"
  cp "$work/planted.dll" "$work/on-path/$name"
done <<<"$loaded"
TAVREL_WINE_ENV="WINEDEBUG=-all,+pid,+loaddll,+module WINEPATH=$(tavrel_windows_path "$work/on-path")" \
  tavrel_check_json_post "$prefix" "$app" "$work/planted"
# Wine writes each backslash of a path twice in its traces.
trace=$(sed 's/\\\\/\\/g' "$work/planted/stderr")
from_planted=$(grep 'trace:loaddll:.*Loaded' <<<"$trace" |
  grep -i -F -e "$(tavrel_windows_path "$work/planted")" -e "$(tavrel_windows_path "$work/on-path")" |
  sed 's/^/    /' || true)
tavrel_check "no planted DLL loaded (loader trace)" "" "$from_planted"
tavrel_check "no planted DLL loaded (none said so)" no \
  "$([ -e "$work/planted/run/planted-loaded.txt" ] && echo yes || echo no)"
# Only the program's own process counts: Wine's services that its server starts beside it
# (services.exe, explorer.exe) search as Wine does. The loader resolves the imports of the
# system's DLLs before the program's first instruction, in Windows' default order (the
# program's folder first, then the system's, where each one is); from its first call on, every
# search is restricted.
pid=$(sed -n 's/^\([0-9a-f]*\):[0-9a-f]*:trace:loaddll:.*Loaded L"[^"]*\\ProjectTavrel\.exe".*/\1/p' \
  <<<"$trace" | head -n 1)
app_dir=$(tavrel_windows_path "$(dirname "$app")")
restricted="$app_dir;C:\\windows\\system32\\"
searches=$(grep "^$pid:" <<<"$trace" |
  sed -n 's/.*trace:module:load_dll looking for L"\([^"]*\)" in L"\([^"]*\)".*/\2|\1/p')
first=$(grep -n -m 1 -F -x -e "$restricted" <<<"$(cut -d'|' -f1 <<<"$searches")" | cut -d: -f1)
[ -n "$first" ] || { echo "No restricted search in Wine's loader trace" >&2; exit 1; }
echo "  the program's searches for a library loaded by name (Wine's loader trace, process $pid):"
echo "    before its first call, $((first - 1)), for the imports of the system's DLLs:"
head -n $((first - 1)) <<<"$searches" | cut -d'|' -f1 | sort | uniq -c | sed 's/^/      /'
echo "      for: $(head -n $((first - 1)) <<<"$searches" | cut -d'|' -f2 | tr '\n' ' ')"
echo "    from its first call on, $(($(grep -c . <<<"$searches") - first + 1)):"
tail -n +"$first" <<<"$searches" | cut -d'|' -f1 | sort | uniq -c | sed 's/^/      /'
# A library that asks for the system folder alone searches only there.
tavrel_check "from the first call on, only the program's folder and the system's" \
  "C:\\windows\\system32\\"$'\n'"$restricted" "$(tail -n +"$first" <<<"$searches" | cut -d'|' -f1 | sort -u)"

tavrel_check_verdict "No DLL from the working folder or PATH is loaded."
