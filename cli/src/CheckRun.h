// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string_view>

#include "AnswerPrinter.h"
#include "Forward.h"
#include "marrowfen/check/Answer.h"
#include "marrowfen/check/Checker.h"

namespace marrowfen::cli {

// The exit status for one answer.
int exitStatusFor(AnswerResult result);

// The command line's queries, one at a time through the checker (one
// session, the pace asked for, the engine as the only look with --browser),
// each answer printed as it is decided; a watch prints what changed instead.
class CheckRun {
 public:
  // Each answer goes to `answers` (the history, a watch) before it is printed.
  CheckRun(Console& console, const Options& options, BrowserMode* browser,
           AnswerSubscriber* answers);

  // The engine could not be started: no further check can be made.
  bool engineMissing() const { return engineMissing_; }

  // `lineNumber`, in a batch, prefixes messages on standard error so the
  // reader can tell which line they belong to.
  int check(std::u16string_view itemName, std::u16string_view wangwangId,
            std::optional<long> lineNumber);

 private:
  Console& console_;
  AnswerPrinter printer_;
  Checker checker_;
  bool engineMissing_ = false;
};

}  // namespace marrowfen::cli
