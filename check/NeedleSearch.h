#pragma once

#include <string>
#include <string_view>

namespace marrowfen {

// Looks for a needle in text that arrives in pieces, code unit by code unit,
// holding on only to what a match cut between two pieces still needs. An
// empty needle is never found.
class NeedleSearch {
 public:
  explicit NeedleSearch(std::u16string_view needle) : needle_(needle) {}

  // Searches `text` (what is left of earlier pieces followed by the newest
  // one), then trims it to the part a later piece could still complete.
  void search(std::u16string& text);

  bool found() const { return found_; }
  // Nothing more can change the answer.
  bool settled() const { return found_ || needle_.empty(); }

 private:
  bool contains(std::u16string_view text) const;

  std::u16string_view needle_;
  bool found_ = false;
};

}  // namespace marrowfen
