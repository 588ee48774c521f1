#include <gtest/gtest.h>

#include <string>

#include "check/Charset.h"
#include "check/TextDecoder.h"

namespace marrowfen {
namespace {

using namespace std::string_literals;

// "淘宝" in each encoding, from the code tables rather than from a converter.
const std::string GbkTaobao = "\xCC\xD4\xB1\xA6";
const std::string Utf8Taobao = "\xE6\xB7\x98\xE5\xAE\x9D";
const std::string Utf16LeTao = "\xD8\x6D";
const std::string Utf16BeTao = "\x6D\xD8";
// U+1F600 (an emoji, outside the BMP) in UTF-8 and in GB18030.
const std::string Utf8Grin = "\xF0\x9F\x98\x80";
const std::string Gb18030Grin = "\x94\x39\xFC\x36";

struct DecodeCase {
  std::string_view what;
  std::string charset;
  std::string bytes;
  std::u16string expected;
};

void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.what; }

class DecodeText : public testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeText, GivesTheText) {
  EXPECT_EQ(decodeText(GetParam().bytes, GetParam().charset), GetParam().expected);
}

// Each label's converter must exist in ICU and be the table browsers use:
// these bytes decode differently (or not at all) under the near misses.
INSTANTIATE_TEST_SUITE_P(
    EveryMappedLabel, DecodeText,
    testing::Values(
        DecodeCase{"gbk", charsetForLabel("gbk"), "<p>" + GbkTaobao + "</p>", u"<p>淘宝</p>"},
        DecodeCase{"gb2312 is read as gbk", charsetForLabel("gb2312"), GbkTaobao, u"淘宝"},
        DecodeCase{"gbk's euro sign", charsetForLabel("gbk"), "\x80", u"\u20AC"},
        DecodeCase{"gb18030, four bytes", charsetForLabel("gb18030"), Gb18030Grin + GbkTaobao,
                   u"\U0001F600淘宝"},
        DecodeCase{"utf-8", charsetForLabel("utf-8"), Utf8Taobao + Utf8Grin, u"淘宝\U0001F600"},
        DecodeCase{"big5", charsetForLabel("big5"), "\xA4\xA4", u"中"},
        DecodeCase{"latin1 is read as windows-1252", charsetForLabel("latin1"), "\x80\xE9",
                   u"\u20AC\u00E9"},
        DecodeCase{"shift_jis", charsetForLabel("shift_jis"), "\x93\xFA", u"日"},
        DecodeCase{"euc-jp", charsetForLabel("euc-jp"), "\xC6\xFC", u"日"},
        DecodeCase{"euc-kr", charsetForLabel("euc-kr"), "\xC7\xD1", u"한"},
        DecodeCase{"utf-16le", charsetForLabel("utf-16le"), Utf16LeTao + "a\0"s, u"淘a"},
        DecodeCase{"utf-16be", charsetForLabel("utf-16be"), Utf16BeTao + "\0a"s, u"淘a"},
        DecodeCase{"a name ICU does not know decodes as the default", "no-such-converter",
                   GbkTaobao, u"淘宝"},
        DecodeCase{"nothing", std::string(DefaultCodePage), "", u""}));

