// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Lookup.h"

namespace marrowfen::browser {

// The seller's login: the search for the words is shown from the start, and
// it is done once the page is a results page for those words. The outcome is
// Found when the page arrived and Failed when the seller closed it.
class LoginLookup final : public Lookup {
  Q_OBJECT

 public:
  LoginLookup(const Context& context, std::u16string itemName,
              std::function<void(QueryOutcome)> done);

 private:
  bool sellerWatches() const override { return true; }
  std::optional<QueryOutcome> fieldProblem() const override;
  void pageMade() override;
  void read(const SettleWatch::Look& look) override;
  void capReached() override;
  // The last reading shows the results for the words.
  bool onResults() const { return read_ && !misplaced_ && wordsNamed_; }

  bool read_ = false;
  std::optional<Verdict> misplaced_;
  bool wordsNamed_ = false;
};

}  // namespace marrowfen::browser
