// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "marrowfen/check/Encoding.h"

namespace marrowfen {

// Decodes bytes of one encoding into UTF-16 exactly as the WHATWG Encoding
// Standard's decoder for it does, invalid bytes included: each error becomes
// one U+FFFD, and a byte the Standard reads again after an error is read
// again. Bytes may be fed in any split: a character cut between two pieces
// still decodes as one. Decoding never fails.
class TextDecoder {
 public:
  explicit TextDecoder(Encoding encoding);

  // Appends the text of `bytes` to `out`. Pass `last` with the final piece so
  // a dangling partial character becomes U+FFFD instead of being held back;
  // the decoder then starts afresh.
  void decode(std::string_view bytes, bool last, std::u16string& out);

  Encoding encoding() const { return encoding_; }
  // Drops whatever partial character is held, to decode another stream.
  void reset() { state_ = State{}; }

 private:
  using Byte = unsigned char;
  // One loop per kind of decoder, chosen once per piece: each takes
  // bytes[p, end), writes at `out` and returns where it stopped writing.
  char16_t* decodeUtf8(const Byte* p, const Byte* end, char16_t* out);
  // gbk and gb18030, Big5, EUC-JP, Shift_JIS and EUC-KR: one loop, told by
  // `Kind` which bytes lead, which pairs are characters and what is longer.
  template <typename Kind>
  char16_t* decodeDoubleByte(const Byte* p, const Byte* end, char16_t* out);
  char16_t* decodeIso2022Jp(const Byte* p, const Byte* end, char16_t* out);
  char16_t* decodeUtf16(const Byte* p, const Byte* end, char16_t* out);
  char16_t* decodeSingleByte(const Byte* p, const Byte* end, char16_t* out);
  // The end of the stream: what is still held becomes U+FFFD.
  char16_t* finish(char16_t* out);

  static constexpr int EndOfStream = -1;
  // One step of the ISO-2022-JP decoder on a byte or EndOfStream. Bytes the
  // Standard puts back go on `again`, last out first; false once finished.
  struct Again {
    int bytes[4];
    int count = 0;
  };
  bool iso2022JpStep(int byte, char16_t*& out, Again& again);

  enum class Iso2022JpState : std::uint8_t {
    Ascii,
    Roman,
    Katakana,
    LeadByte,
    TrailByte,
    EscapeStart,
    Escape
  };

  // The Standard's decoder variables; each encoding uses its own few.
  struct State {
    // UTF-8
    std::uint32_t codePoint = 0;
    std::uint8_t bytesSeen = 0;
    std::uint8_t bytesNeeded = 0;
    std::uint8_t lowerBoundary = 0x80;
    std::uint8_t upperBoundary = 0xBF;
    // The lead byte of the double-byte encodings; gb18030's first byte.
    std::uint8_t lead = 0;
    // gb18030's second and third bytes.
    std::uint8_t second = 0;
    std::uint8_t third = 0;
    // EUC-JP
    bool jis0212 = false;
    // ISO-2022-JP
    Iso2022JpState iso2022JpState = Iso2022JpState::Ascii;
    Iso2022JpState iso2022JpOutputState = Iso2022JpState::Ascii;
    bool iso2022JpOutput = false;
    // UTF-16
    bool hasLeadByte = false;
    char16_t leadSurrogate = 0;
    // replacement
    bool errorReturned = false;
  };

  Encoding encoding_;
  const char16_t* singleByteIndex_ = nullptr;
  State state_;
};

// Decodes a whole body in one piece.
std::u16string decodeText(std::string_view bytes, Encoding encoding);

// UTF-8 <-> UTF-16 for the front ends; invalid input becomes U+FFFD.
std::u16string utf8ToUtf16(std::string_view utf8);
std::string utf16ToUtf8(std::u16string_view utf16);

}  // namespace marrowfen
