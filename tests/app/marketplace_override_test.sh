#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# A broken marketplace override stops the window before it opens: the real
# program says so in an error box naming the file and the field, and on
# standard error, and once the box is closed it exits with status 1.
#   marketplace_override_test.sh PROGRAM CLOSER
# Exit 77 (skipped) where xvfb-run is not installed.
program=$1
closer=$2
command -v xvfb-run >/dev/null 2>&1 || { echo "xvfb-run not installed: skipped"; exit 77; }

file=$XDG_CONFIG_HOME/marrowfen/marketplace.json
mkdir -p "$(dirname "$file")"
printf '{"plainOrigin": "http://s.taobao.com"}\n' >"$file"
trap 'rm -f "$file"' EXIT

xvfb-run -a -n 250 -s "-screen 0 1280x800x24 -noreset" env -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY sh -c '
  program=$1 closer=$2 file=$3
  err=$(mktemp)
  XDG_RUNTIME_DIR=$(mktemp -d)
  export XDG_RUNTIME_DIR
  trap "rm -rf \"\$err\" \"\$XDG_RUNTIME_DIR\"" EXIT
  "$program" 2>"$err" &
  pid=$!
  # The box, captioned with the application title, of whatever size its text takes.
  if ! "$closer" Quillstead 0 0 20 "$pid"; then
    kill "$pid" 2>/dev/null
    wait "$pid"
    cat "$err"
    exit 1
  fi
  wait "$pid"
  status=$?
  cat "$err"
  want="marrowfen: 市场数据文件 $file：字段 plainSearchPath 缺失"
  [ "$status" = 1 ] || { echo "exit status $status, expected 1"; exit 1; }
  grep -qxF "$want" "$err" || { echo "standard error lacks: $want"; exit 1; }
' marketplace-override "$program" "$closer" "$file"
