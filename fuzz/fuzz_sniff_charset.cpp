// SPDX-License-Identifier: GPL-3.0-or-later
// Charset sniffing on a Content-Type value and the first bytes of a body, both
// straight from the server. Whatever they hold, the answer must be an
// encoding of the Encoding Standard, a byte-order mark that is really there,
// and a decision taken on the first 1,024 bytes only.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "marrowfen/check/Charset.h"
#include "marrowfen/check/Encoding.h"

namespace {

void require(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "invariant broken: %s\n", what);
  std::abort();
}

bool isEncoding(marrowfen::Encoding encoding) {
  return static_cast<std::size_t>(encoding) < marrowfen::EncodingNames.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const std::string contentType = input.ConsumeRandomLengthString(256);
  const std::string body = input.ConsumeRemainingBytesAsString();

  const marrowfen::SniffedCharset sniffed = marrowfen::sniffCharset(contentType, body);
  require(isEncoding(sniffed.encoding), "the sniffed charset is an encoding");

  switch (sniffed.bomLength) {
    case 0:
      break;
    case 2:
      require(body.starts_with("\xFE\xFF") || body.starts_with("\xFF\xFE"),
              "a two-byte mark is a UTF-16 mark");
      require(sniffed.encoding == marrowfen::Encoding::Utf16Be ||
                  sniffed.encoding == marrowfen::Encoding::Utf16Le,
              "a UTF-16 mark gives UTF-16");
      break;
    case 3:
      require(body.starts_with("\xEF\xBB\xBF"), "a three-byte mark is UTF-8's");
      require(sniffed.encoding == marrowfen::Encoding::Utf8, "UTF-8's mark gives UTF-8");
      break;
    default:
      require(false, "a byte-order mark is 0, 2 or 3 bytes");
  }

  // Only the prescan window counts: what follows it never changes the answer.
  if (body.size() > 1024) {
    const marrowfen::SniffedCharset prefix =
        marrowfen::sniffCharset(contentType, std::string_view(body).substr(0, 1024));
    require(prefix.encoding == sniffed.encoding && prefix.bomLength == sniffed.bomLength,
            "bytes past the first 1,024 do not change the charset");
  }

  // A label on its own maps to an encoding as well.
  require(isEncoding(marrowfen::charsetForLabel(contentType)), "any label maps to an encoding");
  return 0;
}
