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

  # opens WANTED_STDERR COMMAND...: the command opens the window, which closes
  # with status 0; standard error holds WANTED_STDERR (empty: nothing).
  opens() {
    want_err=$1
    shift
    "$@" 2>"$err" &
    pid=$!
    ok=1
    if ! "$closer" "Marrowfen1.01.20140402" 525 328 20 "$pid"; then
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
      echo "$*: status $status"
      echo "  stderr: $(cat "$err")"
    fi
  }

  # arguments | what standard error holds
  while IFS="|" read -r args want_err; do
    # shellcheck disable=SC2086 # the arguments split on blanks on purpose
    opens "$want_err" "$program" $args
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
  # The X server named by -display alone, without DISPLAY.
  opens "" env -u DISPLAY "$program" -display "$DISPLAY"
  exit $failed
' qt_options "$program" "$closer"
