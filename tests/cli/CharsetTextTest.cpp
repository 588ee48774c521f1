// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>

#include "marrowfen/cli/LocaleText.h"

namespace marrowfen {
namespace {

using namespace std::string_literals;

struct EncodeCase {
  const char* what;
  const char* charset;
  std::u16string text;
  std::string bytes;
};

// A character the charset lacks goes as U+FFFD where it has one, else as "?";
// a stateful charset's substitute is written in its own shift state.
TEST(CharsetText, WritesTextInTheCharset) {
  const EncodeCase cases[] = {
      {"UTF-8", "UTF-8", u"淘宝", "\xE6\xB7\x98\xE5\xAE\x9D"},
      {"a lone surrogate in UTF-8", "UTF-8", u"a\xD83D"s, "a\xEF\xBF\xBD"},
      {"GBK", "GBK", u"连衣裙", "\xC1\xAC\xD2\xC2\xC8\xB9"},
      {"the euro sign in GBK", "GBK", u"€", "\x80"},
      {"an emoji GBK lacks", "GBK", u"a\U0001F600b", "a?b"},
      {"an emoji in GB18030", "GB18030", u"\U0001F600", "\x94\x39\xFC\x36"},
      {"Hangul Big5 lacks", "BIG5", u"한", "?"},
      {"ISO-2022-JP shifts back for the substitute and at the end", "ISO-2022-JP",
       u"日\U0001F600a日", "\x1B$BF|\x1B(B?a\x1B$BF|\x1B(B"},
      {"empty", "GBK", u"", ""},
  };
  for (const EncodeCase& c : cases) {
    SCOPED_TRACE(c.what);
    CharsetText text(c.charset);
    EXPECT_EQ(text.encode(c.text), c.bytes);
    // The converter starts afresh each time.
    EXPECT_EQ(text.encode(c.text), c.bytes);
  }
}

struct DecodeCase {
  const char* what;
  const char* charset;
  std::string bytes;
  std::optional<std::u16string> text;
};

TEST(CharsetText, ReadsTheCharsetOrRefuses) {
  const DecodeCase cases[] = {
      {"UTF-8", "UTF-8", "\xE6\xB7\x98\xE5\xAE\x9D", u"淘宝"},
      {"a byte UTF-8 never has", "UTF-8", "a\xFF", std::nullopt},
      {"an encoded surrogate", "UTF-8", "\xED\xA0\x80", std::nullopt},
      {"GBK", "GBK", "\xC1\xAC\xD2\xC2\xC8\xB9", u"连衣裙"},
      {"a GBK lead byte at the end", "GBK", "a\xC1", std::nullopt},
      {"a GBK lead byte before a blank", "GBK", "\x81 a", std::nullopt},
      {"GB18030's four bytes", "GB18030", "\x94\x39\xFC\x36", u"\U0001F600"},
      {"a code the 2022 edition gave a character", "GB18030", "\xA6\xD9", u"\uFE10"},
      {"empty", "GBK", "", u""},
  };
  for (const DecodeCase& c : cases) {
    SCOPED_TRACE(c.what);
    CharsetText text(c.charset);
    EXPECT_EQ(text.decode(c.bytes), c.text);
    // A refusal leaves nothing behind for the next text.
    EXPECT_EQ(text.decode("ok"), u"ok");
  }
}

TEST(CharsetText, RefusesWhatNamesNoCharset) {
  for (const char* name : {"no-such-charset", "", "GBK//IGNORE", "UTF-8//TRANSLIT"}) {
    SCOPED_TRACE(name);
    EXPECT_THROW(CharsetText{name}, std::invalid_argument);
  }
}

}  // namespace
}  // namespace marrowfen
