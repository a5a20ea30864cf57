#!/usr/bin/env bash
# Checks the optional signing of the Windows packages: makes a throw-away self-signed code-signing
# certificate, packs BUILD_DIR with it (package.sh, as build.sh does when TAVREL_SIGN_PFX is set)
# and shows that osslsigncode reads a valid signature on the program in the zip, the program in
# the MSI and the MSI itself, and that the password shows nowhere in what the packing printed.
# Usage: tools/windows/check-signing.sh BUILD_DIR
set -euo pipefail
here=$(dirname "$(realpath "$0")")
build=$(realpath "$1")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

echo "== A throw-away code-signing certificate"
openssl rand -hex 16 >password
openssl req -x509 -newkey rsa:2048 -nodes -keyout key.pem -out cert.pem -days 1 \
  -subj "/CN=ProjectTavrel throw-away signing check" -addext extendedKeyUsage=codeSigning \
  2>/dev/null
openssl pkcs12 -export -inkey key.pem -in cert.pem -out signing.pfx -passout file:password
rm key.pem
openssl x509 -in cert.pem -noout -subject | sed 's/^/  /'

echo "== Packing with TAVREL_SIGN_PFX set"
TAVREL_SIGN_PFX=$work/signing.pfx TAVREL_SIGN_PASSWORD_FILE=$work/password \
  "$here/package.sh" "$build" "$work/out" >packing.log 2>&1 || {
  sed 's/^/  /' packing.log
  echo "Packing with a signing certificate failed" >&2
  exit 1
}
sed 's/^/  /' packing.log

failed=0
if grep -qF "$(cat password)" packing.log; then
  echo "  FAILED: the password shows in the packing's output"
  failed=1
else
  echo "  ok: the password shows nowhere in the packing's output"
fi

zip=$(find out -name '*.zip')
msi=$(find out -name '*.msi')
unzip -q "$zip" -d unzipped
msiextract -C extracted "$msi" >/dev/null
from_zip=$(find unzipped -name ProjectTavrel.exe)
from_msi=$(find extracted -name ProjectTavrel.exe)

echo "== osslsigncode verify"
for file in "$from_zip" "$from_msi" "$msi"; do
  if osslsigncode verify -CAfile cert.pem -in "$file" >verify.log 2>&1 &&
    grep -q '^Signature verification: ok' verify.log; then
    echo "  ok: ${file#"$work"/}: $(grep -m1 -E '^\s*Subject:' verify.log | sed 's/^\s*//')"
  else
    echo "  FAILED: ${file#"$work"/}"
    sed 's/^/    /' verify.log
    failed=1
  fi
done
if cmp -s "$from_zip" "$from_msi"; then
  echo "  ok: the zip and the MSI carry the same signed program"
else
  echo "  FAILED: the zip's program and the MSI's differ"
  failed=1
fi
[ "$failed" -eq 0 ] || exit 1
echo "Signing works: the program, then the MSI."
