// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>

// Presses of "查询" made while a query runs, each with the two boxes' texts as
// they were at the press, so that the seller may type the next words at once.
// They are answered one after another, in the order made.
class PressQueue {
 public:
  struct Press {
    std::u16string itemName;
    std::u16string wangwangId;
  };

  void add(Press press);
  // The oldest press, taken out of the queue; nothing when none waits.
  std::optional<Press> takeNext();
  std::size_t size() const { return presses_.size(); }
  bool empty() const { return presses_.empty(); }
  // Drops every waiting press: the window is closing.
  void clear() { presses_.clear(); }

 private:
  std::deque<Press> presses_;
};
