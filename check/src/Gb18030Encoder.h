// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace marrowfen {

// The Encoding Standard's gb18030 encoder for one code point (not a
// surrogate), from the same index and ranges the decoder reads: appends its
// one, two or four bytes to `out`. Text decodes back to itself, but for the
// eighteen private-use code points the 2022 edition moved out of the index,
// which go as the bytes of the characters that replaced them. U+E5E5 is the one code point gb18030
// has no bytes for: the index gives its old bytes A3A0 to U+3000. For it nothing is appended and
// the answer is false.
bool appendGb18030(char32_t codePoint, std::string& out);

}  // namespace marrowfen
