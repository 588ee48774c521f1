// SPDX-License-Identifier: GPL-3.0-or-later
// Looking for needles in a page's raw bytes must answer exactly as decoding
// the whole page and searching its text does, whatever the bytes, the
// needles and the split the server chose.

#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "BodyScanner.h"
#include "NeedleSearch.h"
#include "marrowfen/check/Charset.h"
#include "marrowfen/check/TextDecoder.h"

namespace {

void require(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "invariant broken: %s\n", what);
  std::abort();
}

// The charsets the byte search serves, and one it leaves to decoding.
constexpr std::array Charsets{"UTF-8", "gb18030", "gbk", "windows-1252"};

std::vector<bool> foundByBytes(marrowfen::Encoding charset,
                               const std::vector<marrowfen::Needle>& needles,
                               std::string_view bytes, const std::vector<std::size_t>& cuts,
                               std::size_t maxHeld) {
  marrowfen::NeedleSearch search(needles);
  marrowfen::BodyScanner scanner(charset, search, maxHeld);
  std::size_t from = 0;
  for (std::size_t cut : cuts) {
    cut %= bytes.size() + 1;
    if (cut < from) continue;
    scanner.take(bytes.substr(from, cut - from), false);
    from = cut;
  }
  scanner.take(bytes.substr(from), true);
  std::vector<bool> found;
  for (std::size_t i = 0; i < needles.size(); ++i) found.push_back(search.found(i));
  return found;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const marrowfen::Encoding charset = marrowfen::charsetForLabel(
      Charsets[input.ConsumeIntegralInRange<std::size_t>(0, Charsets.size() - 1)]);
  std::vector<std::size_t> cuts(input.ConsumeIntegralInRange<std::size_t>(0, 8));
  for (auto& cut : cuts) cut = input.ConsumeIntegral<std::uint16_t>();
  // A small limit makes the hand-over to decoding happen in short inputs too.
  const std::size_t maxHeld = input.ConsumeIntegralInRange<std::size_t>(1, 64);
  // Needles are pieces of the decoded text (so they are there to be found) or
  // raw bytes widened, each matched exactly or without ASCII case.
  struct Pick {
    bool fromText;
    std::uint16_t at, length;
    std::string raw;
    bool folded;
  };
  std::vector<Pick> picks(input.ConsumeIntegralInRange<std::size_t>(1, 4));
  for (auto& pick : picks) {
    pick.fromText = input.ConsumeBool();
    pick.at = input.ConsumeIntegral<std::uint16_t>();
    pick.length = input.ConsumeIntegralInRange<std::uint16_t>(1, 8);
    pick.raw = input.ConsumeRandomLengthString(8);
    pick.folded = input.ConsumeBool();
  }
  const std::string bytes = input.ConsumeRemainingBytesAsString();
  const std::u16string text = marrowfen::decodeText(bytes, charset);

  std::vector<marrowfen::Needle> needles;
  for (const Pick& pick : picks) {
    marrowfen::Needle needle;
    if (pick.fromText && !text.empty()) {
      const std::size_t at = pick.at % text.size();
      needle.text = text.substr(at, pick.length);
    } else {
      needle.text.assign(pick.raw.begin(), pick.raw.end());
      for (char16_t& c : needle.text) c &= 0xFF;
    }
    needle.ignoreAsciiCase = pick.folded;
    needles.push_back(std::move(needle));
  }

  marrowfen::NeedleSearch reference(needles);
  std::u16string whole = text;
  reference.take(whole);

  const std::vector<bool> pieces = foundByBytes(charset, needles, bytes, cuts, maxHeld);
  std::vector<std::size_t> everyByte(bytes.size());
  for (std::size_t i = 0; i < everyByte.size(); ++i) everyByte[i] = i;
  const std::vector<bool> bytewise = foundByBytes(charset, needles, bytes, everyByte, 1 << 20);
  for (std::size_t i = 0; i < needles.size(); ++i) {
    require(pieces[i] == reference.found(i), "pieces: found in bytes exactly when found in text");
    require(bytewise[i] == reference.found(i),
            "bytewise: found in bytes exactly when found in text");
  }
  return 0;
}
