// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <chrono>
#include <cstddef>

#include "marrowfen/browser/BrowserEngine.h"
#include "marrowfen/check/Answer.h"

namespace marrowfen::app {

// What the first status panel says of the query: what the one under way is
// doing, with how many presses wait their turn, and what an answer adds to
// its result line.
class QueryStatus {
 public:
  // A query starts with the plain check.
  void restart() { stage_ = Stage::Plain; }
  // The browser engine has taken over the check.
  void engineLooks() { stage_ = Stage::Browser; }
  // The engine's search waits its turn: searches are at least `gap` apart.
  void waitsForEngineTurn(std::chrono::milliseconds gap) {
    stage_ = Stage::Pacing;
    gap_ = gap;
  }
  // Where the engine's check with the seller stands.
  void follow(marrowfen::browser::CheckStage stage);

  // The engine's window waits for the seller: to log in, or to pass a check.
  bool waitsForSeller() const;
  // The text for the query under way while `waiting` presses wait.
  QString text(std::size_t waiting) const;

  // The reason of a failure; the listings' places when the engine read them.
  static QString answerText(const marrowfen::Answer& answer);
  // A link that no browser took.
  static QString noBrowserText();

 private:
  enum class Stage { Plain, Browser, Pacing, Login, Verification };
  Stage stage_ = Stage::Plain;
  std::chrono::milliseconds gap_{};
};

}  // namespace marrowfen::app
