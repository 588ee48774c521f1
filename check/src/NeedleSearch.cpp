// SPDX-License-Identifier: GPL-3.0-or-later
#include "NeedleSearch.h"

#include <string.h>  // memmem

#include <algorithm>

#include "AsciiCase.h"

namespace marrowfen {

namespace {

// glibc's memmem skips through the bytes far faster than a unit-by-unit
// scan; a match at an odd byte offset straddles two units and is no match.
bool contains(std::u16string_view text, std::u16string_view needle) {
  const auto* bytes = reinterpret_cast<const char*>(text.data());
  const std::size_t size = text.size() * sizeof(char16_t);
  const std::size_t needleSize = needle.size() * sizeof(char16_t);
  for (std::size_t from = 0; from + needleSize <= size;) {
    const void* hit = memmem(bytes + from, size - from, needle.data(), needleSize);
    if (hit == nullptr) return false;
    const auto at = static_cast<std::size_t>(static_cast<const char*>(hit) - bytes);
    if (at % sizeof(char16_t) == 0) return true;
    from = at + 1;
  }
  return false;
}

}  // namespace

NeedleSearch::NeedleSearch(std::vector<Needle> needles)
    : needles_(std::move(needles)), found_(needles_.size(), false) {
  for (Needle& needle : needles_) {
    if (needle.text.empty()) continue;
    ++pending_;
    if (needle.ignoreAsciiCase) lowerAsciiInPlace(needle.text);
  }
}

NeedleSearch::NeedleSearch(std::u16string_view needle)
    : NeedleSearch(std::vector<Needle>{{std::u16string(needle)}}) {}

void NeedleSearch::markFound(std::size_t needle) {
  if (found_[needle] || needles_[needle].text.empty()) return;
  found_[needle] = true;
  --pending_;
  if (needles_[needle].settles) settledByNeedle_ = true;
}

void NeedleSearch::take(std::u16string& text) {
  if (settled()) {
    text.clear();
    return;
  }
  bool foldedReady = false;
  std::size_t longestPending = 0;
  for (std::size_t i = 0; i < needles_.size(); ++i) {
    const Needle& needle = needles_[i];
    if (found_[i] || needle.text.empty()) continue;
    if (needle.ignoreAsciiCase && !foldedReady) {
      folded_.assign(text);
      lowerAsciiInPlace(folded_);
      foldedReady = true;
    }
    if (contains(needle.ignoreAsciiCase ? std::u16string_view(folded_) : text, needle.text)) {
      markFound(i);
    } else {
      longestPending = std::max(longestPending, needle.text.size());
    }
  }
  if (settled()) {
    text.clear();
    return;
  }
  // A match cut by the next piece starts within the last needle-length-1 units.
  const std::size_t keep = std::min(text.size(), longestPending - 1);
  text.erase(0, text.size() - keep);
}

}  // namespace marrowfen
