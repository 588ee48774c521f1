// SPDX-License-Identifier: GPL-3.0-or-later
#include "marrowfen/check/TextDecoder.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "EncodingData.h"
#include "Utf16.h"

namespace marrowfen {
namespace {

using Byte = unsigned char;

constexpr char16_t ReplacementCharacter = 0xFFFD;

// Room for what a decoder holds back from the previous piece (at most three
// bytes, each of which may still give a unit) and the U+FFFD of a flush.
constexpr std::size_t HeldBackSlack = 16;

// Widens the run of ASCII bytes at p into `out` and returns its length.
// Sixteen bytes at a time where SSE2 is there, which it always is on x86-64.
// Most of a page is mark-up, so this is where most bytes go.
std::size_t widenAsciiRun(const Byte* p, const Byte* end, char16_t* out) {
  const std::size_t size = static_cast<std::size_t>(end - p);
  std::size_t i = 0;
#ifdef __SSE2__
  const __m128i zero = _mm_setzero_si128();
  for (; i + 16 <= size; i += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    if (_mm_movemask_epi8(block) != 0) break;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_unpacklo_epi8(block, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 8), _mm_unpackhi_epi8(block, zero));
  }
#endif
  for (; i < size && p[i] < 0x80; ++i) out[i] = p[i];
  return i;
}

char16_t* putCodePoint(char16_t* out, char32_t codePoint) {
  if (codePoint < 0x10000) {
    *out++ = static_cast<char16_t>(codePoint);
  } else {
    codePoint -= 0x10000;
    *out++ = static_cast<char16_t>(0xD800 + (codePoint >> 10));
    *out++ = static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF));
  }
  return out;
}

bool inRange(unsigned byte, unsigned low, unsigned high) { return byte >= low && byte <= high; }

// The Standard's "index gb18030 ranges code point"; 0 for null.
char32_t gb18030RangesCodePoint(std::uint32_t pointer) {
  if ((pointer > 39419 && pointer < 189000) || pointer > 1237575) return 0;
  if (pointer == 7457) return 0xE7C7;
  const auto& ranges = encoding_data::Gb18030Ranges;
  const auto* after = std::upper_bound(
      ranges.begin(), ranges.end(), pointer,
      [](std::uint32_t p, const encoding_data::Gb18030Range& range) { return p < range.pointer; });
  const auto& range = *(after - 1);  // the first range starts at pointer 0
  return static_cast<char32_t>(range.codePoint + pointer - range.pointer);
}

// The double-byte encodings, each described by what the one loop below
// (decodeDoubleByte) asks of it:
// - single(byte): for a byte of 0x80 or more that is no lead byte, the unit it
//   stands for (U+FFFD when it is an error); 0 for a lead byte.
// - pair(lead, trail, state, out): writes the character of a lead and a trail
//   byte and returns where it stopped writing; null when they are none.
// - startsLonger(state, lead, trail): whether a lead and a trail that are no
//   character begin a longer sequence, now held in the state.
// - pending(state) and step(state, p, out): a longer sequence under way, and
//   one step of it on the byte at p (which it may leave to be read again).
// An error on an ASCII trail byte leaves that byte to be read again, as the
// Standard does for every one of them.

// gbk and gb18030 share this decoder, as in the Standard.
struct Gb18030Kind {
  static char16_t single(Byte byte) {
    if (byte == 0x80) return 0x20AC;
    return byte == 0xFF ? ReplacementCharacter : 0;
  }
  static char16_t* pair(Byte lead, Byte trail, const auto&, char16_t* o) {
    if (!inRange(trail, 0x40, 0x7E) && !inRange(trail, 0x80, 0xFE)) return nullptr;
    const char16_t codePoint =
        encoding_data::Gb18030Index[(lead - 0x81u) * 190 +
                                    (trail - (trail < 0x7F ? 0x40u : 0x41u))];
    if (codePoint == 0) return nullptr;
    *o++ = codePoint;
    return o;
  }
  // A digit after the lead byte: the second of four bytes.
  static bool startsLonger(auto& s, Byte lead, Byte trail) {
    if (!inRange(trail, 0x30, 0x39)) return false;
    s.lead = lead;
    s.second = trail;
    return true;
  }
  static bool pending(const auto& s) { return s.second != 0; }
  static char16_t* step(auto& s, const Byte*& p, char16_t* o) {
    const Byte byte = *p;
    if (s.third != 0) {
      if (!inRange(byte, 0x30, 0x39)) {
        // The Standard puts second, third and this byte back: the second is
        // a digit, which stands for itself, and the third a lead byte.
        *o++ = ReplacementCharacter;
        *o++ = s.second;
        s.lead = s.third;
        s.second = s.third = 0;
        return o;
      }
      ++p;
      const auto pointer = static_cast<std::uint32_t>(
          (((s.lead - 0x81) * 10 + s.second - 0x30) * 126 + s.third - 0x81) * 10 + byte - 0x30);
      s.lead = s.second = s.third = 0;
      const char32_t codePoint = gb18030RangesCodePoint(pointer);
      if (codePoint == 0) {
        *o++ = ReplacementCharacter;
        return o;
      }
      return putCodePoint(o, codePoint);
    }
    if (inRange(byte, 0x81, 0xFE)) {
      s.third = byte;
      ++p;
      return o;
    }
    // Second and this byte go back: the digit stands for itself.
    *o++ = ReplacementCharacter;
    *o++ = s.second;
    s.lead = s.second = 0;
    return o;
  }
};

