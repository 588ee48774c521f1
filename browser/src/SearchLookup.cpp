// SPDX-License-Identifier: GPL-3.0-or-later
#include "SearchLookup.h"

#include <QWebEnginePage>
#include <utility>

#include "LoadFailureKind.h"

namespace marrowfen::browser {

namespace {
bool isWall(const std::optional<Verdict>& verdict) { return verdict && isWall(verdict->failure); }
}  // namespace

SearchLookup::SearchLookup(const Context& context, Seller seller, std::u16string itemName,
                           std::u16string wangwangId, std::function<void(QueryOutcome)> done)
    : Lookup(context, std::move(itemName), std::move(wangwangId), std::move(done)),
      seller_(seller),
      listings_(this->itemName(), this->seller(), this->context().options.marketplace) {}

void SearchLookup::pageMade() {
  // Scripts run as in a shown page, though no one sees this one yet.
  watch().page()->setVisible(true);
}

void SearchLookup::read(const SettleWatch::Look& look) {
  for (const auto& [request, answer] : look.answers) listings_.take(request, answer);
  if (look.document) {
    // Each reading is a page of its own: a fresh verdict, given a copy.
    verdict_ = std::make_unique<PageVerdict>(itemName(), seller(), context().options.marketplace);
    std::u16string text = look.document->toStdU16String();
    verdict_->take(text);
  }
  if (!verdict_) return;
  const bool settled = watch().settled();
  if (settled && watch().loadError()) {
    finish(outcomeOf(itemName(),
                     {Presence::Failed, loadFailureKind(watch().loadErrorCode()),
                      u"浏览器无法打开页面（" + watch().loadError()->toStdU16String() + u"）"}));
    return;
  }
  conclude(settled);
}

void SearchLookup::conclude(bool settled) {
  // Without listing data a quiet page may still be waiting to ask for it.
  const bool waited =
      listings_.hasListings() ||
      SettleWatch::Clock::now() - watch().lastNavigation() >= context().options.listingWait;
  const ListingAnswer answer =
      listings_.decide(*verdict_, watch().facts(), watch().statusKnown(), settled && waited);
  if (isWall(answer.verdict)) {
    wall(answer.verdict->failure);
    return;
  }
  if (onWall()) leaveWall();
  if (!answer.verdict) return;
  // What the page drew from a body still being read is judged with it.
  if (!listings_.hasListings() && answer.verdict->presence == Presence::Found &&
      watch().reading() > 0)
    return;
  QueryOutcome outcome = outcomeOf(itemName(), *answer.verdict);
  outcome.position = answer.position;
  outcome.organicPosition = answer.organicPosition;
  outcome.ad = answer.ad;
  outcome.listings = answer.places;
  finish(std::move(outcome));
}

void SearchLookup::wall(FailureKind kind) {
  if (sellerWatches()) {
    meetWall(kind);
  } else {
    finish(outcomeOf(itemName(), {Presence::Failed, kind, std::u16string(LoginNeededReason)}));
  }
}

void SearchLookup::capReached() {
  finish(outcomeOf(itemName(),
                   {Presence::Failed, FailureKind::Timeout, std::u16string(NeverSettledReason)}));
}

}  // namespace marrowfen::browser
