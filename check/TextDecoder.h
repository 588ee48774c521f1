#pragma once

#include <memory>
#include <string>
#include <string_view>

struct UConverter;

namespace marrowfen {

// Decodes bytes of one charset (an ICU converter name, as charsetForLabel
// gives) into UTF-16. Bytes may be fed in any split: a character cut between
// two pieces still decodes as one. Invalid bytes become U+FFFD; decoding never
// fails.
class TextDecoder {
 public:
  explicit TextDecoder(std::string_view charset);
  ~TextDecoder();
  TextDecoder(TextDecoder&&) noexcept;
  TextDecoder& operator=(TextDecoder&&) noexcept;

  // Appends the text of `bytes` to `out`. Pass `last` with the final piece so
  // a dangling partial character becomes U+FFFD instead of being held back.
  void decode(std::string_view bytes, bool last, std::u16string& out);

 private:
  struct Closer {
    void operator()(UConverter* converter) const noexcept;
  };
  // Hands bytes[0, size) to ICU, writing at out[written...].
  void convert(std::string_view bytes, bool flush, std::u16string& out, std::size_t& written);

  std::unique_ptr<UConverter, Closer> converter_;
  // Whether a byte below 0x80 that starts a character is always that ASCII
  // character, so long ASCII runs can be copied without ICU.
  bool asciiRunsPassThrough_ = false;
};

// Decodes a whole body in one piece.
std::u16string decodeText(std::string_view bytes, std::string_view charset);

// UTF-8 <-> UTF-16 for the front ends; invalid input becomes U+FFFD.
std::u16string utf8ToUtf16(std::string_view utf8);
std::string utf16ToUtf8(std::u16string_view utf16);

}  // namespace marrowfen
