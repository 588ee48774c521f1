// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

namespace marrowfen {

// One search as the history and the watch tell searches apart: the same
// words and ID typed with other blanks are the same search, so that its
// answers are listed together and a new one is compared with the last. Only
// for finding answers: an answer keeps its words and ID as they were typed.
struct SearchKey {
  std::u16string words;       // foldBlanks of the words
  std::u16string wangwangId;  // the ID as SellerKey reads it, without its end blanks

  static SearchKey of(std::u16string_view words, std::u16string_view wangwangId);
  friend bool operator==(const SearchKey&, const SearchKey&) = default;
};

// The text without blanks (space, tab, U+3000, U+00A0) at either end, and each
// run of them between words one space: "连衣裙　 夏 " is "连衣裙 夏".
std::u16string foldBlanks(std::u16string_view text);

}  // namespace marrowfen
