#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# The built manual page renders without a single warning.
#   man_page_test.sh PAGE [SECTION...]   (default: the sections of marrowfen-check.1)
set -eu
page=$1
shift
[ $# -gt 0 ] || set -- NAME SYNOPSIS OPTIONS "BATCH FORMAT" "EXIT STATUS" ENVIRONMENT TIME-OUTS
command -v man >/dev/null || { echo "man is not installed (Debian package: man-db)" >&2; exit 1; }
warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
if [ -n "$warnings" ]; then
  echo "$warnings" >&2
  exit 1
fi
# It says something: every section is there.
text=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -E UTF-8 -l "$page" 2>/dev/null)
for section in "$@"; do
  echo "$text" | grep -q "^$section" || { echo "section $section missing" >&2; exit 1; }
done
