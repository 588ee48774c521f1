// SPDX-License-Identifier: GPL-3.0-or-later
#include "ByteNeedleSearch.h"

#include <algorithm>
#include <array>
#include <optional>

#include "AsciiCase.h"
#include "marrowfen/check/SearchAddress.h"

namespace marrowfen {

namespace {

// Characters that the gb18030 decoder yields from more than one byte
// sequence: the euro sign from 0x80 and A2E3, the ideographic blank from A1A1
// and A3A0, and those the 2022 edition moved out of the private-use area,
// which keep their four-byte form too. A needle holding one could be in the
// text without its bytes being in the page.
constexpr std::array<char16_t, 20> Gb18030ManyForms{
    u'\u20AC', u'\u3000', u'\u9FB4', u'\u9FB5', u'\u9FB6', u'\u9FB7', u'\u9FB8',
    u'\u9FB9', u'\u9FBA', u'\u9FBB', u'\uFE10', u'\uFE11', u'\uFE12', u'\uFE13',
    u'\uFE14', u'\uFE15', u'\uFE16', u'\uFE17', u'\uFE18', u'\uFE19',
};

bool isSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDFFF; }

bool hasLoneSurrogate(std::u16string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!isSurrogate(text[i])) continue;
    const bool pair =
        text[i] <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF;
    if (!pair) return true;
    ++i;
  }
  return false;
}

bool isAscii(std::u16string_view text) {
  return std::all_of(text.begin(), text.end(), [](char16_t c) { return c < 0x80; });
}

}  // namespace

std::unique_ptr<ByteNeedleSearch> ByteNeedleSearch::make(Encoding encoding, NeedleSearch& search,
                                                         std::size_t maxHeldBytes) {
  Family family;
  if (encoding == Encoding::Utf8) {
    family = Family::Utf8;
  } else if (encoding == Encoding::Gbk || encoding == Encoding::Gb18030) {
    family = Family::Gb18030;  // the same decoder
  } else {
    return nullptr;
  }
  std::vector<Pattern> patterns;
  for (std::size_t i = 0; i < search.needles().size(); ++i) {
    const Needle& needle = search.needles()[i];
    if (needle.text.empty() || search.found(i)) continue;
    if (needle.text.find(u'\uFFFD') != std::u16string::npos || hasLoneSurrogate(needle.text)) {
      return nullptr;
    }
    std::string bytes;
    if (isAscii(needle.text)) {
      // Most needles (markers, escaped forms) are ASCII: the same bytes in
      // both families, with no character of many forms.
      bytes.assign(needle.text.begin(), needle.text.end());
    } else if (family == Family::Utf8) {
      bytes = utf16ToUtf8(needle.text);
    } else {
      for (char16_t c : Gb18030ManyForms) {
        if (needle.text.find(c) != std::u16string::npos) return nullptr;
      }
      bytes = encodeGb18030(needle.text);
      // The encoder and the decoder come from different tables: only a needle
      // that decodes back to itself can be looked for by its bytes.
      if (decodeText(bytes, encoding) != needle.text) return nullptr;
    }
    if (needle.ignoreAsciiCase) lowerAsciiInPlace(bytes);
    patterns.push_back({i, std::move(bytes), needle.ignoreAsciiCase});
  }
  return std::unique_ptr<ByteNeedleSearch>(
      new ByteNeedleSearch(family, encoding, search, std::move(patterns), maxHeldBytes));
}

ByteNeedleSearch::ByteNeedleSearch(Family family, Encoding encoding, NeedleSearch& search,
                                   std::vector<Pattern> patterns, std::size_t maxHeldBytes)
    : family_(family),
      decoder_(encoding),
      search_(search),
      patterns_(std::move(patterns)),
      maxHeldBytes_(maxHeldBytes) {}

ByteNeedleSearch::~ByteNeedleSearch() = default;

// A byte that starts a character whatever came before it, with nothing of the
// decoder's state left over: after an unfinished sequence the decoder reports
// an error and reads such a byte afresh.
bool ByteNeedleSearch::startsCharacter(unsigned char byte) const {
  return family_ == Family::Utf8 ? byte < 0x80 : byte < 0x30;
}

// How many bytes after a candidate the decoder may need before the last
// character of it is out: in gb18030 a byte can wait for three more, when it
// may still begin or continue a four-byte sequence that then fails and is
// read again byte by byte.
std::size_t ByteNeedleSearch::lookahead() const { return family_ == Family::Utf8 ? 0 : 3; }

