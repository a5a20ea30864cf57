#!/usr/bin/env bash
# Checks the MSI as an administrator uses it, in a fresh, empty Wine prefix: a silent install
# puts the same files as the zip beside it into C:\Program Files\ProjectTavrel, a Start-menu
# shortcut, one "Apps & features" entry and the Application log's event source (its message
# file the installed program); the installed program, started from another folder, posts a file
# to a loopback recorder and exits 0; a newer version (built here from BUILD_DIR's settings with
# the version raised at configure time) replaces it in place; the older one then refuses to
# install over it; a silent uninstall leaves nothing behind, the event source included.
# Usage: tools/windows/check-msi.sh build-windows/ProjectTavrel-<version>-win64.msi BUILD_DIR
set -euo pipefail
msi=$(realpath "$1")
build=$(realpath "$2")
here=$(dirname "$(realpath "$0")")
source "$here/check-common.sh"

zip=${msi%.msi}.zip
[ -f "$zip" ] || { echo "No $zip beside the MSI to compare with" >&2; exit 1; }

work=$(mktemp -d)
prefix=$work/prefix
cleanup() {
  tavrel_stop_prefix "$prefix"
  rm -rf "$work"
}
trap cleanup EXIT

# msiexec's exit code comes through Wine modulo 256: 1603 (fatal error) is 67.
fatal_error=$((1603 % 256))
programs='C:\Program Files\ProjectTavrel'
installed=$prefix/drive_c/Program\ Files/ProjectTavrel
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'
event_source_key='HKLM\SYSTEM\CurrentControlSet\Services\EventLog\Application\ProjectTavrel'

# msi_property MSI NAME: a value of the MSI's Property table.
msi_property() {
  msiinfo export "$1" Property | tr -d '\r' | awk -F'\t' -v name="$2" '$1 == name {print $2}'
}

# run_msiexec ARGS...: runs Wine's msiexec silently, with a verbose log in C:\msiexec.log; sets
# msiexec_code and msiexec_seconds.
run_msiexec() {
  local started
  started=$(date +%s%N)
  set +e
  tavrel_wine "$prefix" msiexec "$@" /qn /l*v 'C:\msiexec.log' >/dev/null 2>&1
  msiexec_code=$?
  set -e
  local tenths=$((($(date +%s%N) - started) / 100000000))
  msiexec_seconds=$((tenths / 10)).$((tenths % 10))
}

# entries: the prefix's "Apps & features" entries of the product, one "code version" a line.
entries() {
  local code
  for code in $(tavrel_wine "$prefix" uninstaller --list 2>/dev/null | tr -d '\r' |
    sed -n 's/^\({[^}]*}\)|||ProjectTavrel$/\1/p'); do
    echo "$code $(entry_value "$code" DisplayVersion)"
  done
}

# entry_value PRODUCT_CODE NAME: a value of the product's uninstall entry.
entry_value() {
  tavrel_wine "$prefix" reg query "$uninstall_key\\$1" /v "$2" 2>/dev/null | tr -d '\r' |
    awk -v name="$2" '$1 == name {sub(/^ *[^ ]+ +[^ ]+ +/, ""); print}'
}

# event_source: the event source's key as reg query shows it, or nothing when there is none
# (reg then says so on standard output and exits 1).
event_source() {
  local shown
  if shown=$(tavrel_wine "$prefix" reg query "$event_source_key" 2>/dev/null); then
    tr -d '\r' <<<"$shown" | grep . || true
  fi
}

# event_source_value NAME: the type and data of a value of the event source, one blank apart.
event_source_value() {
  event_source | awk -v name="$1" '$1 == name {$1 = ""; sub(/^ /, ""); print}'
}

# check_event_source WHAT: the event source names the installed program as its message file.
check_event_source() {
  echo "  event source (reg query):"
  event_source | sed 's/^/    /'
  tavrel_check "$1: message file, the installed program" \
    "REG_EXPAND_SZ $programs\\ProjectTavrel.exe" "$(event_source_value EventMessageFile)"
  tavrel_check "$1: error, warning and information events" "REG_DWORD 0x7" \
    "$(event_source_value TypesSupported)"
}

