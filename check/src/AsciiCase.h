// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <algorithm>
#include <string_view>

namespace marrowfen {

// What ignoring ASCII case means here: A-Z read as a-z, nothing else changes,
// in text and in the bytes of an ASCII-compatible encoding alike. Labels,
// header names and host names are compared the same way, as their standards
// and libcurl compare them.
template <typename Unit>
constexpr Unit lowerAscii(Unit c) {
  return c >= Unit{'A'} && c <= Unit{'Z'} ? static_cast<Unit>(c - Unit{'A'} + Unit{'a'}) : c;
}

template <typename Unit>
constexpr Unit upperAscii(Unit c) {
  return c >= Unit{'a'} && c <= Unit{'z'} ? static_cast<Unit>(c - Unit{'a'} + Unit{'A'}) : c;
}

template <typename String>
void lowerAsciiInPlace(String& text) {
  for (auto& c : text) c = lowerAscii(c);
}

constexpr bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return lowerAscii(x) == lowerAscii(y);
         });
}

}  // namespace marrowfen
