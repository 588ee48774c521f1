// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace marrowfen {

// The answer to "is it on the page": Failed means the page could not tell.
enum class Presence { Found, NotFound, Failed };

}  // namespace marrowfen
