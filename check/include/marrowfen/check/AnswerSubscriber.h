// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace marrowfen {

struct Answer;

// Told of every answer as soon as it is decided, before it is shown: the
// history keeps it, a watch compares it with the last one.
class AnswerSubscriber {
 public:
  virtual ~AnswerSubscriber() = default;
  virtual void answered(const Answer& answer) = 0;
};

}  // namespace marrowfen
