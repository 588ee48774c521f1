#include <gtest/gtest.h>

#include <string>

#include "check/Charset.h"

namespace marrowfen {
namespace {

using namespace std::string_literals;

struct LabelCase {
  std::string_view label;
  std::string_view expected;
};

class CharsetForLabel : public testing::TestWithParam<LabelCase> {};

TEST_P(CharsetForLabel, MapsToTheConverterBrowsersUse) {
  EXPECT_EQ(charsetForLabel(GetParam().label), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    ChineseLabels, CharsetForLabel,
    testing::Values(LabelCase{"gb2312", DefaultCodePage}, LabelCase{"gbk", DefaultCodePage},
                    LabelCase{"x-gbk", DefaultCodePage}, LabelCase{"chinese", DefaultCodePage},
                    LabelCase{"csgb2312", DefaultCodePage},
                    LabelCase{"csiso58gb231280", DefaultCodePage},
                    LabelCase{"gb_2312", DefaultCodePage}, LabelCase{"gb_2312-80", DefaultCodePage},
                    LabelCase{"iso-ir-58", DefaultCodePage}, LabelCase{"gb18030", "gb18030"},
                    LabelCase{"big5", "windows-950-2000"},
                    LabelCase{"big5-hkscs", "windows-950-2000"}));

INSTANTIATE_TEST_SUITE_P(
    UnicodeLabels, CharsetForLabel,
    testing::Values(LabelCase{"utf-8", "UTF-8"}, LabelCase{"utf8", "UTF-8"},
                    LabelCase{"unicode-1-1-utf-8", "UTF-8"}, LabelCase{"unicode11utf8", "UTF-8"},
                    LabelCase{"unicode20utf8", "UTF-8"}, LabelCase{"x-unicode20utf8", "UTF-8"},
                    LabelCase{"utf-16", "UTF-16LE"}, LabelCase{"utf-16le", "UTF-16LE"},
                    LabelCase{"utf-16be", "UTF-16BE"}));

// Browsers read all of these as windows-1252, so pages labelled latin1 or
// even ascii may use 0x80..0x9F.
INSTANTIATE_TEST_SUITE_P(WesternLabels, CharsetForLabel,
                         testing::Values(LabelCase{"windows-1252", "windows-1252"},
                                         LabelCase{"iso-8859-1", "windows-1252"},
                                         LabelCase{"latin1", "windows-1252"},
                                         LabelCase{"us-ascii", "windows-1252"}));

INSTANTIATE_TEST_SUITE_P(CaseAndWhitespace, CharsetForLabel,
                         testing::Values(LabelCase{"UTF-8", "UTF-8"},
                                         LabelCase{"GbK", "windows-936-2000"},
                                         LabelCase{" utf-8 ", "UTF-8"},
                                         LabelCase{"\t\n\f\rGB18030\r\n", "gb18030"}));

// ICU knows many of these as aliases of something else; none may reach it.
INSTANTIATE_TEST_SUITE_P(UnknownLabelsFallBackToTheDefault, CharsetForLabel,
                         testing::Values(LabelCase{"", DefaultCodePage},
                                         LabelCase{"klingon", DefaultCodePage},
                                         LabelCase{"utf-8x", DefaultCodePage},
                                         LabelCase{"utf 8", DefaultCodePage},
                                         LabelCase{"ibm-1208", DefaultCodePage},
                                         LabelCase{"windows-936-2000", DefaultCodePage},
                                         LabelCase{"\v utf-8", DefaultCodePage}));

struct SniffCase {
  std::string_view what;
  std::string_view contentType;
  std::string body;
  std::string_view expectedName;
  std::size_t expectedBomLength = 0;
};

void PrintTo(const SniffCase& c, std::ostream* os) { *os << c.what; }

class SniffCharset : public testing::TestWithParam<SniffCase> {};

TEST_P(SniffCharset, PicksTheDeclaredCharset) {
  const SniffedCharset sniffed = sniffCharset(GetParam().contentType, GetParam().body);
  EXPECT_EQ(sniffed.name, GetParam().expectedName);
  EXPECT_EQ(sniffed.bomLength, GetParam().expectedBomLength);
}

INSTANTIATE_TEST_SUITE_P(
    ByteOrderMarks, SniffCharset,
    testing::Values(
        SniffCase{"utf-8 mark", "", "\xEF\xBB\xBF<html>", "UTF-8", 3},
        SniffCase{"utf-16le mark", "", "\xFF\xFE<\0"s, "UTF-16LE", 2},
        SniffCase{"utf-16be mark", "", "\xFE\xFF\0<"s, "UTF-16BE", 2},
        SniffCase{"mark beats the header", "text/html; charset=gbk", "\xEF\xBB\xBFx", "UTF-8", 3},
        SniffCase{"mark beats the meta", "", "\xFE\xFF<meta charset=gbk>", "UTF-16BE", 2},
        SniffCase{"half a mark is no mark", "", "\xEF\xBB", DefaultCodePage}));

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
        SniffCase{"header beats the meta", "text/html; charset=gbk", "<meta charset=\"utf-8\">",
                  DefaultCodePage},
        SniffCase{"an unknown label is the default, not a reason to read on",
                  "text/html; charset=klingon", "<meta charset=\"utf-8\">", DefaultCodePage},
        SniffCase{"an empty charset declares nothing",
                  "text/html; charset=", "<meta charset=\"utf-8\">", "UTF-8"},
        SniffCase{"no charset parameter", "text/html", "<meta charset=\"utf-8\">", "UTF-8"}));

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
        SniffCase{"the first declaring meta wins", "", "<meta charset=gbk><meta charset=utf-8>",
                  DefaultCodePage},
        SniffCase{"a meta that declares nothing is passed over", "",
                  "<meta name=a><meta charset=utf-8>", "UTF-8"},
        SniffCase{"an unknown label is the default", "", "<meta charset=klingon>", DefaultCodePage},
        SniffCase{"inside a comment", "", "<!-- <meta charset=\"utf-8\"> -->", DefaultCodePage},
        SniffCase{"after a comment", "", "<!-- x --><meta charset=\"utf-8\">", "UTF-8"},
        SniffCase{"inside another tag's attribute", "", "<div title=\"<meta charset=utf-8>\">",
                  DefaultCodePage},
        SniffCase{"a tag that only starts with meta", "", "<metadata charset=utf-8>",
                  DefaultCodePage},
        SniffCase{"nothing declared anywhere", "", "<html><body>淘宝</body></html>",
                  DefaultCodePage},
        SniffCase{"empty header and body", "", "", DefaultCodePage}));

TEST(SniffCharsetPrescan, ReadsAMetaWithinTheFirst1024Bytes) {
  const std::string meta = "<meta charset=\"utf-8\">";
  const std::string body = std::string(1024 - meta.size(), ' ') + meta + std::string(5000, 'x');
  EXPECT_EQ(sniffCharset("", body).name, "UTF-8");
}

TEST(SniffCharsetPrescan, IgnoresAMetaBeyondTheFirst1024Bytes) {
  const std::string body = std::string(1024, ' ') + "<meta charset=\"utf-8\">";
  EXPECT_EQ(sniffCharset("", body).name, DefaultCodePage);
}

}  // namespace
}  // namespace marrowfen
