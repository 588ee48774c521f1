#!/usr/bin/env bash
# The window's first engine check after start against a bare Qt window over
# the same spans: the longest event-loop stall, and resident memory with every
# process under it, idle, during the check and 70 s after. Prints four rows.
# Each side runs once (about 80 s each): the first check after a start is the
# figure, and a second one in the same process would not be a first.
#
#   bench/engine_window.sh BUILD_DIR      (under xvfb-run when there is no display)
set -euo pipefail

build=${1:?usage: bench/engine_window.sh BUILD_DIR}
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" "$0" "$@"
fi
unset QT_QPA_PLATFORM
bench=$build/bench/engine_window_bench
plugin=$build/lib/marrowfen/libmarrowfen_browser.so

read -r ours_stall ours_idle ours_during ours_after < <("$bench" "$plugin" 2>/dev/null)
read -r bare_stall bare_idle bare_during bare_after < <("$bench" --bare "$plugin" 2>/dev/null)

mib() { awk -v k="$1" 'BEGIN { printf "%.0f MiB", k / 1024 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0) ? a / b : 0 }'; }
stall_verdict=$([ "$ours_stall" -le 100 ] && echo met || echo MISSED)
# Let go means back to within a quarter of what the window held before.
after_verdict=$(awk -v a="$ours_after" -v i="$ours_idle" 'BEGIN { print (a <= 1.25 * i) ? "met" : "MISSED" }')
printf '| window: longest event-loop stall, first engine check after start ≤ 100 ms | %d ms | %d ms | %s | %s |\n' \
  "$ours_stall" "$bare_stall" "$(ratio "$ours_stall" "$bare_stall")" "$stall_verdict"
printf '| window: resident memory with its processes, idle | %s | %s | %s | – |\n' \
  "$(mib "$ours_idle")" "$(mib "$bare_idle")" "$(ratio "$ours_idle" "$bare_idle")"
printf '| window: resident memory, at most during the check | %s | %s | %s | – |\n' \
  "$(mib "$ours_during")" "$(mib "$bare_during")" "$(ratio "$ours_during" "$bare_during")"
printf '| window: resident memory 70 s after the check ≤ 1.25 × idle | %s | %s | %s | %s |\n' \
  "$(mib "$ours_after")" "$(mib "$bare_after")" "$(ratio "$ours_after" "$bare_after")" "$after_verdict"
