// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace marrowfen {

// What ignoring ASCII case means here: A-Z read as a-z, nothing else changes,
// in text and in the bytes of an ASCII-compatible encoding alike.
template <typename Unit>
constexpr Unit lowerAscii(Unit c) {
  return c >= Unit{'A'} && c <= Unit{'Z'} ? static_cast<Unit>(c - Unit{'A'} + Unit{'a'}) : c;
}

}  // namespace marrowfen
