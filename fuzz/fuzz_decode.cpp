// Decoding arbitrary bytes under every charset a page can declare. The text
// may never be longer than the bytes (each byte gives at most one UTF-16 unit),
// and it must be the same whether the body arrives in one piece or in any
// split: a server chooses the split, not us.

#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "check/Charset.h"
#include "check/TextDecoder.h"

namespace {

void require(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "invariant broken: %s\n", what);
  std::abort();
}

// One label per kind of converter the label table leads to; the converter
// itself is what charsetForLabel makes of it.
constexpr std::array Labels{
    "gbk",       "gb18030", "utf-8",  "utf-16le",     "utf-16be",      "big5",
    "shift_jis", "euc-jp",  "euc-kr", "windows-1252", "no-such-label",
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const std::string charset = marrowfen::charsetForLabel(
      Labels[input.ConsumeIntegralInRange<std::size_t>(0, Labels.size() - 1)]);
  // Up to eight cut points, taken from the input so the fuzzer steers them.
  std::vector<std::size_t> cuts(input.ConsumeIntegralInRange<std::size_t>(0, 8));
  for (auto& cut : cuts) cut = input.ConsumeIntegral<std::uint16_t>();
  const std::string bytes = input.ConsumeRemainingBytesAsString();

  const std::u16string whole = marrowfen::decodeText(bytes, charset);
  require(whole.size() <= bytes.size(), "no more UTF-16 units than bytes");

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
  }

  // And one byte at a time, the worst split there is.
  {
    marrowfen::TextDecoder decoder(charset);
    std::u16string bytewise;
    for (char byte : bytes) decoder.decode(std::string_view(&byte, 1), false, bytewise);
    decoder.decode({}, true, bytewise);
    require(bytewise == whole, "single bytes decode to the same text as the whole");
  }
  return 0;
}
