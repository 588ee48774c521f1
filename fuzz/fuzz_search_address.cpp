// SPDX-License-Identifier: GPL-3.0-or-later
// The search address built from an arbitrary item name. It must parse as a
// URL on the search host, carry exactly its four query parameters whatever
// the name holds, and its q= must unescape and decode as GB18030 back to
// exactly the name.

#include <curl/curl.h>
#include <fuzzer/FuzzedDataProvider.h>
#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>
#include <unicode/utf16.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "CHandles.h"
#include "marrowfen/check/SearchAddress.h"

namespace {

using marrowfen::ConverterPointer;
using marrowfen::CurlText;
using marrowfen::CurlUrl;

void require(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "invariant broken: %s\n", what);
  std::abort();
}

// Valid UTF-16 only: any code point but a surrogate.
std::u16string nameFrom(FuzzedDataProvider& input) {
  std::u16string name;
  while (input.remaining_bytes() > 0) {
    UChar32 c = input.ConsumeIntegralInRange<UChar32>(0, 0x10FFFF - 0x800);
    if (c >= 0xD800) c += 0x800;  // step over the surrogate block
    if (c <= 0xFFFF) {
      name += static_cast<char16_t>(c);
    } else {
      name += static_cast<char16_t>(U16_LEAD(c));
      name += static_cast<char16_t>(U16_TRAIL(c));
    }
  }
  return name;
}

std::u16string decodeGb18030Strictly(const std::string& bytes) {
  UErrorCode status = U_ZERO_ERROR;
  ConverterPointer converter(ucnv_open("gb18030", &status));
  require(U_SUCCESS(status), "ICU opens gb18030");
  ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  std::u16string text(bytes.size() + 1, u'\0');
  const int32_t length =
      ucnv_toUChars(converter.get(), text.data(), static_cast<int32_t>(text.size()), bytes.data(),
                    static_cast<int32_t>(bytes.size()), &status);
  require(U_SUCCESS(status), "q= holds valid GB18030");
  text.resize(static_cast<std::size_t>(length));
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const std::u16string name = nameFrom(input);
  const std::string address = marrowfen::buildSearchAddress("http://s.taobao.com", name);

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
  require(decodeGb18030Strictly(bytes) == name, "q= decodes back to exactly the name");
  return 0;
}
