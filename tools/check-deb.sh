#!/usr/bin/env bash
# Usage: tools/check-deb.sh BUILD_DIR
# Makes the Debian package from a configured and built Linux build folder (cpack) and checks it
# as Debian's users would: lintian has nothing to say (no error, no warning), and the package
# carries the manual page, the copyright file and the changelog. Called by ./test.sh.
set -euo pipefail
build=${1:?usage: tools/check-deb.sh BUILD_DIR}
cd "$build"

rm -f projecttavrel_*.deb
cpack -G DEB >/dev/null
deb=$(ls projecttavrel_*_amd64.deb)
echo "Checking $deb"

missing=0
contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
for path in ./usr/bin/ProjectTavrel ./usr/share/man/man1/ProjectTavrel.1.gz \
  ./usr/share/doc/projecttavrel/copyright ./usr/share/doc/projecttavrel/changelog.gz; do
  if ! grep -qxF "$path" <<<"$contents"; then
    echo "missing from the package: $path" >&2
    missing=1
  fi
done

# lintian says when it runs as root (as CI does); that notice is no finding.
set +e
findings=$(lintian --fail-on error,warning "$deb" 2>&1)
status=$?
set -e
grep -v 'running with root privileges' <<<"$findings" || true
if [ "$status" -ne 0 ] || [ "$missing" -ne 0 ]; then
  echo "-- FAILED: the Debian package ($deb)" >&2
  exit 1
fi
echo "lintian: no error, no warning"
