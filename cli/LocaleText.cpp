// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/LocaleText.h"

#include <langinfo.h>
#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>

#include <algorithm>
#include <new>
#include <stdexcept>

namespace marrowfen {

std::string localeCharset() {
  const std::string codeset = nl_langinfo(CODESET);
  if (codeset.empty() || codeset == "ANSI_X3.4-1968" || codeset == "ASCII" || codeset == "US-ASCII")
    return "UTF-8";
  return codeset;
}

void CharsetText::Closer::operator()(UConverter* converter) const noexcept {
  ucnv_close(converter);
}

CharsetText::CharsetText(std::string_view charset) : name_(charset) {
  UErrorCode status = U_ZERO_ERROR;
  converter_.reset(ucnv_open(name_.c_str(), &status));
  if (U_FAILURE(status) || !converter_) throw std::invalid_argument(name_);
  // Refuse instead of substituting on the way in; the way out keeps ICU's
  // substitution, set below per call.
  status = U_ZERO_ERROR;
  ucnv_setToUCallBack(converter_.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr,
                      &status);
}

CharsetText::~CharsetText() = default;
CharsetText::CharsetText(CharsetText&&) noexcept = default;
CharsetText& CharsetText::operator=(CharsetText&&) noexcept = default;

std::optional<std::u16string> CharsetText::decode(std::string_view bytes) {
  ucnv_resetToUnicode(converter_.get());
  // No charset yields more UTF-16 units than bytes, plus a held-back character.
  std::u16string text(bytes.size() + 4, u'\0');
  const char* source = bytes.data();
  UChar* target = text.data();
  UErrorCode status = U_ZERO_ERROR;
  ucnv_toUnicode(converter_.get(), &target, text.data() + text.size(), &source,
                 bytes.data() + bytes.size(), nullptr, true, &status);
  if (U_FAILURE(status)) return std::nullopt;
  text.resize(static_cast<std::size_t>(target - text.data()));
  return text;
}

std::string CharsetText::encode(std::u16string_view text) {
  ucnv_resetFromUnicode(converter_.get());
  std::string bytes(
      text.size() * static_cast<std::size_t>(ucnv_getMaxCharSize(converter_.get())) + 8, '\0');
  const UChar* source = text.data();
  char* target = bytes.data();
  UErrorCode status = U_ZERO_ERROR;
  ucnv_fromUnicode(converter_.get(), &target, bytes.data() + bytes.size(), &source,
                   text.data() + text.size(), nullptr, true, &status);
  if (status == U_MEMORY_ALLOCATION_ERROR) throw std::bad_alloc();
  bytes.resize(static_cast<std::size_t>(target - bytes.data()));
  return bytes;
}

bool holdsLineBreakOrTab(std::u16string_view text) {
  return std::any_of(text.begin(), text.end(), [](char16_t c) {
    return c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r' || c == u'\u0085' ||
           c == u'\u2028' || c == u'\u2029';
  });
}

}  // namespace marrowfen
