// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <span>

namespace marrowfen {

struct Answer;

// Told of every answer as soon as it is decided, before it is shown: the
// history keeps it, a watch compares it with the last one.
class AnswerSubscriber {
 public:
  virtual ~AnswerSubscriber() = default;
  virtual void answered(const Answer& answer) = 0;
  // Answers held back and told together, in the order they were decided (a
  // history keeps them in one go); by default each is told on its own.
  virtual void answeredAll(std::span<const Answer> answers);
};

}  // namespace marrowfen
