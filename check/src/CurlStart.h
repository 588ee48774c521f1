// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "CurlLibrary.h"

namespace marrowfen {

// Starts libcurl for the whole process the first time it is called, from any
// thread, and returns what curl_global_init said then, every time.
CURLcode startCurl() noexcept;

}  // namespace marrowfen
