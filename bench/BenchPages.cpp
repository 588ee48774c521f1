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
constexpr std::string_view WangwangIdGbk = "\xcd\xfa\xb5\xea\xd2\xd2";  // 旺店乙

std::string page(std::size_t bytes, std::string_view listing, std::string_view id) {
  std::string text = "<html><head><title>search</title></head><body>\n";
  const std::string tail = std::string("<p>") + std::string(id) + "</p></body></html>\n";
  while (text.size() + listing.size() + tail.size() <= bytes) text += listing;
  text.append(bytes - text.size() - tail.size(), ' ');
  text += tail;
  return text;
}

}  // namespace

std::string gbkPage(std::size_t bytes) { return page(bytes, ListingGbk, WangwangIdGbk); }
std::string utf8Page(std::size_t bytes) { return page(bytes, ListingUtf8, WangwangIdUtf8); }

}  // namespace marrowfen::bench
