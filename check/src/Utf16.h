// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <string_view>

namespace marrowfen {

// The code point at text[i], moving i past it: a surrogate pair is one code
// point, a lone surrogate reads as U+FFFD, as a UTF-16 reader shows it.
inline char32_t nextCodePoint(std::u16string_view text, std::size_t& i) {
  const char32_t c = text[i++];
  if (c < 0xD800 || c > 0xDFFF) return c;
  if (c <= 0xDBFF && i < text.size() && text[i] >= 0xDC00 && text[i] <= 0xDFFF)
    return 0x10000 + ((c - 0xD800) << 10) + (text[i++] - 0xDC00u);
  return 0xFFFD;
}

}  // namespace marrowfen
