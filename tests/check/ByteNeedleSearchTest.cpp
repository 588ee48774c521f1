// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BodyScanner.h"
#include "ByteNeedleSearch.h"
#include "NeedleSearch.h"
#include "marrowfen/check/Charset.h"
#include "marrowfen/check/TextDecoder.h"

namespace marrowfen {
namespace {

struct Case {
  const char* name;
  const char* charset;
  std::string bytes;
  Needle needle;
  bool found;  // in the decoded text
};

// Every case, at every single cut and byte by byte, through the byte search
// where it is offered and through decoding where it is not.
void expectSameAnswerAtEverySplit(const Case& c, std::size_t maxHeld = std::size_t{1} << 20) {
  // The reference: decode the whole page, then search its text.
  const Encoding encoding = charsetForLabel(c.charset);
  NeedleSearch reference(std::vector<Needle>{c.needle});
  std::u16string text = decodeText(c.bytes, encoding);
  reference.take(text);
  ASSERT_EQ(reference.found(0), c.found) << "the case itself is wrong";
  for (std::size_t cut = 0; cut <= c.bytes.size(); ++cut) {
    NeedleSearch search(std::vector<Needle>{c.needle});
    BodyScanner scanner(encoding, search, maxHeld);
    scanner.take(std::string_view(c.bytes).substr(0, cut), false);
    scanner.take(std::string_view(c.bytes).substr(cut), true);
    EXPECT_EQ(search.found(0), c.found) << "cut at " << cut;
  }
  NeedleSearch search(std::vector<Needle>{c.needle});
  BodyScanner scanner(encoding, search, maxHeld);
  for (char byte : c.bytes) scanner.take(std::string_view(&byte, 1), false);
  scanner.take({}, true);
  EXPECT_EQ(search.found(0), c.found) << "byte by byte";
}

TEST(ByteNeedleSearch, AnswersAsTheDecodedTextWouldAtEverySplit) {
  const Case cases[] = {
      // gb18030: bytes that spell the needle but belong to other characters.
      {"ASCII needle in a trail byte",
       "gb18030",
       "x\x81"
       "abc",
       {u"abc", false},
       false},
      {"ASCII needle after a whole character",
       "gb18030",
       "\xc1\xac"
       "abc",
       {u"abc", false},
       true},
      {"folded needle in a trail byte",
       "gb18030",
       "x\x81"
       "Abc",
       {u"abc", true},
       false},
      {"folded needle, other case", "gb18030", "<p>ABC</p>", {u"abc", true}, true},
      {"folded needle over a trail byte in A-Z",
       "gb18030",
       "\x81\x41"
       "\xc1\xac",
       {u"\u4E04\u8FDE", true},
       true},
      {"invalid lead, then a sure start", "gb18030", "\x81/abc", {u"/abc", false}, true},
      // The read ends inside 狚 (A0FD): its tail must not pair with the "]".
      {"needle after a character cut by the read", "gb18030", "<\xa0\xfd]", {u"]", false}, true},
      // A5 30 opens a four-byte sequence; the next byte fails it and the 30 is
      // read again as "0". At the very end it is dropped with the sequence.
      {"digit read again after a failed sequence", "gb18030", "\xa5\x30Q", {u"0", false}, true},
      {"digit of a sequence cut by the end", "gb18030", "\xa5\x30", {u"0", false}, false},
      {"Chinese needle", "gb18030", "<a>\xc1\xac\xd2\xc2\xc8\xb9</a>", {u"连衣裙", false}, true},
      {"Chinese needle shifted by a byte",
       "gb18030",
       "\xb5\xc1\xac\xd2\xc2\xc8\xb9",
       {u"连衣裙", false},
       false},
      {"four-byte character", "gb18030", "<p>\x95\x34\xb2\x35</p>", {u"\U00020BB7", false}, true},
      {"four-byte tail is no character",
       "gb18030",
       "\x95\x34\xb2\x35\xb2\x35",
       {u"\U00020BB7\U00020BB7", false},
       false},
      {"euro as 0x80", "gb18030", "<p>\x80</p>", {u"€", false}, true},
      {"euro as A2E3", "gb18030", "<p>\xa2\xe3</p>", {u"€", false}, true},
      {"ideographic blank as A3A0",
       "gb18030",
       "a\xa3\xa0"
       "b",
       {u"a\u3000b", false},
       true},
      {"a moved character in its four-byte form",
       "GBK",
       "\x82\x35\x90\x37",
       {u"\u9FB4", false},
       true},
      {"needle with U+FFFD",
       "gb18030",
       "a\xff"
       "b",
       {u"a\uFFFDb", false},
       true},
      // UTF-8 synchronises by itself.
      {"UTF-8 needle after a cut sequence",
       "UTF-8",
       "\xe4\xb8"
       "abc",
       {u"abc", false},
       true},
      {"UTF-8 Chinese needle",
       "UTF-8",
       "<p>\xe8\xbf\x9e\xe8\xa1\xa3\xe8\xa3\x99</p>",
       {u"连衣裙", false},
       true},
      {"UTF-8 needle with U+FFFD",
       "UTF-8",
       "a\xff"
       "b",
       {u"a\uFFFDb", false},
       true},
      {"UTF-8 folded", "UTF-8", "<TITLE>iPhone</TITLE>", {u"IPHONE", true}, true},
      // Left to decoding.
      {"windows-1252", "windows-1252", "caf\xe9", {u"café", false}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expectSameAnswerAtEverySplit(c);
  }
}

TEST(ByteNeedleSearch, IsOfferedOnlyWhereItIsExact) {
  struct Offer {
    const char* charset;
    std::u16string needle;
    bool offered;
  };
  const Offer offers[] = {
      {"UTF-8", u"店主乙", true},   {"gb18030", u"店主乙", true},     {"gbk", u"shop_a", true},
      {"gb18030", u"5€", false},    {"gb18030", u"a\u3000b", false},  {"UTF-8", u"a\uFFFD", false},
      {"UTF-8", u"\xD800x", false}, {"windows-1252", u"shop", false}, {"Big5", u"shop", false},
  };
  for (const Offer& offer : offers) {
    SCOPED_TRACE(std::string(offer.charset) + " " + utf16ToUtf8(offer.needle));
    NeedleSearch search(offer.needle);
    EXPECT_EQ(ByteNeedleSearch::make(charsetForLabel(offer.charset), search) != nullptr,
              offer.offered);
  }
}

// A page with no byte that surely starts a character for long: the search
// hands over to decoding rather than hold every byte, and misses nothing.
TEST(ByteNeedleSearch, HandsOverToDecodingWithoutLosingAMatch) {
  std::string page;
  for (int i = 0; i < 200; ++i) page += "\xc1\xac\xd2\xc2";  // 连衣 … with no byte below 0x30
  const Case cases[] = {
      {"needle before the hand-over", "gb18030", "\xb5\xea\xd6\xf7" + page, {u"店主", false}, true},
      {"needle after it", "gb18030", page + "\xb5\xea\xd6\xf7", {u"店主", false}, true},
      {"needle across it",
       "gb18030",
       page.substr(0, 64) + "\xb5\xea\xd6\xf7" + page,
       {u"衣店主", false},
       true},
      {"needle not there", "gb18030", page, {u"店主", false}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expectSameAnswerAtEverySplit(c, 32);
  }
}

// The ID's bytes again and again, one byte off the characters, with a sure
// start only every 200 bytes: each candidate would decode back to the last
// blank. Past what decoding the page would cost, decoding takes over, and the
// answer stays the same.
TEST(ByteNeedleSearch, HandsOverWhenConfirmingCostsMoreThanDecoding) {
  const std::string id = "\xcd\xfa\xb5\xea\xd2\xd2";  // 旺店乙
  auto page = [](const std::string& unit) {
    std::string bytes;
    for (int run = 0; run < 300; ++run) {
      for (int i = 0; i < 25; ++i) bytes += unit;
      bytes += ' ';
    }
    return bytes;
  };
  const std::string offByOne = page("\xb0" + id + "\xb0");  // 巴 and three more, no 旺店乙
  const std::string noCandidate = page("\xb0\xcd\xb0\xcd\xb0\xcd\xb0\xcd");
  struct Run {
    const char* name;
    std::string bytes;
    bool found;
    bool stillSearchingBytes;
  };
  const Run runs[] = {
      {"candidates everywhere, ID at the end", offByOne + " " + id, true, false},
      {"candidates everywhere, no ID", offByOne, false, false},
      {"no candidates, ID at the end", noCandidate + " " + id, true, true},
  };
  for (const Run& run : runs) {
    SCOPED_TRACE(run.name);
    NeedleSearch search(std::vector<Needle>{{u"旺店乙", false}});
    BodyScanner scanner(Encoding::Gbk, search, 4096);
    ASSERT_TRUE(scanner.searchingBytes());
    for (std::size_t at = 0; at < run.bytes.size(); at += 1024) {
      scanner.take(std::string_view(run.bytes).substr(at, 1024), at + 1024 >= run.bytes.size());
    }
    EXPECT_EQ(search.found(0), run.found);
    EXPECT_EQ(scanner.searchingBytes(), run.stillSearchingBytes);
    EXPECT_EQ(search.found(0),
              decodeText(run.bytes, Encoding::Gbk).find(u"旺店乙") != std::u16string::npos)
        << "the reference disagrees";
  }
}

}  // namespace
}  // namespace marrowfen
