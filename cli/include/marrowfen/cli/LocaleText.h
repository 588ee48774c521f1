// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "marrowfen/cli/Iconv.h"

namespace marrowfen {

// The character set of the locale the program runs in (LC_CTYPE, after
// setlocale(LC_ALL, "")), as nl_langinfo names it. The plain C locale counts
// as UTF-8: its ASCII would refuse every Chinese name typed in a cron job or
// a script run without a locale.
std::string localeCharset();

// Converts between one character set (as the C library's iconv names it)
// and UTF-16, refusing rather than replacing what does not convert.
class CharsetText {
 public:
  // Throws std::invalid_argument when the C library knows no such character set.
  explicit CharsetText(std::string_view charset);

  const std::string& name() const { return name_; }

  // The text of `bytes`; nothing when a byte does not decode.
  std::optional<std::u16string> decode(std::string_view bytes);
  // The bytes of `text`; a character this charset lacks becomes U+FFFD, or
  // "?" where the charset lacks that too (only possible for text that did
  // not come from it).
  std::string encode(std::u16string_view text);

 private:
  std::string name_;
  std::optional<CharsetDecoder> decoder_;
  std::optional<CharsetEncoder> encoder_;
};

// Whether the locale asks for Chinese messages (zh_CN, zh_TW …, by the first
// of LC_ALL, LC_MESSAGES and LANG that is set, as gettext chooses), for the
// help texts of both programs; the rest of them speaks Chinese whatever the locale.
bool chineseMessages();

// Whether `text` holds a line break or a tab, which would split a result line
// or a batch line.
bool holdsLineBreakOrTab(std::u16string_view text);

}  // namespace marrowfen
