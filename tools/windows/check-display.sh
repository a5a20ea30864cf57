#!/usr/bin/env bash
# Checks the window as Windows shows it: the zip's program on Qt's Windows platform plugin (not
# the offscreen one), drawn by Wine's own display driver on a bare X server (Xvfb), at 100 %
# (96 dots per inch) and 150 % (144) scaling. Wine takes the scaling from LogPixels under
# HKCU\Control Panel\Desktop, as Windows did before per-monitor settings. At each:
# - window-probe.exe (built here with MinGW-w64) finds the window from outside, saves a picture of
#   its client area and measures it in screen pixels;
# - the layoutreport plugin (layout-report/, built here against BUILD_DIR's Qt and loaded only
#   through Qt's QT_QPA_GENERIC_PLUGINS) writes each control's geometry and text from inside;
# - layout-check.py expects the design's 916 x 569 client area scaled, and every label's text
#   whole.
# The program gets a notification run to a closed loopback port, so it shows its window for the
# five seconds before it tries; nothing needs it to succeed.
# Usage: tools/windows/check-display.sh build-windows/ProjectTavrel-<version>-win64.zip BUILD_DIR
#          [PICTURES]
#   PICTURES: a folder to keep the pictures in, as window-100-percent.png and -150-percent.png.
set -euo pipefail
zip=$(realpath "$1")
build=$(realpath "$2")
pictures=
[ $# -gt 2 ] && pictures=$(realpath "$3")
here=$(dirname "$(realpath "$0")")
source "$here/check-common.sh"
cxx=${TAVREL_MINGW_CXX:-x86_64-w64-mingw32-g++-posix}

work=$(mktemp -d)
prefix=$work/prefix
xvfb_pid=
cleanup() {
  tavrel_stop_prefix "$prefix"
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

app=$(dirname "$(tavrel_unzip_program "$zip" "$work/unzipped")")
"$cxx" -std=c++20 -Wall -Wextra -Wpedantic -O2 -static "$here/window-probe.cpp" \
  -o "$work/window-probe.exe" -lgdi32 -lshell32
# The plugin's build folder is kept beside the checked build, so that later checks reuse it.
cache_value() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
cmake -S "$here/layout-report" -B "$build/layout-report" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$(cache_value CMAKE_TOOLCHAIN_FILE)" \
  -DCMAKE_PREFIX_PATH="$(cache_value CMAKE_PREFIX_PATH)" \
  -DQT_HOST_PATH="$(cache_value QT_HOST_PATH)" \
  -DQT_HOST_PATH_CMAKE_DIR="$(cache_value QT_HOST_PATH_CMAKE_DIR)" >/dev/null
cmake --build "$build/layout-report" >/dev/null
# Qt looks for plugins beside the program too; this copy of it alone gets the plugin.
mkdir -p "$app/generic"
cp "$build/layout-report/layoutreport.dll" "$app/generic/"

tavrel_start_xvfb "$work" 1920x1200x24
port=$(tavrel_closed_port)

started=$(date +%s)
tavrel_wine "$prefix" wineboot --init >/dev/null 2>&1 || true
echo "== New Wine prefix made in $(($(date +%s) - started)) s; display $DISPLAY"

# Windows' interface fonts are not part of Wine. Without a rule, Wine draws them in whatever
# font it meets first (on a machine with Ghostscript's fonts, the serif C059, whose 17-pixel lines
# make the design's labels, 16 pixels apart, overlap), and the check would judge a layout no
# Windows user sees. Lato stands in for them: a humanist sans like Segoe UI, at 9 points and 96
# dots per inch with lines as tall (15 pixels, the height of the design's labels) and letters as
# wide on average (6.9 pixels; Segoe UI's dialog base unit is 7). The window asks for Segoe UI;
# Qt falls back on the system's message font (Tahoma in Wine) and MS Shell Dlg 2; dialogs use MS
# Shell Dlg. The answer's text view asks for Windows' fixed font, Courier New, drawn here in
# Liberation Mono, made to its measures. A replacement also makes Wine list the name as a font of
# its own, so Qt finds the family it asks for.
stand_in="Lato"
fixed_stand_in="Liberation Mono"
for font in "$stand_in:fonts-lato" "$fixed_stand_in:fonts-liberation2"; do
  if ! fc-list ":family=${font%%:*}" family | grep -q .; then
    echo "FAILED: the font ${font%%:*} is not installed (Debian package ${font#*:})" >&2
    exit 1
  fi
done
cat >"$work/fonts.reg" <<EOF
REGEDIT4

[HKEY_CURRENT_USER\\Software\\Wine\\Fonts\\Replacements]
"Segoe UI"="$stand_in"
"Tahoma"="$stand_in"
"Microsoft Sans Serif"="$stand_in"
"Courier New"="$fixed_stand_in"

[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion\\FontSubstitutes]
"MS Shell Dlg"="$stand_in"
"MS Shell Dlg 2"="$stand_in"
EOF
tavrel_wine "$prefix" reg import "$(printf 'Z:%s' "$work/fonts.reg" | tr / '\\')" >/dev/null 2>&1
echo "== Windows' interface fonts drawn in $stand_in, its fixed font in $fixed_stand_in"

for scaling in 100:96 150:144; do
  percent=${scaling%%:*}
  dpi=${scaling#*:}
  echo "== $percent % ($dpi dots per inch)"
  # Wine reads the setting when its server starts.
  tavrel_wine "$prefix" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD \
    /d "$dpi" /f >/dev/null 2>&1
  tavrel_stop_prefix "$prefix"
  WINEPREFIX=$prefix wineserver -w 2>/dev/null || true
  mkdir -p "$work/run-$dpi"
  # No QT_QPA_PLATFORM of any kind: Qt's Windows platform plugin.
  # Wine hands WINEQT_* variables to the program as QT_*.
  (cd "$work/run-$dpi" && unset WINEQT_QPA_PLATFORM QT_QPA_PLATFORM &&
    WINEQT_QPA_GENERIC_PLUGINS=layoutreport \
    TAVREL_LAYOUT_REPORT="$(printf 'Z:%s' "$work/layout-$dpi.txt" | tr / '\\')" \
    tavrel_wine "$prefix" "$app/ProjectTavrel.exe" "http://127.0.0.1:$port/notify" \
      "Nightly export" NOFILE >/dev/null 2>&1) &
  program=$!
  set +e
  tavrel_wine "$prefix" "$work/window-probe.exe" Form1 60 \
    "$(printf 'Z:%s' "$work/window-$dpi.bmp" | tr / '\\')" >"$work/probe-$dpi.txt" \
    2>"$work/probe-$dpi.err"
  probe_code=$?
  set -e
  # The window has been seen; the run itself is of no interest here.
  tavrel_stop_prefix "$prefix"
  wait "$program" 2>/dev/null || true
  grep -E '^(dpi|window|client)' "$work/probe-$dpi.txt" | sed 's/^/  /' || true
  if [ "$probe_code" -ne 0 ]; then
    echo "  FAILED: window-probe: $(cat "$work/probe-$dpi.err")"
    tavrel_check_failed=1
  else
    python3 "$here/layout-check.py" "$work/probe-$dpi.txt" "$work/layout-$dpi.txt" "$dpi" ||
      tavrel_check_failed=1
  fi
  if [ -n "$pictures" ] && [ -s "$work/window-$dpi.bmp" ]; then
    mkdir -p "$pictures"
    convert "$work/window-$dpi.bmp" -strip "$pictures/window-$percent-percent.png"
    echo "  picture: $pictures/window-$percent-percent.png"
  fi
done

tavrel_check_verdict "The window is whole at 100 % and 150 % on Windows' own platform."