// Every bad byte becomes U+FFFD and the text after it survives.
INSTANTIATE_TEST_SUITE_P(
    InvalidBytes, DecodeText,
    testing::Values(
        DecodeCase{"gbk, a lead byte before ascii keeps the ascii", std::string(DefaultCodePage),
                   "\x81<b>", u"\uFFFD<b>"},
        DecodeCase{"gbk, a lead byte before a byte no trail may be", std::string(DefaultCodePage),
                   "a\x81\x7F" + GbkTaobao, u"a\uFFFD\x7F淘宝"},
        // ICU's own substitute for these single bytes would be U+001A.
        DecodeCase{"shift_jis, bytes no table maps", charsetForLabel("shift_jis"),
                   "a\xA0\xFD"
                   "b",
                   u"a\uFFFD\uFFFDb"},
        DecodeCase{"euc-jp, a byte no table maps", charsetForLabel("euc-jp"),
                   "a\xFF"
                   "b",
                   u"a\uFFFDb"},
        DecodeCase{"utf-8, a stray continuation byte", "UTF-8",
                   "a\x80"
                   "b",
                   u"a\uFFFDb"},
        DecodeCase{"utf-8, a cut sequence before ascii", "UTF-8",
                   "\xE6\xB7"
                   "x" +
                       Utf8Taobao,
                   u"\uFFFDx淘宝"},
        DecodeCase{"utf-8, an overlong slash", "UTF-8", "\xC0\xAF", u"\uFFFD\uFFFD"},
        DecodeCase{"utf-8, an encoded surrogate", "UTF-8", "\xED\xA0\x80z", u"\uFFFD\uFFFD\uFFFDz"},
        DecodeCase{"gb18030, a bad second byte", "gb18030", "\x81\x7F" + GbkTaobao,
                   u"\uFFFD\x7F淘宝"}));

INSTANTIATE_TEST_SUITE_P(
    TruncatedAtTheEnd, DecodeText,
    testing::Values(
        DecodeCase{"gbk, a lone lead byte", std::string(DefaultCodePage), "abc\xCC", u"abc\uFFFD"},
        DecodeCase{"utf-8, two of three bytes", "UTF-8", "abc\xE6\xB7", u"abc\uFFFD"},
        DecodeCase{"utf-8, three of four bytes", "UTF-8", "abc\xF0\x9F\x98", u"abc\uFFFD"},
        DecodeCase{"gb18030, two of four bytes", "gb18030", "abc\x94\x39", u"abc\uFFFD"},
        DecodeCase{"utf-16le, one of two bytes", "UTF-16LE", "a\0\xD8"s, u"a\uFFFD"}));

TEST(DecodeTextGarbling, Utf8TextReadAsTheDefaultCodePageIsNotTheText) {
  const std::u16string text = decodeText("<p>" + Utf8Taobao + "</p>", DefaultCodePage);
  EXPECT_EQ(text.find(u"淘宝"), std::u16string::npos) << "text: " << utf16ToUtf8(text);
  EXPECT_TRUE(text.starts_with(u"<p>"));
  EXPECT_TRUE(text.ends_with(u"</p>"));
}

// A body whose pieces arrive however the network cuts them: GBK, ASCII,
// UTF-8 (garbled under GBK but still decoded the same way each time), an
// invalid byte and a cut character at the end.
struct StreamCase {
  std::string_view what;
  std::string charset;
  std::string body;
};

void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.what; }

class DecodeInPieces : public testing::TestWithParam<StreamCase> {};

TEST_P(DecodeInPieces, EverySplitGivesTheTextOfTheWholeBody) {
  const auto& [what, charset, body] = GetParam();
  const std::u16string whole = decodeText(body, charset);
  ASSERT_FALSE(whole.empty());

  for (std::size_t cut = 0; cut <= body.size(); ++cut) {
    SCOPED_TRACE("cut at byte " + std::to_string(cut));
    TextDecoder decoder(charset);
    std::u16string text = u"kept:";
    decoder.decode(std::string_view(body).substr(0, cut), false, text);
    decoder.decode(std::string_view(body).substr(cut), true, text);
    EXPECT_EQ(text, u"kept:" + whole);
  }

  TextDecoder decoder(charset);
  std::u16string byteByByte;
  for (const char byte : body) decoder.decode(std::string_view(&byte, 1), false, byteByByte);
  decoder.decode({}, true, byteByByte);
  EXPECT_EQ(byteByByte, whole) << "one byte at a time";
}

