// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "marrowfen/check/Marketplace.h"
#include "marrowfen/check/PageVerdict.h"

namespace marrowfen {

inline constexpr std::u16string_view NoListingsReason = u"没有读到宝贝列表";

// One listing of the page, as the listing interface gave it.
struct Listing {
  std::u16string itemId;
  std::u16string nick;       // the seller's Wangwang ID
  std::u16string shopTitle;  // what the card shows instead
  bool ad = false;
};

// The answer from what a browser saw of today's page, or nothing while it
// may still bring one.
struct ListingAnswer {
  std::optional<Verdict> verdict;
  std::optional<int> position;  // 1-based among the page's listings, ads counted
  std::optional<bool> ad;
};

// Decides from the page's listing data, which alone names sellers on today's
// page (the cards show shop titles). Fed with each answer of the listing
// interface and the page as the engine read it:
//
// - a wall on the page, in its address, or in an answer's `ret` (verify the
//   visitor, login gone): failed;
// - a page on no search place (a blank page before the search has loaded,
//   say): failed once it has settled;
// - a main document whose status is not 200: failed;
// - listing data read: found when a listing's nick or shop title is the ID,
//   exactly; absent otherwise, whatever the page's text says;
// - no listing data yet: the ID in the page is found; the page asking again
//   for a new token waits; a page that has settled (`settled`) without any
//   is failed with NoListingsReason, never absent.
class ListingVerdict {
 public:
  // `marketplace` must outlive the verdict.
  ListingVerdict(std::u16string_view wangwangId, const Marketplace& marketplace);

  // One answer of the listing interface, as JSON text (the object JSONP hands
  // its callback, or a fetch's body). False when it is not such an answer.
  bool take(std::string_view json);

  bool hasListings() const { return listings_.has_value(); }
  const std::vector<Listing>& listings() const;
  // A wall the listing interface reported, if any.
  const std::optional<Verdict>& wall() const { return wall_; }

  // `statusKnown`: the main document has loaded, so facts.httpStatus is its
  // status; until then only a wall can answer.
  ListingAnswer decide(const PageVerdict& page, const PageFacts& facts, bool statusKnown,
                       bool settled) const;

 private:
  std::u16string id_;
  const Marketplace* marketplace_;
  std::optional<std::vector<Listing>> listings_;  // from the first successful answer
  std::optional<Verdict> wall_;
  bool retrying_ = false;  // the last answer asked for a new token
};

}  // namespace marrowfen
