// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>

#include "Lookup.h"
#include "PhoneView.h"
#include "marrowfen/check/ListingVerdict.h"
#include "marrowfen/check/LookEvidence.h"
#include "marrowfen/check/PageVerdict.h"

namespace marrowfen::browser {

// A first-page check in the engine: reads the rendered document whenever it
// changes and the listing interface's answers as they come, and answers
// once the listing data or the ID shows, the page has settled, or the cap is
// reached. A login or block page fails headless; with the seller, it is
// shown to them, who may get past it.
//
// On the phone the page is seen in a PhoneView and read as a buyer scrolls
// it: a screen at a time, each once the page has been quiet for the settle
// watch's quiet time since the last (the page asks for its next listings
// near its end), until the listing verdict has read what it needs, or the
// page has reached its end and given nothing more in that time.
class SearchLookup final : public Lookup {
  Q_OBJECT

 public:
  // Whether a window may show the seller a login or block page.
  enum class Seller { Away, Watching };

  // `evidence`, when not null, receives the document as last read and every
  // listing answer the page received; it must outlive the lookup.
  SearchLookup(const Context& context, Seller seller, std::u16string itemName,
               SellerKey key, std::function<void(QueryOutcome)> done,
               LookEvidence* evidence = nullptr, Where where = Where::Pc);
  ~SearchLookup() override;

 private:
  bool sellerWatches() const override { return seller_ == Seller::Watching; }
  void pageMade() override;
  void read(const SettleWatch::Look& look) override;
  void capReached() override;
  void conclude(bool settled);
  // The page could not be loaded: fail with the engine's reason.
  void failToLoad();
  void wall(FailureKind kind);
  // Keeps one listing answer as received; `taken`: the verdict read it as
  // an answer for this search.
  void keep(const SettleWatch::ListingExchange& answer, bool taken);
  // On the phone: the next screen, when it is due.
  void scrollWhenDue(bool settled);

  Seller seller_;
  std::unique_ptr<PageVerdict> verdict_;  // of the last reading of the document
  ListingVerdict listings_;
  bool sawText_ = false;  // some reading held more than the empty document
  LookEvidence* evidence_;
  Where where_;
  std::unique_ptr<PhoneView> phone_;
  bool scrolling_ = false;
  bool atEnd_ = false;     // the last screen scrolled to reached the page's end
  bool gaveUp_ = false;    // at the end, and nothing more came
  std::size_t listingsAtScroll_ = 0;
  SettleWatch::Clock::time_point lastScroll_{};
};

}  // namespace marrowfen::browser
