// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Owners for the libcurl handles the check code, its tests and its
// fuzzers take. This header pulls in libcurl's own header, so only
// .cpp files include it, never one of the library's public headers.

#include "CurlLibrary.h"

#include <memory>

namespace marrowfen {

struct CurlFree {
  void operator()(char* text) const noexcept { libcurl().free(text); }
};
struct CurlUrlCleanup {
  void operator()(CURLU* url) const noexcept { libcurl().urlCleanup(url); }
};
struct CurlSlistFree {
  void operator()(curl_slist* list) const noexcept { libcurl().slistFreeAll(list); }
};

using CurlText = std::unique_ptr<char, CurlFree>;  // what curl_easy_escape and friends return
using CurlUrl = std::unique_ptr<CURLU, CurlUrlCleanup>;
using CurlHeaderList = std::unique_ptr<curl_slist, CurlSlistFree>;

}  // namespace marrowfen