// The encodings with nothing longer than two bytes.
struct TwoBytesOnly {
  static bool startsLonger(const auto&, Byte, Byte) { return false; }
  static bool pending(const auto&) { return false; }
  static char16_t* step(const auto&, const Byte*&, char16_t* o) { return o; }
};

struct Big5Kind : TwoBytesOnly {
  static char16_t single(Byte byte) { return inRange(byte, 0x81, 0xFE) ? 0 : ReplacementCharacter; }
  static char16_t* pair(Byte lead, Byte trail, const auto&, char16_t* o) {
    if (!inRange(trail, 0x40, 0x7E) && !inRange(trail, 0xA1, 0xFE)) return nullptr;
    const unsigned pointer = (lead - 0x81u) * 157 + (trail - (trail < 0x7F ? 0x40u : 0x62u));
    // Four pointers stand for a letter and a combining mark.
    struct Composite {
      unsigned pointer;
      char16_t letter;
      char16_t mark;
    };
    static constexpr Composite Composites[]{
        {1133, 0x00CA, 0x0304},
        {1135, 0x00CA, 0x030C},
        {1164, 0x00EA, 0x0304},
        {1166, 0x00EA, 0x030C},
    };
    for (const Composite& composite : Composites) {
      if (composite.pointer != pointer) continue;
      *o++ = composite.letter;
      *o++ = composite.mark;
      return o;
    }
    const char32_t codePoint = encoding_data::Big5Index[pointer];
    return codePoint != 0 ? putCodePoint(o, codePoint) : nullptr;
  }
};

struct EucKrKind : TwoBytesOnly {
  static char16_t single(Byte byte) { return inRange(byte, 0x81, 0xFE) ? 0 : ReplacementCharacter; }
  static char16_t* pair(Byte lead, Byte trail, const auto&, char16_t* o) {
    if (!inRange(trail, 0x41, 0xFE)) return nullptr;
    const char16_t codePoint = encoding_data::EucKrIndex[(lead - 0x81u) * 190 + trail - 0x41u];
    if (codePoint == 0) return nullptr;
    *o++ = codePoint;
    return o;
  }
};

struct ShiftJisKind : TwoBytesOnly {
  static char16_t single(Byte byte) {
    if (byte == 0x80) return 0x80;
    if (inRange(byte, 0xA1, 0xDF)) return static_cast<char16_t>(0xFF61 - 0xA1 + byte);
    return inRange(byte, 0x81, 0x9F) || inRange(byte, 0xE0, 0xFC) ? 0 : ReplacementCharacter;
  }
  static char16_t* pair(Byte lead, Byte trail, const auto&, char16_t* o) {
    if (!inRange(trail, 0x40, 0x7E) && !inRange(trail, 0x80, 0xFC)) return nullptr;
    const unsigned pointer =
        (lead - (lead < 0xA0 ? 0x81u : 0xC1u)) * 188 + trail - (trail < 0x7F ? 0x40u : 0x41u);
    // The Standard's end-user-defined area, mapped to private use.
    const char16_t codePoint = inRange(pointer, 8836, 10715)
                                   ? static_cast<char16_t>(0xE000 - 8836 + pointer)
                                   : encoding_data::Jis0208Index[pointer];
    if (codePoint == 0) return nullptr;
    *o++ = codePoint;
    return o;
  }
};

