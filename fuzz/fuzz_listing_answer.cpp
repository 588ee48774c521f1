// SPDX-License-Identifier: GPL-3.0-or-later
// An answer of the marketplace's listing interface, as a page hands it over:
// JSON of any shape, possibly not JSON at all. Reading it must not crash, and
// what the verdict then says must agree with the listings it kept: a found
// listing sits at its position and carries the ID, an absence means no
// listing does.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "marrowfen/check/ListingVerdict.h"

namespace {

void require(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "invariant broken: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace marrowfen;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::u16string id = u"店主乙";
  ListingVerdict verdict(u"连衣裙", SellerKey::read(id), shippedMarketplace());
  // Asked for the words, as the page asks: data={"params":"{\"q\":\"连衣裙\"}"}.
  const std::string request =
      "https://h5api.m.taobao.com/h5/x/2.0/?data=%7B%22params%22%3A%22%7B%5C%22q%5C%22%3A%5C%22"
      "%E8%BF%9E%E8%A1%A3%E8%A3%99%5C%22%7D%22%7D";
  // Two answers in one input, split at the first NUL: a failure, then listings.
  const auto split = bytes.find('\0');
  require(!verdict.hasListings(), "no listings before an answer");
  verdict.take(request, bytes.substr(0, split));
  if (split != std::string_view::npos) verdict.take(request, bytes.substr(split + 1));

  PageFacts facts;
  facts.finalAddress = "https://s.taobao.com/search?q=x";
  facts.finalHost = "s.taobao.com";
  facts.finalPath = "/search";
  facts.finalQuery = "q=x";
  PageVerdict page(u"连衣裙", SellerKey::read(id), shippedMarketplace());
  std::u16string text = u"<title>连衣裙_淘宝搜索</title>";
  page.take(text);
  const ListingAnswer answer = verdict.decide(page, facts, true, true);
  // Only a page asked to fetch a new token waits once it has settled.
  if (!answer.verdict) {
    require(!verdict.hasListings() && !verdict.wall(), "listings or a wall answer at once");
    return 0;
  }

  const auto& listings = verdict.listings();
  const auto matches = [&](const Listing& listing) {
    return listing.nick == id || listing.shopTitle == id;
  };
  switch (answer.verdict->presence) {
    case Presence::Found: {
      require(verdict.hasListings() && answer.position.has_value(), "found by a listing");
      const int position = *answer.position;
      require(position >= 1 && static_cast<std::size_t>(position) <= listings.size(),
              "the position is within the listings");
      const Listing& found = listings[static_cast<std::size_t>(position - 1)];
      require(matches(found), "the listing at the position carries the ID");
      require(answer.ad == found.ad, "the ad flag is the listing's");
      for (int i = 0; i + 1 < position; ++i)
        require(!matches(listings[static_cast<std::size_t>(i)]), "it is the first match");
      require(static_cast<std::size_t>(std::count_if(listings.begin(), listings.end(), matches)) ==
                  answer.places.size(),
              "every matching listing has its place");
      break;
    }
    case Presence::NotFound:
      require(verdict.hasListings(), "absence only from listing data");
      for (const Listing& listing : listings) {
        require(!matches(listing), "no listing matches");
        require(!listing.nick.empty(), "a name is absent only where every listing has a nick");
      }
      break;
    case Presence::Failed:
      require(!answer.position.has_value(), "a failure has no place");
      break;
  }
  for (const Listing& listing : listings) require(!listing.itemId.empty(), "listings have items");
  return 0;
}
