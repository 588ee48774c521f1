#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Starts the real program on a virtual X display, finds its one window, closes
# it through the window manager protocol and expects exit status 0. A window
# that checked nothing never loads libcurl (it is loaded for the first check,
# so that the window starts without it and what it brings in): the dynamic
# loader's own log of the files it opened must not name it.
#   smoke_test.sh PROGRAM CLOSER
# Exit 77 (skipped) where xvfb-run is not installed.
program=$1
closer=$2
command -v xvfb-run >/dev/null 2>&1 || { echo "xvfb-run not installed: skipped"; exit 77; }

loaded=$(mktemp -d)
trap 'rm -rf "$loaded"' EXIT

# Under xvfb-run: start, close, and report the program's own exit status.
LD_DEBUG=files LD_DEBUG_OUTPUT=$loaded/files xvfb-run -a -n 140 -s "-screen 0 1280x800x24 -noreset" env -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY sh -c '
  "$1" &
  pid=$!
  if ! "$2" "Marrowfen1.01.20140402" 525 328 20 "$pid"; then
    kill "$pid" 2>/dev/null
    wait "$pid"
    exit 1
  fi
  # The program must end by itself once its window is closed.
  i=0
  while kill -0 "$pid" 2>/dev/null && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
  if kill -0 "$pid" 2>/dev/null; then
    echo "the program did not end after its window was closed"
    kill "$pid"
    exit 1
  fi
  wait "$pid"
  status=$?
  echo "exit status $status"
  exit $status
' smoke "$program" "$closer" || exit 1
# Only the program's own log: xvfb-run and the closer write theirs beside it.
log=$(grep -l "Qt6Widgets" "$loaded"/files.* 2>/dev/null | xargs grep -l "marrowfen" 2>/dev/null)
[ -n "$log" ] || { echo "no loader log of the program"; exit 1; }
if grep -h "file=libcurl" $log; then
  echo "the window loaded libcurl without checking anything"
  exit 1
fi