// EUC-JP's 0x8E leads a half-width katakana, and 0x8F a JIS X 0212 pair.
struct EucJpKind : TwoBytesOnly {
  static char16_t single(Byte byte) {
    return byte == 0x8E || byte == 0x8F || inRange(byte, 0xA1, 0xFE) ? 0 : ReplacementCharacter;
  }
  static char16_t* pair(Byte lead, Byte trail, auto& s, char16_t* o) {
    const bool jis0212 = s.jis0212;
    s.jis0212 = false;
    char16_t codePoint = 0;
    if (lead == 0x8E && inRange(trail, 0xA1, 0xDF)) {
      codePoint = static_cast<char16_t>(0xFF61 - 0xA1 + trail);
    } else if (inRange(lead, 0xA1, 0xFE) && inRange(trail, 0xA1, 0xFE)) {
      const unsigned pointer = (lead - 0xA1u) * 94 + trail - 0xA1u;
      codePoint =
          jis0212 ? encoding_data::Jis0212Index[pointer] : encoding_data::Jis0208Index[pointer];
    }
    if (codePoint == 0) return nullptr;
    *o++ = codePoint;
    return o;
  }
  static bool startsLonger(auto& s, Byte lead, Byte trail) {
    if (lead != 0x8F || !inRange(trail, 0xA1, 0xFE)) return false;
    s.jis0212 = true;
    s.lead = trail;
    return true;
  }
};

// x-user-defined is a single-byte encoding whose upper half runs through a
// block of private use, so it gets a table like the others.
constexpr std::array<char16_t, 128> XUserDefinedIndex = [] {
  std::array<char16_t, 128> index{};
  for (std::size_t i = 0; i < index.size(); ++i) index[i] = static_cast<char16_t>(0xF780 + i);
  return index;
}();

}  // namespace

TextDecoder::TextDecoder(Encoding encoding) : encoding_(encoding) {
  if (isSingleByte(encoding)) {
    singleByteIndex_ = encoding_data::SingleByteIndexes[singleByteSlot(encoding)].data();
  } else if (encoding == Encoding::XUserDefined) {
    singleByteIndex_ = XUserDefinedIndex.data();
  }
}

// The bytes are decoded exactly as given: a byte-order mark is kept as
// U+FEFF. Callers skip the mark by the length sniffCharset reports.
void TextDecoder::decode(std::string_view bytes, bool last, std::u16string& out) {
  // No decoder gives more UTF-16 units than it has taken bytes, so the text
  // fits in one unit per byte plus what was held back; the string is grown
  // once and trimmed.
  const std::size_t written = out.size();
  out.resize(written + bytes.size() + HeldBackSlack);
  const auto* p = reinterpret_cast<const Byte*>(bytes.data());
  const Byte* const end = p + bytes.size();
  char16_t* o = out.data() + written;

  switch (encoding_) {
    case Encoding::Utf8:
      o = decodeUtf8(p, end, o);
      break;
    case Encoding::Gbk:
    case Encoding::Gb18030:
      o = decodeDoubleByte<Gb18030Kind>(p, end, o);
      break;
    case Encoding::Big5:
      o = decodeDoubleByte<Big5Kind>(p, end, o);
      break;
    case Encoding::EucJp:
      o = decodeDoubleByte<EucJpKind>(p, end, o);
      break;
    case Encoding::Iso2022Jp:
      o = decodeIso2022Jp(p, end, o);
      break;
    case Encoding::ShiftJis:
      o = decodeDoubleByte<ShiftJisKind>(p, end, o);
      break;
    case Encoding::EucKr:
      o = decodeDoubleByte<EucKrKind>(p, end, o);
      break;
    case Encoding::Replacement:
      // One U+FFFD for a stream with any bytes at all, then nothing: the
      // encodings behind these labels are unsafe to read as anything else.
      if (p != end && !state_.errorReturned) {
        state_.errorReturned = true;
        *o++ = ReplacementCharacter;
      }
      break;
    case Encoding::Utf16Be:
    case Encoding::Utf16Le:
      o = decodeUtf16(p, end, o);
      break;
    default:
      o = decodeSingleByte(p, end, o);
      break;
  }
  if (last) {
    o = finish(o);
    state_ = State{};
  }
  out.resize(static_cast<std::size_t>(o - out.data()));
}

