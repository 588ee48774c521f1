#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Makes the zh_CN.GBK locale when the system lacks it. Fails loudly when it
# cannot: the tests that type in GBK must not be skipped in silence.
set -eu
if locale -a 2>/dev/null | grep -qix 'zh_CN.gbk'; then exit 0; fi
if ! command -v localedef >/dev/null; then
  echo "zh_CN.GBK is missing and localedef is not installed (Debian package: locales)" >&2
  exit 1
fi
localedef -i zh_CN -f GBK zh_CN.GBK
locale -a | grep -qix 'zh_CN.gbk' || { echo "zh_CN.GBK still missing after localedef" >&2; exit 1; }
