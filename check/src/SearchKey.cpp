// SPDX-License-Identifier: GPL-3.0-or-later
#include "marrowfen/check/SearchKey.h"

#include "FieldBlank.h"
#include "marrowfen/check/SellerKey.h"

namespace marrowfen {

std::u16string foldBlanks(std::u16string_view text) {
  std::u16string folded;
  folded.reserve(text.size());
  bool blankBefore = false;
  for (const char16_t c : text) {
    if (isFieldBlank(c)) {
      blankBefore = !folded.empty();  // none before the first word
      continue;
    }
    if (blankBefore) folded += u' ';
    blankBefore = false;
    folded += c;
  }
  return folded;
}

SearchKey SearchKey::of(std::u16string_view words, std::u16string_view wangwangId) {
  // The ID as a check reads it: a nick holds no blank at its ends, and one
  // inside it is part of the name.
  return {foldBlanks(words), SellerKey::read(wangwangId).text()};
}

}  // namespace marrowfen
