// SPDX-License-Identifier: GPL-3.0-or-later
#include "marrowfen/check/ListingVerdict.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>

#include "FetchError.h"
#include "marrowfen/check/TextDecoder.h"

namespace marrowfen {

namespace {

using Json = nlohmann::json;

std::u16string textOf(const Json& object, const std::string& key) {
  const auto found = object.find(key);
  if (found == object.end()) return {};
  if (found->is_string()) return utf8ToUtf16(found->get<std::string>());
  // Item IDs come as numbers too.
  if (found->is_number_integer() || found->is_number_unsigned()) return utf8ToUtf16(found->dump());
  return {};
}

// "true" for an ad, as a string or a boolean; the log's mark is "1" or 1.
bool isTrue(const Json& object, const std::string& key) {
  const auto found = object.find(key);
  if (found == object.end()) return false;
  return (found->is_boolean() && found->get<bool>()) ||
         (found->is_string() && (found->get<std::string>() == "true" ||
                                 found->get<std::string>() == "1")) ||
         (found->is_number_integer() && found->get<long long>() == 1);
}

// The shop's name: its title, or on the phone the first of its names.
std::u16string shopTitleOf(const Json& item, const ListingInterface& fields) {
  const auto shop = item.find(fields.shop);
  if (shop == item.end() || !shop->is_object()) return {};
  std::u16string title = textOf(*shop, fields.shopTitle);
  if (const auto names = shop->find(fields.shopNames);
      title.empty() && names != shop->end() && names->is_array() && !names->empty() &&
      names->front().is_string())
    title = utf8ToUtf16(names->front().get<std::string>());
  return title;
}

bool isAd(const Json& item, const ListingInterface& fields) {
  if (isTrue(item, fields.ad)) return true;
  const auto log = item.find(fields.adLog);
  return log != item.end() && log->is_object() && isTrue(*log, fields.adLogMark);
}

// How many listings the search has in all, as the answer's summary says.
std::optional<long long> totalOf(const Json& holder, const ListingInterface& fields) {
  const auto summary = holder.find(fields.summary);
  if (summary == holder.end() || !summary->is_object()) return std::nullopt;
  const auto total = summary->find(fields.totalResults);
  if (total == summary->end()) return std::nullopt;
  if (total->is_number_integer()) return total->get<long long>();
  if (total->is_string()) {
    const std::string text = total->get<std::string>();
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos ||
        text.size() > 15)
      return std::nullopt;
    return std::stoll(text);
  }
  return std::nullopt;
}

std::vector<Listing> listingsOf(const Json& items, const ListingInterface& fields) {
  std::vector<Listing> listings;
  for (const Json& item : items) {
    if (!item.is_object()) continue;
    Listing listing;
    // Newer entries carry the item under a second name too, some only so.
    for (const std::string& name : fields.itemId) {
      if (listing.itemId.empty()) listing.itemId = textOf(item, name);
    }
    // Entries without an item are banners and the like, not listings.
    if (listing.itemId.empty()) continue;
    listing.nick = textOf(item, fields.nick);
    listing.shopTitle = shopTitleOf(item, fields);
    listing.title = plainTitle(textOf(item, fields.title));
    listing.ad = isAd(item, fields);
    listings.push_back(std::move(listing));
  }
  return listings;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string percentDecoded(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
        hexValue(text[i + 2]) >= 0) {
      out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
      i += 2;
    } else {
      out += text[i] == '+' ? ' ' : text[i];
    }
  }
  return out;
}

