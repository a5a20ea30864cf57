#!/usr/bin/env bash
# Checks the operators' zip as they get it: every DLL each binary imports is in the zip or comes
# with Windows, the program carries its icon, manifest, event log messages and version (the one
# in the zip's name), and, unzipped into a fresh folder and started under a fresh, empty Wine
# prefix with nothing else on its path, it posts a file to a loopback endpoint and leaves its
# files with exit code 0.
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
  wtsapi32.dll normaliz.dll mpr.dll authz.dll winhttp.dll)

source "$here/check-common.sh"

work=$(mktemp -d)
cleanup() {
  tavrel_stop_prefix "$work/prefix"
  rm -rf "$work"
}
trap cleanup EXIT

app=$(dirname "$(tavrel_unzip_program "$zip" "$work/unzipped")")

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
grep -q -- '--type=11 ' <<<"$resources" || {
  echo "No message table in the program: Event Viewer could not word its events" >&2
  exit 1
}
grep -q -- '--type=16 ' <<<"$resources" || {
  echo "No version resource in the program" >&2
  exit 1
}

echo "== Version resource of ProjectTavrel.exe (Properties -> Details)"
version_info=$(wrestool -x --raw --type=16 "$app/ProjectTavrel.exe" |
  python3 "$here/version-info.py")
printf '%s\n' "$version_info" | sed 's/^/  /'
# The zip's name carries the project's version; Windows shows it with three numbers.
zip_version=$(basename "$zip" | sed -n 's/^ProjectTavrel-\(.*\)-win64\.zip$/\1/p')
IFS=. read -r major minor patch <<<"$zip_version"
expected=$major.${minor:-0}.${patch:-0}
for field in "FILEVERSION: $expected.0" "PRODUCTVERSION: $expected.0" "FileVersion: $expected" \
  "ProductVersion: $expected" "ProductName: ProjectTavrel" "OriginalFilename: ProjectTavrel.exe"; do
  tavrel_check "${field%%:*}" "$field" "$(grep -m1 "^${field%%:*}: " <<<"$version_info")"
done

echo "== End-to-end run under a fresh Wine prefix (made first)"
tavrel_check_json_post "$work/prefix" "$app/ProjectTavrel.exe" "$work"
tavrel_check_verdict "The zip is complete and its program runs on its own."
