// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <optional>
#include <string_view>

#include "Forward.h"
#include "marrowfen/check/FetchSession.h"
#include "marrowfen/check/QueryFirstPage.h"

namespace marrowfen::cli {

// The exit status for one outcome.
int exitStatusFor(QueryOutcome::Kind kind);

// Runs queries one at a time over one session, at the pace asked for, and
// prints each outcome as it is decided.
class Checker {
 public:
  // With a browser mode the checks go through the engine.
  // Each answer goes to `answers` (the history, a watch) before it is printed.
  Checker(Console& console, const Options& options, BrowserMode* browser, AnswerSubscriber* answers)
      : console_(console), options_(options), browser_(browser), answers_(answers) {}

  // The engine could not be started: no further check can be made.
  bool engineMissing() const { return engineMissing_; }

  // `lineNumber`, in a batch, prefixes messages on standard error so the
  // reader can tell which line they belong to.
  int check(std::u16string_view itemName, std::u16string_view wangwangId,
            std::optional<long> lineNumber);

 private:
  using Clock = std::chrono::steady_clock;

  static std::optional<QueryOutcome> proxyFailure(std::u16string_view itemName);

  Console& console_;
  const Options& options_;
  BrowserMode* browser_;
  AnswerSubscriber* answers_;
  bool engineMissing_ = false;
  // One kept-alive connection for all the queries.
  FetchSession session_;
  std::optional<Clock::time_point> lastRequestEnd_;
};

}  // namespace marrowfen::cli
