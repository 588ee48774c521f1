// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <filesystem>

namespace marrowfen {

// Keeps the browser engine's searches at a person's pace across every
// process of the seller's: the start of the last search is booked in a small
// file, and each search takes the next free moment at least `pace` after it.
class SearchPace {
 public:
  // An empty `file`, or one that cannot be used, keeps the pace within this
  // process only.
  SearchPace(std::filesystem::path file, std::chrono::milliseconds pace);

  // Books the next search and says how long to wait before starting it: two
  // paces at most, whatever the file holds. The booking is written under a
  // lock, so two processes asking at once get two moments `pace` apart.
  std::chrono::milliseconds reserve();

  std::chrono::milliseconds pace() const { return pace_; }

 private:
  std::filesystem::path file_;
  std::chrono::milliseconds pace_;
  std::chrono::milliseconds lastBooked_{0};  // since the epoch, by this process
};

}  // namespace marrowfen
