# shellcheck shell=bash
# Sourced by package.sh: Authenticode signing with osslsigncode, when TAVREL_SIGN_PFX names a
# PKCS#12 file (certificate and key). Its password, if any, is read from the file named by
# TAVREL_SIGN_PASSWORD_FILE, so that it never appears on a command line or in a log. No time
# stamp: that needs a time-stamping server on the network.

# tavrel_win_signing_enabled: true when a certificate is given; fails when it cannot be read.
tavrel_win_signing_enabled() {
  [ -n "${TAVREL_SIGN_PFX:-}" ] || return 1
  if [ ! -r "$TAVREL_SIGN_PFX" ]; then
    echo "TAVREL_SIGN_PFX: cannot read $TAVREL_SIGN_PFX" >&2
    exit 1
  fi
  if [ -n "${TAVREL_SIGN_PASSWORD_FILE:-}" ] && [ ! -r "$TAVREL_SIGN_PASSWORD_FILE" ]; then
    echo "TAVREL_SIGN_PASSWORD_FILE: cannot read $TAVREL_SIGN_PASSWORD_FILE" >&2
    exit 1
  fi
}

# tavrel_win_sign FILE: signs FILE (a program or an MSI) in place.
tavrel_win_sign() {
  local file=$1
  local password=()
  [ -n "${TAVREL_SIGN_PASSWORD_FILE:-}" ] && password=(-readpass "$TAVREL_SIGN_PASSWORD_FILE")
  rm -f "$file.signed"
  # osslsigncode prints "Succeeded" on success; its errors go to standard error.
  if ! osslsigncode sign -pkcs12 "$TAVREL_SIGN_PFX" "${password[@]}" -h sha256 \
    -n ProjectTavrel -in "$file" -out "$file.signed" >/dev/null; then
    rm -f "$file.signed"
    echo "Could not sign $(basename "$file")" >&2
    exit 1
  fi
  mv "$file.signed" "$file"
  echo "Signed $(basename "$file")"
}
