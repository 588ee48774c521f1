// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <string>

#include "marrowfen/check/Charset.h"
#include "marrowfen/check/TextDecoder.h"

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

// An encoding, named in a case as the Standard names it.
struct CaseEncoding {
  Encoding encoding;
  CaseEncoding(Encoding e) : encoding(e) {}
  CaseEncoding(const char* name) : encoding(encodingForName(name).value()) {}
  operator Encoding() const { return encoding; }
};

struct DecodeCase {
  std::string_view what;
  CaseEncoding charset;
  std::string bytes;
  std::u16string expected;
};

void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.what; }

class DecodeText : public testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeText, GivesTheText) {
  EXPECT_EQ(decodeText(GetParam().bytes, GetParam().charset), GetParam().expected);
}

// One sample per decoder, reached through a label as a page would name it.
INSTANTIATE_TEST_SUITE_P(
    EveryDecoder, DecodeText,
    testing::Values(
        DecodeCase{"gbk", charsetForLabel("gbk"), "<p>" + GbkTaobao + "</p>", u"<p>淘宝</p>"},
        DecodeCase{"gb2312 is read as gbk", charsetForLabel("gb2312"), GbkTaobao, u"淘宝"},
        DecodeCase{"gb18030, four bytes", charsetForLabel("gb18030"), Gb18030Grin + GbkTaobao,
                   u"\U0001F600淘宝"},
        DecodeCase{"utf-8", charsetForLabel("utf-8"), Utf8Taobao + Utf8Grin, u"淘宝\U0001F600"},
        DecodeCase{"big5", charsetForLabel("big5"), "\xA4\xA4", u"中"},
        DecodeCase{"big5 beyond the basic plane", charsetForLabel("big5-hkscs"), "\x87\x45",
                   u"\U00027267"},
        DecodeCase{"big5, one code for two characters", charsetForLabel("big5"), "\x88\x62\x88\x64",
                   u"\u00CA\u0304\u00CA\u030C"},
        DecodeCase{"latin1 is read as windows-1252", charsetForLabel("latin1"), "\x80\xE9\x81",
                   u"\u20AC\u00E9\u0081"},
        DecodeCase{"koi8-r", charsetForLabel("koi8-r"), "\xC1", u"\u0430"},
        DecodeCase{"windows-1251", charsetForLabel("cp1251"), "\xE0", u"\u0430"},
        DecodeCase{"iso-8859-2", charsetForLabel("latin2"), "\xA1", u"\u0104"},
        DecodeCase{"iso-8859-8-i shares iso-8859-8's table", charsetForLabel("logical"), "\xE0",
                   u"\u05D0"},
        DecodeCase{"windows-874, a byte its table leaves out", charsetForLabel("tis-620"), "a\xDB",
                   u"a\uFFFD"},
        DecodeCase{"shift_jis", charsetForLabel("shift_jis"), "\x93\xFA", u"日"},
        DecodeCase{"shift_jis, single bytes", charsetForLabel("sjis"), "\\\x80\xA1",
                   u"\\\u0080\uFF61"},
        DecodeCase{"shift_jis, the user-defined area", charsetForLabel("sjis"), "\xF0\x40",
                   u"\uE000"},
        DecodeCase{"euc-jp", charsetForLabel("euc-jp"), "\xC6\xFC", u"日"},
        DecodeCase{"euc-jp, half-width katakana", charsetForLabel("euc-jp"), "\x8E\xA1", u"\uFF61"},
        DecodeCase{"euc-jp, jis x 0212", charsetForLabel("euc-jp"), "\x8F\xA2\xAF", u"\u02D8"},
        DecodeCase{"euc-kr", charsetForLabel("euc-kr"), "\xC7\xD1", u"한"},
        DecodeCase{"euc-kr, the extended area", charsetForLabel("euc-kr"), "\x81\x41", u"갂"},
        DecodeCase{"iso-2022-jp", charsetForLabel("iso-2022-jp"), "a\x1B$B\x30\x21\x1B(Bb",
                   u"a亜b"},
        DecodeCase{"iso-2022-jp, roman and katakana", charsetForLabel("csiso2022jp"),
                   "\x1B(J\\~\x1B(I\x31", u"\u00A5\u203E\uFF71"},
        DecodeCase{"utf-16le", charsetForLabel("utf-16le"), Utf16LeTao + "a\0"s, u"淘a"},
        DecodeCase{"utf-16be", charsetForLabel("utf-16be"), Utf16BeTao + "\0a"s, u"淘a"},
        DecodeCase{"utf-16le beyond the basic plane", charsetForLabel("utf-16"),
                   "\x3D\xD8\x00\xDE"s, u"\U0001F600"},
        DecodeCase{"x-user-defined", charsetForLabel("x-user-defined"), "a\x80\xFF",
                   u"a\uF780\uF7FF"},
        DecodeCase{"replacement: one U+FFFD for the whole body", charsetForLabel("iso-2022-kr"),
                   "shop-id " + GbkTaobao, u"\uFFFD"},
        DecodeCase{"replacement: nothing for nothing", charsetForLabel("hz-gb-2312"), "", u""},
        DecodeCase{"a name that is no encoding's decodes as the default",
                   charsetForLabel("no-such-encoding"), GbkTaobao, u"淘宝"},
        DecodeCase{"nothing", DefaultEncoding, "", u""}));