INSTANTIATE_TEST_SUITE_P(
    MixedBodies, DecodeInPieces,
    testing::Values(StreamCase{"gbk page with utf-8 and bad bytes", std::string(DefaultCodePage),
                               "<title>" + GbkTaobao + "</title>" + Utf8Taobao + "\xFF" +
                                   GbkTaobao +
                                   "\x81"
                                   "z" +
                                   GbkTaobao.substr(0, 1)},
                    StreamCase{"utf-8 page", "UTF-8",
                               "<b>" + Utf8Taobao + Utf8Grin + "\x80" + Utf8Taobao + "\xF0\x9F"},
                    StreamCase{"gb18030 page", "gb18030",
                               Gb18030Grin + "a" + GbkTaobao + Gb18030Grin + "\x94\x39"},
                    StreamCase{"utf-16le page", "UTF-16LE",
                               "<\0"s + Utf16LeTao + "\x3D\xD8\x00\xDE"s + "\xD8"}));

// Long ASCII runs skip ICU; a character ICU still holds when one begins must
// take the run's first byte as its own, as a whole-body decode would.
const std::string LongRun(40, '@');
const std::u16string LongRunText(40, u'@');

INSTANTIATE_TEST_SUITE_P(
    LongAsciiRuns, DecodeText,
    testing::Values(DecodeCase{"gbk, a lead byte completed by an ascii-range trail byte",
                               std::string(DefaultCodePage), LongRun + "\x81" + LongRun,
                               LongRunText + u"\u4E02" + LongRunText.substr(1)},
                    DecodeCase{"gbk, chinese between long runs", std::string(DefaultCodePage),
                               LongRun + GbkTaobao + LongRun, LongRunText + u"淘宝" + LongRunText},
                    DecodeCase{"utf-8, a cut sequence before a long run", "UTF-8",
                               LongRun + "\xE6\xB7" + LongRun,
                               LongRunText + u"\uFFFD" + LongRunText},
                    DecodeCase{"gb18030, a four-byte sequence broken by a run of digits", "gb18030",
                               "\x95" + std::string(40, '3'),
                               u"\uFFFD" + std::u16string(40, u'3')}));

INSTANTIATE_TEST_SUITE_P(
    LongAsciiRuns, DecodeInPieces,
    testing::Values(StreamCase{"gbk, ascii-range trail bytes after long runs",
                               std::string(DefaultCodePage),
                               LongRun + "\x81" + LongRun + GbkTaobao + LongRun + "\x81\x40" +
                                   LongRun + "\xCC"},
                    StreamCase{"utf-8, cut sequences between long runs", "UTF-8",
                               LongRun + Utf8Taobao + LongRun + "\xE6" + LongRun + "\xF0\x9F"},
                    StreamCase{"gb18030, four-byte sequences beside digit runs", "gb18030",
                               std::string(40, '3') + Gb18030Grin + std::string(40, '3') +
                                   "\x95\x32" + std::string(40, '3')}));

TEST(DecodeInPiecesHoldingBack, ACutCharacterWaitsForItsRestUntilTheLastPiece) {
  TextDecoder decoder(DefaultCodePage);
  std::u16string text;
  decoder.decode("abc" + GbkTaobao.substr(0, 1), false, text);
  EXPECT_EQ(text, u"abc");
  decoder.decode(GbkTaobao.substr(1), true, text);
  EXPECT_EQ(text, u"abc淘宝");

  // After the last piece the decoder starts afresh.
  decoder.decode(GbkTaobao.substr(0, 1), true, text);
  EXPECT_EQ(text, u"abc淘宝\uFFFD");
  decoder.decode(GbkTaobao, true, text);
  EXPECT_EQ(text, u"abc淘宝\uFFFD淘宝");
}

TEST(DecodeInPiecesHoldingBack, AnEmptyLastPieceFlushesACutCharacter) {
  TextDecoder decoder("UTF-8");
  std::u16string text;
  decoder.decode("a" + Utf8Taobao.substr(0, 2), false, text);
  decoder.decode("", true, text);
  EXPECT_EQ(text, u"a\uFFFD");
}