# shortcuts: the product's Start-menu shortcuts, whether in all users' menu or the installing
# user's (Wine's msiexec resolves a per-machine install's ProgramMenuFolder to the latter).
shortcuts() {
  find "$prefix/drive_c/ProgramData" "$prefix/drive_c/users" -path '*Start Menu*' \
    -name 'ProjectTavrel.lnk' 2>/dev/null || true
}

# file_version PROGRAM: the version string of a program's version resource.
file_version() {
  wrestool -x --raw --type=16 "$1" | python3 "$here/version-info.py" |
    sed -n 's/^FileVersion: //p'
}

version=$(msi_property "$msi" ProductVersion)
echo "== $(basename "$msi"): Property table (msiinfo export)"
msiinfo export "$msi" Property | tr -d '\r' | tail -n +4 | sed 's/^/  /'
echo "  refusal of a downgrade (LaunchCondition table):"
msiinfo export "$msi" LaunchCondition | tr -d '\r' | tail -n +4 | sed 's/^/    /'

echo "== Silent install into a fresh Wine prefix"
started=$(date +%s)
tavrel_wine "$prefix" wineboot --init >/dev/null 2>&1 || true
echo "  new prefix made in $(($(date +%s) - started)) s"
before=$(event_source)
echo "  event source before the install (reg query): ${before:-none}"
tavrel_check "no event source before the install" "" "$before"
run_msiexec /i "$(tavrel_windows_path "$msi")"
echo "  msiexec /i /qn: exit code $msiexec_code after $msiexec_seconds s"
tavrel_check "install exit code" 0 "$msiexec_code"
tavrel_check "installed files: those of the zip" \
  "$(unzip -Z1 "$zip" | grep -v '/$' | sed 's|^[^/]*/||' | sort)" \
  "$(cd "$installed" 2>/dev/null && find . -type f -printf '%P\n' | sort)"
tavrel_check "installed program's version" "$version" \
  "$(file_version "$installed/ProjectTavrel.exe")"
shortcut=$(shortcuts)
echo "  Start-menu shortcut: ${shortcut#"$prefix/drive_c/"}"
tavrel_check "one shortcut" 1 "$(grep -c . <<<"$shortcut" || true)"
tavrel_check "shortcut to the installed program" yes \
  "$(grep -q -a -i 'Program Files.ProjectTavrel.ProjectTavrel\.exe' "$shortcut" 2>/dev/null &&
    echo yes || echo no)"
first=$(entries)
echo "  Apps & features: ${first:-none}"
tavrel_check "one entry, this version" "1 $version" "$(wc -l <<<"$first" | tr -d ' ') ${first#* }"
code_of_first=${first%% *}
for value in "DisplayName=ProjectTavrel" "Publisher=ProjectTavrel" "DisplayVersion=$version" \
  "InstallLocation=$programs\\" "NoModify=0x1" "NoRepair=0x1"; do
  tavrel_check "entry's ${value%%=*}" "${value#*=}" "$(entry_value "$code_of_first" "${value%%=*}")"
