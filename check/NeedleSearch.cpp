#include "check/NeedleSearch.h"

#include <string.h>  // memmem

#include <algorithm>

namespace marrowfen {

// glibc's memmem skips through the bytes far faster than a unit-by-unit
// scan; a match at an odd byte offset straddles two units and is no match.
bool NeedleSearch::contains(std::u16string_view text) const {
  const auto* bytes = reinterpret_cast<const char*>(text.data());
  const std::size_t size = text.size() * sizeof(char16_t);
  const std::size_t needleSize = needle_.size() * sizeof(char16_t);
  for (std::size_t from = 0; from + needleSize <= size;) {
    const void* hit = memmem(bytes + from, size - from, needle_.data(), needleSize);
    if (hit == nullptr) return false;
    const auto at = static_cast<std::size_t>(static_cast<const char*>(hit) - bytes);
    if (at % sizeof(char16_t) == 0) return true;
    from = at + 1;
  }
  return false;
}

void NeedleSearch::search(std::u16string& text) {
  if (settled()) {
    text.clear();
    return;
  }
  if (contains(text)) {
    found_ = true;
    text.clear();
    return;
  }
  // A match cut by the next piece starts within the last needle-length-1 units.
  const std::size_t keep = std::min(text.size(), needle_.size() - 1);
  text.erase(0, text.size() - keep);
}

}  // namespace marrowfen
