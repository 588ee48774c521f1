// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "marrowfen/check/FailureKind.h"
#include "marrowfen/check/Marketplace.h"
#include "marrowfen/check/Presence.h"
#include "marrowfen/check/SellerKey.h"

namespace marrowfen {

class NeedleSearch;

inline constexpr std::u16string_view IdInWordsReason = u"旺旺 ID 是搜索词的一部分，页面上无法分辨";
inline constexpr std::u16string_view NoListingsShownReason =
    u"结果页上没有宝贝列表，无法确认是否存在";
inline constexpr std::u16string_view IdInFixedTextReason =
    u"旺旺 ID 是淘宝页面自带文字的一部分，页面上无法分辨";

// Where a page came from, as the fetch (or a browser engine) saw it.
struct PageFacts {
  long httpStatus = 200;     // of the final response
  std::string finalAddress;  // where the redirects ended
  std::string finalHost;     // its host, lower case
  std::string finalPath;     // its path, without the query
  std::string finalQuery;    // its query, without "?"
  bool complete = true;      // the body arrived whole
};

struct Verdict {
  Presence presence = Presence::Failed;
  FailureKind failure = FailureKind::None;  // why it Failed
  std::u16string reason;                    // in words a seller understands
};

// Decides whether a page is the results page for the searched words, and if so
// whether the seller is on it. It reads the page's text as it arrives,
// looking for the ID, the words and the block markers in one pass, and keeps
// no more of the text than a match cut between two pieces needs:
//
// - a block marker in the text or the final address: failed, even beside the ID;
// - a search that ended on no search place of the marketplace: failed;
// - a final status other than 200: failed;
// - an ID the page holds whoever is listed (part of the searched words, or of
//   the page's fixed text, Marketplace::pageFixedTexts): failed, as the text cannot tell it from
//   the seller;
// - the ID in the text: found (also in a page that broke off part-way);
// - every word of the item name in the text, and a listing (see
//   Marketplace::listingMarkers): not found;
// - every word without a listing (listings drawn by script): failed;
// - otherwise the page is not the results page for these words: failed.
//
// A word counts as typed, HTML-escaped or JSON-escaped, with ASCII letters in
// any case. Words are separated by blanks (U+0020 or the ideographic U+3000).
// A name counts as typed, HTML- or JSON-escaped, and with its non-ASCII
// characters written as character references (&#x5C0F; &#23567;) or \u
// escapes, as pages write it in mark-up and inline JSON. An item counts where
// the page links it (`id=<digits>` ended by what ends a parameter, plain or
// JSON-escaped) or names it in inline listing data (`"nid":"<digits>"`).
class PageVerdict {
 public:
  // `marketplace` must outlive the verdict.
  PageVerdict(std::u16string_view itemName, const SellerKey& seller,
              const Marketplace& marketplace);
  ~PageVerdict();
  PageVerdict(PageVerdict&&) noexcept;
  PageVerdict& operator=(PageVerdict&&) noexcept;

  // Reads the next piece of the page's text. `text` holds what the verdict
  // kept of earlier pieces followed by the newest one; it leaves in it only
  // what a later piece may still need.
  void take(std::u16string& text);
  // A block marker was seen: nothing later can make this page an answer.
  bool settled() const;
  // What the verdict looks for, for a fetch that reads the page for it
  // (in its bytes where it can).
  NeedleSearch& search() { return *search_; }

  bool idFound() const;
  // Why no page text can tell this ID from the seller's: the reason, or empty.
  std::u16string_view ambiguity() const { return ambiguity_; }
  bool blocked() const;
  bool wordsNamed() const;
  // Whether the text shows a listing as a page drawn by the server does.
  bool listingsShown() const;

  // Why the page cannot be the results page whatever it says: a block page, or
  // a search that ended on another host or path. Nothing when it may be.
  std::optional<Verdict> placeFailure(const PageFacts& facts) const;
  // The answer for a page that arrived, whole or in part.
  Verdict decide(const PageFacts& facts) const;

 private:
  static constexpr std::size_t FirstMarker = 0;
  // Whether any of the needles [first, last) was found.
  bool anyFound(std::size_t first, std::size_t last) const;
  std::size_t idStart() const { return FirstMarker + marketplace_->blockMarkers.size(); }

  const Marketplace* marketplace_;
  std::u16string_view ambiguity_;
  // The needles [FirstMarker + markers, idEnd_) are the ID's forms.
  std::size_t idEnd_ = 0;
  // For each word, the needles [first, last) of its forms.
  std::vector<std::pair<std::size_t, std::size_t>> words_;
  // The listing markers' needles.
  std::pair<std::size_t, std::size_t> listingMarks_;
  std::unique_ptr<NeedleSearch> search_;
};

// The blank-separated words of an item name, in order, without empty ones.
std::vector<std::u16string> searchWords(std::u16string_view itemName);

}  // namespace marrowfen
