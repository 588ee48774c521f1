#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs the window's tests that work it as a screen reader does, under Xvfb,
# with a session bus of their own on which a stand-in accessibility bus
# launcher says a screen reader is on.
#   accessible_test.sh TESTS FAKE_ACCESSIBILITY_BUS [GTEST_OPTIONS...]
# Exit 77 (skipped) where xvfb-run or dbus-daemon is not installed.
for tool in xvfb-run dbus-daemon; do
  command -v "$tool" >/dev/null 2>&1 || { echo "$tool not installed: skipped"; exit 77; }
done

xvfb-run -a -n 230 -s "-screen 0 1280x800x24 -noreset" env -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY sh -c '
  tests=$1 fake=$2
  shift 2
  bus=$(dbus-daemon --session --fork --print-address=1 --print-pid=1) || exit 1
  DBUS_SESSION_BUS_ADDRESS=$(echo "$bus" | sed -n 1p)
  bus_pid=$(echo "$bus" | sed -n 2p)
  export DBUS_SESSION_BUS_ADDRESS
  fifo=$(mktemp -u) && mkfifo "$fifo" || exit 1
  "$fake" "$DBUS_SESSION_BUS_ADDRESS" > "$fifo" &
  fake_pid=$!
  read -r ready < "$fifo"
  rm -f "$fifo"
  if [ "$ready" = ready ]; then
    "$tests" "$@"
    status=$?
  else
    echo "the stand-in accessibility bus did not start"
    status=1
  fi
  kill "$fake_pid" "$bus_pid"
  exit $status
' sh "$@"
