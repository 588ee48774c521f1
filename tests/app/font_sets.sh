#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Unpacks the fonts of the desktops the window is tried on from Debian's own
# packages into OUT_DIR, installing nothing, and writes one private fontconfig
# file per font set, OUT_DIR/<set>/fonts.conf, that lists only that set:
#   tahoma-wqy  Wine's Tahoma (fonts-wine) beside WenQuanYi Micro Hei
#   noto        Noto Sans CJK only
#   droid       Droid Sans Fallback only
#   uming       AR PL UMing only
# Point FONTCONFIG_FILE at one of them and a Qt program sees just that set.
#   font_sets.sh OUT_DIR
# Safe to repeat: packages already unpacked are not fetched again.
set -eu
out=$1
packages="fonts-wine fonts-wqy-microhei fonts-noto-cjk fonts-droid-fallback fonts-arphic-uming"
mkdir -p "$out/debs" "$out/unpacked"
out=$(cd "$out" && pwd)

missing=
for package in $packages; do
  [ -e "$out/unpacked/$package.done" ] || missing="$missing $package"
done
if [ -n "$missing" ]; then
  # apt-get download fetches just the archives, as any user, into the current directory.
  if ! (cd "$out/debs" && apt-get download $missing); then
    # A fresh machine may have no package lists yet.
    [ "$(id -u)" -eq 0 ] || { echo "apt-get download failed; run 'apt-get update' and retry"; exit 1; }
    apt-get update -q
    (cd "$out/debs" && apt-get download $missing)
  fi
  for package in $missing; do
    rm -rf "$out/unpacked/$package"
    dpkg -x "$out/debs/${package}"_*.deb "$out/unpacked/$package"
    touch "$out/unpacked/$package.done"
  done
  rm -f "$out/debs"/*.deb
fi

# A user who copies Tahoma has the regular and bold faces, not Wine's bitmap fonts.
mkdir -p "$out/tahoma"
cp "$out/unpacked/fonts-wine/usr/share/wine/fonts/tahoma.ttf" \
  "$out/unpacked/fonts-wine/usr/share/wine/fonts/tahomabd.ttf" "$out/tahoma/"

write_set() {
  name=$1
  shift
  mkdir -p "$out/$name"
  {
    echo '<?xml version="1.0"?>'
    echo '<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">'
    echo '<fontconfig>'
    for dir in "$@"; do
      echo "  <dir>$dir</dir>"
    done
    # Rendered as Debian's desktops render by default (anti-aliased, slight
    # hinting): it decides how wide a blank comes out.
    echo '  <match target="pattern">'
    echo '    <edit name="antialias" mode="assign"><bool>true</bool></edit>'
    echo '    <edit name="hinting" mode="assign"><bool>true</bool></edit>'
    echo '    <edit name="hintstyle" mode="assign"><const>hintslight</const></edit>'
    echo '  </match>'
    echo "  <cachedir>$out/$name/cache</cachedir>"
    echo '</fontconfig>'
  } >"$out/$name/fonts.conf"
}

write_set tahoma-wqy "$out/tahoma" "$out/unpacked/fonts-wqy-microhei/usr/share/fonts"
write_set noto "$out/unpacked/fonts-noto-cjk/usr/share/fonts"
write_set droid "$out/unpacked/fonts-droid-fallback/usr/share/fonts"
write_set uming "$out/unpacked/fonts-arphic-uming/usr/share/fonts"
echo "font sets ready in $out"
