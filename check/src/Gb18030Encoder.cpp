// SPDX-License-Identifier: GPL-3.0-or-later
#include "Gb18030Encoder.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

#include "EncodingData.h"

namespace marrowfen {
namespace {

// The private-use code points whose two bytes the 2022 edition gave to
// characters of their own (A6D9 is U+FE10 now, no longer U+E78D): text that
// still holds them goes out as those bytes, which decode as the new
// characters. The Standard keeps this table beside the index, for the
// encoder only.
struct PrivateUseBytes {
  char16_t codePoint;
  std::uint8_t lead;
  std::uint8_t trail;
};
constexpr std::array<PrivateUseBytes, 18> FormerPrivateUse{{
    {0xE78D, 0xA6, 0xD9},
    {0xE78E, 0xA6, 0xDA},
    {0xE78F, 0xA6, 0xDB},
    {0xE790, 0xA6, 0xDC},
    {0xE791, 0xA6, 0xDD},
    {0xE792, 0xA6, 0xDE},
    {0xE793, 0xA6, 0xDF},
    {0xE794, 0xA6, 0xEC},
    {0xE795, 0xA6, 0xED},
    {0xE796, 0xA6, 0xF3},
    {0xE81E, 0xFE, 0x59},
    {0xE826, 0xFE, 0x61},
    {0xE82B, 0xFE, 0x66},
    {0xE82C, 0xFE, 0x67},
    {0xE832, 0xFE, 0x6D},
    {0xE843, 0xFE, 0x7E},
    {0xE854, 0xFE, 0x90},
    {0xE864, 0xFE, 0xA0},
}};

// The Standard's "index pointer" in index gb18030: the first pointer for the
// code point, if any has it.
std::optional<std::uint32_t> indexPointer(char32_t codePoint) {
  if (codePoint > 0xFFFF) return std::nullopt;
  const auto& pointers = encoding_data::Gb18030Pointers;
  const auto* found = std::lower_bound(
      pointers.begin(), pointers.end(), codePoint,
      [](const encoding_data::Gb18030Pointer& entry, char32_t c) { return entry.codePoint < c; });
  if (found == pointers.end() || found->codePoint != codePoint) return std::nullopt;
  return found->pointer;
}

// The Standard's "index gb18030 ranges pointer".
std::uint32_t rangesPointer(char32_t codePoint) {
  if (codePoint == 0xE7C7) return 7457;
  const auto& ranges = encoding_data::Gb18030Ranges;
  const auto* after = std::upper_bound(
      ranges.begin(), ranges.end(), codePoint,
      [](char32_t c, const encoding_data::Gb18030Range& range) { return c < range.codePoint; });
  const auto& range = *(after - 1);  // the first range starts at U+0080, below any caller's
  return range.pointer + static_cast<std::uint32_t>(codePoint - range.codePoint);
}

}  // namespace

bool appendGb18030(char32_t codePoint, std::string& out) {
  if (codePoint < 0x80) {
    out += static_cast<char>(codePoint);
    return true;
  }
  if (codePoint == 0xE5E5) return false;
  const auto* former =
      std::find_if(FormerPrivateUse.begin(), FormerPrivateUse.end(),
                   [&](const PrivateUseBytes& entry) { return entry.codePoint == codePoint; });
  if (former != FormerPrivateUse.end()) {
    out += static_cast<char>(former->lead);
    out += static_cast<char>(former->trail);
    return true;
  }
  if (const auto pointer = indexPointer(codePoint)) {
    const std::uint32_t trail = *pointer % 190;
    out += static_cast<char>(*pointer / 190 + 0x81);
    out += static_cast<char>(trail + (trail < 0x3F ? 0x40 : 0x41));
    return true;
  }
  std::uint32_t pointer = rangesPointer(codePoint);
  const std::uint32_t byte1 = pointer / (10 * 126 * 10);
  pointer %= 10 * 126 * 10;
  const std::uint32_t byte2 = pointer / (10 * 126);
  pointer %= 10 * 126;
  out += static_cast<char>(byte1 + 0x81);
  out += static_cast<char>(byte2 + 0x30);
  out += static_cast<char>(pointer / 10 + 0x81);
  out += static_cast<char>(pointer % 10 + 0x30);
  return true;
}

}  // namespace marrowfen
