// SPDX-License-Identifier: GPL-3.0-or-later
#include "BodyScanner.h"

#include "ByteNeedleSearch.h"
#include "marrowfen/check/NeedleSearch.h"
#include "marrowfen/check/TextSink.h"

namespace marrowfen {

BodyScanner::BodyScanner(std::string_view charset, TextSink* sink, std::size_t maxHeldBytes)
    : charset_(charset), sink_(sink) {
  if (NeedleSearch* needles = sink_ ? sink_->needleSearch() : nullptr) {
    byteSearch_ = ByteNeedleSearch::make(charset_, *needles, maxHeldBytes);
  }
  if (!byteSearch_) decoder_.emplace(charset_);
}

BodyScanner::~BodyScanner() = default;
BodyScanner::BodyScanner(BodyScanner&&) noexcept = default;
BodyScanner& BodyScanner::operator=(BodyScanner&&) noexcept = default;

void BodyScanner::take(std::string_view bytes, bool last) {
  if (byteSearch_) {
    byteSearch_->take(bytes, last);
    if (!byteSearch_->handingOver()) return;
    // Decoding goes on from a character boundary among the bytes held.
    const std::string rest = byteSearch_->takeOver();
    byteSearch_.reset();
    decoder_.emplace(charset_);
    decoder_->decode(rest, last, text_);
  } else {
    decoder_->decode(bytes, last, text_);
  }
  if (sink_) sink_->take(text_);
}

}  // namespace marrowfen
