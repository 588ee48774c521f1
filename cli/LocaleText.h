// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct UConverter;

namespace marrowfen {

// The character set of the locale the program runs in (LC_CTYPE, after
// setlocale(LC_ALL, "")), as nl_langinfo names it. The plain C locale counts
// as UTF-8: its ASCII would refuse every Chinese name typed in a cron job or
// a script run without a locale.
std::string localeCharset();

// Converts between one character set (an ICU converter name or alias) and
// UTF-16, refusing rather than replacing what does not convert.
class CharsetText {
 public:
  // Throws std::invalid_argument when ICU knows no such character set.
  explicit CharsetText(std::string_view charset);
  ~CharsetText();
  CharsetText(CharsetText&&) noexcept;
  CharsetText& operator=(CharsetText&&) noexcept;

  const std::string& name() const { return name_; }

  // The text of `bytes`; nothing when a byte does not decode.
  std::optional<std::u16string> decode(std::string_view bytes);
  // The bytes of `text`; a character this charset lacks becomes its
  // substitution character (only possible for text that did not come from it).
  std::string encode(std::u16string_view text);

 private:
  struct Closer {
    void operator()(UConverter* converter) const noexcept;
  };
  std::string name_;
  std::unique_ptr<UConverter, Closer> converter_;
};

// Whether `text` holds a line break or a tab, which would split a result line
// or a batch line.
bool holdsLineBreakOrTab(std::u16string_view text);

}  // namespace marrowfen
