// SPDX-License-Identifier: GPL-3.0-or-later
#include "LoginLookup.h"

#include <utility>

#include "marrowfen/check/PageVerdict.h"

namespace marrowfen::browser {

LoginLookup::LoginLookup(const Context& context, std::u16string itemName,
                         std::function<void(QueryOutcome)> done)
    : Lookup(context, std::move(itemName), {}, std::move(done)) {}

std::optional<QueryOutcome> LoginLookup::fieldProblem() const {
  std::optional<QueryOutcome> notice = Lookup::fieldProblem();
  // Logging in needs no ID.
  if (notice && notice->result == QueryOutcome::Result::EmptyWangwang) notice.reset();
  return notice;
}

void LoginLookup::pageMade() { showToSeller(CheckStage::Login); }

void LoginLookup::read(const SettleWatch::Look& look) {
  if (look.document) {
    PageVerdict verdict(itemName(), {}, context().options.marketplace);
    std::u16string text = look.document->toStdU16String();
    verdict.take(text);
    read_ = true;
    misplaced_ = verdict.placeFailure(watch().facts());
    wordsNamed_ = verdict.wordsNamed();
    if (misplaced_ && isWall(misplaced_->failure)) {
      meetWall(misplaced_->failure);
    } else if (onWall() && !misplaced_) {
      leaveWall();
    }
  }
  if (!read_) return;
  // The seller may still be finding the way.
  if (watch().settled() && !onWall() && onResults()) {
    finish(outcomeOf(context().options.marketplace, itemName(), {Presence::Found, {}, {}}));
  }
}

void LoginLookup::capReached() {
  // A results page that keeps changing is still the results page.
  if (onResults()) {
    finish(outcomeOf(context().options.marketplace, itemName(), {Presence::Found, {}, {}}));
  } else {
    watch().restartCap();
  }
}

}  // namespace marrowfen::browser
