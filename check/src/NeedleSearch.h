// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace marrowfen {

struct Needle {
  std::u16string text;
  bool ignoreAsciiCase = false;  // A-Z and a-z match each other; nothing else folds
  // Once it is found nothing later in the text can change the answer (a page
  // that turns out to be a block page), so the rest need not be searched.
  bool settles = false;
};

// Looks for several needles at once in text that arrives in pieces, code unit
// by code unit, holding on only to what a match cut between two pieces still
// needs. A needle is found when it occurs anywhere in the whole text, however
// the text was cut. An empty needle is never found.
//
// The fetch hands a page to one of these: as decoded text through take(), or,
// where the needles can be looked for in the page's bytes, by markFound().
class NeedleSearch {
 public:
  explicit NeedleSearch(std::vector<Needle> needles);
  // One needle, matched exactly.
  explicit NeedleSearch(std::u16string_view needle);
  virtual ~NeedleSearch() = default;

  // Searches `text` (what is left of earlier pieces followed by the newest
  // one), then trims it to the part a later piece could still complete.
  // Virtual so that a test can stand in a search that fails as it reads.
  virtual void take(std::u16string& text);
  // Every needle that can be found has been, or one that settles was.
  bool settled() const { return pending_ == 0 || settledByNeedle_; }

  const std::vector<Needle>& needles() const { return needles_; }
  bool found(std::size_t needle) const { return found_[needle]; }
  // Found by other means (such as a search of the raw bytes).
  void markFound(std::size_t needle);

 private:
  std::vector<Needle> needles_;
  std::vector<bool> found_;
  std::size_t pending_ = 0;  // needles not found yet, empty ones not counted
  bool settledByNeedle_ = false;
  std::u16string folded_;  // scratch: the text with ASCII letters lowered
};

}  // namespace marrowfen
