#!/usr/bin/env bash
# Checks the operators' zip as they get it: every DLL each binary imports is in the zip or comes
# with Windows, the program carries its icon and manifest, and, unzipped into a fresh folder and
# started under a fresh, empty Wine prefix with nothing else on its path, it posts a file to a
# loopback endpoint and leaves its files with exit code 0.
# Usage: tools/windows/check-zip.sh build-windows/ProjectTavrel-<version>-win64.zip
set -euo pipefail
zip=$(realpath "$1")
here=$(dirname "$(realpath "$0")")
objdump=${TAVREL_MINGW_OBJDUMP:-x86_64-w64-mingw32-objdump}

# DLLs present on every Windows 10 and later installation. The C runtime is the system's
# msvcrt.dll (MinGW's default), never a redistributable one.
system_dlls=(advapi32.dll bcrypt.dll comctl32.dll comdlg32.dll crypt32.dll d3d11.dll d3d9.dll
  dwmapi.dll dwrite.dll dxgi.dll gdi32.dll imm32.dll iphlpapi.dll kernel32.dll msvcrt.dll
  netapi32.dll ntdll.dll ole32.dll oleaut32.dll secur32.dll setupapi.dll shcore.dll shell32.dll
  shlwapi.dll user32.dll userenv.dll uxtheme.dll version.dll winmm.dll wldap32.dll ws2_32.dll
  wtsapi32.dll normaliz.dll mpr.dll authz.dll)

work=$(mktemp -d)
server_pid=
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null
  # The fresh prefix's own Wine server goes with the prefix.
  [ -d "$work/prefix" ] && WINEPREFIX=$work/prefix wineserver -k 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

unzip -q "$zip" -d "$work/unzipped"
app=$(dirname "$(find "$work/unzipped" -name ProjectTavrel.exe | head -n 1)")
[ -f "$app/ProjectTavrel.exe" ] || { echo "No ProjectTavrel.exe in $zip" >&2; exit 1; }

echo "== Contents of $(basename "$zip")"
(cd "$app" && find . -type f -printf '%P\t%s\n' | sort | awk -F'\t' '{printf "  %-36s %9d bytes\n", $1, $2}')

echo "== Imported DLLs of each binary"
shipped=$(cd "$app" && find . -type f -iname '*.dll' -printf '%f\n' | tr '[:upper:]' '[:lower:]')
missing=0
while IFS= read -r binary; do
  echo "  ${binary#"$app"/}:"
  while IFS= read -r dll; do
    lower=$(printf '%s' "$dll" | tr '[:upper:]' '[:lower:]')
    if printf '%s\n' "$shipped" | grep -qxF "$lower"; then
      where="in the zip"
    elif [[ " ${system_dlls[*]} " == *" $lower "* || "$lower" == api-ms-win-* ]]; then
      where="Windows system DLL"
    else
      where="MISSING"
      missing=1
    fi
    printf '    %-28s %s\n' "$dll" "$where"
  done < <("$objdump" -p "$binary" | sed -n 's/^\s*DLL Name: //p' | sort -u)
done < <(find "$app" -type f \( -iname '*.exe' -o -iname '*.dll' \) | sort)
[ "$missing" -eq 0 ] || { echo "Some imported DLLs are neither in the zip nor Windows'" >&2; exit 1; }

echo "== Resources of ProjectTavrel.exe (wrestool -l)"
resources=$(wrestool -l "$app/ProjectTavrel.exe")
printf '%s\n' "$resources" | sed 's/^/  /'
grep -q -- '--type=14 ' <<<"$resources" || { echo "No icon group in the program" >&2; exit 1; }
grep -q -- '--type=24 ' <<<"$resources" || { echo "No manifest in the program" >&2; exit 1; }

echo "== End-to-end run under a fresh Wine prefix"
mkdir -p "$work/run" "$work/prefix"
python3 "$here/recorder.py" "$work/received" >"$work/port" &
server_pid=$!
for _ in $(seq 50); do [ -s "$work/port" ] && break; sleep 0.1; done
port=$(cat "$work/port")
# A file name outside the Windows ANSI code page, to come through the wide-character APIs.
source_name='export-données-Ω.txt'
printf '{\r\n"rows": [1, 2]\r\n}\r\n' >"$work/run/$source_name"
started=$(date +%s)
set +e
# Wine hides QT_* variables from Windows programs; WINEQT_* ones reach them unprefixed.
(cd "$work/run" &&
  env -u WINEPATH LANG=C.UTF-8 WINEPREFIX="$work/prefix" WINEDEBUG=-all \
    WINEDLLOVERRIDES="mscoree,mshtml=" \
    WINEQT_QPA_PLATFORM=offscreen \
    wine "$app/ProjectTavrel.exe" "http://127.0.0.1:$port/import" "Nightly export" \
    "$source_name" >"$work/stdout" 2>"$work/stderr")
code=$?
set -e
echo "  exit code $code after $(($(date +%s) - started)) s (the fresh prefix is made first)"
failed=0
check() {  # check DESCRIPTION EXPECTED ACTUAL
  if [ "$2" == "$3" ]; then
    echo "  ok: $1"
  else
    printf '  FAILED: %s\n    expected: %q\n    got:      %q\n' "$1" "$2" "$3"
    failed=1
  fi
}
check "exit code" 0 "$code"
check "request received" "POST /import application/json" \
  "$(head -n 1 "$work/received" 2>/dev/null)"
check "body on one line" '{"rows": [1, 2]}' "$(tail -n +2 "$work/received" 2>/dev/null)"
check "results file" $'imported 2 rows\r' "$(cat "$work/run/TavrelResults.log" 2>/dev/null)"
check "one-line copy" $'{"rows": [1, 2]}\r' "$(cat "$work/run/export-données-Ω.json" 2>/dev/null)"
daily=$(find "$work/run" -name 'Log*.log' | head -n 1)
echo "  daily log ${daily:+$(basename "$daily")}:"
[ -n "$daily" ] && tr -d '\r' <"$daily" | sed 's/^/    | /'
if grep -q "Results: OK - 200" "${daily:-/dev/null}"; then
  echo "  ok: daily log holds the answer"
else
  echo "  FAILED: daily log"
  failed=1
fi
if [ "$failed" -ne 0 ]; then
  echo "  standard error:" && sed 's/^/    /' "$work/stderr"
  exit 1
fi
echo "The zip is complete and its program runs on its own."
