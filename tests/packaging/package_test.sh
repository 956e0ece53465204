#!/usr/bin/env bash
# package_test.sh BUILD_DIR VERSION WITH_DESIGNER
# Builds the package into a scratch folder (the build's own package stays
# as it is), unpacks it with dpkg -x and checks what it installs.
set -uo pipefail
build=$1 version=$2 with_designer=$3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# What the packaging tools keep in a temporary folder (lintian leaves a
# file behind) stays in ours.
mkdir "$scratch/tmp" && export TMPDIR=$scratch/tmp
failed=0
fail() { echo "FAIL: $*"; failed=1; }

if ! cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/out" >"$scratch/cpack.log" 2>&1; then
  cat "$scratch/cpack.log"
  echo "FAIL: cpack"
  exit 1
fi
deb="$scratch/out/etikettendruck_${version}_amd64.deb"
[ -f "$deb" ] || { ls "$scratch/out"; echo "FAIL: no $(basename "$deb")"; exit 1; }

# The control fields: dependencies found from the shared libraries.
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libqt6widgets6 libqt6printsupport6 libzint2.11 libc6 fonts-liberation2; do
  grep -q "$lib" <<<"$depends" || fail "Depends lacks $lib: $depends"
done
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "Version is $(dpkg-deb -f "$deb" Version), not $version"
dpkg-deb -f "$deb" Maintainer | grep -q '<.*@.*>' || fail "no maintainer address"
dpkg-deb -f "$deb" Description | sed -n 2p | grep -q . || fail "no long description"

root="$scratch/root"
dpkg -x "$deb" "$root"

programs=(etikettendruck etk-printlabel etikettendruck-scale-sim)
ids=(de.etikettendruck.Etikettendruck)
icons=(etikettendruck)
if [ "$with_designer" = 1 ]; then
  programs+=(etikettendesigner)
  ids+=(de.etikettendruck.Etikettendesigner)
  icons+=(etikettendesigner)
fi
expected=(usr/share/etikettendruck/Label.RPT
          usr/share/doc/etikettendruck/copyright usr/share/doc/etikettendruck/changelog.gz
          usr/share/doc/etikettendruck/README.md usr/share/doc/etikettendruck/docs/scale.md)
for p in "${programs[@]}"; do expected+=("usr/bin/$p" "usr/share/man/man1/$p.1.gz"); done
for i in "${icons[@]}"; do
  expected+=("usr/share/icons/hicolor/scalable/apps/$i.svg")
  for s in 48 128 256; do expected+=("usr/share/icons/hicolor/${s}x$s/apps/$i.png"); done
done
for id in "${ids[@]}"; do expected+=("usr/share/applications/$id.desktop" "usr/share/metainfo/$id.metainfo.xml"); done
for f in "${expected[@]}"; do [ -e "$root/$f" ] || fail "the package lacks /$f"; done
for s in 48 128 256; do
  file "$root/usr/share/icons/hicolor/${s}x$s/apps/etikettendruck.png" | grep -q "$s x $s" || fail "icon ${s}x$s has another size"
done

# The unpacked programs run, without any display.
for p in etikettendruck etikettendruck-scale-sim; do
  out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$root/usr/bin/$p" --version 2>&1)
  [ "$out" = "$p $version" ] || fail "$p --version printed: $out"
done

# Desktop entries and metadata as the desktop and the software centres read them.
for id in "${ids[@]}"; do
  desktop="$root/usr/share/applications/$id.desktop"
  desktop-file-validate "$desktop" || fail "desktop-file-validate $id.desktop"
  exec_name=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
  [ -x "$root/usr/bin/$exec_name" ] || fail "$id.desktop starts $exec_name, which is not in the package"
  icon=$(sed -n 's/^Icon=//p' "$desktop")
  [ -e "$root/usr/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "$id.desktop names icon $icon, not in the package"
  appstreamcli validate --no-net "$root/usr/share/metainfo/$id.metainfo.xml" >"$scratch/as.log" 2>&1 \
    || { cat "$scratch/as.log"; fail "appstreamcli validate $id.metainfo.xml"; }
done

lintian --fail-on error --no-tag-display-limit "$deb" >"$scratch/lintian.log" 2>&1 \
  || { cat "$scratch/lintian.log"; fail "lintian reports errors"; }

[ "$failed" -eq 0 ] && echo "package $(basename "$deb"): all checks passed"
exit "$failed"
