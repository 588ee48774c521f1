// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "marrowfen/check/ListingPlace.h"
#include "marrowfen/check/Marketplace.h"
#include "marrowfen/check/PageVerdict.h"
#include "marrowfen/check/SellerKey.h"
#include "marrowfen/check/Where.h"

namespace marrowfen {

inline constexpr std::u16string_view NoListingsReason = u"没有读到宝贝列表";
inline constexpr std::u16string_view NoNicksReason =
    u"宝贝列表里没有旺旺 ID，无法确认：请改填店铺名或宝贝链接";
inline constexpr std::u16string_view SomeNicksReason =
    u"宝贝列表里有的宝贝没有旺旺 ID，无法确认：请改填店铺名或宝贝链接";

// One listing of the page, as the listing interface gave it.
struct Listing {
  std::u16string itemId;
  std::u16string nick;       // the seller's Wangwang ID, when the entry carries it
  std::u16string shopTitle;  // what the card shows instead
  std::u16string title;      // plain text
  bool ad = false;
};

// The answer from what a browser saw of today's page, or nothing while it
// may still bring one. `position` and `ad` describe the first of `places`.
struct ListingAnswer {
  std::optional<Verdict> verdict;
  std::optional<int> position;
  std::optional<int> organicPosition;
  std::optional<bool> ad;
  std::vector<ListingPlace> places;  // every listing of the seller's, in order
};

// Decides from the page's listing data, which alone names sellers on today's
// page (the cards show shop titles). Fed with each answer of the listing
// interface, with the address it was asked at, and the page as the engine
// read it:
//
// - only answers asked for these words (`q` in the request's `data.params`)
//   on the first page count; the interface also serves recommendation feeds;
// - a wall on the page, in its address, or in such an answer's `ret` (verify
//   the visitor, login gone): failed;
// - a page on no search place (a blank page before the search has loaded,
//   say): failed once it has settled;
// - a main document whose status is not 200: failed;
// - listing data read: found when a listing carries the key (an item's ID;
//   a name as the nick or the shop's title, exactly), or, where it carries
//   no nick, a shop title or item the key knows (SellerKey::known); absent
//   only when every
//   listing carries what the key is matched on: an item ID always, a nick
//   not always (failed with FailureKind::NoNicks then);
// - no listing data yet: the ID in the page is found; the page asking again
//   for a new token waits; a page that has settled (`settled`) without any
//   is failed with NoListingsReason, never absent.
//
// On the phone (Where::Phone) the page asks for its listings a few at a time
// as it is scrolled: every answer for these words asked with the phone's
// `m` counts, each page of them once, in the order they came, until the
// marketplace's `phone.listings` have been read or the interface says there
// are no more (an answer without listings, or its `totalResults` reached).
// Only then is the seller found or absent among them; a page that has
// settled before (`settled`: it gives no more however it is scrolled) is
// failed with FailureKind::ListingsCut.
class ListingVerdict {
 public:
  // `marketplace` must outlive the verdict.
  ListingVerdict(std::u16string_view itemName, SellerKey seller, const Marketplace& marketplace,
                 Where where = Where::Pc);

  // One answer of the listing interface, as JSON text (the object JSONP hands
  // its callback, or a fetch's body), and the address it was asked at. False
  // when it is not such an answer, or not one for this search.
  bool take(std::string_view requestAddress, std::string_view json);

  bool hasListings() const { return listings_.has_value(); }
  const std::vector<Listing>& listings() const;
  // On the phone: fewer listings read than an answer needs, and the
  // interface has not said there are no more. Never on the computer's page,
  // whose first answer is all it reads.
  bool wantsMore() const;
  // Which answer taken (0-based) the listings came from; nothing before.
  std::optional<std::size_t> listingAnswer() const { return listingAnswer_; }
  // A wall the listing interface reported, if any.
  const std::optional<Verdict>& wall() const { return wall_; }

  // `statusKnown`: the main document has loaded, so facts.httpStatus is its
  // status; until then only a wall can answer.
  ListingAnswer decide(const PageVerdict& page, const PageFacts& facts, bool statusKnown,
                       bool settled) const;

 private:
  bool asksForTheseWords(std::string_view requestAddress) const;
  ListingAnswer fromListings() const;
  // Adds the phone's answer's listings, of which the search has `total` in all.
  void addPhoneListings(std::vector<Listing> listings, std::optional<long long> total);
  bool knownFor(const Listing& listing) const;

  std::vector<std::u16string> words_;
  SellerKey seller_;
  const Marketplace* marketplace_;
  Where where_;
  std::optional<std::vector<Listing>> listings_;  // from the first successful answer (pc)
  std::set<std::string> pagesRead_;               // the phone's pages already taken
  bool noMore_ = false;  // the interface said the phone's search has no more listings
  std::optional<std::size_t> listingAnswer_;
  std::size_t taken_ = 0;
  std::optional<Verdict> wall_;
  bool retrying_ = false;  // the last answer asked for a new token
};

// The reason a phone's page that stopped after `read` listings gives.
std::u16string listingsCutReason(std::size_t read);

// A listing's title as the card reads: the page's marks (`<span class=H>`)
// and character references removed.
std::u16string plainTitle(std::u16string_view marked);

}  // namespace marrowfen
