// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string_view>

namespace marrowfen::cli {

// One desktop notification through org.freedesktop.Notifications on the
// session bus. Without a session bus or a notification service nothing is
// shown and nothing is said: the watch's output and exit status still tell.
// False when it was not delivered.
bool sendDesktopNotification(std::string_view summary, std::string_view body);

}  // namespace marrowfen::cli
