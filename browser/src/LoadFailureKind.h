// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "marrowfen/check/FailureKind.h"

namespace marrowfen::browser {

// The failure kind for a load the engine gave up on, by Chromium's net error
// code (net/base/net_error_list.h), so that a failure reads the same as the
// plain check's: a refused redirect is `redirects`, a proxy that fails is `proxy`.
FailureKind loadFailureKind(int netError);

}  // namespace marrowfen::browser
