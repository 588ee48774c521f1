#!/bin/sh
# Installs the build into a scratch prefix and checks the desktop integration:
# the program, its .desktop entry, and the icon in every hicolor size, with the
# entry's Exec and Icon naming what was installed.
#   install_test.sh BUILD_DIR
set -u
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null || { echo "cmake --install failed"; exit 1; }

status=0
need() {
  [ -e "$prefix/$1" ] || { echo "missing: $1"; status=1; }
}
need bin/marrowfen
need bin/marrowfen-check
# The browser engine, where both programs look for it.
need lib/marrowfen/libmarrowfen_browser.so
need lib/marrowfen/marrowfen-engine
need share/applications/marrowfen.desktop
for size in 20 40 64 128 256; do
  need "share/icons/hicolor/${size}x${size}/apps/marrowfen.png"
done
entry="$prefix/share/applications/marrowfen.desktop"
if [ -e "$entry" ]; then
  head -n 1 "$entry" | grep -qx '\[Desktop Entry\]' || { echo "not a desktop entry"; status=1; }
  exec_name=$(sed -n 's/^Exec=//p' "$entry" | cut -d' ' -f1)
  icon_name=$(sed -n 's/^Icon=//p' "$entry")
  [ -x "$prefix/bin/$exec_name" ] || { echo "Exec=$exec_name is not the installed program"; status=1; }
  [ -e "$prefix/share/icons/hicolor/40x40/apps/$icon_name.png" ] ||
    { echo "Icon=$icon_name is not an installed icon"; status=1; }
  grep -qx 'Type=Application' "$entry" || { echo "Type is not Application"; status=1; }
fi
exit $status
