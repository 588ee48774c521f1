// SPDX-License-Identifier: GPL-3.0-or-later
#include "Gb18030Encoder.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "EncodingData.h"

namespace marrowfen {
namespace {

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
  return range.pointer + (codePoint - range.codePoint);
}

}  // namespace

// The Standard lists the bytes beside each code point; they are the bytes the
// index gives the character.
constinit const std::array<MovedCode, 18> MovedOutOfPrivateUse{{
    {0xE78D, 0xFE10},
    {0xE78E, 0xFE12},
    {0xE78F, 0xFE11},
    {0xE790, 0xFE13},
    {0xE791, 0xFE14},
    {0xE792, 0xFE15},
    {0xE793, 0xFE16},
    {0xE794, 0xFE17},
    {0xE795, 0xFE18},
    {0xE796, 0xFE19},
    {0xE81E, 0x9FB4},
    {0xE826, 0x9FB5},
    {0xE82B, 0x9FB6},
    {0xE82C, 0x9FB7},
    {0xE832, 0x9FB8},
    {0xE843, 0x9FB9},
    {0xE854, 0x9FBA},
    {0xE864, 0x9FBB},
}};

bool appendGb18030(char32_t codePoint, std::string& out) {
  if (codePoint < 0x80) {
    out += static_cast<char>(codePoint);
    return true;
  }
  if (codePoint == 0xE5E5) return false;
  const auto* moved =
      std::find_if(MovedOutOfPrivateUse.begin(), MovedOutOfPrivateUse.end(),
                   [&](const MovedCode& entry) { return entry.formerPrivateUse == codePoint; });
  if (moved != MovedOutOfPrivateUse.end()) codePoint = moved->character;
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
