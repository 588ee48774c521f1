#!/bin/sh
# Every long option --help lists is in the manual page and the README, and so
# are the proxy variables; neither document names an option the tool lacks.
set -eu
tool=$1 page=$2 readme=$3
help=$("$tool" --help)
options=$(echo "$help" | grep -o -- '--[a-z][a-z-]*' | sort -u)
status=0
for option in $options; do
  grep -q -- "$option" "$page" || { echo "$option missing from $page" >&2; status=1; }
  grep -q -- "$option" "$readme" || { echo "$option missing from $readme" >&2; status=1; }
done
for document in "$page" "$readme"; do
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
