// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <string>

namespace marrowfen {

// The eighteen private-use code points whose two bytes the 2022 edition gave
// to characters of their own (A6D9 reads as U+FE10 now, no longer as
// U+E78D), each with that character. Text that still holds one goes out as
// the character's bytes, as the Standard's encoder has it.
struct MovedCode {
  char16_t formerPrivateUse;
  char16_t character;
};
extern const std::array<MovedCode, 18> MovedOutOfPrivateUse;

// The Encoding Standard's gb18030 encoder for one code point (not a
// surrogate), from the same index and ranges the decoder reads: appends its
// one, two or four bytes to `out`. Every code point reads back as itself but
// those above and U+E5E5, the one code point gb18030 has no bytes for: the
// index gives its old bytes A3A0 to U+3000. For U+E5E5 nothing is appended
// and the answer is false.
bool appendGb18030(char32_t codePoint, std::string& out);

}  // namespace marrowfen
