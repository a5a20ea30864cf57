#!/bin/sh
# Runs a cross-built Windows program under Wine: the emulator CTest uses for the Windows tests.
# The MinGW runtime DLLs (libstdc++, libgcc, winpthread) are found through WINEPATH; the
# build copies every other DLL a program needs beside it.
set -eu
cxx=${TAVREL_MINGW_CXX:-x86_64-w64-mingw32-g++-posix}
winpath=
for dll in libstdc++-6.dll libwinpthread-1.dll; do
  dir=$(dirname "$("$cxx" -print-file-name="$dll")")
  winpath="${winpath:+$winpath;}Z:$(printf '%s' "$dir" | tr / '\\')"
done
export WINEPATH="${WINEPATH:+$WINEPATH;}$winpath"
# Wine keeps the Linux side's QT_* variables (QT_QPA_PLATFORM=offscreen) from Windows programs;
# a WINE-prefixed copy reaches them under the plain name.
for var in $(env | sed -n 's/^\(QT_[A-Za-z0-9_]*\)=.*/\1/p'); do
  eval "export WINE$var=\"\$$var\""
done
# Wine's own diagnostics would drown the test output.
export WINEDEBUG=${WINEDEBUG:--all}
# A new prefix would otherwise offer to install Wine's .NET and HTML engines; nothing needs them.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
# Starting Wine's server costs seconds; one that lingers 30 s after its last program serves a
# whole test run. It refuses quietly when one is already running.
wineserver -p30 2>/dev/null || true
exec wine "$@"
