#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# The watch's systemd user units pass systemd-analyze verify without a word,
# and a day without a watch list is skipped with a word for the journal.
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
[ $status -eq 0 ] && [ -z "$output" ] || exit 1

# The service's ExecCondition as the user manager runs it: %E is the
# configuration folder, $$ a dollar sign.
condition=$(sed -n 's/^ExecCondition=//p' "$units/marrowfen-watch.service" |
  sed -e "s|%E|$runtime/config|g" -e 's/\$\$/$/g')
[ -n "$condition" ] || { echo "no ExecCondition"; exit 1; }
list=$runtime/config/marrowfen/watch.tsv
said=$(eval "$condition")
skipped=$?
[ $skipped -ne 0 ] || { echo "a missing watch list did not skip the run"; exit 1; }
case $said in
*"跳过：没有关注列表 $list"*) ;;
*) echo "the skip does not say why: '$said'"; exit 1 ;;
esac
mkdir -p "$(dirname "$list")" && printf '连衣裙\tmyshop\n' > "$list"
said=$(eval "$condition") || { echo "a watch list present skipped the run: $said"; exit 1; }
[ -z "$said" ] || { echo "the condition spoke with a list present: $said"; exit 1; }
