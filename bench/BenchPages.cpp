// SPDX-License-Identifier: GPL-3.0-or-later
#include "BenchPages.h"

namespace marrowfen::bench {
namespace {

// One listing, the same text in both charsets: 连衣裙 夏 新款 女装 (dress,
// summer, new, women's wear), a price and a shop name.
constexpr std::string_view ListingGbk =
    "<div class=\"item\"><a href=\"//item.example/i?id=1234567\">\xc1\xac\xd2\xc2\xc8\xb9 "
    "\xcf\xc4 \xd0\xc2\xbf\xee \xc5\xae\xd7\xb0</a><span class=\"price\">&yen;128.00</span>"
    "<span class=\"shop\">\xb5\xea\xd6\xf7\xbc\xd7</span></div>\n";
constexpr std::string_view ListingUtf8 =
    "<div class=\"item\"><a "
    "href=\"//item.example/i?id=1234567\">\xe8\xbf\x9e\xe8\xa1\xa3\xe8\xa3\x99 "
    "\xe5\xa4\x8f \xe6\x96\xb0\xe6\xac\xbe \xe5\xa5\xb3\xe8\xa3\x85</a><span "
    "class=\"price\">&yen;128.00</span><span class=\"shop\">\xe5\xba\x97\xe4\xb8\xbb\xe7\x94\xb2"
    "</span></div>\n";
// A row of a page that is mostly Chinese: 宝贝 女装 连衣裙 夏季 新款 包邮
// 旗舰店 正品 特价, nearly every byte part of a double-byte character.
constexpr std::string_view ChineseRowGbk =
    "<div class='item'>\xb1\xa6\xb1\xb4 \xc5\xae\xd7\xb0 \xc1\xac\xd2\xc2\xc8\xb9 "
    "\xcf\xc4\xbc\xbe \xd0\xc2\xbf\xee \xb0\xfc\xd3\xca \xc6\xec\xbd\xa2\xb5\xea "
    "\xd5\xfd\xc6\xb7 \xcc\xd8\xbc\xdb</div>\n";
constexpr std::string_view WangwangIdGbk = "\xcd\xfa\xb5\xea\xd2\xd2";  // 旺店乙

// Named after the query that asks for it, as a results page names its words.
std::string page(std::size_t bytes, std::string_view listing, std::string_view id,
                 std::string_view words) {
  std::string text = "<html><head><title>" + std::string(words) + "_search</title></head><body>\n";
  const std::string tail = std::string("<p>") + std::string(id) + "</p></body></html>\n";
  while (text.size() + listing.size() + tail.size() <= bytes) text += listing;
  text.append(bytes - text.size() - tail.size(), ' ');
  text += tail;
  return text;
}

}  // namespace

std::string gbkPage(std::size_t bytes, std::string_view words) {
  return page(bytes, ListingGbk, WangwangIdGbk, words);
}
std::string chineseGbkPage(std::size_t bytes, std::string_view words) {
  return page(bytes, ChineseRowGbk, WangwangIdGbk, words);
}
std::string utf8Page(std::size_t bytes, std::string_view words) {
  return page(bytes, ListingUtf8, WangwangIdUtf8, words);
}

}  // namespace marrowfen::bench