// The value of the query parameter `name` of an address, decoded.
std::optional<std::string> parameterOf(std::string_view address, std::string_view name) {
  const auto mark = address.find('?');
  if (mark == std::string_view::npos) return std::nullopt;
  std::string_view query = address.substr(mark + 1);
  query = query.substr(0, query.find('#'));
  while (!query.empty()) {
    const auto amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    if (pair.size() > name.size() && pair.starts_with(name) && pair[name.size()] == '=')
      return percentDecoded(pair.substr(name.size() + 1));
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return std::nullopt;
}

// An object given as itself or as JSON text inside a string, as `data` and
// its `params` are.
Json objectOf(const Json& value) {
  if (value.is_object()) return value;
  if (value.is_string()) {
    Json parsed = Json::parse(value.get<std::string>(), nullptr, false);
    if (parsed.is_object()) return parsed;
  }
  return Json();
}

// The search's parameters a request to the listing interface names, as an
// object; null when it names none.
Json requestParamsOf(std::string_view requestAddress, const ListingInterface& fields) {
  const auto data = parameterOf(requestAddress, fields.requestData);
  if (!data) return Json();
  const Json request = objectOf(Json::parse(*data, nullptr, false));
  if (!request.is_object()) return Json();
  const auto params = request.find(fields.requestParams);
  if (params == request.end()) return Json();
  return objectOf(*params);
}

bool isFirstPage(const Json& params, const std::string& key) {
  const auto found = params.find(key);
  if (found == params.end()) return true;
  if (found->is_number_integer()) return found->get<long long>() <= 1;
  if (found->is_string()) {
    const std::string page = found->get<std::string>();
    return page.empty() || page == "1" || page == "0";
  }
  return false;
}

bool containsAny(std::u16string_view text, const std::vector<std::u16string>& needles) {
  return std::any_of(needles.begin(), needles.end(), [&](const std::u16string& needle) {
    return text.find(needle) != std::u16string_view::npos;
  });
}

Verdict failed(FailureKind kind, std::u16string reason) {
  return {Presence::Failed, kind, std::move(reason)};
}

ListingAnswer verdictOnly(std::optional<Verdict> verdict) {
  ListingAnswer answer;
  answer.verdict = std::move(verdict);
  return answer;
}

}  // namespace

std::u16string plainTitle(std::u16string_view marked) {
  std::u16string plain;
  for (std::size_t i = 0; i < marked.size(); ++i) {
    if (marked[i] == u'<') {
      const auto close = marked.find(u'>', i);
      if (close == std::u16string_view::npos) break;
      i = close;
      continue;
    }
    plain += marked[i];
  }
  for (const auto& [reference, character] : {std::pair{std::u16string_view(u"&lt;"), u'<'},
                                             std::pair{std::u16string_view(u"&gt;"), u'>'},
                                             std::pair{std::u16string_view(u"&quot;"), u'"'},
                                             std::pair{std::u16string_view(u"&#39;"), u'\''},
                                             std::pair{std::u16string_view(u"&amp;"), u'&'}}) {
    for (auto at = plain.find(reference); at != std::u16string::npos;
         at = plain.find(reference, at + 1))
      plain.replace(at, reference.size(), 1, character);
  }
  return plain;
}

ListingVerdict::ListingVerdict(std::u16string_view itemName, SellerKey seller,
                               const Marketplace& marketplace, Where where)
    : words_(searchWords(itemName)),
      seller_(std::move(seller)),
      marketplace_(&marketplace),
      where_(where) {}

std::u16string listingsCutReason(std::size_t read) {
  return u"手机页面只读到前 " + utf8ToUtf16(std::to_string(read)) + u" 个宝贝";
}

bool ListingVerdict::asksForTheseWords(std::string_view requestAddress) const {
  const ListingInterface& fields = marketplace_->listingInterface;
  const Json asked = requestParamsOf(requestAddress, fields);
  if (!asked.is_object()) return false;
  if (where_ == Where::Phone) {
    // The phone's page asks as a phone: another `m` is some other list.
    const auto mode = asked.find(fields.requestMode);
    if (mode == asked.end() || !mode->is_string() ||
        mode->get<std::string>() != marketplace_->phone.requestMode)
      return false;
  } else if (!isFirstPage(asked, fields.requestPage)) {
    return false;
  }
  const auto words = asked.find(fields.requestWords);
  if (words == asked.end() || !words->is_string()) return false;
  // The page may join the words with other blanks than typed.
  return searchWords(utf8ToUtf16(words->get<std::string>())) == words_;
}

const std::vector<Listing>& ListingVerdict::listings() const {
  static const std::vector<Listing> none;
  return listings_ ? *listings_ : none;
}

