// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "marrowfen/check/AsciiCase.h"
#include "marrowfen/check/TextSink.h"

namespace marrowfen {

struct Needle {
  std::u16string text;
  bool ignoreAsciiCase = false;  // A-Z and a-z match each other; nothing else folds
};

// Looks for several needles at once in text that arrives in pieces, code unit
// by code unit, holding on only to what a match cut between two pieces still
// needs. A needle is found when it occurs anywhere in the whole text, however
// the text was cut. An empty needle is never found.
class NeedleSearch : public TextSink {
 public:
  explicit NeedleSearch(std::vector<Needle> needles);
  // One needle, matched exactly.
  explicit NeedleSearch(std::u16string_view needle);

  // Searches `text` (what is left of earlier pieces followed by the newest
  // one), then trims it to the part a later piece could still complete.
  void take(std::u16string& text) override;
  // Every needle that can be found has been.
  bool settled() const override { return pending_ == 0; }
  NeedleSearch* needleSearch() override { return this; }

  const std::vector<Needle>& needles() const { return needles_; }
  bool found(std::size_t needle) const { return found_[needle]; }
  // Found by other means (such as a search of the raw bytes).
  void markFound(std::size_t needle);

 private:
  std::vector<Needle> needles_;
  std::vector<bool> found_;
  std::size_t pending_ = 0;  // needles not found yet, empty ones not counted
  bool anyFolded_ = false;
  std::u16string folded_;  // scratch: the text with ASCII letters lowered
};

}  // namespace marrowfen
