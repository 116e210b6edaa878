#!/usr/bin/env bash
# Installs the build into a throwaway prefix and checks what a desktop needs of it: the program,
# a valid desktop entry in Network and Email, the icon in the hicolor theme and a valid AppStream
# description; then makes the Debian package and checks its files and what it depends on.
#   check-install.sh BUILD_DIR
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$work/prefix" >/dev/null
id=org.vellmo.Vellmo
share=$work/prefix/share
[ -x "$work/prefix/bin/vellmo" ] || fail "no bin/vellmo"
[ -f "$share/applications/$id.desktop" ] || fail "no desktop entry"
[ -f "$share/icons/hicolor/scalable/apps/$id.svg" ] || fail "no scalable icon"
[ -f "$share/metainfo/$id.metainfo.xml" ] || fail "no metainfo"

desktop-file-validate "$share/applications/$id.desktop" || fail "desktop entry does not validate"
grep -qx 'Categories=Network;Email;' "$share/applications/$id.desktop" || fail "not in Network;Email;"
grep -qx "Icon=$id" "$share/applications/$id.desktop" || fail "icon name differs from the icon file"
appstreamcli validate --no-net "$share/metainfo/$id.metainfo.xml" || fail "metainfo does not validate"
# --version and --help answer on a terminal without any display.
version=$(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM= "$work/prefix/bin/vellmo" --version | awk '$1 == "Vellmo" {print $2}')
[ -n "$version" ] || fail "vellmo --version said no version"
env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM= "$work/prefix/bin/vellmo" --help | grep -q -- '--ca-file <file>' \
  || fail "vellmo --help does not list --ca-file"
grep -q "<release version=\"$version\"" "$share/metainfo/$id.metainfo.xml" || fail "metainfo release is not $version"
grep -q '<svg' "$share/icons/hicolor/scalable/apps/$id.svg" || fail "icon is no SVG"

# The Debian package: the same files, and the libraries and plugins the program needs.
(cd "$work" && cpack -G DEB --config "$(realpath "$build")/CPackConfig.cmake" >/dev/null)
deb=$(ls "$work"/vellmo_*.deb)
[ "$(dpkg-deb -f "$deb" Package)" = vellmo ] || fail "package is not named vellmo"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version is not $version"
depends=$(dpkg-deb -f "$deb" Depends)
for needed in libqt6widgets6 libqt6network6 qt6-qpa-plugins libssl3 libsecret-1-0 libqt6keychain1 libgsasl18 libqt6networkauth6; do
  grep -q "$needed" <<<"$depends" || fail "package does not depend on $needed ($depends)"
done
contents=$(dpkg-deb -c "$deb")
for file in ./usr/bin/vellmo ./usr/share/applications/$id.desktop ./usr/share/icons/hicolor/scalable/apps/$id.svg \
            ./usr/share/metainfo/$id.metainfo.xml; do
  grep -q " $file\$" <<<"$contents" || fail "package lacks $file"
done
echo "installed and packaged: $deb ($depends)"
