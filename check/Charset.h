#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace marrowfen {

// The code page a page is decoded with when it declares none. ICU's
// "windows-936-2000" is Windows' own code page 936 (GBK); ICU's "gb2312"
// alias leads to a different, smaller table.
inline constexpr std::string_view DefaultCodePage = "windows-936-2000";

// A charset as ICU knows it, plus the length of the byte-order mark the body
// starts with (0 when the charset was not taken from a mark).
struct SniffedCharset {
  std::string name;
  std::size_t bomLength = 0;
};

// Maps a charset label the way the WHATWG Encoding Standard does (trimmed,
// case-insensitive) to the ICU converter name to use; an unknown label maps to
// DefaultCodePage. Labels never reach ICU unmapped.
std::string charsetForLabel(std::string_view label);

// Decides how a body is decoded: a byte-order mark, else the charset parameter
// of the Content-Type header, else a <meta> declaration in the first 1,024
// bytes of the body, else DefaultCodePage.
SniffedCharset sniffCharset(std::string_view contentType, std::string_view bodyStart);

}  // namespace marrowfen
