// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace marrowfen::bench {

// The Wangwang ID the pages carry, once, at their very end, so every reader
// has to go through the whole page to find it.
inline constexpr std::string_view WangwangIdUtf8 =
    "\xe6\x97\xba\xe5\xba\x97\xe4\xb9\x99";  // 旺店乙

// A search-result-like page of exactly `bytes` bytes whose title names
// `words`: markup, Chinese item titles and prices, in GBK or UTF-8, ending
// with the ID. Most of its bytes are ASCII mark-up.
std::string gbkPage(std::size_t bytes, std::string_view words = "search");
std::string utf8Page(std::size_t bytes, std::string_view words = "search");
// The same with rows that are nearly all Chinese, in GBK.
std::string chineseGbkPage(std::size_t bytes, std::string_view words = "search");

}  // namespace marrowfen::bench