// GBK-labelled and undeclared pages are read with the gb18030 decoder, as
// browsers read them, not with Windows' table 936.
INSTANTIATE_TEST_SUITE_P(
    Gbk, DecodeText,
    testing::Values(
        DecodeCase{"an emoji in four bytes", charsetForLabel("gbk"), "\xB5\xEA" + Gb18030Grin,
                   u"店\U0001F600"},
        DecodeCase{"an extension b character in four bytes, undeclared", DefaultEncoding,
                   "\x95\x34\xB2\x35", u"\U00020BB7"},
        DecodeCase{"0x80 is the euro sign", charsetForLabel("x-gbk"), "\x80", u"\u20AC"},
        DecodeCase{"a2e3 is the euro sign, not private use", charsetForLabel("gb2312"), "\xA2\xE3",
                   u"\u20AC"},
        DecodeCase{"vertical forms, not private use", charsetForLabel("gbk"),
                   "\xA6\xD9\xA6\xDF\xA6\xEC\xA6\xF3", u"\uFE10\uFE16\uFE17\uFE19"},
        DecodeCase{"cjk characters, not private use", DefaultEncoding, "\xFE\x59\xFE\x61\xFE\xA0",
                   u"\u9FB4\u9FB5\u9FBB"},
        DecodeCase{"a8bc is the current index's character", charsetForLabel("gbk"), "\xA8\xBC",
                   u"\u1E3F"},
        DecodeCase{"the code that lost its private-use character keeps it in four bytes",
                   charsetForLabel("gbk"), "\x81\x35\xF4\x37", u"\uE7C7"},
        DecodeCase{"gb18030 reads 0x80 the same", charsetForLabel("gb18030"), "\x80", u"\u20AC"},
        DecodeCase{"the first and last four-byte codes of the basic plane",
                   charsetForLabel("gb18030"), "\x81\x30\x81\x30\x84\x31\xA4\x39", u"\u0080\uFFFF"},
        DecodeCase{"the last code point", charsetForLabel("gb18030"), "\xE3\x32\x9A\x35",
                   u"\U0010FFFF"},
        DecodeCase{"four bytes past the basic plane's ranges", charsetForLabel("gb18030"),
                   "\x84\x31\xA5\x30", u"\uFFFD"},
        DecodeCase{"four bytes past the last code point", charsetForLabel("gb18030"),
                   "\xE3\x32\x9A\x36", u"\uFFFD"}));