// In UTF-8 the bytes of a needle free of U+FFFD are that needle wherever they
// stand. In gb18030 they may be the tail of one character and the head of
// the next, so the text from the last sure start decides. Decoding without
// the end gives only characters that are final, so a match there is a match
// in the page.
bool ByteNeedleSearch::confirm(const Pattern& pattern, std::size_t at, bool last) {
  if (family_ == Family::Utf8) return true;
  std::size_t from = at;
  while (from > 0 && !startsCharacter(static_cast<unsigned char>(held_[from]))) --from;
  const std::size_t to = std::min(at + pattern.bytes.size() + lookahead(), held_.size());
  // Candidates far from a sure start, one after another, would each decode
  // the same long run again; once that costs more than decoding the page,
  // decoding takes over.
  confirmedBytes_ += to - from;
  if (confirmedBytes_ > takenBytes_ + maxHeldBytes_) {
    handingOver_ = true;
    return false;
  }
  decoded_.clear();
  decoder_.reset();
  decoder_.decode(std::string_view(held_).substr(from, to - from), last && to == held_.size(),
                  decoded_);
  if (pattern.folded) lowerAsciiInPlace(decoded_);
  return decoded_.find(search_.needles()[pattern.needle].text) != std::u16string::npos;
}

// Candidates of `pattern` that end before searched_ were decided already.
std::size_t ByteNeedleSearch::firstUndecided(const Pattern& pattern) const {
  const std::size_t size = pattern.bytes.size();
  return searched_ >= size - 1 ? searched_ - (size - 1) : 0;
}

// One scan for the pending needles of three bytes or more, and one for any
// shorter, whose fingerprint is shorter too; rebuilt only when a needle is
// found, so a found needle costs nothing more.
void ByteNeedleSearch::refreshScans() {
  std::vector<std::size_t>& pending = pending_;
  pending.clear();
  for (std::size_t i = 0; i < patterns_.size(); ++i) {
    if (!search_.found(patterns_[i].needle)) pending.push_back(i);
  }
  if (pending == scannedPatterns_) return;
  scannedPatterns_ = pending;
  scans_.clear();
  for (const bool shortOnes : {false, true}) {
    Scan scan;
    scan.patterns.reserve(pending.size());
    std::vector<ScanPattern> scanPatterns;
    scanPatterns.reserve(pending.size());
    for (std::size_t i : pending) {
      const Pattern& pattern = patterns_[i];
      if ((pattern.bytes.size() < FingerprintScan::MaxFingerprintBytes) != shortOnes) continue;
      scan.patterns.push_back(i);
      scanPatterns.push_back({pattern.bytes, pattern.folded});
    }
    if (scanPatterns.empty()) continue;
    scan.scan.emplace(std::move(scanPatterns));
    scans_.push_back(std::move(scan));
  }
}

void ByteNeedleSearch::take(std::string_view bytes, bool last) {
  if (handingOver_) return;
  held_.append(bytes);
  takenBytes_ += bytes.size();
  refreshScans();
  for (const Scan& scan : scans_) {
    std::size_t from = held_.size();
    for (std::size_t i : scan.patterns) from = std::min(from, firstUndecided(patterns_[i]));
    scan.scan->scan(held_, from, [&](std::size_t which, std::size_t at) {
      const Pattern& pattern = patterns_[scan.patterns[which]];
      if (handingOver_ || search_.found(pattern.needle) || at < firstUndecided(pattern)) return;
      if (confirm(pattern, at, last)) search_.markFound(pattern.needle);
    });
  }
  // held_ still starts on a sure start: decoding goes on from there.
  if (handingOver_) return;
  // A candidate too close to the end may still turn out to be a match once
  // the next bytes settle how the bytes before them decode.
  if (last) {
    searched_ = held_.size();
  } else {
    searched_ = held_.size() > lookahead() ? held_.size() - lookahead() : 0;
  }
  trim();
}

// Keeps the bytes a later candidate may start in, from the last sure start of
// a character before them.
void ByteNeedleSearch::trim() {
  std::size_t longest = 0;
  for (const Pattern& pattern : patterns_) {
    if (!search_.found(pattern.needle)) longest = std::max(longest, pattern.bytes.size());
  }
  if (longest == 0) {
    held_.clear();
    searched_ = 0;
    return;
  }
  if (held_.empty()) return;
  // Later candidates start after keepFrom; the start must be a byte already
  // here, as what follows the last one may still complete a character.
  const std::size_t keepFrom = searched_ >= longest ? searched_ - longest : 0;
  std::size_t start = keepFrom;
  while (start > 0 && !startsCharacter(static_cast<unsigned char>(held_[start]))) --start;
  if (start == 0) {
    // held_[0] is a sure start too; past the limit, decoding takes over from it.
    if (held_.size() > maxHeldBytes_) handingOver_ = true;
    return;
  }
  held_.erase(0, start);
  searched_ -= start;
}

std::string ByteNeedleSearch::takeOver() {
  searched_ = 0;
  return std::move(held_);
}

}  // namespace marrowfen
