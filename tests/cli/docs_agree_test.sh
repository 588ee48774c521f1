#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Every long option --help lists (in English and in Chinese) is in each
# document (the manual pages, the README), and so are the proxy variables; no
# document names an option the tool lacks.
#   docs_agree_test.sh TOOL DOCUMENT...
set -eu
tool=$1
shift
help=$(LC_ALL=C.UTF-8 "$tool" --help)
options=$(echo "$help" | grep -o -- '--[a-z][a-z-]*' | sort -u)
chinese=$(LC_ALL=zh_CN.UTF-8 "$tool" --help | grep -o -- '--[a-z][a-z-]*' | sort -u)
status=0
[ "$options" = "$chinese" ] || { echo "the Chinese --help lists other options" >&2; status=1; }
for option in $options; do
  for document in "$@"; do
    grep -q -- "$option" "$document" || { echo "$option missing from $document" >&2; status=1; }
  done
done
for document in "$@"; do
  for option in $(grep -o -- '--[a-z][a-z-]*' "$document" | sort -u); do
    # Options of the other commands the documents show (cmake, ctest, systemctl).
    case $option in --prefix|--install|--test-dir|--output-on-failure|--build|--user|--now) continue ;; esac
    echo "$options" | grep -qx -- "$option" || { echo "$document names $option, --help does not" >&2; status=1; }
  done
  for variable in http_proxy https_proxy no_proxy; do
    grep -q "$variable" "$document" || { echo "$variable missing from $document" >&2; status=1; }
  done
done
exit $status
