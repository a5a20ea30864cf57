#!/usr/bin/env bash
# Usage: ./run.sh URL MESSAGE FILE|NOFILE   runs the program with these arguments
#        ./run.sh                           runs the demo against a local endpoint
set -euo pipefail
cd "$(dirname "$0")"
source tools/common.sh

tavrel_install_missing
tavrel_configure build Release
tavrel_build build ProjectTavrel tavrel-demo-endpoint

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: running on Qt's offscreen platform (the window is not visible)."
  export QT_QPA_PLATFORM=offscreen
fi

if [ $# -eq 0 ]; then
  exec tools/demo.sh
fi

set +e
build/ProjectTavrel "$@"
status=$?
echo "ProjectTavrel exited with code $status"
exit $status
