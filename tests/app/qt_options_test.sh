#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Qt's own options reach Qt: with each, the real program opens its one window
# on a virtual X display as without them, closes through the window manager
# protocol with status 0, and says on standard error only what Qt says of them.
#   qt_options_test.sh PROGRAM CLOSER
# Exit 77 (skipped) where xvfb-run is not installed.
program=$1
closer=$2
command -v xvfb-run >/dev/null 2>&1 || { echo "xvfb-run not installed: skipped"; exit 77; }

# One X server for the whole table; each case runs the program anew.
xvfb-run -a -n 210 -s "-screen 0 1280x800x24 -noreset" env -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY -u SESSION_MANAGER sh -c '
  program=$1
  closer=$2
  err=$(mktemp)
  # Qt warns on standard error without a runtime directory of the user'"'"'s.
  XDG_RUNTIME_DIR=$(mktemp -d)
  export XDG_RUNTIME_DIR
  trap "rm -rf \"\$err\" \"\$XDG_RUNTIME_DIR\"" EXIT
  failed=0
  # arguments | what standard error holds (empty: nothing)
  while IFS="|" read -r args want_err; do
    # shellcheck disable=SC2086 # the arguments split on blanks on purpose
    "$program" $args 2>"$err" &
    pid=$!
    ok=1
    if ! "$closer" "Marrowfen1.01.20140402" 525 328 20; then
      kill "$pid" 2>/dev/null
      ok=0
    fi
    i=0
    while kill -0 "$pid" 2>/dev/null && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
    kill "$pid" 2>/dev/null
    wait "$pid"
    status=$?
    [ "$status" = 0 ] || ok=0
    if [ -z "$want_err" ]; then
      [ -s "$err" ] && ok=0
    else
      grep -qF -- "$want_err" "$err" || ok=0
    fi
    if [ $ok = 0 ]; then
      failed=1
      echo "marrowfen $args: status $status"
      echo "  stderr: $(cat "$err")"
    fi
  done <<CASES
-style fusion|
-style=fusion|
--style fusion|
-session 1012345abc_12|
-platform xcb|
-reverse|
-style no-such-style|invalid style override
extra --bogus|
CASES
  exit $failed
' qt_options "$program" "$closer"