bool ListingVerdict::wantsMore() const {
  if (where_ != Where::Phone) return false;
  const auto wanted = static_cast<std::size_t>(marketplace_->phone.listings);
  return !noMore_ && (!listings_ || listings_->size() < wanted);
}

void ListingVerdict::addPhoneListings(std::vector<Listing> listings,
                                      std::optional<long long> total) {
  if (!listings_) listings_.emplace();
  if (listings.empty()) noMore_ = true;
  const auto wanted = static_cast<std::size_t>(marketplace_->phone.listings);
  for (Listing& listing : listings) {
    if (listings_->size() == wanted) break;
    listings_->push_back(std::move(listing));
  }
  if (total && static_cast<long long>(listings_->size()) >= *total) noMore_ = true;
}

bool ListingVerdict::take(std::string_view requestAddress, std::string_view json) {
  if (!asksForTheseWords(requestAddress)) return false;
  const ListingInterface& fields = marketplace_->listingInterface;
  const Json answer = Json::parse(json, nullptr, false);
  if (!answer.is_object()) return false;
  const auto ret = answer.find(fields.ret);
  const auto data = answer.find(fields.data);
  const Json* items = nullptr;
  const Json* holder = nullptr;  // the object holding the listings and their summary
  if (data != answer.end() && data->is_object()) {
    if (const auto found = data->find(fields.items); found != data->end() && found->is_array()) {
      items = &*found;
      holder = &*data;
    }
    // Some answers nest their listings one level deeper.
    if (const auto inner = data->find(fields.data);
        items == nullptr && inner != data->end() && inner->is_object()) {
      if (const auto found = inner->find(fields.items);
          found != inner->end() && found->is_array()) {
        items = &*found;
        holder = &*inner;
      }
    }
  }
  std::vector<std::string> codes;
  if (ret != answer.end() && ret->is_array()) {
    for (const Json& code : *ret) {
      if (code.is_string()) codes.push_back(code.get<std::string>());
    }
  }
  if (codes.empty() && items == nullptr) return false;

  const bool success = !codes.empty() && codes.front().starts_with(fields.retSuccess);
  if (success || (codes.empty() && items != nullptr)) {
    // Past the wall: the seller verified or logged in, and the page asked again.
    wall_.reset();
    retrying_ = false;
    if (where_ == Where::Phone) {
      // Each page once: a page asked again (a token renewed) is not more listings.
      const Json asked = requestParamsOf(requestAddress, fields);
      const auto number = asked.find(fields.requestPage);
      const std::string key = number == asked.end() ? "" : number->dump();
      if (wantsMore() && pagesRead_.insert(key).second) {
        if (!listingAnswer_) listingAnswer_ = taken_;
        addPhoneListings(items ? listingsOf(*items, fields) : std::vector<Listing>{},
                         holder ? totalOf(*holder, fields) : std::nullopt);
      }
    } else if (!listings_) {
      // The first answer asked for these words is the page's: the page
      // draws its cards from it, and a later one (scrolling, a second ask)
      // is not what the seller's buyers see first.
      listings_ = items ? listingsOf(*items, fields) : std::vector<Listing>{};
      listingAnswer_ = taken_;
    }
    ++taken_;
    return true;
  }

  // What the failure says, with the address it sends the visitor to.
  std::u16string said;
  for (const std::string& code : codes) said += utf8ToUtf16(code) + u'\n';
  if (data != answer.end() && data->is_object()) said += textOf(*data, fields.failureAddress);
  const auto startsAny = [&](const std::vector<std::string>& prefixes) {
    return std::any_of(prefixes.begin(), prefixes.end(), [&](const std::string& prefix) {
      return codes.front().starts_with(prefix);
    });
  };
  if (containsAny(said, marketplace_->blockMarkers)) {
    wall_ = failed(FailureKind::Blocked, u"淘宝要求验证（验证码或拒绝访问）");
  } else if (codes.front().starts_with(fields.retSessionExpired)) {
    wall_ = failed(FailureKind::Login, u"淘宝的登录已失效，需要重新登录");
  } else {
    retrying_ = startsAny(fields.retTokenExpired);
  }
  ++taken_;
  return true;
}

