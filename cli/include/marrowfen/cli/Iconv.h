// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Text in the charsets the C library knows, through glibc's iconv: the
// locale's charset and the charset a batch file is named in.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace marrowfen {

// Owns one iconv conversion descriptor.
class IconvHandle {
 public:
  // Nothing when the C library cannot convert between the two, and for a
  // name that is no plain charset name: iconv reads options ("//IGNORE")
  // after a slash, and the empty name as the locale's charset.
  static std::optional<IconvHandle> open(std::string_view to, std::string_view from);

  // The iconv_t, which glibc defines as a pointer.
  void* get() const { return handle_.get(); }

 private:
  struct Close {
    void operator()(void* handle) const noexcept;
  };
  explicit IconvHandle(void* handle) : handle_(handle) {}
  std::unique_ptr<void, Close> handle_;
};

// Reads bytes of one charset into UTF-16, piece by piece: a character cut
// between two pieces still decodes as one. A byte sequence that is no
// character is skipped, nothing put in its place, and where it was is noted.
class CharsetDecoder {
 public:
  // Nothing for a charset the C library does not know.
  static std::optional<CharsetDecoder> open(std::string_view charset);

  // Appends the text of `bytes` to `out` and returns where in `out`, in
  // ascending order, a sequence did not decode. With `last`, a character the
  // input ends inside is one of those, and the decoder starts afresh.
  std::vector<std::size_t> decode(std::string_view bytes, bool last, std::u16string& out);

 private:
  CharsetDecoder(IconvHandle handle, std::size_t unitBytes)
      : handle_(std::move(handle)), unitBytes_(unitBytes) {}
  IconvHandle handle_;
  std::size_t unitBytes_;  // skipped past a sequence that does not decode
  std::string held_;       // the start of a character the last piece cut off
};

// Writes UTF-16 text in one charset. A character the charset lacks, or a lone
// surrogate, becomes U+FFFD where the charset has it and "?" where it does not.
class CharsetEncoder {
 public:
  // Nothing for a charset the C library does not know.
  static std::optional<CharsetEncoder> open(std::string_view charset);

  std::string encode(std::u16string_view text);

 private:
  explicit CharsetEncoder(IconvHandle handle) : handle_(std::move(handle)) {}
  IconvHandle handle_;
};

}  // namespace marrowfen
