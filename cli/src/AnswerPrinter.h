// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>

#include "Forward.h"
#include "marrowfen/check/AnswerSubscriber.h"

namespace marrowfen::cli {

// Prints each answer as it is decided: the result line, with the reason and
// the search address on standard error when the check failed, or one line of
// JSON. A notice goes to standard error (or as JSON) too, though it is no
// answer. A failed write is kept by the console.
class AnswerPrinter : public AnswerSubscriber {
 public:
  AnswerPrinter(Console& console, bool json) : console_(console), json_(json) {}

  // The batch line the next answer belongs to, if any.
  void setLineNumber(std::optional<long> lineNumber) { lineNumber_ = lineNumber; }

  void answered(const Answer& answer) override;
  void notice(const Answer& answer);

 private:
  // Prefixes messages on standard error so that a batch's reader can tell
  // which line they belong to.
  std::u16string where() const;

  Console& console_;
  bool json_;
  std::optional<long> lineNumber_;
};

}  // namespace marrowfen::cli
