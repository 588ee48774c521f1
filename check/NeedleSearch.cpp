#include "check/NeedleSearch.h"

#include <algorithm>

namespace marrowfen {

void NeedleSearch::search(std::u16string& text) {
  if (settled()) {
    text.clear();
    return;
  }
  if (text.find(needle_) != std::u16string::npos) {
    found_ = true;
    text.clear();
    return;
  }
  // A match cut by the next piece starts within the last needle-length-1 units.
  const std::size_t keep = std::min(text.size(), needle_.size() - 1);
  text.erase(0, text.size() - keep);
}

}  // namespace marrowfen
