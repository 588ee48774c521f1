// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <string_view>

#include "marrowfen/check/Encoding.h"

namespace marrowfen {

// The encoding a page is decoded with when it declares none: GBK, the system
// code page the tool's sellers browse with, decoded by the Encoding
// Standard's gbk decoder as their browsers do.
inline constexpr Encoding DefaultEncoding = Encoding::Gbk;
inline constexpr std::string_view DefaultCodePage = encodingName(DefaultEncoding);

// How a body is to be decoded: its encoding, plus the length of the
// byte-order mark it starts with (0 when the encoding was not taken from a
// mark).
struct SniffedCharset {
  Encoding encoding = DefaultEncoding;
  std::size_t bomLength = 0;
};

// The encoding a label stands for in the Encoding Standard (trimmed, ASCII
// case ignored); an unknown label gives DefaultEncoding.
Encoding charsetForLabel(std::string_view label);

// Decides how a body is decoded, as a browser does: a byte-order mark, else
// the charset parameter of the Content-Type header if it names an encoding,
// else what the HTML prescan finds in the first 1,024 bytes of the body
// (a <meta> declaration), else DefaultEncoding.
SniffedCharset sniffCharset(std::string_view contentType, std::string_view bodyStart);

}  // namespace marrowfen
