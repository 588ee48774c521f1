#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the build into a scratch prefix and checks the desktop integration:
# the programs, the plug-in where the programs look for it, the manual pages
# (English and Chinese), the watch's systemd user units,
# the desktop entry, the metainfo and the icon in every hicolor size, all
# named by the application ID, with the entry's Exec and Icon and the
# metainfo's launchable naming what was installed.
#   install_test.sh BUILD_DIR APP_ID PLUGIN_DIR
set -u
build=$1
app_id=$2
plugin_dir=$3
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null || { echo "cmake --install failed"; exit 1; }

status=0
need() {
  [ -e "$prefix/$1" ] || { echo "missing: $1"; status=1; }
}
need bin/marrowfen
need bin/marrowfen-check
# The browser engine and its helper, where both programs look for them.
need "$plugin_dir/libmarrowfen_browser.so"
need "$plugin_dir/marrowfen-engine"
need share/man/man1/marrowfen.1
need share/man/man1/marrowfen-check.1
# The Chinese pages, where man -L zh_CN looks.
need share/man/zh_CN/man1/marrowfen.1
need share/man/zh_CN/man1/marrowfen-check.1
# The watch's units, where the user's systemd instance looks under /usr.
need lib/systemd/user/marrowfen-watch.service
need lib/systemd/user/marrowfen-watch.timer
need "share/applications/$app_id.desktop"
need "share/metainfo/$app_id.metainfo.xml"
for size in 16 22 24 32 48 64 128 256 512; do
  icon="$prefix/share/icons/hicolor/${size}x${size}/apps/$app_id.png"
  need "share/icons/hicolor/${size}x${size}/apps/$app_id.png"
  # A theme takes an icon for the size its folder names, so it must be that size.
  if [ -e "$icon" ]; then
    # The PNG header's width and height, big-endian, from byte 16.
    dimensions=$(od -An -tu1 -j16 -N8 "$icon" |
      awk '{ print (($1 * 256 + $2) * 256 + $3) * 256 + $4, (($5 * 256 + $6) * 256 + $7) * 256 + $8 }')
    [ "$dimensions" = "$size $size" ] || { echo "${size}x${size} icon is $dimensions"; status=1; }
  fi
done
need "share/icons/hicolor/scalable/apps/$app_id.svg"
# Nothing else: no icon in a folder the hicolor theme does not have.
extra=$(find "$prefix/share/icons" -name '*.png' | grep -vE '/hicolor/(16|22|24|32|48|64|128|256|512)x\1/apps/' || true)
[ -z "$extra" ] || { echo "icons outside the theme's sizes: $extra"; status=1; }

entry="$prefix/share/applications/$app_id.desktop"
if [ -e "$entry" ]; then
  head -n 1 "$entry" | grep -qx '\[Desktop Entry\]' || { echo "not a desktop entry"; status=1; }
  exec_name=$(sed -n 's/^Exec=//p' "$entry" | cut -d' ' -f1)
  icon_name=$(sed -n 's/^Icon=//p' "$entry")
  [ -x "$prefix/bin/$exec_name" ] || { echo "Exec=$exec_name is not the installed program"; status=1; }
  [ "$icon_name" = "$app_id" ] || { echo "Icon=$icon_name is not the application ID"; status=1; }
  grep -qx 'Type=Application' "$entry" || { echo "Type is not Application"; status=1; }
fi
metainfo="$prefix/share/metainfo/$app_id.metainfo.xml"
if [ -e "$metainfo" ]; then
  grep -q "<id>$app_id</id>" "$metainfo" || { echo "metainfo id is not $app_id"; status=1; }
  grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo" ||
    { echo "metainfo does not launch $app_id.desktop"; status=1; }
fi
exit $status
