// SPDX-License-Identifier: GPL-3.0-or-later
#include "KeptPrinting.h"

#include <utility>

namespace marrowfen::cli {

KeptPrinting::KeptPrinting(AnswerPrinter* printer, std::vector<AnswerSubscriber*> subscribers,
                           bool group, Clock clock)
    : printer_(printer),
      subscribers_(std::move(subscribers)),
      group_(group && !subscribers_.empty()),
      clock_(std::move(clock)) {}

KeptPrinting::~KeptPrinting() { flush(); }

void KeptPrinting::answered(const Answer& answer) {
  if (held_.empty()) firstHeld_ = clock_();
  lastQuick_ = answer.took < QuickCheck;
  held_.push_back(answer);
  heldLines_.push_back(lineNumber_);
  // Nothing to wait for.
  if (subscribers_.empty()) flush();
}

void KeptPrinting::settle() {
  if (held_.empty()) return;
  if (!group_ || !lastQuick_ || clock_() - firstHeld_ >= GroupSpan) flush();
}

void KeptPrinting::flush() {
  if (held_.empty()) return;
  // A history that cannot be written has warned once; the answers are printed all the same.
  for (AnswerSubscriber* subscriber : subscribers_) subscriber->answeredAll(held_);
  if (printer_ != nullptr) {
    for (std::size_t i = 0; i < held_.size(); ++i) {
      printer_->setLineNumber(heldLines_[i]);
      printer_->answered(held_[i]);
    }
  }
  held_.clear();
  heldLines_.clear();
}

}  // namespace marrowfen::cli
