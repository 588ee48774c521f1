// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "marrowfen/check/TextDecoder.h"

namespace marrowfen {

class ByteNeedleSearch;
class TextSink;

// Takes a body's bytes in one charset as they arrive, in any split, and
// either decodes them into text (handed to a sink, or kept) or, when the sink
// only looks for needles and the charset allows it, looks for them in the
// bytes themselves. Both ways give the sink the same answer.
class BodyScanner {
 public:
  // Without a sink the whole text is kept in text(). `maxHeldBytes` bounds
  // what a byte search holds before it hands over to decoding.
  BodyScanner(std::string_view charset, TextSink* sink,
              std::size_t maxHeldBytes = std::size_t{1} << 20);
  ~BodyScanner();
  BodyScanner(BodyScanner&&) noexcept;
  BodyScanner& operator=(BodyScanner&&) noexcept;

  // Pass `last` with the final piece (it may be empty).
  void take(std::string_view bytes, bool last);
  // The text so far, or with a sink what it still holds.
  std::u16string& text() { return text_; }
  bool searchingBytes() const { return byteSearch_ != nullptr; }

 private:
  std::string charset_;
  TextSink* sink_;
  std::optional<TextDecoder> decoder_;
  std::unique_ptr<ByteNeedleSearch> byteSearch_;
  std::u16string text_;
};

}  // namespace marrowfen
