// SPDX-License-Identifier: GPL-3.0-or-later
#include "marrowfen/check/ListingVerdict.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "FetchError.h"
#include "marrowfen/check/TextDecoder.h"

namespace marrowfen {

namespace {

using Json = nlohmann::json;

std::u16string textOf(const Json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end()) return {};
  if (found->is_string()) return utf8ToUtf16(found->get<std::string>());
  // Item IDs come as numbers too.
  if (found->is_number_integer() || found->is_number_unsigned()) return utf8ToUtf16(found->dump());
  return {};
}

// "true" for an ad, as a string or a boolean.
bool isTrue(const Json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end()) return false;
  return (found->is_boolean() && found->get<bool>()) ||
         (found->is_string() && found->get<std::string>() == "true");
}

std::vector<Listing> listingsOf(const Json& items) {
  std::vector<Listing> listings;
  for (const Json& item : items) {
    if (!item.is_object()) continue;
    Listing listing;
    listing.itemId = textOf(item, "item_id");
    // Entries without an item are banners and the like, not listings.
    if (listing.itemId.empty()) continue;
    listing.nick = textOf(item, "nick");
    if (const auto shop = item.find("shopInfo"); shop != item.end() && shop->is_object())
      listing.shopTitle = textOf(*shop, "title");
    listing.ad = isTrue(item, "isP4p");
    listings.push_back(std::move(listing));
  }
  return listings;
}

bool containsAny(std::u16string_view text, const std::vector<std::u16string>& needles) {
  return std::any_of(needles.begin(), needles.end(), [&](const std::u16string& needle) {
    return text.find(needle) != std::u16string_view::npos;
  });
}

Verdict failed(FailureKind kind, std::u16string reason) {
  return {Presence::Failed, kind, std::move(reason)};
}

}  // namespace

ListingVerdict::ListingVerdict(std::u16string_view wangwangId, const Marketplace& marketplace)
    : id_(trimmedWangwangId(wangwangId)), marketplace_(&marketplace) {}

const std::vector<Listing>& ListingVerdict::listings() const {
  static const std::vector<Listing> none;
  return listings_ ? *listings_ : none;
}

bool ListingVerdict::take(std::string_view json) {
  const Json answer = Json::parse(json, nullptr, false);
  if (!answer.is_object()) return false;
  const auto ret = answer.find("ret");
  const auto data = answer.find("data");
  const Json* items = nullptr;
  if (data != answer.end() && data->is_object()) {
    if (const auto found = data->find("itemsArray"); found != data->end() && found->is_array())
      items = &*found;
  }
  std::vector<std::string> codes;
  if (ret != answer.end() && ret->is_array()) {
    for (const Json& code : *ret) {
      if (code.is_string()) codes.push_back(code.get<std::string>());
    }
  }
  if (codes.empty() && items == nullptr) return false;

  const bool success = !codes.empty() && codes.front().starts_with(marketplace_->retSuccess);
  if (success || (codes.empty() && items != nullptr)) {
    // Past the wall: the seller verified or logged in, and the page asked again.
    wall_.reset();
    retrying_ = false;
    // The first page of listings is the one shown; a later answer of the
    // same interface is another list.
    if (!listings_) listings_ = items ? listingsOf(*items) : std::vector<Listing>{};
    return true;
  }

  // What the failure says, with the address it sends the visitor to.
  std::u16string said;
  for (const std::string& code : codes) said += utf8ToUtf16(code) + u'\n';
  if (data != answer.end() && data->is_object()) said += textOf(*data, "url");
  const auto startsAny = [&](const std::vector<std::string>& prefixes) {
    return std::any_of(prefixes.begin(), prefixes.end(), [&](const std::string& prefix) {
      return codes.front().starts_with(prefix);
    });
  };
  if (containsAny(said, marketplace_->blockMarkers)) {
    wall_ = failed(FailureKind::Blocked, u"淘宝要求验证（验证码或拒绝访问）");
  } else if (codes.front().starts_with(marketplace_->retSessionExpired)) {
    wall_ = failed(FailureKind::Login, u"淘宝的登录已失效，需要重新登录");
  } else {
    retrying_ = startsAny(marketplace_->retTokenExpired);
  }
  return true;
}

ListingAnswer ListingVerdict::decide(const PageVerdict& page, const PageFacts& facts,
                                     bool statusKnown, bool settled) const {
  if (auto misplaced = page.placeFailure(facts)) {
    // A wall answers at once; any other place may be a page still on its way.
    const bool wall =
        misplaced->failure == FailureKind::Login || misplaced->failure == FailureKind::Blocked;
    if (wall || settled) return {std::move(misplaced), {}, {}};
    return {};
  }
  if (wall_) return {wall_, {}, {}};
  if (!statusKnown) return {};
  if (facts.httpStatus >= 400) {
    return {failed(FailureKind::HttpStatus,
                   describeFetchError(FetchError::HttpError, facts.httpStatus)),
            {},
            {}};
  }
  if (facts.httpStatus != 200) return {page.decide(facts), {}, {}};

  if (listings_) {
    const auto& all = *listings_;
    const auto match = std::find_if(all.begin(), all.end(), [&](const Listing& listing) {
      return listing.nick == id_ || (!listing.shopTitle.empty() && listing.shopTitle == id_);
    });
    if (match == all.end()) return {Verdict{Presence::NotFound, FailureKind::None, {}}, {}, {}};
    return {Verdict{Presence::Found, FailureKind::None, {}},
            static_cast<int>(match - all.begin()) + 1, match->ad};
  }
  // The page's text, as the plain check reads it: an ID that any results
  // page holds (part of the words) proves nothing, and waits for listings.
  const Verdict onPage = page.decide(facts);
  if (onPage.presence == Presence::Found) return {onPage, {}, {}};
  if (retrying_ || !settled) return {};
  if (onPage.failure == FailureKind::AmbiguousId) return {onPage, {}, {}};
  return {failed(FailureKind::NoListings, std::u16string(NoListingsReason)), {}, {}};
}

}  // namespace marrowfen
