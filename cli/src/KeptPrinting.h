// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

#include "AnswerPrinter.h"
#include "marrowfen/check/Answer.h"
#include "marrowfen/check/AnswerSubscriber.h"

namespace marrowfen::cli {

// The command line's subscriber to the checker: tells each answer to the
// run's own subscribers, the history first, and only then prints it, so that
// a run killed at any moment has kept every answer it showed. One commit
// costs what many rows cost, so where answers come much faster than that (a
// batch from a file, no pace, a near server) an answer whose check was quick
// is held for a moment and told with those after it, in one go. Against the
// marketplace no check is that quick: each answer is told and printed as it
// comes.
class KeptPrinting : public AnswerSubscriber {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  // An answer whose look took less than this may be held...
  static constexpr std::chrono::milliseconds QuickCheck{10};
  // ...for this long at the most, unless the next check keeps it waiting.
  static constexpr std::chrono::milliseconds GroupSpan{50};

  // `printer` null prints nothing (a watch prints what changed, through its
  // subscribers). Without subscribers each answer is printed as it comes.
  // Answers are held only where `group`: a wait for a pace or for a line
  // still to be typed would hold them too.
  KeptPrinting(AnswerPrinter* printer, std::vector<AnswerSubscriber*> subscribers, bool group,
               Clock clock = std::chrono::steady_clock::now);
  ~KeptPrinting() override;
  KeptPrinting(const KeptPrinting&) = delete;
  KeptPrinting& operator=(const KeptPrinting&) = delete;

  // The batch line the next answer belongs to, if any.
  void setLineNumber(std::optional<long> lineNumber) { lineNumber_ = lineNumber; }

  void answered(const Answer& answer) override;
  // After a check: tells and prints what is held, unless answers are
  // grouped, the last one was quick and the first one held has waited less
  // than GroupSpan.
  void settle();
  // Tells and prints all that is held, before anything else is printed.
  void flush();

 private:
  AnswerPrinter* printer_;
  std::vector<AnswerSubscriber*> subscribers_;
  bool group_;
  Clock clock_;
  std::optional<long> lineNumber_;
  std::vector<Answer> held_;
  std::vector<std::optional<long>> heldLines_;
  bool lastQuick_ = false;
  std::chrono::steady_clock::time_point firstHeld_;
};

}  // namespace marrowfen::cli
