// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <unicode/localpointer.h>
#include <unicode/ucnv.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "Gb18030Encoder.h"
#include "marrowfen/check/Encoding.h"
#include "marrowfen/check/TextDecoder.h"

namespace marrowfen {
namespace {

std::optional<std::string> ours(char32_t codePoint) {
  std::string bytes;
  if (!appendGb18030(codePoint, bytes)) return std::nullopt;
  return bytes;
}

std::u16string utf16(char32_t codePoint) {
  if (codePoint < 0x10000) return std::u16string(1, static_cast<char16_t>(codePoint));
  return {static_cast<char16_t>(0xD7C0 + (codePoint >> 10)),
          static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF))};
}

bool isSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

struct EncodeCase {
  const char* what;
  char32_t codePoint;
  std::optional<std::string> bytes;  // nothing: no bytes for it
};

TEST(Gb18030Encoder, WritesWhatTheStandardSays) {
  const EncodeCase cases[] = {
      {"ascii", U'A', "A"},
      {"gbk's two bytes", U'淘', "\xCC\xD4"},
      {"the euro sign as gb18030 has it, not as 0x80", U'€', "\xA2\xE3"},
      {"the ideographic space, twice in the index: the first", U'\u3000', "\xA1\xA1"},
      {"the first four-byte code", U'\u0080', "\x81\x30\x81\x30"},
      {"the one code the ranges leave out", U'\uE7C7', "\x81\x35\xF4\x37"},
      {"the last of the basic plane", U'\uFFFF', "\x84\x31\xA4\x39"},
      {"the first beyond it", U'\U00010000', "\x90\x30\x81\x30"},
      {"an emoji", U'\U0001F600', "\x94\x39\xFC\x36"},
      {"the last code point", U'\U0010FFFF', "\xE3\x32\x9A\x35"},
      {"U+E5E5 has none: A3A0 is the ideographic space", U'\uE5E5', std::nullopt},
  };
  for (const EncodeCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ours(c.codePoint), c.bytes);
  }
}

// The 2022 edition gave eighteen two-byte codes that held private-use code
// points to characters of their own. Both the character and its old
// private-use code point go out as those bytes, which read as the character.
struct Moved2022 {
  char32_t character;
  char32_t formerPrivateUse;
  std::string bytes;
};

const Moved2022 Edition2022[] = {
    {U'\uFE10', U'\uE78D', "\xA6\xD9"}, {U'\uFE11', U'\uE78F', "\xA6\xDB"},
    {U'\uFE12', U'\uE78E', "\xA6\xDA"}, {U'\uFE13', U'\uE790', "\xA6\xDC"},
    {U'\uFE14', U'\uE791', "\xA6\xDD"}, {U'\uFE15', U'\uE792', "\xA6\xDE"},
    {U'\uFE16', U'\uE793', "\xA6\xDF"}, {U'\uFE17', U'\uE794', "\xA6\xEC"},
    {U'\uFE18', U'\uE795', "\xA6\xED"}, {U'\uFE19', U'\uE796', "\xA6\xF3"},
    {U'\u9FB4', U'\uE81E', "\xFE\x59"}, {U'\u9FB5', U'\uE826', "\xFE\x61"},
    {U'\u9FB6', U'\uE82B', "\xFE\x66"}, {U'\u9FB7', U'\uE82C', "\xFE\x67"},
    {U'\u9FB8', U'\uE832', "\xFE\x6D"}, {U'\u9FB9', U'\uE843', "\xFE\x7E"},
    {U'\u9FBA', U'\uE854', "\xFE\x90"}, {U'\u9FBB', U'\uE864', "\xFE\xA0"},
};

TEST(Gb18030Encoder, WritesTheCodesThe2022EditionMoved) {
  for (const Moved2022& moved : Edition2022) {
    SCOPED_TRACE(testing::PrintToString(utf16(moved.character)));
    EXPECT_EQ(ours(moved.character), moved.bytes);
    EXPECT_EQ(ours(moved.formerPrivateUse), moved.bytes);
    EXPECT_EQ(decodeText(moved.bytes, Encoding::Gb18030), utf16(moved.character));
  }
  // The encoder's own list, which the address fuzzer reads, holds no other.
  for (const auto& entry : MovedOutOfPrivateUse) {
    EXPECT_TRUE(std::any_of(std::begin(Edition2022), std::end(Edition2022),
                            [&](const Moved2022& m) {
                              return m.formerPrivateUse == entry.formerPrivateUse &&
                                     m.character == entry.character;
                            }))
        << std::hex << static_cast<std::uint32_t>(entry.formerPrivateUse);
  }
}

bool movedBy2022(char32_t c) {
  return std::any_of(std::begin(Edition2022), std::end(Edition2022), [c](const Moved2022& moved) {
    return moved.character == c || moved.formerPrivateUse == c;
  });
}

// ICU's tables were made apart from the Standard's; they agree on every code
// point but U+E5E5 and those the 2022 edition moved (which ICU has in the
// edition it was built with).
TEST(Gb18030Encoder, AgreesWithIcuWhereTheStandardDoes) {
  UErrorCode status = U_ZERO_ERROR;
  icu::LocalUConverterPointer icu(ucnv_open("gb18030", &status));
  ASSERT_TRUE(U_SUCCESS(status)) << u_errorName(status);
  std::vector<char32_t> differing;
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    if (isSurrogate(c)) continue;
    const std::u16string text = utf16(c);
    char bytes[8];
    status = U_ZERO_ERROR;
    const int32_t length = ucnv_fromUChars(icu.getAlias(), bytes, sizeof bytes, text.data(),
                                           static_cast<int32_t>(text.size()), &status);
    ASSERT_TRUE(U_SUCCESS(status)) << u_errorName(status);
    if (ours(c) != std::string(bytes, static_cast<std::size_t>(length)) && c != 0xE5E5 &&
        !movedBy2022(c))
      differing.push_back(c);
  }
  EXPECT_TRUE(differing.empty()) << differing.size() << " code points differ, the first U+"
                                 << std::hex << static_cast<std::uint32_t>(differing.front());
}

// What the encoder writes, the decoder reads back: every code point but the
// two kinds above.
TEST(Gb18030Encoder, EveryCodePointReadsBack) {
  std::vector<char32_t> lost;
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    if (isSurrogate(c) || c == 0xE5E5) continue;
    const std::optional<std::string> bytes = ours(c);
    const bool formerPrivateUse = movedBy2022(c) && (c & 0xF000) == 0xE000;
    if (!bytes || (decodeText(*bytes, Encoding::Gb18030) != utf16(c)) != formerPrivateUse)
      lost.push_back(c);
  }
  EXPECT_TRUE(lost.empty()) << lost.size() << " code points do not read back, the first U+"
                            << std::hex << static_cast<std::uint32_t>(lost.front());
}

}  // namespace
}  // namespace marrowfen
