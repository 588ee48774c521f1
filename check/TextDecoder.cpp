#include "check/TextDecoder.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/ustring.h>

#include <climits>
#include <stdexcept>
#include <string>

#include "check/Charset.h"

namespace marrowfen {
namespace {

constexpr UChar ReplacementCharacter = 0xFFFD;

// ICU's stock substitution writes U+001A, not U+FFFD, for a single bad byte
// in code pages whose tables carry a one-byte substitute (windows-936-2000
// among them). A page's text must show U+FFFD for every bad byte, whatever
// the code page, so the substitution is ours.
void U_CALLCONV writeReplacementCharacter(const void* /*context*/, UConverterToUnicodeArgs* args,
                                          const char* /*codeUnits*/, int32_t /*length*/,
                                          UConverterCallbackReason reason, UErrorCode* status) {
  if (reason != UCNV_UNASSIGNED && reason != UCNV_ILLEGAL && reason != UCNV_IRREGULAR) return;
  *status = U_ZERO_ERROR;
  ucnv_cbToUWriteUChars(args, &ReplacementCharacter, 1, 0, status);
}

UConverter* openConverter(std::string_view charset) {
  UErrorCode status = U_ZERO_ERROR;
  UConverter* converter = ucnv_open(std::string(charset).c_str(), &status);
  if (U_FAILURE(status)) {
    // A name ICU does not know is decoded as a page that declares nothing.
    status = U_ZERO_ERROR;
    converter = ucnv_open(std::string(DefaultCodePage).c_str(), &status);
  }
  if (U_FAILURE(status)) {
    throw std::runtime_error(std::string("ICU cannot open a converter: ") + u_errorName(status));
  }
  return converter;
}

int32_t checkedLength(std::size_t length) {
  if (length > static_cast<std::size_t>(INT32_MAX)) throw std::length_error("text too long");
  return static_cast<int32_t>(length);
}

}  // namespace

void TextDecoder::Closer::operator()(UConverter* converter) const noexcept {
  ucnv_close(converter);
}

TextDecoder::TextDecoder(std::string_view charset) : converter_(openConverter(charset)) {
  UErrorCode status = U_ZERO_ERROR;
  ucnv_setToUCallBack(converter_.get(), writeReplacementCharacter, nullptr, nullptr, nullptr,
                      &status);
  if (U_FAILURE(status)) {
    throw std::runtime_error(std::string("ICU refused the substitution: ") + u_errorName(status));
  }
}

TextDecoder::~TextDecoder() = default;
TextDecoder::TextDecoder(TextDecoder&&) noexcept = default;
TextDecoder& TextDecoder::operator=(TextDecoder&&) noexcept = default;

// The bytes are decoded exactly as given: ICU's UTF-8 and UTF-16LE/BE
// converters neither strip nor add a byte-order mark, so one passed in stays
// as U+FEFF. Callers skip the mark by the length sniffCharset reports.
void TextDecoder::decode(std::string_view bytes, bool last, std::u16string& out) {
  // ICU wants non-null pointers even for an empty final piece, which still
  // has to flush a dangling partial character.
  const char* source = bytes.empty() ? "" : bytes.data();
  const char* const sourceLimit = source + bytes.size();

  // Every converter we hand out yields at most one UTF-16 unit per byte (a
  // four-byte sequence gives a surrogate pair, a bad byte one U+FFFD); the
  // slack covers bytes held back from the previous piece. The string is
  // grown once and trimmed, so a 16 MiB body costs no per-character work.
  // Should some table map a byte to more, the loop grows the string again.
  constexpr std::size_t HeldBackSlack = 16;
  std::size_t written = out.size();
  out.resize(written + bytes.size() + HeldBackSlack);
  for (;;) {
    UChar* target = out.data() + written;
    UChar* const targetLimit = out.data() + out.size();
    UErrorCode status = U_ZERO_ERROR;
    ucnv_toUnicode(converter_.get(), &target, targetLimit, &source, sourceLimit, nullptr, last,
                   &status);
    written = static_cast<std::size_t>(target - out.data());
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      out.resize(out.size() + static_cast<std::size_t>(sourceLimit - source) + HeldBackSlack);
      continue;
    }
    if (U_FAILURE(status)) {
      out.resize(written);
      throw std::runtime_error(std::string("ICU could not decode: ") + u_errorName(status));
    }
    break;
  }
  out.resize(written);
}

std::u16string decodeText(std::string_view bytes, std::string_view charset) {
  std::u16string text;
  TextDecoder(charset).decode(bytes, true, text);
  return text;
}

std::u16string utf8ToUtf16(std::string_view utf8) {
  if (utf8.empty()) return {};
  // One UTF-8 byte never gives more than one UTF-16 unit.
  std::u16string text(utf8.size(), u'\0');
  int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strFromUTF8WithSub(text.data(), checkedLength(text.size()), &length, utf8.data(),
                       checkedLength(utf8.size()), ReplacementCharacter, nullptr, &status);
  if (U_FAILURE(status)) {
    throw std::runtime_error(std::string("ICU could not read UTF-8: ") + u_errorName(status));
  }
  text.resize(static_cast<std::size_t>(length));
  return text;
}

std::string utf16ToUtf8(std::u16string_view utf16) {
  if (utf16.empty()) return {};
  // Three bytes per unit covers both a lone surrogate's U+FFFD and a
  // surrogate pair's four bytes.
  std::string bytes(utf16.size() * 3, '\0');
  int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strToUTF8WithSub(bytes.data(), checkedLength(bytes.size()), &length, utf16.data(),
                     checkedLength(utf16.size()), ReplacementCharacter, nullptr, &status);
  if (U_FAILURE(status)) {
    throw std::runtime_error(std::string("ICU could not write UTF-8: ") + u_errorName(status));
  }
  bytes.resize(static_cast<std::size_t>(length));
  return bytes;
}

}  // namespace marrowfen
