// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string_view>

#include "marrowfen/check/FailureKind.h"

namespace marrowfen::browser {

// The failure kind for a load the engine gave up on, by Chromium's net error
// code (net/base/net_error_list.h), so that a failure reads the same as the
// plain check's: a refused redirect is `redirects`, a proxy that fails is `proxy`.
FailureKind loadFailureKind(int netError);

// What happened, in the plain check's words, when the engine could not reach
// or hear its proxy ("无法连接代理服务器"); none for any other failure.
std::optional<std::u16string_view> proxyLoadFailure(int netError);

// Whether Chromium gave up waiting (net::ERR_TIMED_OUT). Through a proxy that
// never answered, Chromium reports this as often as the proxy's own failure.
bool loadTimedOut(int netError);

}  // namespace marrowfen::browser
