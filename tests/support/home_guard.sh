#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# The suite's watch over the tester's own home. Every test runs with a home
# of its own in the build tree; this looks at the real one before the first
# test and after the last, and fails when a test left anything there.
#   home_guard.sh before HOMES NAME...   make the private homes anew, note the time
#   home_guard.sh after HOMES            list what the tests left in the real home
# It looks at what a program can leave: a new entry at the top of the home,
# and anything new or changed in its XDG folders (.config, .cache, .local);
# the compiler cache there is the build's, not a test's.
set -eu
step=$1 homes=$2
shift 2
stamp=$homes.stamp
real=${HOME:-$(getent passwd "$(id -u)" | cut -d: -f6)}
folders='.config .cache .local'

# Every path in the XDG folders but the compiler cache's.
listing() {
  for folder in $folders; do
    [ -d "$real/$folder" ] || continue
    find "$real/$folder" -path "$real/$folder/ccache" -prune -o -print
  done
}

case $step in
before)
  rm -rf "$homes"
  mkdir -p "$homes"
  for name in "$@"; do mkdir -p "$homes/$name"; done
  ls -A "$real" > "$stamp"
  listing > "$stamp.paths"
  ;;
after)
  # New entries at the top, new paths in the XDG folders, files changed there.
  left=$(ls -A "$real" | grep -vxF -f "$stamp" | sed "s|^|$real/|" || true)
  new=$(listing | grep -vxF -f "$stamp.paths" || true)
  changed=$(for folder in $folders; do
    [ -d "$real/$folder" ] || continue
    find "$real/$folder" -path "$real/$folder/ccache" -prune -o ! -type d -newer "$stamp" -print
  done)
  left=$(printf '%s\n%s\n%s\n' "$left" "$new" "$changed" | sed '/^$/d' | sort -u)
  if [ -n "$left" ]; then
    echo "tests left these in the real home ($real):"
    printf '%s\n' "$left"
    exit 1
  fi
  echo "the real home ($real) is as the tests found it"
  ;;
*)
  echo "usage: home_guard.sh before|after HOMES [NAME...]" >&2
  exit 2
  ;;
esac
