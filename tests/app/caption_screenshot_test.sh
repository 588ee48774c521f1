#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Starts the real program on a virtual X display under one font set, takes a
# picture of its window and looks for the ink of 旺旺 between the two input
# boxes; then closes the window.
#   caption_screenshot_test.sh PROGRAM CHECKER CLOSER FONTS_CONF PICTURE.png
# Exit 77 (skipped) where xvfb-run or xdotool is not installed.
program=$1
checker=$2
closer=$3
fonts=$4
picture=$5
for tool in xvfb-run xdotool; do
  command -v $tool >/dev/null 2>&1 || { echo "$tool not installed: skipped"; exit 77; }
done
[ -r "$fonts" ] || { echo "no font set at $fonts"; exit 1; }
# fontconfig reads a relative FONTCONFIG_FILE from its own directory.
fonts=$(cd "$(dirname "$fonts")" && pwd)/$(basename "$fonts")

xvfb-run -a -n 160 -s "-screen 0 1280x800x24 -noreset" env -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY \
  FONTCONFIG_FILE="$fonts" sh -c '
  program=$1 checker=$2 closer=$3 picture=$4
  "$program" &
  pid=$!
  window=$(timeout 20 xdotool search --sync --name "^Marrowfen1.01.20140402$" | head -n 1)
  if [ -z "$window" ]; then
    echo "the window did not appear"
    kill $pid
    exit 1
  fi
  "$checker" "$window" "$picture"
  status=$?
  "$closer" "Marrowfen1.01.20140402" 525 328 5 $pid || kill $pid
  wait $pid
  exit $status
' caption-screenshot "$program" "$checker" "$closer" "$picture"
