// SPDX-License-Identifier: GPL-3.0-or-later
// The search address built from an arbitrary item name. It must parse as a
// URL on the search host, carry exactly its four query parameters whatever
// the name holds, and its q= must unescape and decode as gb18030 back to
// exactly the name, but for U+E5E5, which gb18030 has no bytes for (it goes
// as a browser's form sends it, "&#58853;"), and the private-use code points
// the 2022 edition gave away (they read as the characters that took them).

#include <curl/curl.h>
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "CHandles.h"
#include "Gb18030Encoder.h"
#include "marrowfen/check/Encoding.h"
#include "marrowfen/check/Marketplace.h"
#include "marrowfen/check/SearchAddress.h"
#include "marrowfen/check/TextDecoder.h"

namespace {

using marrowfen::CurlText;
using marrowfen::CurlUrl;

void require(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "invariant broken: %s\n", what);
  std::abort();
}

std::u16string utf16(char32_t c) {
  if (c <= 0xFFFF) return std::u16string(1, static_cast<char16_t>(c));
  return {static_cast<char16_t>(0xD7C0 + (c >> 10)), static_cast<char16_t>(0xDC00 + (c & 0x3FF))};
}

// What the server reads for a code point of the name.
std::u16string readAs(char32_t c) {
  if (c == 0xE5E5) return u"&#58853;";
  for (const marrowfen::MovedCode& moved : marrowfen::MovedOutOfPrivateUse) {
    if (moved.formerPrivateUse == c) return utf16(moved.character);
  }
  return utf16(c);
}

// Valid UTF-16 only: any code point but a surrogate. Beside it, the text the
// server should read.
struct Name {
  std::u16string typed;
  std::u16string read;
};

Name nameFrom(FuzzedDataProvider& input) {
  Name name;
  while (input.remaining_bytes() > 0) {
    char32_t c = input.ConsumeIntegralInRange<char32_t>(0, 0x10FFFF - 0x800);
    if (c >= 0xD800) c += 0x800;  // step over the surrogate block
    name.typed += utf16(c);
    name.read += readAs(c);
  }
  return name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const Name name = nameFrom(input);
  const std::string address = marrowfen::shippedMarketplace()
                                  .servedAt("http://s.taobao.com")
                                  .plainSearchAddress(name.typed);

  CurlUrl url(curl_url());
  require(url != nullptr, "curl_url allocates");
  require(curl_url_set(url.get(), CURLUPART_URL, address.c_str(), 0) == CURLUE_OK,
          "the address parses as a URL");
  require(marrowfen::hostOf(address) == "s.taobao.com", "the host is the search host");

  char* rawQuery = nullptr;
  require(curl_url_get(url.get(), CURLUPART_QUERY, &rawQuery, 0) == CURLUE_OK,
          "the address has a query");
  const CurlText query(rawQuery);
  char* rawFragment = nullptr;
  require(curl_url_get(url.get(), CURLUPART_FRAGMENT, &rawFragment, 0) == CURLUE_NO_FRAGMENT,
          "no character of the name starts a fragment");

  std::vector<std::string_view> parameters;
  std::string_view rest(query.get());
  for (;;) {
    const std::size_t amp = rest.find('&');
    parameters.push_back(rest.substr(0, amp));
    if (amp == std::string_view::npos) break;
    rest.remove_prefix(amp + 1);
  }
  require(parameters.size() == 4, "the name adds no parameter of its own");
  require(parameters[2].starts_with("q="), "q= is the third parameter");
  const std::string_view escaped = parameters[2].substr(2);
  require(escaped.find_first_of(" +") == std::string_view::npos, "no raw blank or plus in q=");

  std::string bytes;
  // A length of 0 would make libcurl measure the text with strlen and run on
  // into the next parameter.
  if (!escaped.empty()) {
    int length = 0;
    const CurlText unescaped(
        curl_easy_unescape(nullptr, escaped.data(), static_cast<int>(escaped.size()), &length));
    require(unescaped != nullptr, "q= unescapes");
    bytes.assign(unescaped.get(), static_cast<std::size_t>(length));
  }
  // Read with the Standard's decoder, whose U+FFFD for a byte that does not
  // decode would differ from the name.
  require(marrowfen::decodeText(bytes, marrowfen::Encoding::Gb18030) == name.read,
          "q= decodes back to exactly the name");
  return 0;
}
