// SPDX-License-Identifier: GPL-3.0-or-later
#include "CheckRun.h"

#include <chrono>

#include "BrowserMode.h"
#include "Console.h"
#include "EngineTurn.h"
#include "EvidenceFolder.h"
#include "ExitStatus.h"
#include "Options.h"

namespace marrowfen::cli {

namespace {

CheckerOptions checkerOptions(Console& console, const Options& options, const AnswerSink& answers) {
  CheckerOptions checking;
  checking.query.marketplace = options.marketplace;
  checking.pace = std::chrono::duration_cast<std::chrono::steady_clock::duration>(options.pace);
  checking.engineUse = options.browser ? EngineUse::Only : EngineUse::SecondLook;
  checking.engineSearchBook = engineSearchBook();
  checking.enginePaceWait = [&console](std::chrono::milliseconds wait,
                                       std::chrono::milliseconds gap) {
    tellEngineWait(console, wait, gap);
  };
  checking.keepEvidence = answers.evidence != nullptr;
  checking.memory = answers.memory;
  return checking;
}

}  // namespace

int exitStatusFor(AnswerResult result) {
  switch (result) {
    case AnswerResult::Found:
      return ExitFound;
    case AnswerResult::Absent:
      return ExitNotFound;
    default:
      return ExitOther;
  }
}

CheckRun::CheckRun(Console& console, const Options& options, BrowserMode* browser,
                   const AnswerSink& answers, bool groupAnswers)
    : console_(console),
      printer_(console, options.json),
      // A watch prints what changed, not the answers, and compares each
      // answer with the last one kept: its answers are kept one by one.
      kept_(options.watch ? nullptr : &printer_, answers.subscribers,
            groupAnswers && !options.watch),
      checker_(checkerOptions(console, options, answers), browser),
      evidence_(answers.evidence) {
  checker_.subscribe(kept_);
}

int CheckRun::check(std::u16string_view itemName, std::u16string_view wangwangId,
                    std::optional<long> lineNumber, Where where) {
  kept_.setLineNumber(lineNumber);
  const CheckReport report = checker_.check(itemName, wangwangId, {}, where);
  if (!report.answer) {
    kept_.flush();
    engineMissing_ = true;
    console_.err(u"marrowfen-check: ", report.engineUnavailable);
    return ExitOther;
  }
  if (!report.engineUnavailable.empty() && !secondLookMissingTold_) {
    // The plain answer stands; said once a run, not at every line of a batch.
    secondLookMissingTold_ = true;
    console_.err(u"marrowfen-check: 浏览器引擎无法再看一次，以下为普通查询的答案：",
                 report.engineUnavailable);
  }
  if (report.answer->isNotice()) {
    kept_.flush();
    printer_.setLineNumber(lineNumber);
    printer_.notice(*report.answer);
  } else {
    // Nothing was looked at for a notice: there is nothing to keep.
    if (evidence_) evidence_->keep(*report.answer, lineNumber, report.evidence);
    kept_.settle();
  }
  return exitStatusFor(report.answer->result);
}

}  // namespace marrowfen::cli
