// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "FingerprintScan.h"
#include "NeedleSearch.h"
#include "marrowfen/check/Encoding.h"
#include "marrowfen/check/TextDecoder.h"

namespace marrowfen {

// Looks for a NeedleSearch's needles in a page's raw bytes instead of its
// decoded text, so a page that holds none of them is never decoded. Each
// needle is encoded into the page's encoding, all are looked for in one pass
// (FingerprintScan), and a candidate is confirmed by decoding only from the
// last byte before it that always starts a character. It answers exactly as decoding the whole page
// and searching the text would, and is offered only where that holds:
//
// - UTF-8, where every character has one byte form and any byte below 0x80
//   starts one;
// - gb18030 and gbk (the same decoder), where a byte below 0x30 always starts
//   a character, for needles free of the few characters that decode from more
//   than one byte sequence;
// - never for a needle holding U+FFFD, which a decoding error also yields.
//
// When bytes arrive for long without a byte that starts a character, or when
// confirming candidates would decode more than the page itself, the search
// hands over to decoding (see takeOver) rather than hold them all or decode
// the same bytes again and again.
class ByteNeedleSearch {
 public:
  // Null when `encoding` or one of the pending needles of `search` does not
  // allow an exact byte search. `search` must outlive the result; what is
  // found is marked on it.
  // Past `maxHeldBytes` without a byte that starts a character, or past
  // `maxHeldBytes` decoded to confirm candidates beyond the bytes taken, it
  // hands over.
  static constexpr std::size_t DefaultMaxHeldBytes = std::size_t{1} << 20;
  static std::unique_ptr<ByteNeedleSearch> make(Encoding encoding, NeedleSearch& search,
                                                std::size_t maxHeldBytes = DefaultMaxHeldBytes);
  ~ByteNeedleSearch();
  ByteNeedleSearch(const ByteNeedleSearch&) = delete;
  ByteNeedleSearch& operator=(const ByteNeedleSearch&) = delete;

  // Searches the next bytes of the body (after any byte-order mark); pass
  // `last` with the final piece (it may be empty).
  void take(std::string_view bytes, bool last);
  // Whether the search gave up on bytes; takeOver then says where decoding
  // must start.
  bool handingOver() const { return handingOver_; }
  // The bytes not yet searched as text, starting on a character boundary with
  // no decoder state pending: decode them, search the text, and go on
  // decoding. Empties the search's own buffer.
  std::string takeOver();

 private:
  struct Pattern {
    std::size_t needle;  // index in the NeedleSearch
    std::string bytes;   // the needle in the page's encoding, ASCII lowered if folded
    bool folded;
  };
  enum class Family { Utf8, Gb18030 };

  ByteNeedleSearch(Family family, Encoding encoding, NeedleSearch& search,
                   std::vector<Pattern> patterns, std::size_t maxHeldBytes);
  bool startsCharacter(unsigned char byte) const;
  std::size_t lookahead() const;
  struct Scan {
    std::optional<FingerprintScan> scan;
    std::vector<std::size_t> patterns;  // index in patterns_ of each scanned pattern
  };

  std::size_t firstUndecided(const Pattern& pattern) const;
  void refreshScans();
  bool confirm(const Pattern& pattern, std::size_t at, bool last);
  void trim();

  Family family_;
  // Decodes the bytes around a candidate; one for the page, reset each time.
  TextDecoder decoder_;
  std::u16string decoded_;
  NeedleSearch& search_;
  std::vector<Pattern> patterns_;
  std::size_t maxHeldBytes_;
  // The bytes from a character boundary with no decoder state pending up to
  // the newest; candidates ending before searched_ were all looked at.
  std::string held_;
  std::vector<Scan> scans_;
  std::vector<std::size_t> scannedPatterns_;  // the pending patterns scans_ look for
  std::vector<std::size_t> pending_;          // scratch: asked again at every read
  std::size_t searched_ = 0;
  std::size_t takenBytes_ = 0;      // all the bytes given to take
  std::size_t confirmedBytes_ = 0;  // all the bytes decoded to confirm candidates
  bool handingOver_ = false;
};

}  // namespace marrowfen
