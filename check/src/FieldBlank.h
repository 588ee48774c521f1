// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace marrowfen {

// A blank in a typed field: besides the keyboard's space and tab, the
// ideographic space a Chinese input method types and the no-break space a
// copy from a web page or a spreadsheet brings along.
constexpr bool isFieldBlank(char16_t c) {
  return c == u' ' || c == u'\t' || c == u'\u3000' || c == u'\u00a0';
}

}  // namespace marrowfen