// The decoder keeps a byte-order mark it is given as U+FEFF; the sniffer
// reports the mark's length so callers skip it. Together the mark never
// reaches the text, whichever charset it named.
TEST(ByteOrderMark, SkippingTheSniffedLengthLeavesOnlyTheText) {
  const struct {
    std::string_view what;
    std::string body;
  } cases[] = {
      {"utf-8", "\xEF\xBB\xBF" + Utf8Taobao},
      {"utf-16le", "\xFF\xFE" + Utf16LeTao},
      {"utf-16be", "\xFE\xFF" + Utf16BeTao},
  };
  for (const auto& [what, body] : cases) {
    SCOPED_TRACE(what);
    const SniffedCharset sniffed = sniffCharset("text/html; charset=gbk", body);
    const std::u16string text =
        decodeText(std::string_view(body).substr(sniffed.bomLength), sniffed.name);
    EXPECT_FALSE(text.starts_with(u"\uFEFF"));
    EXPECT_TRUE(text.starts_with(u"淘")) << utf16ToUtf8(text);
    EXPECT_EQ(decodeText(body, sniffed.name).front(), u'\uFEFF') << "the decoder drops nothing";
  }
}

TEST(DecodeTextLargeBody, DecodesSeveralMebibytesWhole) {
  std::string body;
  std::u16string expected;
  for (int i = 0; i < (4 << 20) / 8; ++i) {
    body += GbkTaobao + "abcd";
    expected += u"淘宝abcd";
  }
  EXPECT_EQ(decodeText(body, DefaultCodePage), expected);
}

struct Utf8Case {
  std::string_view what;
  std::string utf8;
  std::u16string utf16;
};

void PrintTo(const Utf8Case& c, std::ostream* os) { *os << c.what; }

class Utf8RoundTrip : public testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8RoundTrip, ConvertsBothWays) {
  EXPECT_EQ(utf8ToUtf16(GetParam().utf8), GetParam().utf16);
  EXPECT_EQ(utf16ToUtf8(GetParam().utf16), GetParam().utf8);
}

INSTANTIATE_TEST_SUITE_P(ValidText, Utf8RoundTrip,
                         testing::Values(Utf8Case{"empty", "", u""},
                                         Utf8Case{"ascii", "shop 1", u"shop 1"},
                                         Utf8Case{"chinese", Utf8Taobao + " ok", u"淘宝 ok"},
                                         Utf8Case{"outside the bmp", Utf8Grin, u"\U0001F600"},
                                         Utf8Case{"a nul inside", "a\0b"s, u"a\0b"s}));

struct ReplacementCase {
  std::string_view what;
  std::string utf8;
  std::u16string utf16;
};

TEST(Utf8Conversion, InvalidInputBecomesTheReplacementCharacter) {
  const ReplacementCase fromUtf8[] = {
      {"a stray continuation byte",
       "a\x80"
       "b",
       u"a\uFFFDb"},
      {"a cut sequence at the end", "a\xE6\xB7", u"a\uFFFD"},
      {"a byte never valid", "\xFF" + Utf8Taobao, u"\uFFFD淘宝"},
  };
  for (const auto& [what, utf8, utf16] : fromUtf8) {
    SCOPED_TRACE(what);
    EXPECT_EQ(utf8ToUtf16(utf8), utf16);
  }
  const ReplacementCase fromUtf16[] = {
      {"a lone high surrogate",
       "a\xEF\xBF\xBD"
       "b",
       u"a\xD83D"
       u"b"},
      {"a lone low surrogate at the end", "a\xEF\xBF\xBD", u"a\xDE00"},
      {"surrogates in the wrong order", "\xEF\xBF\xBD\xEF\xBF\xBD", u"\xDE00\xD83D"},
  };
  for (const auto& [what, utf8, utf16] : fromUtf16) {
    SCOPED_TRACE(what);
    EXPECT_EQ(utf16ToUtf8(utf16), utf8);
  }
}

}  // namespace
}  // namespace marrowfen
