// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "marrowfen/check/Encoding.h"
#include "marrowfen/check/TextDecoder.h"

namespace marrowfen {

class ByteNeedleSearch;
class NeedleSearch;

// Takes a body's bytes in one encoding as they arrive, in any split, and
// either decodes them into text handed to a search or, when the encoding and
// the needles allow it, looks for the search's needles in the bytes
// themselves. Both ways give the search the same answer.
class BodyScanner {
 public:
  // `search` must outlive the scanner. `maxHeldBytes` bounds what a byte
  // search holds before it hands over to decoding.
  BodyScanner(Encoding encoding, NeedleSearch& search,
              std::size_t maxHeldBytes = std::size_t{1} << 20);
  ~BodyScanner();
  BodyScanner(BodyScanner&&) noexcept;
  BodyScanner& operator=(BodyScanner&&) noexcept;

  // Pass `last` with the final piece (it may be empty).
  void take(std::string_view bytes, bool last);
  bool searchingBytes() const { return byteSearch_ != nullptr; }

 private:
  NeedleSearch* search_;  // never null
  TextDecoder decoder_;
  std::unique_ptr<ByteNeedleSearch> byteSearch_;
  std::u16string text_;
};

}  // namespace marrowfen
