// SPDX-License-Identifier: GPL-3.0-or-later
#include "marrowfen/check/SearchAddress.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <new>
#include <stdexcept>

#include "AsciiCase.h"
#include "CHandles.h"
#include "Gb18030Encoder.h"
#include "Utf16.h"
#include "marrowfen/check/TextDecoder.h"

namespace marrowfen {

std::string encodeGb18030(std::u16string_view text) {
  std::string bytes;
  bytes.reserve(text.size() * 2);
  for (std::size_t i = 0; i < text.size();) {
    const char32_t c = nextCodePoint(text, i);
    // What gb18030 cannot say goes as a browser's form would send it.
    if (!appendGb18030(c, bytes))
      bytes += "&#" + std::to_string(static_cast<std::uint32_t>(c)) + ';';
  }
  return bytes;
}

namespace {

std::string percentEncoded(const std::string& bytes) {
  // curl_easy_escape takes a length of 0 to mean "call strlen".
  if (bytes.empty()) return {};
  if (bytes.size() > static_cast<std::size_t>(INT_MAX)) throw std::length_error("name too long");
  const CurlText escaped(libcurl().easyEscape(nullptr, bytes.data(), static_cast<int>(bytes.size())));
  if (!escaped) throw std::bad_alloc();
  return escaped.get();
}

}  // namespace

std::string percentEncodeUtf8(std::u16string_view text) {
  return percentEncoded(utf16ToUtf8(text));
}

std::string percentEncodeGb18030(std::u16string_view text) {
  return percentEncoded(encodeGb18030(text));
}

namespace {

// One part of an address through libcurl's URL parser; empty when it does not parse.
std::string partOf(std::string_view address, CURLUPart part) {
  // The URL API reads a C string: an embedded NUL would cut the address short
  // and yield a part of a prefix.
  if (address.find('\0') != std::string_view::npos) return {};
  const CurlUrl url(libcurl().url());
  if (!url) throw std::bad_alloc();
  // Any scheme parses, so a redirect to file: or ftp: can be named.
  if (libcurl().urlSet(url.get(), CURLUPART_URL, std::string(address).c_str(),
                   CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
    return {};
  }
  char* raw = nullptr;
  if (libcurl().urlGet(url.get(), part, &raw, 0) != CURLUE_OK) return {};
  const CurlText text(raw);
  return text.get();
}

std::string lowered(std::string text) {
  lowerAsciiInPlace(text);
  return text;
}

}  // namespace

std::string hostOf(std::string_view address) { return lowered(partOf(address, CURLUPART_HOST)); }

std::string pathOf(std::string_view address) { return partOf(address, CURLUPART_PATH); }

std::string queryOf(std::string_view address) { return partOf(address, CURLUPART_QUERY); }

std::string schemeOf(std::string_view address) {
  if (std::string scheme = partOf(address, CURLUPART_SCHEME); !scheme.empty())
    return lowered(std::move(scheme));
  // libcurl parses only "scheme://" addresses; "mailto:" and the like have
  // their scheme before the first colon (RFC 3986: a letter, then letters,
  // digits, "+", "-" and ".").
  const auto isAlpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  const auto colon = address.find(':');
  if (colon == std::string_view::npos || colon == 0 || !isAlpha(address[0])) return {};
  const std::string_view scheme = address.substr(0, colon);
  const bool valid = std::all_of(scheme.begin(), scheme.end(), [&](char c) {
    return isAlpha(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
  });
  return valid ? lowered(std::string(scheme)) : std::string();
}

}  // namespace marrowfen
