// SPDX-License-Identifier: GPL-3.0-or-later
#include "CurlStart.h"

namespace marrowfen {

// curl_global_init is not thread-safe on every build, and a session may be
// first opened from the window's worker thread: a function-local static
// runs it exactly once.
CURLcode startCurl() noexcept {
  static const CURLcode started = libcurl().globalInit(CURL_GLOBAL_DEFAULT);
  return started;
}

}  // namespace marrowfen
