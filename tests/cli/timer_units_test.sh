#!/bin/sh
# The watch's systemd user units pass systemd-analyze verify without a word.
#   timer_units_test.sh UNIT_FOLDER
# Exit 77 (skipped) where systemd-analyze is not installed.
set -u
units=$1
command -v systemd-analyze >/dev/null 2>&1 ||
  { echo "systemd-analyze not installed (Debian package: systemd): skipped"; exit 77; }
runtime=$(mktemp -d)
trap 'rm -rf "$runtime"' EXIT
# The user manager needs a runtime folder of its own; the man page need not be
# installed yet.
output=$(XDG_RUNTIME_DIR=$runtime XDG_CONFIG_HOME=$runtime/config \
  systemd-analyze --user verify --man=no "$units/marrowfen-watch.service" \
  "$units/marrowfen-watch.timer" 2>&1)
status=$?
[ -n "$output" ] && echo "$output"
[ $status -eq 0 ] && [ -z "$output" ]
