// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>

#include "marrowfen/check/Charset.h"
#include "marrowfen/check/TextDecoder.h"

namespace marrowfen {
namespace {

using namespace std::string_literals;
using namespace std::string_view_literals;

// Every label the Encoding Standard lists, read from its own encodings.json:
// each must give its encoding, whatever the case and surrounding blanks.
TEST(EncodingLabels, EveryLabelOfTheStandardGivesItsEncoding) {
  // The folder is a string literal given by the build and joined to "/encodings.json" when this
  // compiles. A build that leaves the macro undefined, or defines it without quotes, stops here
  // with a compile error.
  std::ifstream file(MARROWFEN_ENCODING_DATA_DIR "/encodings.json");
  // An ASSERT rather than an EXPECT, since parse() throws on a stream that did not open, and the
  // run would then end in a parse error instead of this message.
  ASSERT_TRUE(file) << "cannot read encodings.json";
  const nlohmann::json groups = nlohmann::json::parse(file);
  // Counted so that the check after the loops can tell a list that was walked from one that was
  // empty.
  std::size_t labels = 0;
  for (const auto& group : groups) {
    for (const auto& encoding : group.at("encodings")) {
      const std::string name = encoding.at("name");
      SCOPED_TRACE(name);
      // Must stop the test when the name is unknown: the next line dereferences the optional. The
      // round trip there shows that the name leads to an encoding which gives back the very same
      // spelling, such as "gb18030" in lower case and "Big5" with one capital.
      ASSERT_TRUE(encodingForName(name).has_value());
      EXPECT_EQ(encodingName(*encodingForName(name)), name);
      for (const auto& entry : encoding.at("labels")) {
        const std::string label = entry;
        SCOPED_TRACE(label);
        ++labels;
        EXPECT_EQ(encodingName(charsetForLabel(label)), name);
        // Upper-cased byte by byte. The cast to unsigned char is needed because toupper is
        // undefined for negative values, which a plain char can hold.
        std::string shouted = label;
        for (char& c : shouted) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // Wraps the label in a blank, a tab, CR, LF and form feed, the five characters that HTML
        // counts as white space. The vertical tab is not one of them, and the "\v utf-8" case
        // further down expects it to spoil the label.
        EXPECT_EQ(encodingName(charsetForLabel(" \t" + shouted + "\r\n\f")), name);
      }
    }
  }
  // With an empty list the loops above would run no expectation at all and the test would pass
  // having checked nothing.
  EXPECT_GT(labels, 0u) << "the file lists no labels";
}

// One label and the name of the encoding it must give. The label is a view with its own length so
// that it can hold a NUL: "utf-8\0"sv is six characters long, while the same literal taken as a C
// string would shrink to "utf-8" and become a valid label. The views point into literals, which
// last as long as the program.
struct LabelCase {
  std::string_view label;
  std::string_view expected;
};

// Names the case in the test list by its label, control bytes escaped.
void PrintTo(const LabelCase& c, std::ostream* out) {
  *out << "label \"";
  // Walks the view by its length, not up to a NUL, so the label that ends in a NUL prints as
  // utf-8\x00 and can be told from the plain one.
  for (const char ch : c.label) {
    const auto byte = static_cast<unsigned char>(ch);
    // Controls, DEL and bytes above ASCII are written as two hex digits: a vertical tab, 0x0B, has
    // the halves 0 and 11 and comes out as \x0b. The byte has to be unsigned by now, or one of
    // 0x80 and above could turn negative and index before the start of the digits.
    if (byte < 0x20 || byte >= 0x7F) {
      *out << "\\x"
           << "0123456789abcdef"[byte >> 4] << "0123456789abcdef"[byte & 15];
    } else {
      *out << byte;
    }
  }
  *out << '"';
}

// Holds no state; it exists to carry the parameter, so further lists of labels can be instantiated
// on it without another test body.
class CharsetForLabel : public testing::TestWithParam<LabelCase> {};

// Compares names rather than Encoding values, so a failure prints two readable words.
TEST_P(CharsetForLabel, MapsToTheEncodingBrowsersUse) {
  EXPECT_EQ(encodingName(charsetForLabel(GetParam().label)), GetParam().expected);
}

// Near misses and names of other systems are no labels.
INSTANTIATE_TEST_SUITE_P(UnknownLabelsFallBackToTheDefault, CharsetForLabel,
                         testing::Values(LabelCase{"", DefaultCodePage},
                                         LabelCase{"klingon", DefaultCodePage},
                                         LabelCase{"utf-8x", DefaultCodePage},
                                         LabelCase{"utf 8", DefaultCodePage},
                                         LabelCase{"ibm-1208", DefaultCodePage},
                                         LabelCase{"windows-936-2000", DefaultCodePage},
                                         LabelCase{"\v utf-8", DefaultCodePage},
                                         LabelCase{"utf-8\0"sv, DefaultCodePage}));

// One page to sniff: the Content-Type header, the first bytes of the body and what must come out.
// The body is a std::string because the UTF-16 rows contain NULs; those rows need the s suffix, as
// a bare literal would be cut at its first NUL. Rows that leave out the mark's length also check
// that it is reported as 0.
struct SniffCase {
  std::string_view what;
  std::string_view contentType;
  std::string body;
  std::string_view expectedName;
  std::size_t expectedBomLength = 0;
};

// GoogleTest finds this by the type's namespace, so it has to stay beside SniffCase. It prints the
// description alone, which keeps raw body bytes out of the test list.
void PrintTo(const SniffCase& c, std::ostream* os) { *os << c.what; }

// Shared by the four tables below, one for each place a charset can come from and one for
// declarations cut short.
class SniffCharset : public testing::TestWithParam<SniffCase> {};

// Checks the mark's length along with the encoding, since a right encoding with a wrong length
// would leave mark bytes in the text or swallow real ones.
TEST_P(SniffCharset, PicksTheDeclaredCharset) {
  const SniffedCharset sniffed = sniffCharset(GetParam().contentType, GetParam().body);
  EXPECT_EQ(encodingName(sniffed.encoding), GetParam().expectedName);
  EXPECT_EQ(sniffed.bomLength, GetParam().expectedBomLength);
}

// A mark outranks both other sources: with a gbk header and EF BB BF in front, the answer is UTF-8
// with length 3. The mark must be whole, so EF BB alone gives the default and length 0. In the
// UTF-16BE row the NUL is followed by "<", which is no octal digit and so does not run into the
// escape.
INSTANTIATE_TEST_SUITE_P(
    ByteOrderMarks, SniffCharset,
    testing::Values(
        SniffCase{"utf-8 mark", "", "\xEF\xBB\xBF<html>", "UTF-8", 3},
        SniffCase{"utf-16le mark", "", "\xFF\xFE<\0"s, "UTF-16LE", 2},
        SniffCase{"utf-16be mark", "", "\xFE\xFF\0<"s, "UTF-16BE", 2},
        SniffCase{"mark beats the header", "text/html; charset=gbk", "\xEF\xBB\xBFx", "UTF-8", 3},
        SniffCase{"mark beats the meta", "", "\xFE\xFF<meta charset=gbk>", "UTF-16BE", 2},
        SniffCase{"half a mark is no mark", "", "\xEF\xBB", DefaultCodePage}));

// The header decides if its label is known, and otherwise the search goes on to the meta:
// charset=big5 wins over a utf-8 meta, while charset=foo and an empty charset let that meta win. A
// label of the replacement encoding counts as known, so it is not passed over. Quotes matter when
// the parameters are split: in note="a;charset=big5" the semicolon belongs to the value, and the
// charset after it is the one that counts.
INSTANTIATE_TEST_SUITE_P(
    ContentTypeHeader, SniffCharset,
    testing::Values(
        SniffCase{"unquoted", "text/html; charset=utf-8", "", "UTF-8"},
        SniffCase{"quoted", "text/html; charset=\"utf-8\"", "", "UTF-8"},
        SniffCase{"no blank after the semicolon", "text/html;charset=GB18030", "", "gb18030"},
        SniffCase{"odd case", "Text/HTML; ChArSeT=UtF-8", "", "UTF-8"},
        SniffCase{"blanks around the value", "text/html; charset = utf-8 ", "", "UTF-8"},
        SniffCase{"among other parameters", "text/html; level=1; charset=utf-8; q=0.5", "",
                  "UTF-8"},
        SniffCase{"a quoted semicolon does not end a parameter",
                  "text/html; note=\"a;charset=big5\"; charset=utf-8", "", "UTF-8"},
        SniffCase{"a parameter merely ending in charset", "text/html; xcharset=utf-8", "",
                  DefaultCodePage},
        SniffCase{"header beats the meta", "text/html; charset=big5", "<meta charset=\"utf-8\">",
                  "Big5"},
        SniffCase{"an unknown label is ignored and the meta decides", "text/html; charset=foo",
                  "<meta charset=\"utf-8\">", "UTF-8"},
        SniffCase{"an unknown label and no meta give the default", "text/html; charset=foo",
                  "<p>x</p>", DefaultCodePage},
        SniffCase{"a label of the replacement encoding", "text/html; charset=iso-2022-kr",
                  "<meta charset=\"utf-8\">", "replacement"},
        SniffCase{"x-user-defined is taken as it is from the header",
                  "text/html; charset=x-user-defined", "", "x-user-defined"},
        SniffCase{"a single-byte label", "text/html; charset=koi8-r", "", "KOI8-R"},
        SniffCase{"an empty charset declares nothing",
                  "text/html; charset=", "<meta charset=\"utf-8\">", "UTF-8"},
        SniffCase{"no charset parameter", "text/html", "<meta charset=\"utf-8\">", "UTF-8"}));

// The rows follow the standard's prescan, including its less obvious results. In <meta
// charset=utf-8/> the unquoted value runs on through the slash, so the label is "utf-8/" and
// unknown; a blank before the slash ends it in time. A meta with an unknown label is skipped and
// the next one read. UTF-16 named in a meta gives UTF-8, because a meta that could be read as
// ASCII bytes cannot be in UTF-16. An xml declaration counts when no meta declares, and its UTF-16
// forms are recognised without a mark, so their length stays 0.
INSTANTIATE_TEST_SUITE_P(
    MetaDeclarations, SniffCharset,
    testing::Values(
        SniffCase{"charset, double quotes", "", "<head><meta charset=\"utf-8\">", "UTF-8"},
        SniffCase{"charset, single quotes", "", "<meta charset='gb18030'>", "gb18030"},
        SniffCase{"charset, no quotes, upper case", "", "<META CHARSET=UTF-8>", "UTF-8"},
        SniffCase{"charset, self-closing", "", "<meta charset=utf-8/>", DefaultCodePage},
        SniffCase{"charset, self-closing after a blank", "", "<meta charset=utf-8 />", "UTF-8"},
        SniffCase{"http-equiv then content", "",
                  "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">",
                  "UTF-8"},
        SniffCase{"content then http-equiv, unquoted", "",
                  "<meta content='text/html;charset=UTF-8' http-equiv=content-type>", "UTF-8"},
        SniffCase{"content with blanks and quotes around the value", "",
                  "<meta http-equiv=content-type content=\"text/html; charset = 'gb18030'\">",
                  "gb18030"},
        SniffCase{"content without http-equiv declares nothing", "",
                  "<meta content=\"text/html; charset=utf-8\">", DefaultCodePage},
        SniffCase{"http-equiv of another kind declares nothing", "",
                  "<meta http-equiv=refresh content=\"0; charset=utf-8\">", DefaultCodePage},
        SniffCase{"charset beside other attributes", "",
                  "<meta name=\"viewport\" content=\"width=1\" charset=\"utf-8\">", "UTF-8"},
        SniffCase{"utf-16 in a meta means utf-8", "", "<meta charset=\"utf-16\">", "UTF-8"},
        SniffCase{"utf-16be in a meta means utf-8", "", "<meta charset=utf-16be>", "UTF-8"},
        SniffCase{"the first declaring meta wins", "", "<meta charset=big5><meta charset=utf-8>",
                  "Big5"},
        SniffCase{"a meta that declares nothing is passed over", "",
                  "<meta name=a><meta charset=utf-8>", "UTF-8"},
        SniffCase{"an unknown label alone gives the default", "", "<meta charset=klingon>",
                  DefaultCodePage},
        SniffCase{"a meta with an unknown label is skipped", "",
                  "<meta charset=klingon><meta charset=utf-8>", "UTF-8"},
        SniffCase{"a content with an unknown label is skipped", "",
                  "<meta http-equiv=content-type content='text/html; charset=foo'>"
                  "<meta charset=euc-kr>",
                  "EUC-KR"},
        SniffCase{"an unknown charset attribute still outranks a content in the same meta", "",
                  "<meta charset=foo http-equiv=content-type content='charset=utf-8'>",
                  DefaultCodePage},
        SniffCase{"x-user-defined in a meta means windows-1252", "",
                  "<meta charset=x-user-defined>", "windows-1252"},
        SniffCase{"a meta may ask for the replacement encoding", "", "<meta charset=csiso2022kr>",
                  "replacement"},
        SniffCase{"an empty comment", "", "<!--><meta charset=\"utf-8\">", "UTF-8"},
        SniffCase{"an xml declaration, when no meta declares", "",
                  "<?xml version=\"1.0\" encoding=\"big5\"?><html>", "Big5"},
        SniffCase{"a meta beats an xml declaration", "",
                  "<?xml version=\"1.0\" encoding=\"big5\"?><meta charset=utf-8>", "UTF-8"},
        SniffCase{"a utf-16le xml declaration", "", "<\0?\0x\0m\0l\0"s, "UTF-16LE"},
        SniffCase{"a utf-16be xml declaration", "", "\0<\0?\0x\0m\0l"s, "UTF-16BE"},
        SniffCase{"inside a comment", "", "<!-- <meta charset=\"utf-8\"> -->", DefaultCodePage},
        SniffCase{"after a comment", "", "<!-- x --><meta charset=\"utf-8\">", "UTF-8"},
        SniffCase{"inside another tag's attribute", "", "<div title=\"<meta charset=utf-8>\">",
                  DefaultCodePage},
        SniffCase{"a tag that only starts with meta", "", "<metadata charset=utf-8>",
                  DefaultCodePage},
        SniffCase{"nothing declared anywhere", "", "<html><body>淘宝</body></html>",
                  DefaultCodePage},
        SniffCase{"empty header and body", "", "", DefaultCodePage}));

// The bytes end inside the declaration: it could have gone on to name
// another label, so it names none.
INSTANTIATE_TEST_SUITE_P(
    CutOffByTheEndOfTheBytes, SniffCharset,
    testing::Values(
        SniffCase{"an unquoted value", "", "<meta charset=utf-8", DefaultCodePage},
        SniffCase{"a quoted value", "", "<meta charset=\"utf-8", DefaultCodePage},
        SniffCase{"a meta without its end", "", "<meta charset=\"utf-8\"", DefaultCodePage},
        SniffCase{"a meta ending in a slash", "", "<meta charset=\"utf-8\" /", DefaultCodePage},
        SniffCase{"a content value", "",
                  "<meta http-equiv=content-type content=\"text/html; charset=utf-8",
                  DefaultCodePage},
        SniffCase{"an earlier tag", "", "<div title=\"x<meta charset=utf-8>", DefaultCodePage},
        SniffCase{"a whole meta before a cut one", "", "<meta charset=big5><meta charset=utf-8",
                  "Big5"}));

// The first of three tests that pin the limit from both sides; they differ in how many blanks
// stand before the same meta.
TEST(SniffCharsetPrescan, AMetaCutByThe1024ByteLimitDeclaresNothing) {
  const std::string meta = "<meta charset=\"utf-8\">";
  // The meta is 22 bytes long, so 1003 blanks put its closing ">" at offset 1024, one past the
  // last byte that is read. All but that one character is inside the limit, and it still must not
  // count.
  const std::string body = std::string(1024 - meta.size() + 1, ' ') + meta;
  EXPECT_EQ(encodingName(sniffCharset("", body).encoding), DefaultCodePage);
}

// One blank fewer than in the test above, and the meta counts.
TEST(SniffCharsetPrescan, ReadsAMetaWithinTheFirst1024Bytes) {
  const std::string meta = "<meta charset=\"utf-8\">";
  // 1002 blanks put the closing ">" at offset 1023, the last byte within the limit. The 5000 bytes
  // after it make the body longer than the limit, so the limit really applies here.
  const std::string body = std::string(1024 - meta.size(), ' ') + meta + std::string(5000, 'x');
  EXPECT_EQ(encodingName(sniffCharset("", body).encoding), "UTF-8");
}

// Here the meta starts at offset 1024, so not one of its bytes is within the limit.
TEST(SniffCharsetPrescan, IgnoresAMetaBeyondTheFirst1024Bytes) {
  const std::string body = std::string(1024, ' ') + "<meta charset=\"utf-8\">";
  EXPECT_EQ(encodingName(sniffCharset("", body).encoding), DefaultCodePage);
}

}  // namespace
}  // namespace marrowfen
