// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <filesystem>

namespace marrowfen::browser {

// Keeps searches at a person's pace across every process that shares a
// profile: the start of the last search is kept in a small file in the
// profile folder, and each search takes the next free moment at least `pace`
// after it.
class SearchPace {
 public:
  SearchPace(std::filesystem::path file, std::chrono::milliseconds pace);

  // Books the next search and says how long to wait before starting it: two
  // paces at most, whatever the file holds. The booking is written under a
  // lock, so two processes asking at once get two moments `pace` apart.
  std::chrono::milliseconds reserve();

 private:
  std::filesystem::path file_;
  std::chrono::milliseconds pace_;
};

}  // namespace marrowfen::browser
