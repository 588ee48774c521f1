#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The window's start-up to the first frame it draws against a bare Qt window of
# the same size, started the same way, interleaved; prints one results row.
#
#   bench/window_startup.sh BUILD_DIR      (under xvfb-run when there is no display)
set -euo pipefail

build=${1:?usage: bench/window_startup.sh BUILD_DIR}
rounds=${window_rounds:-21}
if [ -z "${DISPLAY:-}" ]; then
  # -noreset: between two programs no client is connected, and a server
  # resetting itself then refuses the next connection.
  exec xvfb-run -a -s "-screen 0 1280x800x24 -noreset" "$0" "$@"
fi
timer=$build/bench/window_startup_timer
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
unset QT_QPA_PLATFORM

for _ in $(seq "$rounds"); do
  "$timer" Marrowfen1.01.20140402 "$build/app/marrowfen" 2>/dev/null >>"$tmp/app"
  "$timer" BareQtWindow "$build/bench/bare_qt_window" 2>/dev/null >>"$tmp/bare"
done
median() { sort -n "$1" | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
app=$(median "$tmp/app")
bare=$(median "$tmp/bare")
awk -v a="$app" -v b="$bare" 'BEGIN {
  r = a / b
  printf "| window start-up to first frame ≤ 1.3 × bare Qt window | %.1f ms | %.1f ms | %.2f | %s |\n",
    a, b, r, (r <= 1.3) ? "met" : "MISSED"
}'
