// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

namespace marrowfen {

// The text as the Encoding Standard's gb18030 encoder gives it, a lone
// surrogate as U+FFFD's bytes and U+E5E5, which gb18030 has no bytes for, as
// "&#58853;", as a browser's form sends it.
std::string encodeGb18030(std::u16string_view text);

// The name as GB18030 bytes (GBK's bytes for every GBK character, a code for
// every other one), every byte outside the unreserved ASCII set escaped as
// %XX and the blank as %20. This is how the search page reads a query that
// carries no ie= parameter.
std::string percentEncodeGb18030(std::u16string_view text);

// The name as UTF-8 bytes, escaped as percentEncodeGb18030 escapes; a lone
// surrogate as U+FFFD's bytes.
std::string percentEncodeUtf8(std::u16string_view text);

// The host part of an address, lower-cased; empty when it does not parse.
std::string hostOf(std::string_view address);
// The path of an address ("/" when it has none); empty when it does not parse.
std::string pathOf(std::string_view address);
// The query of an address, without "?"; empty when it has none or does not parse.
std::string queryOf(std::string_view address);
// The scheme of an address, lower-cased; empty when it does not parse.
std::string schemeOf(std::string_view address);

}  // namespace marrowfen