char16_t* TextDecoder::decodeUtf8(const Byte* p, const Byte* end, char16_t* o) {
  State& s = state_;
  while (p < end) {
    const Byte byte = *p;
    if (s.bytesNeeded == 0) {
      if (byte < 0x80) {
        const std::size_t run = widenAsciiRun(p, end, o);
        p += run;
        o += run;
        continue;
      }
      // A whole, valid sequence in this piece: decoded in one go. Anything
      // else takes the Standard's steps below, byte by byte.
      const std::size_t left = static_cast<std::size_t>(end - p);
      if (inRange(byte, 0xC2, 0xDF) && left >= 2 && inRange(p[1], 0x80, 0xBF)) {
        *o++ = static_cast<char16_t>(((byte & 0x1F) << 6) | (p[1] & 0x3F));
        p += 2;
        continue;
      }
      if (inRange(byte, 0xE0, 0xEF) && left >= 3 &&
          inRange(p[1], byte == 0xE0 ? 0xA0 : 0x80, byte == 0xED ? 0x9F : 0xBF) &&
          inRange(p[2], 0x80, 0xBF)) {
        *o++ = static_cast<char16_t>(((byte & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F));
        p += 3;
        continue;
      }
      if (inRange(byte, 0xF0, 0xF4) && left >= 4 &&
          inRange(p[1], byte == 0xF0 ? 0x90 : 0x80, byte == 0xF4 ? 0x8F : 0xBF) &&
          inRange(p[2], 0x80, 0xBF) && inRange(p[3], 0x80, 0xBF)) {
        o = putCodePoint(o, static_cast<char32_t>(((byte & 0x07) << 18) | ((p[1] & 0x3F) << 12) |
                                                  ((p[2] & 0x3F) << 6) | (p[3] & 0x3F)));
        p += 4;
        continue;
      }
      ++p;
      if (inRange(byte, 0xC2, 0xDF)) {
        s.bytesNeeded = 1;
        s.codePoint = byte & 0x1F;
      } else if (inRange(byte, 0xE0, 0xEF)) {
        if (byte == 0xE0) s.lowerBoundary = 0xA0;
        if (byte == 0xED) s.upperBoundary = 0x9F;
        s.bytesNeeded = 2;
        s.codePoint = byte & 0x0F;
      } else if (inRange(byte, 0xF0, 0xF4)) {
        if (byte == 0xF0) s.lowerBoundary = 0x90;
        if (byte == 0xF4) s.upperBoundary = 0x8F;
        s.bytesNeeded = 3;
        s.codePoint = byte & 0x07;
      } else {
        *o++ = ReplacementCharacter;
      }
      continue;
    }
    if (!inRange(byte, s.lowerBoundary, s.upperBoundary)) {
      // The sequence so far is one error; the byte starts afresh.
      s.codePoint = 0;
      s.bytesNeeded = s.bytesSeen = 0;
      s.lowerBoundary = 0x80;
      s.upperBoundary = 0xBF;
      *o++ = ReplacementCharacter;
      continue;
    }
    ++p;
    s.lowerBoundary = 0x80;
    s.upperBoundary = 0xBF;
    s.codePoint = (s.codePoint << 6) | (byte & 0x3F);
    if (++s.bytesSeen != s.bytesNeeded) continue;
    o = putCodePoint(o, s.codePoint);
    s.codePoint = 0;
    s.bytesNeeded = s.bytesSeen = 0;
  }
  return o;
}

// One loop for every double-byte encoding; Kind says what its bytes mean.
// Most of a page in one is mark-up and two-byte characters: both are taken
// whole here, a lead byte and its trail in one go, without a trip through
// the held state unless a piece ends between them.
template <typename Kind>
char16_t* TextDecoder::decodeDoubleByte(const Byte* p, const Byte* end, char16_t* o) {
  State& s = state_;
  while (p < end) {
    Byte lead = s.lead;
    if (lead == 0) {
      const Byte byte = *p;
      if (byte < 0x80) {
        const std::size_t run = widenAsciiRun(p, end, o);
        p += run;
        o += run;
        continue;
      }
      ++p;
      if (const char16_t unit = Kind::single(byte); unit != 0) {
        *o++ = unit;
        continue;
      }
      if (p == end) {
        s.lead = byte;
        break;
      }
      lead = byte;
    } else if (Kind::pending(s)) {
      o = Kind::step(s, p, o);
      continue;
    }
    s.lead = 0;
    const Byte trail = *p;
    if (char16_t* const next = Kind::pair(lead, trail, s, o)) {
      o = next;
      ++p;
      continue;
    }
    if (Kind::startsLonger(s, lead, trail)) {
      ++p;
      continue;
    }
    *o++ = ReplacementCharacter;
    if (trail >= 0x80) ++p;  // an ASCII byte is read again
  }
  return o;
}

char16_t* TextDecoder::decodeIso2022Jp(const Byte* p, const Byte* end, char16_t* o) {
  // Stateful and rare: the Standard's steps, one byte at a time.
  for (; p < end; ++p) {
    Again again;
    again.bytes[again.count++] = *p;
    while (again.count > 0) iso2022JpStep(again.bytes[--again.count], o, again);
  }
  return o;
}

bool TextDecoder::iso2022JpStep(int byte, char16_t*& o, Again& again) {
  State& s = state_;
  const auto emit = [&](char16_t unit) {
    *o++ = unit;
    return true;
  };
  const auto error = [&] { return emit(ReplacementCharacter); };
  switch (s.iso2022JpState) {
    case Iso2022JpState::Ascii:
    case Iso2022JpState::Roman:
    case Iso2022JpState::Katakana:
    case Iso2022JpState::LeadByte:
      if (byte == 0x1B) {
        s.iso2022JpState = Iso2022JpState::EscapeStart;
        return true;
      }
      if (byte == EndOfStream) return false;
      s.iso2022JpOutput = false;
      switch (s.iso2022JpState) {
        case Iso2022JpState::Ascii:
          if (byte < 0x80 && byte != 0x0E && byte != 0x0F) return emit(static_cast<char16_t>(byte));
          return error();
        case Iso2022JpState::Roman:
          if (byte == 0x5C) return emit(0x00A5);
          if (byte == 0x7E) return emit(0x203E);
          if (byte < 0x80 && byte != 0x0E && byte != 0x0F) return emit(static_cast<char16_t>(byte));
          return error();
        case Iso2022JpState::Katakana:
          if (inRange(static_cast<unsigned>(byte), 0x21, 0x5F))
            return emit(static_cast<char16_t>(0xFF61 - 0x21 + byte));
          return error();
        default:
          if (inRange(static_cast<unsigned>(byte), 0x21, 0x7E)) {
            s.lead = static_cast<Byte>(byte);
            s.iso2022JpState = Iso2022JpState::TrailByte;
            return true;
          }
          return error();
      }
    case Iso2022JpState::TrailByte:
      if (byte == 0x1B) {
        s.iso2022JpState = Iso2022JpState::EscapeStart;
        return error();
      }
      s.iso2022JpState = Iso2022JpState::LeadByte;
      if (byte != EndOfStream && inRange(static_cast<unsigned>(byte), 0x21, 0x7E)) {
        const char16_t codePoint =
            encoding_data::Jis0208Index[(s.lead - 0x21u) * 94 + static_cast<unsigned>(byte) - 0x21];
        if (codePoint != 0) return emit(codePoint);
      }
      return error();
    case Iso2022JpState::EscapeStart:
      if (byte == 0x24 || byte == 0x28) {
        s.lead = static_cast<Byte>(byte);
        s.iso2022JpState = Iso2022JpState::Escape;
        return true;
      }
      if (byte != EndOfStream) again.bytes[again.count++] = byte;
      s.iso2022JpOutput = false;
      s.iso2022JpState = s.iso2022JpOutputState;
      return error();
    case Iso2022JpState::Escape: {
      const Byte lead = s.lead;
      s.lead = 0;
      std::optional<Iso2022JpState> next;
      if (lead == 0x28 && byte == 0x42) next = Iso2022JpState::Ascii;
      if (lead == 0x28 && byte == 0x4A) next = Iso2022JpState::Roman;
      if (lead == 0x28 && byte == 0x49) next = Iso2022JpState::Katakana;
      if (lead == 0x24 && (byte == 0x40 || byte == 0x42)) next = Iso2022JpState::LeadByte;
      if (next) {
        s.iso2022JpState = s.iso2022JpOutputState = *next;
        // Two escape sequences in a row, with nothing between, are an error.
        const bool output = s.iso2022JpOutput;
        s.iso2022JpOutput = true;
        return output ? error() : true;
      }
      // Put back last out first: the lead byte is read before this byte.
      if (byte != EndOfStream) again.bytes[again.count++] = byte;
      again.bytes[again.count++] = lead;
      s.iso2022JpOutput = false;
      s.iso2022JpState = s.iso2022JpOutputState;
      return error();
    }
  }
  return true;
}

char16_t* TextDecoder::decodeUtf16(const Byte* p, const Byte* end, char16_t* o) {
  State& s = state_;
  const bool bigEndian = encoding_ == Encoding::Utf16Be;
  while (p < end) {
    if (!s.hasLeadByte) {
      if (end - p < 2) {
        s.lead = *p++;
        s.hasLeadByte = true;
        break;
      }
    }
    const Byte first = s.hasLeadByte ? s.lead : *p++;
    const Byte second = *p++;
    s.hasLeadByte = false;
    const auto unit =
        static_cast<char16_t>(bigEndian ? (first << 8) | second : (second << 8) | first);
    if (s.leadSurrogate != 0) {
      const char16_t leadSurrogate = s.leadSurrogate;
      s.leadSurrogate = 0;
      if (inRange(unit, 0xDC00, 0xDFFF)) {
        *o++ = leadSurrogate;
        *o++ = unit;
        continue;
      }
      // The unit's bytes are read again, after the error.
      *o++ = ReplacementCharacter;
    }
    if (inRange(unit, 0xD800, 0xDBFF)) {
      s.leadSurrogate = unit;
    } else if (inRange(unit, 0xDC00, 0xDFFF)) {
      *o++ = ReplacementCharacter;
    } else {
      *o++ = unit;
    }
  }
  return o;
}

char16_t* TextDecoder::decodeSingleByte(const Byte* p, const Byte* end, char16_t* o) {
  while (p < end) {
    if (*p < 0x80) {
      const std::size_t run = widenAsciiRun(p, end, o);
      p += run;
      o += run;
      continue;
    }
    const char16_t codePoint = singleByteIndex_[*p++ - 0x80];
    *o++ = codePoint != 0 ? codePoint : ReplacementCharacter;
  }
  return o;
}

char16_t* TextDecoder::finish(char16_t* o) {
  const State& s = state_;
  switch (encoding_) {
    case Encoding::Utf8:
      if (s.bytesNeeded != 0) *o++ = ReplacementCharacter;
      break;
    case Encoding::Gbk:
    case Encoding::Gb18030:
    case Encoding::Big5:
    case Encoding::EucJp:
    case Encoding::ShiftJis:
    case Encoding::EucKr:
      // gb18030's second and third are only ever set with its first.
      if (s.lead != 0) *o++ = ReplacementCharacter;
      break;
    case Encoding::Utf16Be:
    case Encoding::Utf16Le:
      if (s.hasLeadByte || s.leadSurrogate != 0) *o++ = ReplacementCharacter;
      break;
    case Encoding::Iso2022Jp:
      // The end of the stream may itself be an error, and put bytes back
      // that are read before it is looked at again.
      for (;;) {
        Again again;
        const bool more = iso2022JpStep(EndOfStream, o, again);
        while (again.count > 0) iso2022JpStep(again.bytes[--again.count], o, again);
        if (!more) break;
      }
      break;
    default:
      break;
  }
  return o;
}

std::u16string decodeText(std::string_view bytes, Encoding encoding) {
  std::u16string text;
  TextDecoder(encoding).decode(bytes, true, text);
  return text;
}

std::u16string utf8ToUtf16(std::string_view utf8) { return decodeText(utf8, Encoding::Utf8); }

std::string utf16ToUtf8(std::u16string_view utf16) {
  std::string bytes;
  bytes.reserve(utf16.size());
  for (std::size_t i = 0; i < utf16.size();) {
    const char32_t c = nextCodePoint(utf16, i);
    if (c < 0x80) {
      bytes += static_cast<char>(c);
    } else if (c < 0x800) {
      bytes += static_cast<char>(0xC0 | (c >> 6));
      bytes += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      bytes += static_cast<char>(0xE0 | (c >> 12));
      bytes += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      bytes += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      bytes += static_cast<char>(0xF0 | (c >> 18));
      bytes += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      bytes += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      bytes += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return bytes;
}

}  // namespace marrowfen
