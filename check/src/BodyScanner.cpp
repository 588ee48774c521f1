// SPDX-License-Identifier: GPL-3.0-or-later
#include "BodyScanner.h"

#include "ByteNeedleSearch.h"
#include "NeedleSearch.h"

namespace marrowfen {

BodyScanner::BodyScanner(Encoding encoding, NeedleSearch& search, std::size_t maxHeldBytes)
    : search_(&search),
      decoder_(encoding),
      byteSearch_(ByteNeedleSearch::make(encoding, search, maxHeldBytes)) {}

BodyScanner::~BodyScanner() = default;
BodyScanner::BodyScanner(BodyScanner&&) noexcept = default;
BodyScanner& BodyScanner::operator=(BodyScanner&&) noexcept = default;

void BodyScanner::take(std::string_view bytes, bool last) {
  if (byteSearch_) {
    byteSearch_->take(bytes, last);
    if (!byteSearch_->handingOver()) return;
    // Decoding goes on from a character boundary among the bytes held, where
    // the decoder has nothing pending yet.
    const std::string rest = byteSearch_->takeOver();
    byteSearch_.reset();
    decoder_.decode(rest, last, text_);
  } else {
    decoder_.decode(bytes, last, text_);
  }
  search_->take(text_);
}

}  // namespace marrowfen
