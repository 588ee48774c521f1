#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# The window's options are answered without a display: run with none, any
# case that tries to open the window fails with "needs a graphical desktop".
# Every other argument, Qt's options and their values included, is left for
# the window to ignore or for Qt to take.
#   command_line_test.sh MARROWFEN VERSION
set -u
program=$1
version=$2
out=$(mktemp) err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
failed=0

# arguments | status | what standard output holds | what standard error holds
while IFS='|' read -r args want_status want_out want_err; do
  # shellcheck disable=SC2086 # the arguments split on blanks on purpose
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" $args >"$out" 2>"$err"
  status=$?
  ok=1
  [ "$status" = "$want_status" ] || ok=0
  [ -z "$want_out" ] && [ -s "$out" ] && ok=0
  [ -n "$want_out" ] && ! grep -qF -- "$want_out" "$out" && ok=0
  [ -z "$want_err" ] && [ -s "$err" ] && ok=0
  [ -n "$want_err" ] && ! grep -qF -- "$want_err" "$err" && ok=0
  if [ $ok = 0 ]; then
    failed=1
    echo "marrowfen $args: status $status (wanted $want_status)"
    echo "  stdout: $(cat "$out")"
    echo "  stderr: $(cat "$err")"
  fi
done <<CASES
--version|0|marrowfen $version|
-v|0|marrowfen $version|
--help|0|--version|
-h|0|Usage: |
--help --version|0|--help|
--version --bogus|0|marrowfen $version|
--bogus --help|0|--version|
-style fusion --version|0|marrowfen $version|
-style=fusion -h|0|Usage: |
--bogus|1||needs a graphical desktop
extra|1||needs a graphical desktop
-style fusion|1||needs a graphical desktop
-session 1012345abc_12|1||needs a graphical desktop
-qwindowgeometry 300x200+10+10|1||needs a graphical desktop
-qwindowtitle -v|1||needs a graphical desktop
-platformtheme --help|1||needs a graphical desktop
-- --version|1||needs a graphical desktop
CASES

# Under a Chinese locale the help is Chinese, as marrowfen-check's is.
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u LC_ALL -u LC_MESSAGES LANG=zh_CN.UTF-8 \
  "$program" --help >"$out" 2>"$err"
if ! grep -qF '用法：marrowfen' "$out" || ! grep -qF -- '--version' "$out"; then
  failed=1
  echo "marrowfen --help under zh_CN.UTF-8: $(cat "$out")"
fi

# A platform named on the command line needs no display of ours: Qt's
# offscreen one takes the window, which is still open a moment later.
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" -platform offscreen >"$out" 2>"$err" &
pid=$!
sleep 2
if kill -0 "$pid" 2>/dev/null; then
  kill "$pid"
  wait "$pid" 2>/dev/null
else
  wait "$pid"
  failed=1
  echo "marrowfen -platform offscreen ended with status $?: $(cat "$err")"
fi

# The version line is the whole output.
[ "$(env -u DISPLAY "$program" --version)" = "marrowfen $version" ] ||
  { echo "--version printed more than its line"; failed=1; }
exit $failed
