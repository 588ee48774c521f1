#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Starts the real program on a virtual X display with its searches sent to a
# local server (as its HTTP proxy) that never answers, runs a query, closes the
# window through the window manager protocol while the query waits, and expects
# the program to end promptly with exit status 0.
#   close_during_query_test.sh PROGRAM CLOSER STALLING_SERVER
# Exit 77 (skipped) where xvfb-run or xdotool is not installed.
program=$1
closer=$2
server=$3
for tool in xvfb-run xdotool; do
  command -v $tool >/dev/null 2>&1 || { echo "$tool not installed: skipped"; exit 77; }
done

xvfb-run -a -n 150 -s "-screen 0 1280x800x24 -noreset" env -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY sh -c '
  program=$1 closer=$2 server=$3
  out=$(mktemp)
  "$server" >"$out" &
  server_pid=$!
  trap "kill $server_pid 2>/dev/null; rm -f $out" EXIT
  i=0
  while [ ! -s "$out" ] && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
  port=$(head -n 1 "$out")
  [ -n "$port" ] || { echo "the stalling server did not start"; exit 1; }

  # Every proxy variable points at the local server, so nothing leaves the machine.
  proxy="http://127.0.0.1:$port"
  env -u no_proxy -u NO_PROXY http_proxy=$proxy https_proxy=$proxy HTTPS_PROXY=$proxy \
    all_proxy=$proxy ALL_PROXY=$proxy "$program" &
  pid=$!
  window=$(xdotool search --sync --name "^Marrowfen1.01.20140402$" | head -n 1)
  xdotool windowfocus --sync "$window"
  # Item-name box, Wangwang box, then "查询", by their places in the window.
  xdotool mousemove --window "$window" 150 50 click 1 type "dress"
  xdotool mousemove --window "$window" 320 50 click 1 type "seller"
  xdotool mousemove --window "$window" 420 50 click 1
  i=0
  while ! grep -q "^request" "$out" && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
  grep "^request" "$out" || { echo "no query reached the server"; kill $pid; exit 1; }

  "$closer" "Marrowfen1.01.20140402" 525 328 5 $pid || { kill $pid; exit 1; }
  # The server still holds the request: the program must not wait for it.
  i=0
  while kill -0 $pid 2>/dev/null && [ $i -lt 50 ]; do sleep 0.1; i=$((i + 1)); done
  if kill -0 $pid 2>/dev/null; then
    echo "the program was still running 5 s after its window was closed"
    kill $pid
    exit 1
  fi
  wait $pid
  status=$?
  echo "exit status $status"
  exit $status
' close-during-query "$program" "$closer" "$server"
