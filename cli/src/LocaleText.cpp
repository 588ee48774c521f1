// SPDX-License-Identifier: GPL-3.0-or-later
#include "marrowfen/cli/LocaleText.h"

#include <langinfo.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

namespace marrowfen {

std::string localeCharset() {
  const std::string codeset = nl_langinfo(CODESET);
  if (codeset.empty() || codeset == "ANSI_X3.4-1968" || codeset == "ASCII" || codeset == "US-ASCII")
    return "UTF-8";
  return codeset;
}

CharsetText::CharsetText(std::string_view charset)
    : name_(charset),
      decoder_(CharsetDecoder::open(charset)),
      encoder_(CharsetEncoder::open(charset)) {
  if (!decoder_ || !encoder_) throw std::invalid_argument(name_);
}

std::optional<std::u16string> CharsetText::decode(std::string_view bytes) {
  std::u16string text;
  if (!decoder_->decode(bytes, true, text).empty()) return std::nullopt;
  return text;
}

std::string CharsetText::encode(std::u16string_view text) { return encoder_->encode(text); }

bool chineseMessages() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') continue;
    return std::string_view(value).starts_with("zh");
  }
  return false;
}

bool holdsLineBreakOrTab(std::u16string_view text) {
  // A NUL ends the text for every C string that carries it on: it is refused
  // with the line breaks.
  return std::any_of(text.begin(), text.end(), [](char16_t c) {
    return c == u'\0' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r' ||
           c == u'\u0085' || c == u'\u2028' || c == u'\u2029';
  });
}

}  // namespace marrowfen
