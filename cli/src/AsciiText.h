// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

namespace marrowfen::cli {

// ASCII bytes (a number, a charset's name) as text for a message.
inline std::u16string ascii(std::string_view text) { return {text.begin(), text.end()}; }

}  // namespace marrowfen::cli
