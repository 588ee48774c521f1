// SPDX-License-Identifier: GPL-3.0-or-later
#include "SearchLookup.h"

#include <QPointer>
#include <QWebEnginePage>
#include <utility>

#include "LoadFailureKind.h"
#include "marrowfen/check/ProxyVariables.h"

namespace marrowfen::browser {

namespace {
bool isWall(const std::optional<Verdict>& verdict) { return verdict && isWall(verdict->failure); }

// The empty document a tab holds before its page arrives.
bool blankDocument(const QString& document) {
  return document.trimmed().isEmpty() ||
         document.simplified() == QStringLiteral("<html><head></head><body></body></html>");
}
}  // namespace

SearchLookup::SearchLookup(const Context& context, Seller seller, std::u16string itemName,
                           SellerKey key, std::function<void(QueryOutcome)> done,
                           LookEvidence* evidence, Where where)
    : Lookup(context, std::move(itemName), std::move(key), std::move(done)),
      seller_(seller),
      listings_(this->itemName(), this->seller(), this->context().options.marketplace, where),
      evidence_(evidence),
      where_(where) {
  if (evidence_) {
    evidence_->pageForm = LookEvidence::PageForm::Document;
    evidence_->charset = "UTF-8";
  }
}

// The phone's view goes before its page, which the lookup's end deletes.
SearchLookup::~SearchLookup() = default;

void SearchLookup::pageMade() {
  // Scripts run as in a shown page, though no one sees this one yet.
  watch().page()->setVisible(true);
  if (where_ == Where::Phone) {
    phone_ = std::make_unique<PhoneView>(context().profile, watch().page(),
                                         context().options.marketplace.phone.userAgent);
  }
}

void SearchLookup::scrollWhenDue(bool settled) {
  if (!phone_ || scrolling_ || gaveUp_ || !listings_.hasListings() || !listings_.wantsMore())
    return;
  // A screen is read once the page has drawn what it asked for.
  const auto now = SettleWatch::Clock::now();
  if (!settled || now - lastScroll_ < context().options.marketplace.pageSettling.quiet) return;
  if (atEnd_ && listings_.listings().size() == listingsAtScroll_) {
    gaveUp_ = true;
    return;
  }
  scrolling_ = true;
  listingsAtScroll_ = listings_.listings().size();
  phone_->scrollOneScreen([self = QPointer<SearchLookup>(this)](bool atEnd) {
    if (!self) return;
    self->scrolling_ = false;
    self->atEnd_ = atEnd;
    self->lastScroll_ = SettleWatch::Clock::now();
  });
}

void SearchLookup::read(const SettleWatch::Look& look) {
  for (const SettleWatch::ListingExchange& answer : look.answers) {
    const bool taken = listings_.take(answer.address, answer.json);
    if (evidence_) keep(answer, taken);
  }
  if (look.document) {
    if (!blankDocument(*look.document)) sawText_ = true;
    if (evidence_) evidence_->page = look.document->toStdString();
    // Each reading is a page of its own: a fresh verdict, given a copy.
    verdict_ = std::make_unique<PageVerdict>(itemName(), seller(), context().options.marketplace);
    std::u16string text = look.document->toStdU16String();
    verdict_->take(text);
  }
  const bool settled = watch().settled();
  // A load that failed has no page of its own to read (the engine's error
  // page is not read): it ends here.
  if (settled && watch().loadError()) {
    failToLoad();
    return;
  }
  if (!verdict_) return;
  scrollWhenDue(settled);
  conclude(settled);
}

void SearchLookup::keep(const SettleWatch::ListingExchange& answer, bool taken) {
  ReceivedListingAnswer& kept = evidence_->listingAnswers.emplace_back();
  kept.address = answer.address;
  kept.forTheseWords = taken;
  kept.form =
      answer.received ? ReceivedListingAnswer::Form::Text : ReceivedListingAnswer::Form::Object;
  kept.text = answer.received.value_or(answer.json);
  // The verdict reads the first answer for this search that lists, and no later one.
  if (taken && !evidence_->answerRead && listings_.hasListings())
    evidence_->answerRead = evidence_->listingAnswers.size() - 1;
}

void SearchLookup::failToLoad() {
  const int netError = watch().loadErrorCode();
  std::u16string reason = u"浏览器无法打开页面（" + watch().loadError()->toStdU16String() + u"）";
  // The engine takes its proxy from the same variables, so it names it as the plain check does.
  if (const auto what = proxyLoadFailure(netError)) {
    if (const auto proxy = proxyVariableFor(address())) reason = proxyFailureReason(*what, *proxy);
  }
  FailureKind kind = loadFailureKind(netError);
  // Timed out before a byte of the page: through a proxy, it is the proxy
  // that said nothing, as when the page's own time runs out (capReached).
  if (loadTimedOut(netError) && !sawText_ && !watch().statusKnown()) {
    if (const auto proxy = proxyVariableFor(address())) {
      kind = FailureKind::Proxy;
      reason = proxyFailureReason(u"连接代理服务器超时", *proxy);
    }
  }
  finish(outcomeOf(context().options.marketplace, itemName(),
                   {Presence::Failed, kind, std::move(reason)}));
}

void SearchLookup::conclude(bool settled) {
  // Without listing data a quiet page may still be waiting to ask for it.
  const bool waited =
      listings_.hasListings() || SettleWatch::Clock::now() - watch().lastNavigation() >=
                                     context().options.marketplace.pageSettling.listingWait;
  // On the phone, a page with more to give is not done while it may still be scrolled.
  const bool scrolledOut = !listings_.hasListings() || !listings_.wantsMore() || gaveUp_;
  const ListingAnswer answer = listings_.decide(*verdict_, watch().facts(), watch().statusKnown(),
                                                settled && waited && scrolledOut);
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
  QueryOutcome outcome = outcomeOf(context().options.marketplace, itemName(), *answer.verdict);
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
    finish(outcomeOf(context().options.marketplace, itemName(),
                     {Presence::Failed, kind, std::u16string(LoginNeededReason)}));
  }
}

void SearchLookup::capReached() {
  // A load that failed as time ran out says more than the time.
  if (watch().loadError()) {
    failToLoad();
    return;
  }
  // Not a byte of the page in all that time: through a proxy, everything
  // comes from the proxy, so it is the proxy that said nothing. (The engine
  // does not show whether the proxy answered its tunnel request.)
  if (!sawText_ && !watch().statusKnown() && !listings_.hasListings()) {
    if (const auto proxy = proxyVariableFor(address())) {
      finish(outcomeOf(context().options.marketplace, itemName(),
                       {Presence::Failed, FailureKind::Proxy,
                        proxyFailureReason(u"连接代理服务器超时", *proxy)}));
      return;
    }
  }
  finish(outcomeOf(context().options.marketplace, itemName(),
                   {Presence::Failed, FailureKind::Timeout, std::u16string(NeverSettledReason)}));
}

}  // namespace marrowfen::browser
