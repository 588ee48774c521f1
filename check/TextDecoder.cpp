#include "check/TextDecoder.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/ustring.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdint>
#include <cstring>
#include <initializer_list>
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

// Below this length an ASCII run goes through ICU with its neighbours: each
// call into ICU costs more than it saves on a few bytes.
constexpr std::size_t MinAsciiRun = 32;

// Room for the few bytes a converter holds back from the previous piece.
constexpr std::size_t HeldBackSlack = 16;

bool isAscii(char byte) { return static_cast<unsigned char>(byte) < 0x80; }

// Widens the run of ASCII bytes at the start of `bytes` into `out` (which has
// room for all of `bytes`) and returns its length. Sixteen bytes at a time
// where SSE2 is there, which it always is on x86-64.
std::size_t widenAsciiRun(std::string_view bytes, char16_t* out) {
  std::size_t i = 0;
#ifdef __SSE2__
  const __m128i zero = _mm_setzero_si128();
  for (; i + 16 <= bytes.size(); i += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes.data() + i));
    if (_mm_movemask_epi8(block) != 0) break;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_unpacklo_epi8(block, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 8), _mm_unpackhi_epi8(block, zero));
  }
#endif
  for (; i < bytes.size() && isAscii(bytes[i]); ++i) out[i] = static_cast<unsigned char>(bytes[i]);
  return i;
}

// Where the next ASCII run of at least MinAsciiRun bytes starts, or the end.
std::size_t nextLongAsciiRun(std::string_view bytes, std::size_t from) {
  std::size_t runStart = from;
  std::size_t i = from;
#ifdef __SSE2__
  for (; i + 16 <= bytes.size(); i += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes.data() + i));
    const auto high = static_cast<std::uint32_t>(_mm_movemask_epi8(block));  // one bit a byte
    if (high == 0) {
      if (i + 16 - runStart >= MinAsciiRun) return runStart;
      continue;
    }
    if (i + static_cast<std::size_t>(std::countr_zero(high)) >= runStart + MinAsciiRun)
      return runStart;
    runStart = i + 32 - static_cast<std::size_t>(std::countl_zero(high));  // after the last
  }
#endif
  for (; i < bytes.size(); ++i) {
    if (!isAscii(bytes[i])) {
      runStart = i + 1;
    } else if (i + 1 - runStart == MinAsciiRun) {
      return runStart;
    }
  }
  return bytes.size();
}

// Code pages in which every byte below 0x80 at the start of a character is
// that ASCII character and nothing else: a trail byte in that range only ever
// follows a lead byte, which ICU still holds when the run begins. Stateful
// encodings (ISO-2022) and Shift_JIS (0x5C) are left out.
bool asciiRunsPassThrough(const UConverter* converter) {
  UErrorCode status = U_ZERO_ERROR;
  const char* name = ucnv_getName(converter, &status);
  if (U_FAILURE(status)) return false;
  for (const char* compatible : {"UTF-8", "windows-936-2000", "gb18030", "windows-950-2000",
                                 "windows-949-2000", "ibm-5348_P100-1997"}) {
    if (ucnv_compareNames(name, compatible) == 0) return true;
  }
  return false;
}

}  // namespace

void TextDecoder::Closer::operator()(UConverter* converter) const noexcept {
  ucnv_close(converter);
}

TextDecoder::TextDecoder(std::string_view charset)
    : converter_(openConverter(charset)),
      asciiRunsPassThrough_(asciiRunsPassThrough(converter_.get())) {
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
  // Every converter we hand out yields at most one UTF-16 unit per byte (a
  // four-byte sequence gives a surrogate pair, a bad byte one U+FFFD); the
  // slack covers bytes held back from the previous piece. The string is
  // grown once and trimmed, so a 16 MiB body costs no per-character work.
  // Should some table map a byte to more, convert() grows the string again.
  std::size_t written = out.size();
  out.resize(written + bytes.size() + HeldBackSlack);

  // Most of a page is mark-up: long ASCII runs are widened here, the rest
  // goes to ICU, which also keeps any character cut between two pieces.
  std::size_t at = 0;
  while (asciiRunsPassThrough_ && at < bytes.size()) {
    UErrorCode status = U_ZERO_ERROR;
    if (ucnv_toUCountPending(converter_.get(), &status) == 0 && U_SUCCESS(status)) {
      // Widened straight into place; a short run is overwritten by ICU below.
      const std::size_t run = widenAsciiRun(bytes.substr(at), out.data() + written);
      if (run >= MinAsciiRun) {
        written += run;
        at += run;
        continue;
      }
    }
    const std::size_t end = nextLongAsciiRun(bytes, at + 1);
    convert(bytes.substr(at, end - at), false, out, written);
    at = end;
  }
  // The rest, or an empty last piece that still has to flush a cut character.
  if (at < bytes.size() || last) convert(bytes.substr(at), last, out, written);
  out.resize(written);
}

void TextDecoder::convert(std::string_view bytes, bool flush, std::u16string& out,
                          std::size_t& written) {
  // ICU wants non-null pointers even for an empty piece.
  const char* source = bytes.empty() ? "" : bytes.data();
  const char* const sourceLimit = source + bytes.size();
  for (;;) {
    UChar* target = out.data() + written;
    UChar* const targetLimit = out.data() + out.size();
    UErrorCode status = U_ZERO_ERROR;
    ucnv_toUnicode(converter_.get(), &target, targetLimit, &source, sourceLimit, nullptr, flush,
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
    return;
  }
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
