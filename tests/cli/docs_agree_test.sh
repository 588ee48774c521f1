#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Every long option --help lists (in English and in Chinese) is in each
# document (the manual pages, the README), and so are the proxy variables; no
# document names an option the tool lacks. Both --help texts and every
# document also name each failure word the tool can give (read from its
# source), the answer's JSON fields for the seller's listings, and the shapes
# a seller may be named by, so that one language cannot fall behind the other.
#   docs_agree_test.sh TOOL FAILURE_KINDS_SOURCE DOCUMENT...
set -eu
tool=$1
failure_kinds=$2
shift 2
help=$(LC_ALL=C.UTF-8 "$tool" --help)
options=$(echo "$help" | grep -o -- '--[a-z][a-z-]*' | sort -u)
chinese_help=$(LC_ALL=zh_CN.UTF-8 "$tool" --help)
chinese=$(echo "$chinese_help" | grep -o -- '--[a-z][a-z-]*' | sort -u)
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

# The failure words as the tool spells them (failureKindName's cases).
failures=$(sed -n 's/^ *return "\([a-z][a-z-]*\)";$/\1/p' "$failure_kinds")
[ "$(echo "$failures" | wc -w)" -gt 1 ] || { echo "no failure words in $failure_kinds" >&2; exit 1; }
# A fact is named where it stands as a word of its own: "login" in
# "--login", "proxy" in "http_proxy" or "listings" in "no-listings" is none.
names() {
  printf '%s\n' "$2" | grep -qE -- "(^|[^a-z_-])$1([^a-z_-]|\$)"
}
for text in "English --help" "Chinese --help" "$@"; do
  case $text in
    "English --help") content=$help ;;
    "Chinese --help") content=$chinese_help ;;
    *) content=$(cat "$text") ;;
  esac
  # fact (an extended regular expression)  what it is
  while read -r fact what; do
    names "$fact" "$content" || { echo "$text does not name $what" >&2; status=1; }
  done <<FACTS
$(for failure in $failures; do echo "$failure the failure word $failure"; done)
organic_position                      the JSON field organic_position
listings                              the JSON field listings
item_id                               a listing's item_id
item:                                 an item named as item:<digits>
id=                                   an item named by its link's id=<digits>
FACTS
done
exit $status
