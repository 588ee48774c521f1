// SPDX-License-Identifier: GPL-3.0-or-later
#include "KeptPrinting.h"

#include <utility>

namespace marrowfen::cli {

KeptPrinting::KeptPrinting(AnswerPrinter& printer, history::HistoryRecorder* history, bool group,
                           Clock clock)
    : printer_(printer), history_(history), group_(group), clock_(std::move(clock)) {}

KeptPrinting::~KeptPrinting() { flush(); }

void KeptPrinting::answered(const Answer& answer) {
  if (history_ == nullptr) {
    printer_.setLineNumber(lineNumber_);
    printer_.answered(answer);
    return;
  }
  if (held_.empty()) firstHeld_ = clock_();
  lastQuick_ = answer.took < QuickCheck;
  held_.push_back(answer);
  heldLines_.push_back(lineNumber_);
}

void KeptPrinting::settle() {
  if (held_.empty()) return;
  if (!group_ || !lastQuick_ || clock_() - firstHeld_ >= GroupSpan) flush();
}

void KeptPrinting::flush() {
  if (held_.empty()) return;
  // A history that cannot be written has warned once; the answers are printed all the same.
  history_->answeredAll(held_);
  for (std::size_t i = 0; i < held_.size(); ++i) {
    printer_.setLineNumber(heldLines_[i]);
    printer_.answered(held_[i]);
  }
  held_.clear();
  heldLines_.clear();
}

}  // namespace marrowfen::cli
