#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# marrowfen-check loads no ICU: loading and binding it costs every start
# time, and the command line converts text with its own tables and
# the C library's iconv. Usage: links_no_icu_test.sh PROGRAM
set -eu
libraries=$(ldd "$1")
if printf '%s\n' "$libraries" | grep -i 'libicu'; then
  echo "$1 loads ICU (above)" >&2
  exit 1
fi