// Each decoder's error rule, as the Standard gives it: one U+FFFD per error,
// and an ASCII byte that ended a bad sequence is read again, so an ID right
// after it survives.
INSTANTIATE_TEST_SUITE_P(
    InvalidBytes, DecodeText,
    testing::Values(
        DecodeCase{"gbk, a lead byte before ascii keeps the ascii", DefaultEncoding, "\x81<b>",
                   u"\uFFFD<b>"},
        DecodeCase{"gbk, a lead byte before a byte no trail may be", DefaultEncoding,
                   "a\x81\x7F" + GbkTaobao, u"a\uFFFD\x7F淘宝"},
        DecodeCase{"gbk, 0xFF", DefaultEncoding, "\xFF", u"\uFFFD"},
        DecodeCase{"gb18030, a digit then no third byte: the digit stands", "gb18030", "\x81\x30id",
                   u"\uFFFD0id"},
        DecodeCase{"gb18030, three bytes then no digit: the third byte leads again", "gb18030",
                   "\x81\x30\x81\x61", u"\uFFFD0\u4E64"},
        DecodeCase{"gb18030, a digit then a byte that is never a third", "gb18030", "\x81\x30\xFF",
                   u"\uFFFD0\uFFFD"},
        DecodeCase{"big5, a lead byte before ascii keeps the ascii", charsetForLabel("big5"),
                   "\x81shop", u"\uFFFDshop"},
        DecodeCase{"big5, a lead byte before a bad non-ascii byte", charsetForLabel("big5"),
                   "\xA4\x80"
                   "a",
                   u"\uFFFDa"},
        DecodeCase{"big5, bytes never a lead", charsetForLabel("big5"), "\x80\xFF",
                   u"\uFFFD\uFFFD"},
        DecodeCase{"euc-kr, a lead byte before ascii keeps the ascii", charsetForLabel("euc-kr"),
                   "\xC7<b>", u"\uFFFD<b>"},
        DecodeCase{"euc-kr, an unmapped pair", charsetForLabel("euc-kr"),
                   "\xC9\xA1"
                   "a",
                   u"\uFFFDa"},
        DecodeCase{"shift_jis, a lead byte before ascii keeps the ascii",
                   charsetForLabel("shift_jis"), "\x81<b>", u"\uFFFD<b>"},
        DecodeCase{"shift_jis, bytes never a lead", charsetForLabel("shift_jis"),
                   "a\xA0\xFD"
                   "b",
                   u"a\uFFFD\uFFFDb"},
        DecodeCase{"euc-jp, a lead byte before ascii keeps the ascii", charsetForLabel("euc-jp"),
                   "\xA4id", u"\uFFFDid"},
        DecodeCase{"euc-jp, 0x8E before a byte no katakana is", charsetForLabel("euc-jp"),
                   "\x8E\xE0"
                   "a",
                   u"\uFFFDa"},
        DecodeCase{"euc-jp, a byte never a lead", charsetForLabel("euc-jp"),
                   "a\xFF"
                   "b",
                   u"a\uFFFDb"},
        DecodeCase{"iso-2022-jp, an unknown escape is read again as text",
                   charsetForLabel("iso-2022-jp"), "\x1B(Za", u"\uFFFD(Za"},
        DecodeCase{"iso-2022-jp, an escape without its end", charsetForLabel("iso-2022-jp"),
                   "\x1B"
                   "a",
                   u"\uFFFDa"},
        DecodeCase{"iso-2022-jp, two escapes in a row", charsetForLabel("iso-2022-jp"),
                   "\x1B(B\x1B(Ja", u"\uFFFDa"},
        DecodeCase{"iso-2022-jp, an escape where a trail byte belongs",
                   charsetForLabel("iso-2022-jp"), "\x1B$B\x30\x1B(Ba", u"\uFFFDa"},
        DecodeCase{"iso-2022-jp, shift out", charsetForLabel("iso-2022-jp"), "a\x0E", u"a\uFFFD"},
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
        DecodeCase{"utf-8, past the last code point", "UTF-8", "\xF4\x90\x80\x80",
                   u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        DecodeCase{"utf-8, three of four bytes, then a lead", "UTF-8", "\xF0\x9F\x98\xE6\xB7\x98",
                   u"\uFFFD淘"},
        DecodeCase{"utf-16le, a lone low surrogate", "UTF-16LE",
                   "\x00\xDC"
                   "a\0"s,
                   u"\uFFFDa"},
        DecodeCase{"utf-16le, a high surrogate before a letter", "UTF-16LE",
                   "\x3D\xD8"
                   "a\0"s,
                   u"\uFFFDa"},
        DecodeCase{"utf-16be, two high surrogates", "UTF-16BE", "\xD8\x3D\xD8\x3D\xDE\x00"s,
                   u"\uFFFD\U0001F600"}));

INSTANTIATE_TEST_SUITE_P(
    TruncatedAtTheEnd, DecodeText,
    testing::Values(
        DecodeCase{"gbk, a lone lead byte", DefaultEncoding, "abc\xCC", u"abc\uFFFD"},
        DecodeCase{"utf-8, two of three bytes", "UTF-8", "abc\xE6\xB7", u"abc\uFFFD"},
        DecodeCase{"utf-8, three of four bytes", "UTF-8", "abc\xF0\x9F\x98", u"abc\uFFFD"},
        DecodeCase{"gb18030, two of four bytes", "gb18030", "abc\x94\x39", u"abc\uFFFD"},
        DecodeCase{"gb18030, three of four bytes", "gb18030", "abc\x94\x39\xFC", u"abc\uFFFD"},
        DecodeCase{"big5, a lone lead byte", "Big5", "abc\xA4", u"abc\uFFFD"},
        DecodeCase{"euc-jp, two of three bytes", "EUC-JP", "abc\x8F\xA2", u"abc\uFFFD"},
        DecodeCase{"iso-2022-jp, half an escape", "ISO-2022-JP", "abc\x1B$", u"abc\uFFFD$"},
        DecodeCase{"iso-2022-jp, a lone lead byte", "ISO-2022-JP", "\x1B$B\x30", u"\uFFFD"},
        DecodeCase{"utf-16le, one of two bytes", "UTF-16LE", "a\0\xD8"s, u"a\uFFFD"},
        DecodeCase{"utf-16le, a lone high surrogate", "UTF-16LE", "a\0\x3D\xD8"s, u"a\uFFFD"},
        DecodeCase{"utf-16le, a high surrogate and one byte", "UTF-16LE", "\x3D\xD8\x00"s,
                   u"\uFFFD"}));

TEST(DecodeTextGarbling, Utf8TextReadAsTheDefaultEncodingIsNotTheText) {
  const std::u16string text = decodeText("<p>" + Utf8Taobao + "</p>", DefaultEncoding);
  EXPECT_EQ(text.find(u"淘宝"), std::u16string::npos) << "text: " << utf16ToUtf8(text);
  EXPECT_TRUE(text.starts_with(u"<p>"));
  EXPECT_TRUE(text.ends_with(u"</p>"));
}

// A body whose pieces arrive however the network cuts them: GBK, ASCII,
// UTF-8 (garbled under GBK but still decoded the same way each time), an
// invalid byte and a cut character at the end.
struct StreamCase {
  std::string_view what;
  CaseEncoding charset;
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
    testing::Values(StreamCase{"gbk page with utf-8 and bad bytes", DefaultEncoding,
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

// Every decoder with the characters and errors that make it hold bytes back:
// lead bytes, bytes read again after an error, escapes, surrogates.
INSTANTIATE_TEST_SUITE_P(
    EveryDecoder, DecodeInPieces,
    testing::Values(
        StreamCase{"gbk, four bytes and errors", "GBK",
                   "\x81\x30\x81\x61" + Gb18030Grin + "\x81\x30id\x80\xA2\xE3\x95\x34\xB2\x35" +
                       "\x81\x30\xFF\x81\x30\x81\x30\x94\x39\xFC"},
        StreamCase{"big5", "Big5", "<b>\xA4\xA4\x88\x62\x87\x45\x81shop\xA4\x80\xFF\xA4"},
        StreamCase{"euc-kr", "EUC-KR", "\xC7\xD1\xC7<b>\x81\x41\xC9\xA1\xC9"},
        StreamCase{"shift_jis", "Shift_JIS", "\x93\xFA\x81<b>\xA1\xF0\x40\x80\xA0\x93"},
        StreamCase{"euc-jp", "EUC-JP",
                   "\xC6\xFC\x8E\xA1\x8F\xA2\xAF\xA4id\x8E\xE0"
                   "a\xFF\x8F\xA2"},
        StreamCase{"iso-2022-jp", "ISO-2022-JP",
                   "a\x1B$B\x30\x21\x1B(Bb\x1B(Z\x1B(J\\~\x1B(I\x31\x1B(B\x1B(B"
                   "\x0E\x1B$B\x30\x1B(B\x1B"
                   "x\x1B$"},
        StreamCase{"utf-16be", "UTF-16BE", "\0<\xD8\x3D\xD8\x3D\xDE\x00\xDC\x00\0a\xD8\x3D"s},
        StreamCase{"replacement", "replacement", "abc\x80"},
        StreamCase{"x-user-defined", "x-user-defined", "a\x80\xFF"},
        StreamCase{"koi8-r", "KOI8-R", "<b>\xC1\xFF</b>"}));

// Long ASCII runs are widened in one go; a character a decoder still holds
// when one begins must take the run's first byte as its own, as a whole-body
// decode would.
const std::string LongRun(40, '@');
const std::u16string LongRunText(40, u'@');

INSTANTIATE_TEST_SUITE_P(
    LongAsciiRuns, DecodeText,
    testing::Values(
        DecodeCase{"gbk, a lead byte completed by an ascii-range trail byte", DefaultEncoding,
                   LongRun + "\x81" + LongRun, LongRunText + u"\u4E02" + LongRunText.substr(1)},
        DecodeCase{"gbk, chinese between long runs", DefaultEncoding, LongRun + GbkTaobao + LongRun,
                   LongRunText + u"淘宝" + LongRunText},
        DecodeCase{"utf-8, a cut sequence before a long run", "UTF-8",
                   LongRun + "\xE6\xB7" + LongRun, LongRunText + u"\uFFFD" + LongRunText},
        DecodeCase{"gb18030, a four-byte sequence broken by a run of digits", "gb18030",
                   "\x95" + std::string(40, '3'), u"\uFFFD" + std::u16string(40, u'3')}));

INSTANTIATE_TEST_SUITE_P(
    LongAsciiRuns, DecodeInPieces,
    testing::Values(StreamCase{"gbk, ascii-range trail bytes after long runs", DefaultEncoding,
                               LongRun + "\x81" + LongRun + GbkTaobao + LongRun + "\x81\x40" +
                                   LongRun + "\xCC"},
                    StreamCase{"utf-8, cut sequences between long runs", "UTF-8",
                               LongRun + Utf8Taobao + LongRun + "\xE6" + LongRun + "\xF0\x9F"},
                    StreamCase{"gb18030, four-byte sequences beside digit runs", "gb18030",
                               std::string(40, '3') + Gb18030Grin + std::string(40, '3') +
                                   "\x95\x32" + std::string(40, '3')}));

TEST(DecodeInPiecesHoldingBack, ACutCharacterWaitsForItsRestUntilTheLastPiece) {
  TextDecoder decoder(DefaultEncoding);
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
  TextDecoder decoder(Encoding::Utf8);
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
        decodeText(std::string_view(body).substr(sniffed.bomLength), sniffed.encoding);
    EXPECT_FALSE(text.starts_with(u"\uFEFF"));
    EXPECT_TRUE(text.starts_with(u"淘")) << utf16ToUtf8(text);
    EXPECT_EQ(decodeText(body, sniffed.encoding).front(), u'\uFEFF') << "the decoder drops nothing";
  }
}

TEST(DecodeTextLargeBody, DecodesSeveralMebibytesWhole) {
  std::string body;
  std::u16string expected;
  for (int i = 0; i < (4 << 20) / 8; ++i) {
    body += GbkTaobao + "abcd";
    expected += u"淘宝abcd";
  }
  EXPECT_EQ(decodeText(body, DefaultEncoding), expected);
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
