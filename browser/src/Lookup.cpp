// SPDX-License-Identifier: GPL-3.0-or-later
#include "Lookup.h"

#include <QTimer>
#include <QWebEnginePage>
#include <utility>

#include "SellerView.h"

namespace marrowfen::browser {

Lookup::Lookup(const Context& context, std::u16string itemName, SellerKey seller,
               std::function<void(QueryOutcome)> done)
    : context_(context),
      itemName_(std::move(itemName)),
      seller_(std::move(seller)),
      done_(std::move(done)) {}

Lookup::~Lookup() {
  // The view shows the page, so it goes first; the page before the profile.
  delete view_;
  delete watch_;
}

std::optional<QueryOutcome> Lookup::fieldProblem() const { return fieldNotice(itemName_, seller_); }

void Lookup::start() {
  if (std::optional<QueryOutcome> notice = fieldProblem()) {
    QTimer::singleShot(0, this, [this, notice] { finish(*notice); });
    return;
  }
  // From the event loop, as every later step of the visit.
  QTimer::singleShot(0, this, &Lookup::begin);
}

void Lookup::begin() {
  address_ = context_.options.marketplace.engineSearchAddress(itemName_);
  watch_ = new SettleWatch(
      context_.profile, context_.requests, context_.options,
      [this](const SettleWatch::Look& look) { read(look); }, [this] { capReached(); });
  tell(CheckStage::Searching);
  pageMade();
  watch_->load(address_);
}

void Lookup::meetWall(FailureKind kind) {
  const CheckStage wall =
      kind == FailureKind::Blocked ? CheckStage::Verification : CheckStage::Login;
  if (!onWall_ || wall != wall_) {
    onWall_ = true;
    watch_->stopCap();
    showToSeller(wall);
  }
}

void Lookup::leaveWall() {
  onWall_ = false;
  watch_->restartCap();
  tell(CheckStage::Searching);
}

void Lookup::showToSeller(CheckStage wall) {
  wall_ = wall;
  if (!view_) {
    view_ = new SellerView;
    view_->setPage(watch_->page());
    view_->placeNear(context_.near);
    connect(view_, &SellerView::closedBySeller, this, &Lookup::sellerClosed);
  }
  view_->showWall(wall);
  tell(wall);
  view_->show();
  raiseView();
  view_->setFocus(Qt::ActiveWindowFocusReason);
}

void Lookup::raiseView() {
  if (!view_ || !view_->isVisible()) return;
  view_->raise();
  view_->activateWindow();
}

void Lookup::tell(CheckStage stage) {
  if (context_.stage) context_.stage(stage);
}

void Lookup::sellerClosed() {
  if (finished_) return;
  const bool verification = wall_ == CheckStage::Verification;
  finish(outcomeOf(context_.options.marketplace, itemName_,
                   {Presence::Failed, verification ? FailureKind::Blocked : FailureKind::Login,
                    std::u16string(verification ? VerificationClosedReason : LoginClosedReason)}));
}

void Lookup::finish(QueryOutcome outcome) {
  if (finished_) return;
  finished_ = true;
  if (view_) view_->dismiss();
  if (watch_) watch_->stop();
  if (!outcome.isNotice()) {
    outcome.address = address_;
    if (watch_) {
      outcome.finalAddress = watch_->finalAddress();
      outcome.httpStatus = watch_->httpStatus();
    }
  }
  auto done = std::move(done_);
  deleteLater();
  if (done) done(std::move(outcome));
}

}  // namespace marrowfen::browser