bool ListingVerdict::knownFor(const Listing& listing) const {
  const KnownSeller& known = seller_.known();
  const auto has = [](const std::vector<std::u16string>& values, const std::u16string& value) {
    return !value.empty() && std::find(values.begin(), values.end(), value) != values.end();
  };
  return has(known.shopTitles, listing.shopTitle) || has(known.itemIds, listing.itemId);
}

ListingAnswer ListingVerdict::fromListings() const {
  ListingAnswer answer;
  int organic = 0;
  int position = 0;
  bool everyNick = true;
  for (const Listing& listing : *listings_) {
    ++position;
    if (!listing.ad) ++organic;
    everyNick = everyNick && !listing.nick.empty();
    const bool byNick =
        !seller_.isItem() && !listing.nick.empty() && listing.nick == seller_.text();
    const bool matches = seller_.isItem() ? listing.itemId == seller_.itemId()
                                          : byNick || (!listing.shopTitle.empty() &&
                                                       listing.shopTitle == seller_.text());
    // Where the listing names no nick, what an earlier answer saw beside the
    // nick (its shop's title, its items) still names the seller.
    const bool byKnown = !matches && listing.nick.empty() && knownFor(listing);
    if (!matches && !byKnown) continue;
    answer.places.push_back({position, listing.ad ? std::nullopt : std::optional<int>(organic),
                             listing.ad, listing.itemId, listing.title, listing.shopTitle, byNick,
                             byKnown});
  }
  if (!answer.places.empty()) {
    const ListingPlace& first = answer.places.front();
    answer.verdict = Verdict{Presence::Found, FailureKind::None, {}};
    answer.position = first.position;
    answer.organicPosition = first.organicPosition;
    answer.ad = first.ad;
    return answer;
  }
  // Every listing carries its item; a name is told apart only where every
  // listing names its seller, since a shop title may be the one the seller
  // did not type.
  if (seller_.isItem() || everyNick) {
    answer.verdict = Verdict{Presence::NotFound, FailureKind::None, {}};
    return answer;
  }
  const bool someNick = std::any_of(listings_->begin(), listings_->end(),
                                    [](const Listing& listing) { return !listing.nick.empty(); });
  answer.verdict =
      failed(FailureKind::NoNicks, std::u16string(someNick ? SomeNicksReason : NoNicksReason));
  return answer;
}

ListingAnswer ListingVerdict::decide(const PageVerdict& page, const PageFacts& facts,
                                     bool statusKnown, bool settled) const {
  if (auto misplaced = page.placeFailure(facts)) {
    // A wall answers at once; any other place may be a page still on its way.
    const bool wall =
        misplaced->failure == FailureKind::Login || misplaced->failure == FailureKind::Blocked;
    if (wall || settled) return verdictOnly(std::move(misplaced));
    return {};
  }
  if (wall_) return verdictOnly(wall_);
  if (!statusKnown) return {};
  if (facts.httpStatus >= 400) {
    return verdictOnly(failed(FailureKind::HttpStatus,
                              describeFetchError(FetchError::HttpError, facts.httpStatus)));
  }
  if (facts.httpStatus != 200) return verdictOnly(page.decide(facts));

  if (listings_ && wantsMore()) {
    // The phone's page gives the rest as it is scrolled, until it gives no more.
    if (!settled) return {};
    return verdictOnly(failed(FailureKind::ListingsCut, listingsCutReason(listings_->size())));
  }
  if (listings_) return fromListings();
  // The page's text, as the plain check reads it: an ID that any results
  // page holds (part of the words) proves nothing, and waits for listings.
  const Verdict onPage = page.decide(facts);
  if (onPage.presence == Presence::Found) return verdictOnly(onPage);
  if (retrying_ || !settled) return {};
  if (onPage.failure == FailureKind::AmbiguousId) return verdictOnly(onPage);
  return verdictOnly(failed(FailureKind::NoListings, std::u16string(NoListingsReason)));
}

}  // namespace marrowfen
