#!/usr/bin/env bash
# Makes the two Windows packages from one install tree of a cross build: the zip operators unzip
# anywhere, and the MSI administrators deploy (ProjectTavrel.wxs). When TAVREL_SIGN_PFX is set
# (see signing.sh), the program is signed before it is packed, then the MSI.
# Usage: tools/windows/package.sh BUILD_DIR OUT_DIR
#   makes OUT_DIR/ProjectTavrel-<version>-win64.zip and OUT_DIR/ProjectTavrel-<version>-win64.msi
set -euo pipefail
here=$(dirname "$(realpath "$0")")
build=$(realpath "$1")
mkdir -p "$2"
out=$(realpath "$2")
source "$here/signing.sh"

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || { echo "No project version in $build/CMakeCache.txt" >&2; exit 1; }
# Windows Installer versions have three numbers: 1.0 is 1.0.0.
IFS=. read -r major minor patch <<<"$version"
msi_version=$major.${minor:-0}.${patch:-0}
name=ProjectTavrel-$version-win64

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
stage=$work/$name
# The same install an operator's cpack would do, stripped.
cmake --install "$build" --prefix "$stage" --strip >/dev/null
[ -f "$stage/ProjectTavrel.exe" ] || {
  echo "No ProjectTavrel.exe in the install tree" >&2
  exit 1
}

if tavrel_win_signing_enabled; then
  tavrel_win_sign "$stage/ProjectTavrel.exe"
else
  echo "Not signing: TAVREL_SIGN_PFX is not set"
fi

zip=$out/$name.zip
rm -f "$zip"
(cd "$work" && zip -q -r -X "$zip" "$name")
echo "Made $zip ($(du -h "$zip" | cut -f1))"

# The installer's file list is generated from the install tree, so it cannot drift from the zip.
# wixl wants paths relative to where it runs.
cp "$here/../../app/resources/ProjectTavrel.ico" "$work/"
(cd "$work" &&
  find "$name" -type f ! -path "$name/ProjectTavrel.exe" | sort |
  wixl-heat --prefix "$name/" --directory-ref INSTALLDIR --component-group InstallTree \
    --var var.StageDir --win64 >install-tree.wxs)
msi=$out/$name.msi
rm -f "$msi"
(cd "$work" && wixl --arch x64 -D Version="$msi_version" -D StageDir="$name" \
  -D IconFile=ProjectTavrel.ico -D Win64=yes -o "$msi" "$here/ProjectTavrel.wxs" install-tree.wxs)
if tavrel_win_signing_enabled; then
  tavrel_win_sign "$msi"
fi
echo "Made $msi ($(du -h "$msi" | cut -f1))"
