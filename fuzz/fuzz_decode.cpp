// SPDX-License-Identifier: GPL-3.0-or-later
// Decoding arbitrary bytes under every encoding a page can declare. The text
// may never be longer than the bytes (each byte gives at most one UTF-16 unit),
// it is always well-formed UTF-16, and it must be the same whether the body
// arrives in one piece or in any split: a server chooses the split, not us.
// The needles of a page's check are found in the text as it arrives exactly
// when they are in the whole text.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "NeedleSearch.h"
#include "marrowfen/check/Charset.h"
#include "marrowfen/check/Encoding.h"
#include "marrowfen/check/TextDecoder.h"

namespace {

void require(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "invariant broken: %s\n", what);
  std::abort();
}

// A label for every encoding. The first eleven keep their places so the seed
// corpus, whose last byte picks the label, keeps its meaning; the rest are
// the other encodings by name (every name is also one of its labels).
std::vector<std::string> makeLabels() {
  std::vector<std::string> labels{
      "gbk",       "gb18030", "utf-8",  "utf-16le",     "utf-16be",      "big5",
      "shift_jis", "euc-jp",  "euc-kr", "windows-1252", "no-such-label",
  };
  for (const std::string_view name : marrowfen::EncodingNames) {
    const bool covered = std::any_of(labels.begin(), labels.end(), [&](const std::string& label) {
      return marrowfen::encodingName(marrowfen::charsetForLabel(label)) == name;
    });
    if (!covered) labels.emplace_back(name);
  }
  return labels;
}

bool isWellFormed(std::u16string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    if (unit >= 0xDC00 && unit <= 0xDFFF) return false;
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      if (i + 1 == text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return false;
      ++i;
    }
  }
  return true;
}

char16_t lowerAscii(char16_t c) { return c >= u'A' && c <= u'Z' ? c - u'A' + u'a' : c; }

bool foundWhole(std::u16string_view text, const marrowfen::Needle& needle) {
  if (needle.text.empty()) return false;
  if (!needle.ignoreAsciiCase) return text.find(needle.text) != std::u16string_view::npos;
  std::u16string foldedText(text), foldedNeedle(needle.text);
  for (char16_t& c : foldedText) c = lowerAscii(c);
  for (char16_t& c : foldedNeedle) c = lowerAscii(c);
  return foldedText.find(foldedNeedle) != std::u16string::npos;
}

// Several needles searched in the text cut at the given points.
void requireSameFindsInPieces(std::u16string_view text, std::vector<marrowfen::Needle> needles,
                              const std::vector<std::size_t>& cuts) {
  marrowfen::NeedleSearch search(needles);
  std::u16string held;
  std::size_t from = 0;
  for (std::size_t cut : cuts) {
    cut %= text.size() + 1;
    if (cut < from) continue;
    held.append(text.substr(from, cut - from));
    search.take(held);
    from = cut;
  }
  held.append(text.substr(from));
  search.take(held);
  for (std::size_t i = 0; i < needles.size(); ++i) {
    require(search.found(i) == foundWhole(text, needles[i]),
            "a needle is found in pieces exactly when it is in the whole text");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::vector<std::string> labels = makeLabels();
  FuzzedDataProvider input(data, size);
  const marrowfen::Encoding charset = marrowfen::charsetForLabel(
      labels[input.ConsumeIntegralInRange<std::size_t>(0, labels.size() - 1)]);
  // Up to eight cut points, taken from the input so the fuzzer steers them.
  std::vector<std::size_t> cuts(input.ConsumeIntegralInRange<std::size_t>(0, 8));
  for (auto& cut : cuts) cut = input.ConsumeIntegral<std::uint16_t>();
  // Up to four needles, each a few bytes widened to UTF-16 (so they can meet
  // the decoded ASCII), some matched without ASCII case.
  std::vector<marrowfen::Needle> needles(input.ConsumeIntegralInRange<std::size_t>(0, 4));
  for (auto& needle : needles) {
    const std::string raw = input.ConsumeRandomLengthString(12);
    needle.text.assign(raw.begin(), raw.end());
    for (char16_t& c : needle.text) c &= 0xFF;
    needle.ignoreAsciiCase = input.ConsumeBool();
  }
  const std::string bytes = input.ConsumeRemainingBytesAsString();

  const std::u16string whole = marrowfen::decodeText(bytes, charset);
  require(whole.size() <= bytes.size(), "no more UTF-16 units than bytes");
  require(isWellFormed(whole), "the text is well-formed UTF-16");

  // The same bytes in pieces cut at the chosen points.
  {
    marrowfen::TextDecoder decoder(charset);
    std::u16string pieces;
    std::size_t from = 0;
    for (std::size_t cut : cuts) {
      cut %= bytes.size() + 1;
      if (cut < from) continue;
      decoder.decode(std::string_view(bytes).substr(from, cut - from), false, pieces);
      from = cut;
    }
    decoder.decode(std::string_view(bytes).substr(from), true, pieces);
    require(pieces == whole, "pieces decode to the same text as the whole");

    // After the last piece the decoder starts afresh.
    std::u16string again;
    decoder.decode(bytes, true, again);
    require(again == whole, "a decoder used to the end decodes the next body as new");
  }

  // And one byte at a time, the worst split there is.
  {
    marrowfen::TextDecoder decoder(charset);
    std::u16string bytewise;
    for (char byte : bytes) decoder.decode(std::string_view(&byte, 1), false, bytewise);
    decoder.decode({}, true, bytewise);
    require(bytewise == whole, "single bytes decode to the same text as the whole");
  }

  requireSameFindsInPieces(whole, needles, cuts);
  return 0;
}