done
check_event_source "event source"
packed=$(python3 -c '
import sys
g = sys.argv[1].strip("{}").replace("-", "")
parts = [g[0:8], g[8:12], g[12:16]] + [g[i:i + 2] for i in range(16, 32, 2)]
print("".join(p[::-1] for p in parts))' "$code_of_first")
icon=$(tavrel_wine "$prefix" reg query "HKLM\\Software\\Classes\\Installer\\Products\\$packed" \
  /v ProductIcon 2>/dev/null | tr -d '\r' | sed -n 's/^ *ProductIcon *REG_SZ *//p')
echo "  entry's icon: $icon"
icon_file=$prefix/drive_c/$(printf '%s' "${icon#C:\\}" | tr '\\' /)
tavrel_check "entry's icon is the program's" \
  "$(md5sum <"$here/../../app/resources/ProjectTavrel.ico")" \
  "$(md5sum <"$icon_file" 2>/dev/null)"

echo "== The installed program, started from another folder"
tavrel_check_json_post "$prefix" "$programs\\ProjectTavrel.exe" "$work/first-run"

echo "== A newer version"
IFS=. read -r major minor patch <<<"$version"
newer_version=$major.$minor.$((patch + 1))
# A build folder of its own, beside the checked one, configured as it is but for the version;
# kept, so that later checks only rebuild what changed.
newer_build=$build/msi-check-newer
cache_value() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
started=$(date +%s)
cmake -S "$here/../.." -B "$newer_build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$(cache_value CMAKE_TOOLCHAIN_FILE)" \
  -DCMAKE_PREFIX_PATH="$(cache_value CMAKE_PREFIX_PATH)" \
  -DQT_HOST_PATH="$(cache_value QT_HOST_PATH)" \
  -DQT_HOST_PATH_CMAKE_DIR="$(cache_value QT_HOST_PATH_CMAKE_DIR)" \
  -DTAVREL_BUILD_TESTS=OFF -DTAVREL_VERSION_OVERRIDE="$newer_version" >/dev/null
cmake --build "$newer_build" --parallel "${TAVREL_JOBS:-$(nproc)}" >/dev/null
# Unsigned, whatever the environment says: only the version matters here.
TAVREL_SIGN_PFX='' "$here/package.sh" "$newer_build" "$work/newer" >/dev/null
newer=$(find "$work/newer" -name '*.msi')
echo "  built $(basename "$newer") in $(($(date +%s) - started)) s"
tavrel_check "newer MSI's version" "$newer_version" "$(msi_property "$newer" ProductVersion)"
tavrel_check "same upgrade code" "$(msi_property "$msi" UpgradeCode)" \
  "$(msi_property "$newer" UpgradeCode)"
run_msiexec /i "$(tavrel_windows_path "$newer")"
echo "  msiexec /i /qn over $version: exit code $msiexec_code after $msiexec_seconds s"
tavrel_check "upgrade exit code" 0 "$msiexec_code"
after=$(entries)
echo "  Apps & features: ${after:-none}"
tavrel_check "one entry, the newer version" "1 $newer_version" \
  "$(wc -l <<<"$after" | tr -d ' ') ${after#* }"
tavrel_check "the older entry is gone" "" "$(grep -F "$code_of_first" <<<"$after" || true)"
tavrel_check "installed program replaced" "$newer_version" \
  "$(file_version "$installed/ProjectTavrel.exe")"
tavrel_check "installed files unchanged in number" \
  "$(unzip -Z1 "$zip" | grep -vc '/$')" "$(find "$installed" -type f | wc -l)"
tavrel_check "still one shortcut" 1 "$(shortcuts | grep -c . || true)"
check_event_source "event source after the upgrade"

echo "== The older version over the newer"
run_msiexec /i "$(tavrel_windows_path "$msi")"
echo "  msiexec /i /qn: exit code $msiexec_code after $msiexec_seconds s"
tavrel_check "refused (1603, fatal error)" "$fatal_error" "$msiexec_code"
tavrel_check "the newer version stays" "$after" "$(entries)"
tavrel_check "its program stays" "$newer_version" "$(file_version "$installed/ProjectTavrel.exe")"

echo "== Silent uninstall"
run_msiexec /x "$(tavrel_windows_path "$newer")"
echo "  msiexec /x /qn: exit code $msiexec_code after $msiexec_seconds s"
tavrel_check "uninstall exit code" 0 "$msiexec_code"
tavrel_check "no program folder" no "$([ -e "$installed" ] && echo yes || echo no)"
tavrel_check "no shortcut" "" "$(shortcuts)"
tavrel_check "no Apps & features entry" "" "$(entries)"
tavrel_check "no registry key of its own" no \
  "$(tavrel_wine "$prefix" reg query 'HKLM\Software\ProjectTavrel' >/dev/null 2>&1 && echo yes ||
    echo no)"
left=$(event_source)
echo "  event source (reg query): ${left:-none}"
tavrel_check "no event source" "" "$left"

tavrel_check_verdict "The MSI installs, upgrades, refuses a downgrade and uninstalls silently."
