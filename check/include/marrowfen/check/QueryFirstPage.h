// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "marrowfen/check/FailureKind.h"
#include "marrowfen/check/FetchOptions.h"
#include "marrowfen/check/ListingPlace.h"
#include "marrowfen/check/Marketplace.h"
#include "marrowfen/check/PageVerdict.h"
#include "marrowfen/check/SellerKey.h"

namespace marrowfen {

class FetchSession;
struct LookEvidence;

inline constexpr std::u16string_view FoundMark = u"[存在]";
inline constexpr std::u16string_view NotFoundMark = u"[不存在]";
inline constexpr std::u16string_view FailedMark = u"[查询失败]";
inline constexpr std::u16string_view EmptyItemNameNotice = u"宝贝名称不能为空！";
inline constexpr std::u16string_view EmptyWangwangNotice = u"旺旺不能为空！";

struct QueryOptions {
  // The front ends pass the one they loaded (loadMarketplace); tests serve
  // the shipped one on a local server.
  Marketplace marketplace{shippedMarketplace()};
  FetchOptions fetch;
  FetchSession* session = nullptr;  // reuse a session (batch mode); null opens one per query
  // When set, receives the page the query read, as it arrived; null keeps
  // nothing of it, as the query itself needs only its answer.
  LookEvidence* evidence = nullptr;
};

struct QueryOutcome {
  enum class Result { EmptyItemName, EmptyWangwang, Found, NotFound, Failed };
  Result result = Result::Failed;
  std::u16string line;                      // the result line; empty for a notice
  std::u16string notice;                    // why nothing was checked; empty otherwise
  std::u16string reason;                    // why the check failed; empty unless result == Failed
  FailureKind failure = FailureKind::None;  // the same, for scripts
  std::string address;                      // the search address; empty for a notice
  std::string finalAddress;  // where the search ended; empty when no response arrived
  long httpStatus = 0;       // of the final response; 0 when none arrived
  // Where the seller's listing stands among the page's listings (1-based, ads
  // counted) and whether it is an ad; known only when listing data was read.
  std::optional<int> position;
  std::optional<int> organicPosition;  // among the listings that are no ads; nothing for an ad
  std::optional<bool> ad;
  std::vector<ListingPlace> listings;  // every listing of the seller's; the first is the above
  bool isNotice() const {
    return result == Result::EmptyItemName || result == Result::EmptyWangwang;
  }
  bool operator==(const QueryOutcome&) const = default;
};

// The notice for a field that gives nothing to check: an item name without a
// word (empty or blanks only), or an ID empty once the blanks at its ends are
// removed. Nothing when both can be checked.
std::optional<QueryOutcome> fieldNotice(std::u16string_view itemName, const SellerKey& seller);

// Checks whether `wangwangId`, without blanks at its ends, occurs on the first
// page of search results for `itemName`. A field that gives nothing to check
// yields its notice (see fieldNotice) and makes no request. Only the
// results page for these words gives an answer (see PageVerdict); a check that
// could not be made, or a page that is no such results page (a login, captcha
// or error page), yields the line head + item name + FailedMark with a reason.
// Never throws.
QueryOutcome QueryFirstPage(std::u16string_view itemName, std::u16string_view wangwangId,
                            const QueryOptions& options = {});
// The same for a seller already read from the field.
QueryOutcome QueryFirstPage(std::u16string_view itemName, const SellerKey& seller,
                            const QueryOptions& options = {});

// The outcome a verdict on the results page for `itemName` gives: its result
// line (under the marketplace's line head), with the reason when the check
// failed. Any way of looking at the page reports through it.
QueryOutcome outcomeOf(const Marketplace& marketplace, std::u16string_view itemName,
                       const Verdict& verdict);

}  // namespace marrowfen
