// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The Encoding Standard's labels and indexes, generated at build time from
// the copy of its data in check/encoding-data/. A zero entry in an index is a
// pointer the index leaves unmapped: no index maps anything to U+0000.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "marrowfen/check/Encoding.h"

namespace marrowfen::encoding_data {

struct LabelEntry {
  std::string_view label;  // lower case, as the Standard lists it
  Encoding encoding;
};

// Every label, sorted by label.
extern const std::array<LabelEntry, 228> Labels;

// Pointer to code point, one table per multi-byte index. Big5 reaches past
// the Basic Multilingual Plane, the others do not.
extern const std::array<char16_t, 126 * 190> Gb18030Index;
extern const std::array<char32_t, 126 * 157> Big5Index;
extern const std::array<char16_t, 94 * 120> Jis0208Index;
extern const std::array<char16_t, 94 * 94> Jis0212Index;
extern const std::array<char16_t, 126 * 190> EucKrIndex;

// The four-byte ranges of gb18030: each pointer from `pointer` on maps to
// `codePoint` plus its distance from `pointer`, up to the next range.
struct Gb18030Range {
  std::uint32_t pointer;
  std::uint32_t codePoint;
};
extern const std::array<Gb18030Range, 207> Gb18030Ranges;

// Index gb18030 read backwards, for the encoder: every code point in it with
// the first pointer that maps to it (U+3000 has two), sorted by code point.
struct Gb18030Pointer {
  char16_t codePoint;
  std::uint16_t pointer;
};
extern const std::array<Gb18030Pointer, 23939> Gb18030Pointers;

// Bytes 0x80 to 0xFF of each single-byte encoding, by singleByteSlot().
extern const std::array<std::array<char16_t, 128>, SingleByteEncodingCount> SingleByteIndexes;

}  // namespace marrowfen::encoding_data
