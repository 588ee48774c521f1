// SPDX-License-Identifier: GPL-3.0-or-later
#include "marrowfen/app/PressQueue.h"

#include <utility>

void PressQueue::add(Press press) { presses_.push_back(std::move(press)); }

std::optional<PressQueue::Press> PressQueue::takeNext() {
  if (presses_.empty()) return std::nullopt;
  Press next = std::move(presses_.front());
  presses_.pop_front();
  return next;
}
