// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string_view>

#include "AnswerPrinter.h"
#include "AnswerSink.h"
#include "Forward.h"
#include "KeptPrinting.h"
#include "marrowfen/check/Answer.h"
#include "marrowfen/check/Checker.h"

namespace marrowfen::cli {

// The exit status for one answer.
int exitStatusFor(AnswerResult result);

// The command line's queries, one at a time through the checker (one
// session, the pace asked for, the engine as the only look with --browser),
// each answer told to the run's subscribers (the history, a watch) and then
// printed, and what each check saw kept with --evidence.
class CheckRun {
 public:
  // `groupAnswers`: answers that come quickly may be kept and printed a few at
  // a time (a batch from a file, without a pace).
  CheckRun(Console& console, const Options& options, BrowserMode* browser, const AnswerSink& answers,
           bool groupAnswers = false);

  // The engine could not be started: no further check can be made.
  bool engineMissing() const { return engineMissing_; }

  // `lineNumber`, in a batch, prefixes messages on standard error so the
  // reader can tell which line they belong to.
  int check(std::u16string_view itemName, std::u16string_view wangwangId,
            std::optional<long> lineNumber, Where where = Where::Pc);
  // Keeps and prints the answers still held, before anything else is said.
  void finish() { kept_.flush(); }

 private:
  Console& console_;
  AnswerPrinter printer_;
  KeptPrinting kept_;
  Checker checker_;
  EvidenceFolder* evidence_;
  bool engineMissing_ = false;
  bool secondLookMissingTold_ = false;
};

}  // namespace marrowfen::cli
